// Names of local files as the path utility's Prepare and the downloader take them: a POSIX path
// or a file: URL.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/hresult.h"

namespace snapvue::components {

// The local path that name stands for, without looking at the file system.
// - "file:" URLs (scheme in any case): file:///abs/path, file://localhost/abs/path and
//   file:/abs/path give /abs/path, percent-decoded as UTF-8 (undecodable bytes become U+FFFD;
//   a "%" not followed by two hex digits stays as it is); a query or fragment is dropped.
//   Another host, or a path that is not absolute: INET_E_INVALID_URL.
// - Another scheme (two or more characters before the ":", e.g. http:, https:, ftp:):
//   INET_E_DOWNLOAD_FAILURE; nothing is ever fetched from the network.
// - Anything else is taken as a path and returned as it is.
// Empty name: E_INVALIDARG. *path is changed only on S_OK.
HRESULT LocalPathFromName(std::wstring_view name, std::wstring* path);

// LocalPathFromName, then S_OK only when the path is an existing regular file that can be
// opened for reading (errors as OpenRegularFile).
HRESULT FindLocalFile(std::wstring_view name, std::wstring* path);

}  // namespace snapvue::components
