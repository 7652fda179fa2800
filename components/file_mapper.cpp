/*
 * Looks up a path in the mappings key of one registry root. FindFileMapping goes through every
 * string value once. It returns at once on an exact name match; otherwise it keeps the longest
 * folder-name prefix of the path and appends the rest of the path to it. MapFile asks the
 * current-user root first, falls back to the local-machine root only when the first answer is
 * empty, and hands the string back as a BSTR.
 */
#include "components/file_mapper.h"

#include <new>
#include <vector>

#include "components/component_support.h"
#include "platform/registry/reg_key.h"

namespace snapvue::components {

std::wstring FindFileMapping(HKEY root, std::wstring_view path) {
    if (path.empty()) return {};
    RegKey key;
    if (key.Open(root, kFileMappingsKey) != ERROR_SUCCESS) return {};
    DWORD maxNameChars = 0;
    DWORD maxDataBytes = 0;
    if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &maxNameChars, &maxDataBytes, nullptr, nullptr) != ERROR_SUCCESS) {
        return {};
    }
    // The +1 leaves room for the terminator that RegEnumValueW writes after the name.
    std::vector<wchar_t> name(maxNameChars + 1);
    // The longest data length is in bytes, so it is converted to wide characters, rounding down,
    // plus one spare.
    std::vector<wchar_t> data(maxDataBytes / sizeof(wchar_t) + 1);
    std::wstring folderMatch;
    std::size_t folderMatchLength = 0;
    for (DWORD index = 0;; ++index) {
        // Both lengths are in/out, so they are reset to the full buffer sizes on every pass
        // because each call overwrites them with the lengths it read.
        DWORD nameChars = static_cast<DWORD>(name.size());
        DWORD dataBytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = REG_NONE;
        LONG error = RegEnumValueW(key.Get(), index, name.data(), &nameChars, nullptr, &type,
                                   reinterpret_cast<BYTE*>(data.data()), &dataBytes);
        if (error == ERROR_NO_MORE_ITEMS) break;
        // A value that changed under us since the size query is skipped, not fatal.
        if (error != ERROR_SUCCESS) continue;
        if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
        std::wstring_view from(name.data(), nameChars);
        // The byte count includes any terminating nulls, which the next line strips so that to
        // holds the text alone.
        std::wstring_view to(data.data(), dataBytes / sizeof(wchar_t));
        while (!to.empty() && to.back() == L'\0') to.remove_suffix(1);
        if (from.empty() || to.empty()) continue;
        if (!from.ends_with(L'/')) {
            if (from == path) return std::wstring(to);
        } else if (path.starts_with(from) && from.size() > folderMatchLength) {
            folderMatchLength = from.size();
            folderMatch = to;
            std::wstring_view rest = path.substr(from.size());
            // A "/" is added only when the data lacks one and something remains: data "/x" and
            // rest "c" give "/x/c", and a path equal to the folder name gives the data alone.
            if (!folderMatch.ends_with(L'/') && !rest.empty()) folderMatch += L'/';
            folderMatch += rest;
        }
    }
    return folderMatch;
}

HRESULT FileMapper::MapFile(BSTR path, BSTR* mapped) {
    if (mapped == nullptr) return E_POINTER;
    *mapped = nullptr;
    try {
        std::wstring result = FindFileMapping(HKEY_CURRENT_USER, BstrView(path));
        // An empty result covers both no mapping and an unreadable key, so either one sends the
        // lookup on to the machine-wide key.
        if (result.empty()) result = FindFileMapping(HKEY_LOCAL_MACHINE, BstrView(path));
        return StoreBstr(result, mapped);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue::components
