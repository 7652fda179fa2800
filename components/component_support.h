// Small helpers shared by the classes of the components module.
#pragma once

#include <sys/stat.h>

#include <string_view>
#include <utility>

#include "platform/base/hresult.h"
#include "platform/com/bstr.h"

namespace snapvue::components {

// A profile section or key that is not there.
inline constexpr HRESULT kNotFoundResult = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
// ERROR_FILE_TOO_LARGE as an HRESULT: a size that does not fit the 32-bit result.
inline constexpr HRESULT kFileTooLargeResult = HRESULT_FROM_WIN32(223);

// The HRESULT for an errno value of a failed file operation: ENOENT gives
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), ENOTDIR ERROR_PATH_NOT_FOUND, EACCES/EPERM/EISDIR
// ERROR_ACCESS_DENIED, ENOMEM E_OUTOFMEMORY, anything else E_FAIL.
HRESULT HresultFromErrno(int error);

// Owns a file descriptor and closes it when it goes; move-only.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Opens an existing regular file for reading (O_RDONLY | O_CLOEXEC). A path with an embedded
// NUL or an empty path gives E_INVALIDARG; a directory or another kind of file (fifo, device)
// HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED); other failures as HresultFromErrno. *stat (may be
// null) receives the open file's status.
HRESULT OpenRegularFile(std::wstring_view path, UniqueFd* fd, struct stat* status);

// Stores a new BSTR copy of text in *out: S_OK, or E_OUTOFMEMORY with *out null. out must not
// be null.
HRESULT StoreBstr(std::wstring_view text, BSTR* out);

}  // namespace snapvue::components
