/*
 * Finds the installation root by cutting the executable's path at its second-to-last "/". The
 * first success is cached for the whole process under a mutex.
 */
#include "host/install_root.h"

#include <mutex>

#include "platform/win/windows.h"

namespace snapvue {

// For "/opt/tool/bin/snapvue", this cuts at "/bin" and gives "/opt/tool". For "/snapvue" (last ==
// 0) or "a/b" there is no second "/", so nothing is returned. Backslashes do not count as
// separators.
std::optional<std::wstring> InstallRootFromExecutable(const std::wstring& executablePath) {
    std::size_t last = executablePath.rfind(L'/');
    if (last == std::wstring::npos || last == 0) return std::nullopt;
    std::size_t previous = executablePath.rfind(L'/', last - 1);
    if (previous == std::wstring::npos) return std::nullopt;
    return executablePath.substr(0, previous);
}

bool GetInstallRoot(std::wstring* folder) {
    if (folder == nullptr) return false;
    static std::mutex lock;
    static std::optional<std::wstring> root;
    std::lock_guard<std::mutex> guard(lock);
    if (!root) {
        wchar_t path[4096];
        DWORD length = GetModuleFileNameW(nullptr, path, 4096);
        // A length of 4096 means the path was truncated. Failures are not cached.
        if (length == 0 || length >= 4096) return false;
        root = InstallRootFromExecutable(std::wstring(path, length));
        if (!root) return false;
    }
    *folder = *root;
    return true;
}

}  // namespace snapvue
