/*
 * Opens keys through RegKey to see what a registration wrote, turning status codes into plain
 * answers.
 */
#include "tests/support/registry_probe.h"

#include "platform/registry/reg_key.h"

namespace snapvue::test {

bool KeyExists(HKEY root, const std::wstring& key) {
    RegKey opened;
    return opened.Open(root, key.c_str()) == ERROR_SUCCESS;
}

long RefCount(const std::wstring& key) {
    RegKey opened;
    if (opened.Open(HKEY_CLASSES_ROOT, key.c_str()) != ERROR_SUCCESS) return -1;
    DWORD count = 0;
    // Any QueryDword failure reads as 0, not only a missing value, such as a value of another
    // type.
    if (opened.QueryDword(L"RefCount", count) != ERROR_SUCCESS) return 0;
    return static_cast<long>(count);
}

}  // namespace snapvue::test
