// The content-type database in the registry:
//   HKCR\MIME\Database\Content Type\<type>   "Extension" = ".ext" (the type's usual extension)
//   HKCR\.<ext>                              "Content Type" = "<type>" (every extension known)
// EnsureMimeDatabase seeds both with the common types; the lookups below call it once per
// process before their first read, so that a fresh store answers like an installed system.
#pragma once

#include <string>
#include <string_view>

namespace snapvue {

// Writes the seed entries that are missing (existing values are never changed). Safe to call
// at any time from any thread; returns false when the registry refused a write.
bool EnsureMimeDatabase();

// The content type for a file extension (with or without its dot, any case): HKCR\.<ext>
// "Content Type" first, then the first subkey of the content-type database (in enumeration
// order) whose "Extension" equals ".<ext>" without regard to case. Empty when none is known or
// the extension is empty.
std::wstring ContentTypeFromExtension(std::wstring_view extension);

// The content type for a file or resource name by its extension (text after the last '.' of the
// last path component); empty when it has none or none is known.
std::wstring ContentTypeFromFileName(std::wstring_view name);

// A content type guessed from the first bytes: GIF, PNG, JPEG, BMP images; empty otherwise.
std::wstring ContentTypeFromData(const void* data, size_t size);

}  // namespace snapvue
