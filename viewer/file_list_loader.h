// Loads a snapshot from file names and their properties handed over by the container: either
// one file with a two-dimensional (name, value) property table, or an array of files with a
// three-dimensional table (file, row, name/value). Builds the snapshot's file table, publishes it
// under a fresh key, fills the viewer's lookup maps and navigates to the first file. This is the
// work behind the viewer's Load.
#pragma once

#include <string>

#include "platform/com/variant.h"
#include "snapshot/snapshot_load_state.h"
#include "snapshot/snapshot_registry.h"

namespace snapvue {

// What the loader needs from the viewer.
class FileListLoaderHost {
public:
    // The viewer's webOffLine setting (nonzero: the snapshot is shown as offline).
    virtual LONG WebOffLine() = 0;
    // Navigates the hosted browser to url (an htlfp URL); clears the state's description path on
    // the way.
    virtual HRESULT Navigate(const std::wstring& url) = 0;

protected:
    ~FileListLoaderHost() = default;
};

class FileListLoader {
public:
    // host and registry must outlive the loader.
    FileListLoader(FileListLoaderHost& host, SnapshotRegistry& registry)
        : m_host(host), m_registry(registry) {}

    // Loads the files named by fileName with the properties of properties into state.
    //
    // Forms:
    //   single file  fileName is VT_BSTR; properties is a VT_ARRAY|VT_VARIANT array of two
    //                dimensions, rows in dimension 1, (name, value) in dimension 2. The first row
    //                named "url" gives the file's URL.
    //   many files   fileName is a one-dimensional VT_ARRAY|VT_VARIANT array; properties has
    //                three dimensions: file (same bounds as fileName), row, (name, value). Rows
    //                named "url", "FrameName" and "FrameIndex" are read; a later row of the same
    //                name wins.
    // Names are compared without regard to case. Arrays may have any lower bounds. Elements that
    // are not strings are converted (VariantChangeType to VT_BSTR); an element that cannot be
    // converted (an array, an object without a value, VT_NULL, ...) reads as empty text, so it
    // never matches a name and an unreadable URL or file name is a missing one. Elements held by
    // reference are read through the reference; the two arguments themselves are not.
    //
    // Results:
    //   E_INVALIDARG  any malformed argument: other variant types (a VT_BYREF variant included),
    //                 a null array, an array whose elements are not VARIANTs, wrong dimension
    //                 counts, a name/value dimension without exactly two positions, file
    //                 bounds that differ between fileName and properties, no files, no "url" row
    //                 or an empty URL (single form: the first "url" row decides), an empty
    //                 file name;
    //   E_OUTOFMEMORY memory ran out;
    //   the registry's failure when publishing or flagging the snapshot;
    //   otherwise the navigation's result (the snapshot stays published when it fails).
    // singleDocumentLoad is cleared in every case. A malformed argument changes nothing else;
    // once the arguments are read the previous snapshot's key is removed from the registry, so a
    // later failure leaves no snapshot: key, maps, base name and start URL empty.
    // On success: the key is the new one; fileToUrl, frameNames, expectedFrameUrls (and the
    // emptied xmlFrameUrls) describe the new files; startUrl is the htlfp URL of the first file;
    // fileNamePrefix is the first file's path without extension (empty in the single form).
    // The other fields of state are left alone. Never throws.
    HRESULT Load(const VARIANT& fileName, const VARIANT& properties, SnapshotLoadState& state);

private:
    FileListLoaderHost& m_host;
    SnapshotRegistry& m_registry;
};

}  // namespace snapvue
