/*
 * Writes debug trace lines to the target named by SNAPVUE_TRACE. The variable is read anew for
 * each line, so tracing can be switched on or moved while running. Trace formats into a growing
 * buffer. WriteLine then converts the text to UTF-8, ensures exactly one trailing newline and
 * writes the line whole under one lock, opening and closing the file for each line.
 */
#include "platform/win/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/win/environment.h"

namespace {

std::mutex& TraceLock() {
    // A function-local static, built on first use.
    static std::mutex lock;
    return lock;
}

// Where lines go: nothing, standard error, or a file path.
std::optional<std::wstring> TraceTarget() {
    std::optional<std::wstring> value = snapvue::GetEnvironment(L"SNAPVUE_TRACE");
    // Unset, empty and "0" all mean tracing is off.
    if (!value || value->empty() || *value == L"0") return std::nullopt;
    return value;
}

void WriteLine(std::wstring_view text) {
    std::optional<std::wstring> target = TraceTarget();
    if (!target) return;
    std::string line = snapvue::WideToUtf8(text);
    // For example, "a" becomes "a\n", "a\n" stays as it is, and empty text becomes a blank line.
    if (line.empty() || line.back() != '\n') line += '\n';
    std::lock_guard<std::mutex> guard(TraceLock());
    if (*target == L"1" || *target == L"stderr") {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        return;
    }
    // The file is opened in append mode for every line; if the open fails, the line is dropped
    // without notice.
    if (FILE* file = std::fopen(snapvue::WideToUtf8(*target).c_str(), "a")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
}

}  // namespace

void OutputDebugStringW(LPCWSTR text) {
    if (text != nullptr) WriteLine(text);
}

BOOL MessageBeep(UINT type) {
    snapvue::Trace(L"MessageBeep(0x%X)", type);
    return TRUE;
}

namespace snapvue {

bool TraceEnabled() {
    return TraceTarget().has_value();
}

void Trace(const wchar_t* format, ...) {
    if (format == nullptr || !TraceEnabled()) return;
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list args;
        va_start(args, format);
        int written = std::vswprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        // vswprintf reports a too-small buffer only as failure: grow until it fits, with a cap
        // so that a bad format cannot grow it without end.
        if (written >= 0) {
            WriteLine(std::wstring_view(buffer.data(), static_cast<std::size_t>(written)));
            return;
        }
        // The sizes tried are 256, 1024, 4096, 16384, 65536, 262144 and 1048576. A failure at the
        // last size gives up without writing anything.
        if (buffer.size() >= (1u << 20)) return;
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace snapvue
