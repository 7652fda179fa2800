// The registry API over the project's persistent store (see platform/registry/store.h for where
// it lives). Functions return Win32 error codes (ERROR_SUCCESS on success), as their Windows
// namesakes do, and never throw.
//
// Keys and handles
// - Roots: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_CLASSES_ROOT, which is a view of
//   HKEY_LOCAL_MACHINE\SOFTWARE\Classes (no merging with the user's classes). Roots need no
//   open; closing one is a harmless ERROR_SUCCESS. Writes through HKEY_CLASSES_ROOT make
//   SOFTWARE\Classes again if it was deleted; reads then answer ERROR_FILE_NOT_FOUND.
// - A handle that is neither a root nor open (null, closed, made up) answers
//   ERROR_INVALID_HANDLE everywhere; handle values are never reused. A handle whose key was
//   deleted (by anyone, in any process) answers ERROR_KEY_DELETED; closing it still succeeds.
// - Access rights, options, classes and security attributes are accepted and ignored: every
//   handle reads and writes. Keys report an empty class.
// - Key and value names compare under full Unicode case folding ("STRASSE" finds "Straße");
//   a name keeps the case it was made with. A subkey path separates names with "\"; a leading
//   "\", an empty name inside ("a\\b") or a name over 255 characters is
//   ERROR_INVALID_PARAMETER, one trailing "\" is ignored. Value names are at most 16383
//   characters (else ERROR_INVALID_PARAMETER); a null or empty value name is the default value.
//
// Values
// - REG_SZ and REG_EXPAND_SZ data crosses the API as wchar_t text: byte counts are characters *
//   sizeof(wchar_t); a count that is not a multiple of it is ERROR_INVALID_PARAMETER. One
//   terminating NUL is dropped on write (text may also come without one) and always added on
//   read, so text always reads back terminated and its size counts that NUL. Characters that
//   are not Unicode scalar values are stored as U+FFFD.
// - REG_DWORD data must be exactly 4 bytes, else ERROR_INVALID_PARAMETER. Any other type is
//   kept as raw bytes. Null data with a non-zero count is ERROR_INVALID_PARAMETER.
// - Reading follows the Windows size protocol: null data gives only the size (and type);
//   data with a too small *dataBytes gives ERROR_MORE_DATA, the size needed in *dataBytes and
//   leaves the buffer alone; data with a null dataBytes is ERROR_INVALID_PARAMETER.
//
// Every call is one SQLite transaction: it happens completely or not at all, also against
// other threads and processes using the same store. Store failures: ERROR_CANTOPEN (cannot
// open or create the file), ERROR_BADDB (not a store of ours, or damaged), ERROR_CANTWRITE /
// ERROR_CANTREAD (I/O failure, or other processes held the store for over a minute).
#pragma once

#include "platform/base/hresult.h"

using REGSAM = DWORD;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;

struct SECURITY_ATTRIBUTES;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

// Returned by helpers that read a value of a type they cannot give (as RegGetValue does).
inline constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens key\subKey, making every missing key on the path; *disposition (when not null) tells
// whether the last key was made (REG_CREATED_NEW_KEY) or existed (REG_OPENED_EXISTING_KEY). A
// null or empty subKey gives a new handle to key itself. Null result: ERROR_INVALID_PARAMETER.
// On failure *result is null.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     REGSAM desired, const SECURITY_ATTRIBUTES* security, PHKEY result,
                     LPDWORD disposition);
// Opens an existing key\subKey: ERROR_FILE_NOT_FOUND when a key on the path is missing. A null
// or empty subKey gives a new handle to key itself. Null result: ERROR_INVALID_PARAMETER. On
// failure *result is null.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Closes a handle: ERROR_INVALID_HANDLE when it is not open; roots are never closed.
LONG RegCloseKey(HKEY key);

// Reads a value (see "Values" above): ERROR_FILE_NOT_FOUND when it is missing.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataBytes);
// Writes a value, replacing one of the same name (which keeps its name's case and its place
// in the enumeration). Refused data leaves the old value unchanged.
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataBytes);
// ERROR_FILE_NOT_FOUND when the value is missing.
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);

// Deletes key\subKey, which must have no subkeys (else ERROR_ACCESS_DENIED, as on Windows),
// with its values. An empty subKey deletes key itself; a root cannot be deleted
// (ERROR_ACCESS_DENIED). Null subKey: ERROR_INVALID_PARAMETER; a missing key:
// ERROR_FILE_NOT_FOUND.
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes key\subKey with all its subkeys and values. A null or empty subKey empties key
// itself (its subkeys and values go, the key stays). A missing key: ERROR_FILE_NOT_FOUND.
LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey);

// The subkey at index, in the order of their folded names (code point order). Null name or
// nameChars: ERROR_INVALID_PARAMETER; index past the end: ERROR_NO_MORE_ITEMS. When *nameChars
// (characters, NUL included) cannot hold the name and its NUL: ERROR_MORE_DATA, name and
// *nameChars unchanged (size buffers with RegQueryInfoKeyW). On success *nameChars counts the
// characters without the NUL. lastWriteTime (may be null): when the key was made or its
// values or subkeys last changed.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved,
                   LPWSTR keyClass, LPDWORD classChars, PFILETIME lastWriteTime);
// The value at index, in the order the values were made (the default value has the name "").
// Name buffer as RegEnumKeyExW; then type and data as RegQueryValueExW (a too small data
// buffer gives ERROR_MORE_DATA with the name and type filled in).
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameChars,
                   LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataBytes);
// Counts of subkeys and values, the longest subkey and value names (characters without the
// NUL), the largest value data (bytes, as RegQueryValueExW reports it). Every out-parameter
// may be null; class and security descriptor sizes are 0.
LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classChars, LPDWORD reserved,
                      LPDWORD subKeys, LPDWORD maxSubKeyChars, LPDWORD maxClassChars,
                      LPDWORD values, LPDWORD maxValueNameChars, LPDWORD maxValueBytes,
                      LPDWORD securityDescriptorBytes, PFILETIME lastWriteTime);
