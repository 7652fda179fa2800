// Reads one section of a snapshot description file ("Total", "FileName<n>", "URL<n>", ...):
// builds the snapshot's file table, publishes it under a fresh key, fills the viewer's lookup
// maps and navigates to the first page. This is the work behind LoadFromInf, GoBack and
// GoForward.
#pragma once

#include <functional>
#include <string>

#include "components/file_components.h"
#include "platform/com/comptr.h"
#include "snapshot/snapshot_load_state.h"
#include "snapshot/snapshot_loader_host.h"
#include "snapshot/snapshot_registry.h"

namespace snapvue {

// Download-control bit that keeps scripts from running.
inline constexpr DWORD kDownloadControlNoScripts = 0x80;

// What the reader needs from the viewer: its settings and its navigation.
using DescriptionReaderHost = SnapshotLoaderHost;

// Creates the description-file mapper. On failure *mapper is null.
using FileMapperFactory = std::function<HRESULT(IFileMapper** mapper)>;

// The mapper registered under kFileMapperProgId, created in process. E_POINTER for a null
// mapper; else the error of the ProgID lookup or of the creation.
HRESULT CreateFileMapperByProgId(IFileMapper** mapper);

class DescriptionReader {
public:
    // The components may be null (Read then fails with E_UNEXPECTED); an empty factory means
    // no mapper. The reader holds references to the components; host and registry must
    // outlive it.
    DescriptionReader(IProfileReader* profileReader, IPathUtility* pathUtility,
                      DescriptionReaderHost& host, SnapshotRegistry& registry,
                      FileMapperFactory createMapper = CreateFileMapperByProgId);

    // Reads section of file (joined to path) into state and navigates to the first page:
    //   E_FAIL        a null argument; no usable "Total" in the section or in the section
    //                 named after the file's base name; a missing FileName<n> or URL<n>;
    //   E_UNEXPECTED  a component is missing;
    //   E_OUTOFMEMORY memory ran out;
    //   the failing component's code (BuildPath, SplitPath of the first file name) or the
    //   registry's; otherwise the navigation's result.
    // Before "Total" is read nothing changes. After that the previous snapshot's key is already
    // removed from the registry when a later step fails. Never throws.
    HRESULT Read(BSTR section, BSTR file, BSTR path, SnapshotLoadState& state);

private:
    HRESULT ReadUnguarded(BSTR section, BSTR file, BSTR path, SnapshotLoadState& state);

    ComPtr<IProfileReader> m_profileReader;
    ComPtr<IPathUtility> m_pathUtility;
    DescriptionReaderHost& m_host;
    SnapshotRegistry& m_registry;
    FileMapperFactory m_createMapper;
};

}  // namespace snapvue
