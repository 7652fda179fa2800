// Module resources: bytes embedded in a module or program at build time, found by type and name.
// The build (snapvue_add_resources in cmake/SnapvueResources.cmake) generates a table per binary
// and exports it under the symbol below; the functions here find it in the binary an HMODULE
// names. Resource bytes live as long as their module stays loaded.
#pragma once

#include "platform/win/module.h"

inline constexpr LONG ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr LONG ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr LONG ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Integer resource names and types travel as pointer values below 0x10000.
inline bool IS_INTRESOURCE(const void* value) {
    return (reinterpret_cast<ULONG_PTR>(value) >> 16) == 0;
}
inline LPWSTR MAKEINTRESOURCEW(WORD id) {
    return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(id));
}

inline const LPCWSTR RT_RCDATA = MAKEINTRESOURCEW(10);
inline const LPCWSTR RT_HTML = MAKEINTRESOURCEW(23);

// Finds a resource of the module (null: the executable). name and type are strings, compared
// without regard to ASCII case, or integers (MAKEINTRESOURCEW; a string "#123" means 123 too).
// Null with last error ERROR_RESOURCE_NAME_NOT_FOUND / ERROR_RESOURCE_TYPE_NOT_FOUND when the
// module has no resource of that name / type, ERROR_RESOURCE_DATA_NOT_FOUND when it has no
// resources at all, ERROR_INVALID_HANDLE for a bad module handle, ERROR_INVALID_PARAMETER for a
// null name or type.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);

// The data of a resource found in the same module (null module: the executable). Null with
// ERROR_INVALID_HANDLE for a bad module or a resource that is not one of that module's.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);

// The first byte of loaded resource data (never null for a resource, even of 0 bytes); null for a
// null handle.
LPVOID LockResource(HGLOBAL data);

// The size in bytes; 0 with ERROR_INVALID_HANDLE for a bad module or resource.
DWORD SizeofResource(HMODULE module, HRSRC resource);

namespace snapvue {

// The layout of the generated tables. A type or name is either a string (text non-null) or an
// integer (text null, id).
struct ResourceEntry {
    const wchar_t* typeText;
    WORD typeId;
    const wchar_t* nameText;
    WORD nameId;
    const unsigned char* data;  // never null
    DWORD size;
};

struct ResourceTable {
    DWORD count;
    const ResourceEntry* entries;
};

// The name of the exported table symbol in each binary with resources.
inline constexpr const char kResourceTableSymbol[] = "snapvue_resource_table";

}  // namespace snapvue
