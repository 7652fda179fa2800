/*
 * Pure string helpers that split a path and rebase a saved file name, without touching the file
 * system.
 */
#include "viewer/page_helpers.h"

namespace snapvue {

std::wstring SplitFileName(std::wstring_view path, std::wstring* stemPath, std::wstring* name,
                           std::wstring* folder, std::wstring* extension) {
    const size_t driveLength = path.size() >= 2 && path[1] == L':' ? 2 : 0;
    const size_t lastSeparator = path.find_last_of(L"/\\");
    // With no separator after the drive, the name starts right after the drive. For
    // "C:\dir\file.txt" nameStart is 7 and dot is 11, so name is "file", folder is "C:\dir\",
    // extension is ".txt" and the result is "file.txt".
    const size_t nameStart = lastSeparator == std::wstring_view::npos || lastSeparator < driveLength
                                 ? driveLength
                                 : lastSeparator + 1;
    size_t dot = path.rfind(L'.');
    // A dot inside a folder name, as in "a.b\c", is not an extension: dot moves to the end and
    // extension is empty.
    if (dot == std::wstring_view::npos || dot < nameStart) dot = path.size();

    if (stemPath != nullptr) stemPath->assign(path.substr(0, dot));
    if (name != nullptr) name->assign(path.substr(nameStart, dot - nameStart));
    if (folder != nullptr) folder->assign(path.substr(0, nameStart));
    if (extension != nullptr) extension->assign(path.substr(dot));
    return std::wstring(path.substr(nameStart));
}

std::wstring RebaseFileName(std::wstring_view fileName, std::wstring_view prefix) {
    if (fileName.empty()) return std::wstring();
    std::wstring result(prefix);
    // For example, "index.htm" with prefix "p" first matches the dot at 5 and gives "p.htm".
    const size_t start = fileName.find_first_of(L"f_.");
    if (start != std::wstring_view::npos) result.append(fileName.substr(start));
    return result;
}

}  // namespace snapvue
