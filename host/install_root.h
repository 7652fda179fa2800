// The installation root: the folder above the one that holds the running program
// (/opt/tool/bin/snapvue -> /opt/tool).
#pragma once

#include <optional>
#include <string>

namespace snapvue {

// The root for an executable's full path; nothing when the path has fewer than two "/".
std::optional<std::wstring> InstallRootFromExecutable(const std::wstring& executablePath);

// True and the root of the running program, kept for the life of the process once found; false
// (and *folder untouched) when there is none, and later calls try again. A null folder gives false.
bool GetInstallRoot(std::wstring* folder);

}  // namespace snapvue
