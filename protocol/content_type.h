// The content type the protocol handler gives a saved file by its extension.
#pragma once

#include <string>

namespace snapvue {

// Enumerates HKCR\MIME\Database\Content Type in index order and returns the name of the first
// subkey whose "Extension" value equals "." + extension without regard to case; empty when none
// does, when extension is empty, or when the database cannot be opened. A value longer than
// nine characters never matches (the value is read into a buffer of ten characters). The
// database is seeded by the first call of the process when the store lacks it. The walk's result is
// kept for the process and read again when the database key's number of subkeys or write time
// changes (a type added or removed); a changed "Extension" value of an existing type is seen after
// that.
std::wstring ContentTypeFromMimeDatabase(const std::wstring& extension);

}  // namespace snapvue
