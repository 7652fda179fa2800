#include "protocol/content_type.h"

#include <mutex>
#include <unordered_map>

#include "platform/base/wide_string.h"
#include "platform/registry/reg_key.h"
#include "platform/urlmon/mime_database.h"

namespace snapvue {
namespace {

constexpr const wchar_t* kContentTypeKey = L"MIME\\Database\\Content Type";

// The database read whole: the lower-cased "Extension" value of each content type, first in
// enumeration order, to the content type's name. Kept while the database key keeps its number
// of subkeys and its write time, so that a request pays one registry query instead of a walk.
struct MimeTable {
    std::mutex mutex;  // guards the rest
    bool filled = false;
    DWORD subKeys = 0;
    FILETIME written{};
    std::unordered_map<std::wstring, std::wstring> byExtension;
};

// Never destroyed: a worker that outlives its request may still ask during exit.
MimeTable& Table() {
    static MimeTable* table = new MimeTable;
    return *table;
}

std::once_flag g_seeded;

bool SameState(const MimeTable& table, DWORD subKeys, const FILETIME& written) {
    return table.filled && table.subKeys == subKeys &&
           table.written.dwLowDateTime == written.dwLowDateTime &&
           table.written.dwHighDateTime == written.dwHighDateTime;
}

void ReadTable(HKEY database, MimeTable* table) {
    table->byExtension.clear();
    for (DWORD index = 0;; ++index) {
        wchar_t name[1024];
        DWORD nameChars = 1024;
        LONG status =
            RegEnumKeyExW(database, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA) continue;  // a name too long for a content type
        if (status != ERROR_SUCCESS) break;       // ERROR_NO_MORE_ITEMS, or a broken store
        RegKey type;
        if (type.Open(database, name) != ERROR_SUCCESS) continue;
        // Ten characters, as the handler has always read it: longer values do not match.
        wchar_t value[10] = {};
        DWORD bytes = sizeof(value);
        DWORD valueType = 0;
        status = RegQueryValueExW(type.Get(), L"Extension", nullptr, &valueType,
                                  reinterpret_cast<BYTE*>(value), &bytes);
        if (status == ERROR_SUCCESS && (valueType == REG_SZ || valueType == REG_EXPAND_SZ)) {
            value[9] = L'\0';
            table->byExtension.try_emplace(ToLower(value), std::wstring(name, nameChars));
        }
    }
}

}  // namespace

std::wstring ContentTypeFromMimeDatabase(const std::wstring& extension) {
    if (extension.empty()) return {};
    // Seeding checks every seeded value: once per process, as the platform's own lookups do.
    std::call_once(g_seeded, [] { EnsureMimeDatabase(); });
    RegKey database;
    if (database.Open(HKEY_CLASSES_ROOT, kContentTypeKey) != ERROR_SUCCESS) return {};
    DWORD subKeys = 0;
    FILETIME written{};
    if (RegQueryInfoKeyW(database.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, &written) != ERROR_SUCCESS) {
        return {};
    }
    MimeTable& table = Table();
    std::lock_guard lock(table.mutex);
    if (!SameState(table, subKeys, written)) {
        table.filled = false;
        ReadTable(database.Get(), &table);
        table.filled = true;
        table.subKeys = subKeys;
        table.written = written;
    }
    auto found = table.byExtension.find(ToLower(L"." + extension));
    return found == table.byExtension.end() ? std::wstring() : found->second;
}

}  // namespace snapvue
