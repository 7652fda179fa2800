#include "host/names.h"

#include <cwchar>

namespace snapvue {

std::wstring FormatEventName(const wchar_t* format, DWORD threadId) {
    wchar_t buffer[64];
    // The formats take a signed decimal, as the identifiers were always written.
    int written = std::swprintf(buffer, 64, format, static_cast<int>(threadId));
    return written < 0 ? std::wstring() : std::wstring(buffer, static_cast<std::size_t>(written));
}

}  // namespace snapvue
