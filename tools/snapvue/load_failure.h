// Why `snapvue load` could not load: the viewer answers a refused load with an HRESULT only, so
// the container looks at what it was given and says what is wrong with it, naming the file.
#pragma once

#include <string>

#include "tools/snapvue/load_options.h"

namespace snapvue::tool {

// The description file a --inf load reads: the name as given when it is absolute, else joined
// to the path.
std::wstring DescriptionFile(const LoadOptions& options);

// What is wrong with the description file and section, as the viewer reads them (the section,
// else the one named after the file; a non-zero Total; FileName<n> and URL<n> for each file up
// to the first plain page): "cannot read the description <file>: <reason>", "the description
// <file> is empty", "... holds binary data, not sections of key=value lines", "... has no
// section [S]", "section [S] of the description <file> has no Total", "... Total "x" is not a
// number from 1 to 2147483647", "... has no FileName2 (Total is 3)", "... has no URL2". Empty
// when nothing is wrong that the container can see.
std::string DescriptionProblem(const std::wstring& file, const std::wstring& section);

// The error line of a load the viewer refused: the description's problem, else "the viewer
// could not load ..." naming the section and file, the XML file or the saved page.
std::string LoadFailureMessage(const LoadOptions& options);

}  // namespace snapvue::tool
