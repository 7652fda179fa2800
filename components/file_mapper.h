// "Tervane.SnapshotFilesMgrWrapper": maps a snapshot file name to the file that really holds
// it, configured without code in the registry:
//
//   HKEY_CURRENT_USER\Software\Snapvue\FileMappings     (read first)
//   HKEY_LOCAL_MACHINE\SOFTWARE\Snapvue\FileMappings    (read when the first has no answer)
//
// Each REG_SZ or REG_EXPAND_SZ value maps its name to its data (taken literally, nothing
// expanded):
// - a name that does not end with "/" maps exactly that path (compared case-sensitively, as
//   POSIX paths are);
// - a name that ends with "/" maps every path below that folder: the rest of the path is
//   appended to the data (a "/" is put between when the data lacks one).
// An exact mapping beats a folder mapping; among folder mappings the longest name wins. Values
// of other types, and values with empty data, are ignored. The configuration is read at every
// call, so changes apply at once.
#pragma once

#include <string>
#include <string_view>

#include "components/file_components.h"
#include "platform/com/object.h"
#include "platform/registry/registry.h"

namespace snapvue::components {

inline constexpr const wchar_t* kFileMappingsKey = L"Software\\Snapvue\\FileMappings";

// The mapping for path in the key root\kFileMappingsKey; empty when there is none, or the key
// is missing or unreadable.
std::wstring FindFileMapping(HKEY root, std::wstring_view path);

class FileMapper : public ComBase<IFileMapper> {
public:
    // E_POINTER for a null mapped. Otherwise S_OK with the mapped path, or an empty (non-null)
    // string when path is null or empty or nothing maps it (a missing or unreadable
    // configuration counts as none). E_OUTOFMEMORY with *mapped null.
    HRESULT STDMETHODCALLTYPE MapFile(BSTR path, BSTR* mapped) override;
};

}  // namespace snapvue::components
