// The per-snapshot state that a load writes and the viewer owns: which snapshot is published,
// how its frames are identified, and the lookup maps the frame and protocol code read while
// the snapshot is shown. Touched only on the viewer's thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace snapvue {

struct SnapshotLoadState {
    // Key of the published snapshot; empty when none is published.
    std::wstring snapshotKey;
    // The description file actually read (after mapping); set only after a successful
    // navigation, cleared by navigation itself.
    std::wstring descriptionPath;
    LONG useFrameIndex = 0;
    LONG allFramesSaved = 1;
    LONG testFamily = 0;     // "SiebelTest": pages cover themselves with busy DIVs
    LONG frameDownload = 0;  // 1 after a description load: frames may be downloaded
    // The first file is a plain page navigated to directly; no frame processing.
    bool singleDocumentLoad = false;
    // Full file path -> recorded URL (a later file with the same path overwrites).
    std::map<std::wstring, std::wstring> fileToUrl;
    // Frame name -> the raw FileName values of the files with that name, in description order.
    std::map<std::wstring, std::vector<std::wstring>> frameNames;
    // Frame index text -> htlfp URL of the file with that index (a later file overwrites).
    std::map<std::wstring, std::wstring> expectedFrameUrls;
    // Frame key -> htlfp URL, filled by the XML loader; every load empties it.
    std::map<std::wstring, std::wstring> xmlFrameUrls;
    // Set by an XML load: the page was saved statically (scripts may run with AutoScriptsRun 1)
    // and its encoding is unknown.
    bool staticSave = true;
    bool unknownEncoding = false;
    // htlfp URL (without content type) -> CSS text for that document, from an XML load.
    std::map<std::wstring, std::wstring> resourceStyles;
    // htlfp URL of the snapshot's first file.
    std::wstring startUrl;
    // The snapshot's base name: the first file's path without extension, set by a load of many
    // files (cleared by a load of one file). Saved file names are rebased onto it.
    std::wstring fileNamePrefix;
};

}  // namespace snapvue
