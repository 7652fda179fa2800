// Small string operations that name the files of a snapshot: splitting a saved file's path and
// moving a saved file name onto the snapshot's base name.
#pragma once

#include <string>
#include <string_view>

namespace snapvue {

// Splits path as _wsplitpath does and returns the file name with its extension. Each output
// that is not null receives:
//   stemPath  drive + directory + file name (the path without its extension);
//   name      the file name without extension;
//   folder    drive + directory (ends with its separator; empty for a bare name);
//   extension everything from the last "." of the file name on, dot included (empty if none).
// The drive is the first two characters when the second is ":". Both "/" and "\" separate
// folders, so POSIX paths and Windows paths split alike. Parts of any length are kept whole
// (no 256-character buffers). Never fails on odd input: an empty path gives empty parts. Throws
// std::bad_alloc when memory runs out.
std::wstring SplitFileName(std::wstring_view path, std::wstring* stemPath = nullptr,
                           std::wstring* name = nullptr, std::wstring* folder = nullptr,
                           std::wstring* extension = nullptr);

// Replaces the leading part of the saved file name fileName by prefix: the part before the
// first "f", "_" or "." (case matters) is dropped and prefix put in its place, so
// "pagef2.htm" with prefix "/s/main" gives "/s/mainf2.htm". An empty fileName gives an empty
// result; a name with none of those characters gives prefix alone. Throws std::bad_alloc when
// memory runs out.
std::wstring RebaseFileName(std::wstring_view fileName, std::wstring_view prefix);

}  // namespace snapvue
