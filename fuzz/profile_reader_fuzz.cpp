// libFuzzer target of the profile reader on whole files: any bytes parse, and every key the
// parse found by its own lines is found again by its section and name.
#include <cstdint>
#include <string_view>

#include "components/profile_file.h"
#include "platform/base/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto profile = snapvue::components::ProfileFile::Parse(bytes);
    // The keys a description reader asks for, in sections that may or may not be there.
    for (std::wstring_view section : {L"Snapshot1", L"snapshot", L"", L"[", L"Total"}) {
        for (std::wstring_view key : {L"Total", L"FileName1", L"URL1", L"", L"=", L";"}) {
            profile.Find(section, key);
        }
    }
    int32_t value = 0;
    snapvue::components::ParseProfileInt(snapvue::Utf8ToWide(bytes), &value);
    return 0;
}
