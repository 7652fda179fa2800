// libFuzzer target of the URL functions: cracking, canonicalising and combining any text, with
// buffers that are too small as well as large enough, never write past what they are given.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/wininet/wininet.h"

namespace {

// Calls f(buffer, &length) first with a buffer of the size the input chose, then, when that was
// too small, with the size the function asked for; the guard beyond the buffer must stay.
template <class F>
void WithBuffers(DWORD firstSize, F f) {
    constexpr wchar_t kGuard = 0xFEFE;
    for (int round = 0; round < 2; ++round) {
        std::vector<wchar_t> buffer(firstSize + 1, kGuard);
        DWORD length = firstSize;
        BOOL ok = f(firstSize == 0 ? nullptr : buffer.data(), &length);
        if (buffer[firstSize] != kGuard) abort();
        if (ok) {
            if (length >= firstSize + 1 || buffer[length] != 0) abort();
            return;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || length <= firstSize) return;
        firstSize = length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    snapvue::fuzz::FuzzInput input(data, size);
    const DWORD flags = input.Byte() & 1 ? ICU_DECODE : 0;
    const DWORD firstSize = static_cast<DWORD>(input.Below(64));
    std::wstring base = input.Text();
    std::wstring relative = input.Rest();

    WithBuffers(firstSize, [&](LPWSTR buffer, LPDWORD length) {
        return InternetCanonicalizeUrlW(base.c_str(), buffer, length, flags | ICU_NO_ENCODE);
    });
    WithBuffers(firstSize, [&](LPWSTR buffer, LPDWORD length) {
        return InternetCombineUrlW(base.c_str(), relative.c_str(), buffer, length,
                                   flags | ICU_NO_ENCODE);
    });

    wchar_t scheme[32], host[256], user[64], password[64], path[512], extra[256];
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = 32;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUserName = user;
    parts.dwUserNameLength = 64;
    parts.lpszPassword = password;
    parts.dwPasswordLength = 64;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 512;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = 256;
    InternetCrackUrlW(base.c_str(), 0, flags, &parts);

    // Pointers into the URL instead of copies: every part must lie inside it.
    URL_COMPONENTSW spans{};
    spans.dwStructSize = sizeof(spans);
    spans.dwSchemeLength = spans.dwHostNameLength = spans.dwUrlPathLength = 1;
    spans.dwExtraInfoLength = spans.dwUserNameLength = spans.dwPasswordLength = 1;
    if (InternetCrackUrlW(base.c_str(), static_cast<DWORD>(base.size()), 0, &spans)) {
        const wchar_t* begin = base.c_str();
        const wchar_t* end = begin + base.size();
        auto inside = [&](const wchar_t* p, DWORD n) {
            return p == nullptr || (p >= begin && p + n <= end);
        };
        if (!inside(spans.lpszScheme, spans.dwSchemeLength) ||
            !inside(spans.lpszHostName, spans.dwHostNameLength) ||
            !inside(spans.lpszUrlPath, spans.dwUrlPathLength) ||
            !inside(spans.lpszExtraInfo, spans.dwExtraInfoLength)) {
            abort();
        }
    }
    return 0;
}
