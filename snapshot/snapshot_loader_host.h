// What a loader of snapshot descriptions (profile sections or XML metadata) needs from the viewer
// that owns it: the settings that shape the load and the navigation to the first page. The viewer
// implements it.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace snapvue {

class SnapshotLoaderHost {
public:
    // The viewer's AllFramesSaved setting (1 unless the settings say 0).
    virtual LONG AllFramesSavedSetting() = 0;
    // The AutoScriptsRun mode: -1 not set, 0 always, 1 by "StaticSave", 2 never.
    virtual LONG AutoScriptsRunMode() = 0;
    // The viewer's GetProp (property 0 is webOffLine); a failure leaves *value as preset.
    virtual HRESULT GetProp(LONG prop, LONG* value) = 0;
    // The download-control word and its setter.
    virtual DWORD DownloadControlFlags() = 0;
    virtual void SetDownloadControlFlags(DWORD flags) = 0;
    // Navigates the hosted browser to url (an htlfp URL or a plain file path); clears the
    // state's description path on the way.
    virtual HRESULT Navigate(const std::wstring& url) = 0;

protected:
    ~SnapshotLoaderHost() = default;
};

}  // namespace snapvue
