// The Java environment for applets: a virtual machine started later in the process must find
// the classes kept in the program's folder ahead of the runtime's own, so that folder (its short
// form) is appended to CLASSPATH and put in front of the boot class path through _JAVA_OPTIONS.
#pragma once

#include "components/file_components.h"

namespace snapvue {

// Extends CLASSPATH and _JAVA_OPTIONS with the folder that SplitPath gives first for the
// program's file. Every call lengthens both again; nothing is restored. A null path utility
// changes nothing; failures of single steps are not reported (a folder that cannot be had gives
// an empty entry).
void SetJavaEnvironment(IPathUtility* pathUtility);

// The two assignments for folder s given the current values (an empty string for a missing
// variable): "CLASSPATH=..." and "_JAVA_OPTIONS=...".
std::wstring JavaClassPathSetting(const std::wstring& classPath, const std::wstring& folder);
std::wstring JavaOptionsSetting(const std::wstring& options, const std::wstring& folder);

}  // namespace snapvue
