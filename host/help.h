// Help topics of the product's compiled help, shown through the platform's help function.
#pragma once

#include <optional>
#include <string>

#include "platform/base/wintypes.h"

namespace snapvue {

// The help path for a topic: <root>/Help/GeneralHelp.chm::\<file>::\<topic>, where file is
// helpFile when given and not empty, else "MainUsersGuide.chm" unless the topic already names
// its own file (contains "::\"). Nothing when the help folder comes out empty.
std::optional<std::wstring> ComposeHelpPath(const std::wstring& installRoot, const wchar_t* topic,
                                            const wchar_t* helpFile);

// Shows a topic (ownerIgnored is not used). Does nothing without an installation root or when no
// help function can be found; traces the path it asks for.
void ShowHelp(HWND ownerIgnored, const wchar_t* topic, const wchar_t* helpFile);

}  // namespace snapvue
