// File attributes of the file system, for POSIX paths.
#pragma once

#include "platform/base/hresult.h"

inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// FILE_ATTRIBUTE_DIRECTORY for a directory, FILE_ATTRIBUTE_NORMAL for any other existing object
// (symbolic links are followed). INVALID_FILE_ATTRIBUTES with the last error
// ERROR_INVALID_PARAMETER for a null path; ERROR_FILE_NOT_FOUND when the object is missing from
// an existing folder; ERROR_PATH_NOT_FOUND for an empty path, a missing folder on the way or a
// file used as a folder ("/tmp/file/"); ERROR_ACCESS_DENIED when the path cannot be searched.
DWORD GetFileAttributesW(LPCWSTR path);

// The short form of an existing path. POSIX file systems keep no second, shorter name, so it is
// the path as given. Its length without the NUL when it fits in size characters; the size
// needed, NUL included, when it does not (buffer untouched); 0 with the error of
// GetFileAttributesW when the path does not exist, ERROR_INVALID_PARAMETER for a null path.
DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size);
