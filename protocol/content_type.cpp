#include "protocol/content_type.h"

#include <cwctype>

#include "platform/base/wide_string.h"
#include "platform/registry/reg_key.h"
#include "platform/urlmon/mime_database.h"

namespace snapvue {
namespace {}  // namespace

std::wstring ContentTypeFromMimeDatabase(const std::wstring& extension) {
    if (extension.empty()) return {};
    EnsureMimeDatabase();
    RegKey database;
    if (database.Open(HKEY_CLASSES_ROOT, L"MIME\\Database\\Content Type") != ERROR_SUCCESS) {
        return {};
    }
    const std::wstring dotted = L"." + extension;
    for (DWORD index = 0;; ++index) {
        wchar_t name[1024];
        DWORD nameChars = 1024;
        LONG status = RegEnumKeyExW(database.Get(), index, name, &nameChars, nullptr, nullptr,
                                    nullptr, nullptr);
        if (status == ERROR_MORE_DATA) continue;  // a name too long for a content type
        if (status != ERROR_SUCCESS) break;       // ERROR_NO_MORE_ITEMS, or a broken store
        RegKey type;
        if (type.Open(database.Get(), name) != ERROR_SUCCESS) continue;
        // Ten characters, as the handler has always read it: longer values do not match.
        wchar_t value[10] = {};
        DWORD bytes = sizeof(value);
        DWORD valueType = 0;
        status = RegQueryValueExW(type.Get(), L"Extension", nullptr, &valueType,
                                  reinterpret_cast<BYTE*>(value), &bytes);
        if (status == ERROR_SUCCESS && (valueType == REG_SZ || valueType == REG_EXPAND_SZ)) {
            value[9] = L'\0';
            if (EqualsIgnoringCase(dotted, value)) return std::wstring(name, nameChars);
        }
    }
    return {};
}

}  // namespace snapvue
