// libFuzzer target of the htlfp URL operations: any text taken apart never fails, and a URL
// built from a key, a file name and a captured address gives its key and file name back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "protocol/htlfp_url.h"

namespace {

// Text the URL form has room for in its key, file and type fields: no field separator, no "|"
// (it stands for "#"), and nothing that could join the "<<" before the type.
bool Carriable(const std::wstring& text) {
    return text.find_first_of(L"*|") == std::wstring::npos &&
           text.find(L"<<") == std::wstring::npos && (text.empty() || text.back() != L'<');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    snapvue::fuzz::FuzzInput input(data, size);
    const bool force = input.Byte() & 1;
    std::wstring key = input.Text();
    std::wstring file = input.Text();
    std::wstring type = input.Text();
    std::wstring captured = input.Rest();

    // Taking apart arbitrary text.
    for (const std::wstring& text : {captured, L"htlfp:" + captured}) {
        snapvue::GetHtlfpKey(text, force);
        snapvue::GetHtlfpFileName(text, force);
        snapvue::GetHtlfpContentType(text, force);
        snapvue::GetCapturedUrl(text);
        snapvue::RebuildHtlfpUrl(text, type, force);
        snapvue::GetSecurityDomain(text);
        snapvue::IsSnapshotUrl(text.c_str());
        std::wstring decoded = text;
        if (snapvue::DecodeHtlfpUrl(&decoded) != S_OK) abort();
    }

    // Building and taking apart again.
    const std::wstring url = snapvue::BuildHtlfpUrl(key, file, captured, type);
    if (url.rfind(L"htlfp:", 0) != 0) abort();
    // Keys are a word and a number. (A key such as "//x" would make the URL hierarchical, and
    // its file name would lose "." segments to the one decoding.)
    const bool plainKey = !key.empty() && std::all_of(key.begin(), key.end(), [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
    });
    if (plainKey && snapvue::GetHtlfpKey(url, false) != key) abort();
    if (plainKey && Carriable(file) && Carriable(type) &&
        snapvue::GetHtlfpFileName(url, false) != file) {
        abort();
    }
    return 0;
}
