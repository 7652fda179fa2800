/*
 * Looks up resources in the table that each binary exports under kResourceTableSymbol.
 * FindResourceW finds the table through GetProcAddress, parses the name and the type into integer
 * or text keys, and scans the entries in order; the HRSRC it returns is the address of the
 * matching entry. LoadResource and SizeofResource map that address back to an entry of the given
 * module's table, checking its range and alignment, so a handle from a different module is
 * rejected. LockResource returns the data pointer unchanged.
 */
#include "platform/win/resource.h"

#include <cwchar>

namespace {

// A name or type as callers pass it: an integer or a string.
struct ResourceKey {
    // When set, the key is a string and id is ignored; when null, the key is the integer id.
    const wchar_t* text = nullptr;
    WORD id = 0;
};

ResourceKey ParseKey(LPCWSTR value) {
    ResourceKey key;
    if (IS_INTRESOURCE(value)) {
        key.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(value));
        return key;
    }
    // "#123" names the integer 123, as resource scripts write it.
    if (value[0] == L'#' && value[1] != L'\0') {
        unsigned number = 0;
        const wchar_t* p = value + 1;
        for (; *p >= L'0' && *p <= L'9' && number <= 0xFFFF; ++p) {
            number = number * 10 + static_cast<unsigned>(*p - L'0');
        }
        if (*p == L'\0' && number <= 0xFFFF) {
            key.id = static_cast<WORD>(number);
            return key;
        }
    }
    // The caller's string is kept by pointer and not copied.
    key.text = value;
    return key;
}

wchar_t FoldAscii(wchar_t c) {
    // Only ASCII letters are folded; other characters must match exactly.
    return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c;
}

bool SameText(const wchar_t* a, const wchar_t* b) {
    for (; *a != L'\0' && *b != L'\0'; ++a, ++b) {
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    }
    // Both strings must end together, so "ab" does not match "abc".
    return *a == *b;
}

bool Matches(const ResourceKey& key, const wchar_t* text, WORD id) {
    // An integer key matches only integer entries, so "#5" parsed as 5 matches an entry with id 5
    // but not an entry with text "#5".
    if (key.text == nullptr) return text == nullptr && id == key.id;
    return text != nullptr && SameText(key.text, text);
}

// The table exported by the binary itself (never one of its dependencies); null when it has none.
// Sets the last error for a bad handle or a binary without resources.
const snapvue::ResourceTable* TableOf(HMODULE module) {
    if (module == nullptr) module = GetModuleHandleW(nullptr);
    FARPROC symbol = GetProcAddress(module, snapvue::kResourceTableSymbol);
    if (symbol == nullptr) {
        // Only a missing symbol is turned into "no resources"; a bad handle keeps the error
        // GetProcAddress set.
        if (GetLastError() == static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        }
        return nullptr;
    }
    return reinterpret_cast<const snapvue::ResourceTable*>(symbol);
}

// The entry resource designates in module's table; null (ERROR_INVALID_HANDLE) when it is not one.
const snapvue::ResourceEntry* EntryOf(HMODULE module, HRSRC resource) {
    const snapvue::ResourceTable* table = TableOf(module);
    if (table == nullptr || resource == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto address = reinterpret_cast<ULONG_PTR>(resource);
    auto first = reinterpret_cast<ULONG_PTR>(table->entries);
    // The handle must point exactly at an element: its offset from the first entry must be a whole
    // multiple of the entry size, and its index must be below count.
    if (address < first || (address - first) % sizeof(snapvue::ResourceEntry) != 0 ||
        (address - first) / sizeof(snapvue::ResourceEntry) >= table->count) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return table->entries + (address - first) / sizeof(snapvue::ResourceEntry);
}

}  // namespace

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (name == nullptr || type == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const snapvue::ResourceTable* table = TableOf(module);
    if (table == nullptr) return nullptr;
    ResourceKey nameKey = ParseKey(name);
    ResourceKey typeKey = ParseKey(type);
    // Tells apart "no entry of this type" from "type present but no such name".
    bool typeFound = false;
    // With duplicate entries, the first one in table order wins.
    for (DWORD i = 0; i < table->count; ++i) {
        const snapvue::ResourceEntry& entry = table->entries[i];
        if (!Matches(typeKey, entry.typeText, entry.typeId)) continue;
        typeFound = true;
        if (Matches(nameKey, entry.nameText, entry.nameId)) {
            return reinterpret_cast<HRSRC>(const_cast<snapvue::ResourceEntry*>(&entry));
        }
    }
    SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    const snapvue::ResourceEntry* entry = EntryOf(module, resource);
    if (entry == nullptr) return nullptr;
    // Const is cast away only to fit HGLOBAL; the bytes belong to the module and must not be
    // written.
    return const_cast<unsigned char*>(entry->data);
}

LPVOID LockResource(HGLOBAL data) {
    return data;
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    const snapvue::ResourceEntry* entry = EntryOf(module, resource);
    return entry == nullptr ? 0 : entry->size;
}
