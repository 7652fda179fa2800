/*
 * Maps stat results onto the two attribute values this layer knows, and errno onto Win32
 * last-error codes. GetShortPathNameW reuses that existence check and then returns the path
 * unchanged.
 */
#include "platform/win/file.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/base/utf8.h"
#include "platform/win/last_error.h"

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

DWORD GetFileAttributesW(LPCWSTR path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    try {
        std::string name = snapvue::WideToUtf8(path);
        // Checked before stat, so an empty path gets ERROR_PATH_NOT_FOUND rather than whatever
        // errno stat would set.
        if (name.empty()) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return INVALID_FILE_ATTRIBUTES;
        }
        struct stat info;
        if (::stat(name.c_str(), &info) == 0)
            return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        switch (errno) {
            case ENOENT: {
                // Missing object in an existing folder, or a missing folder on the way.
                size_t slash = name.find_last_of('/');
                // The folder keeps its trailing slash: "/a/b/c" tests "/a/b/", and "x" tests ".".
                // If that folder exists, only the last component was missing.
                std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
                SetLastError(Exists(folder) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
                break;
            }
            case EACCES:
                SetLastError(ERROR_ACCESS_DENIED);
                break;
            // ENOTDIR, as for "/tmp/file/", lands here along with any other errno.
            default:
                SetLastError(ERROR_PATH_NOT_FOUND);
                break;
        }
        return INVALID_FILE_ATTRIBUTES;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_FILE_ATTRIBUTES;
    }
}

DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size) {
    if (longPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The last error stays as GetFileAttributesW set it.
    if (GetFileAttributesW(longPath) == INVALID_FILE_ATTRIBUTES) return 0;
    DWORD length = 0;
    while (longPath[length] != L'\0') ++length;
    // For the path "/tmp" (length 4), a size of 4 returns 5; a size of 5 copies five characters
    // including the NUL and returns 4.
    if (shortPath == nullptr || length >= size) return length + 1;
    for (DWORD i = 0; i <= length; ++i) shortPath[i] = longPath[i];
    return length;
}
