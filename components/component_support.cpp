/*
 * Maps errno values to HRESULTs, owns descriptors through UniqueFd and copies text into BSTRs.
 * OpenRegularFile ties these together: it opens the UTF-8 path, checks the type on the open
 * descriptor, and on any failure returns a mapped code while UniqueFd closes what was opened.
 */
#include "components/component_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/utf8.h"

namespace snapvue::components {

HRESULT HresultFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        case ENOTDIR:
        case ENAMETOOLONG:
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        case EACCES:
        case EPERM:
        case EISDIR:
            return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        case ENOMEM:
            return E_OUTOFMEMORY;
        default:
            return E_FAIL;
    }
}

UniqueFd::~UniqueFd() {
    if (m_fd >= 0) close(m_fd);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        // The self-move check stops this close from shutting the descriptor about to be kept.
        if (m_fd >= 0) close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

HRESULT OpenRegularFile(std::wstring_view path, UniqueFd* fd, struct stat* status) {
    // An embedded NUL would cut the narrow C string short and open a different path.
    if (path.empty() || path.find(L'\0') != std::wstring_view::npos) return E_INVALIDARG;
    std::string narrow = WideToUtf8(path);
    // O_NONBLOCK keeps a fifo from blocking the open; it is refused below anyway.
    UniqueFd opened(open(narrow.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!opened) return HresultFromErrno(errno);
    struct stat info {};
    // fstat on the descriptor checks the file actually opened, not whatever the path names by now.
    if (fstat(opened.Get(), &info) != 0) return HresultFromErrno(errno);
    if (!S_ISREG(info.st_mode)) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    int flags = fcntl(opened.Get(), F_GETFL);
    // Clearing O_NONBLOCK lets later reads block normally; if F_GETFL fails the flag stays set.
    if (flags >= 0) fcntl(opened.Get(), F_SETFL, flags & ~O_NONBLOCK);
    if (status != nullptr) *status = info;
    *fd = std::move(opened);
    return S_OK;
}

HRESULT StoreBstr(std::wstring_view text, BSTR* out) {
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace snapvue::components
