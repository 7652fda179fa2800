// The container's ISSVUserEvents sink: prints the viewer's click events and OnLoadComplete,
// which also ends the container's wait.
#pragma once

#include "snapvue/snapshot_viewer_interfaces.h"
#include "tools/snapvue/output_writer.h"

namespace snapvue::tool {

// The rows (name, value) of an event property bag: a two-dimensional VT_ARRAY | VT_VARIANT with
// two positions in its second dimension, values converted to text (those that do not convert
// give an empty text). Any other variant gives one row ("value", its text); VT_EMPTY none.
EventProperties EventPropertiesFromVariant(const VARIANT& props);

class UserEventsSink final : public ComBase<ISSVUserEvents> {
public:
    // writer: where events go (not owned; see Detach). loadComplete: an event handle signalled
    // by OnLoadComplete, or null.
    UserEventsSink(OutputWriter* writer, HANDLE loadComplete)
        : m_writer(writer), m_loadComplete(loadComplete) {}

    // The click events print and leave *bCancel as it is; S_OK (also for a null bCancel).
    HRESULT STDMETHODCALLTYPE OnRightClick(SSVObjTypes Type, VARIANT Props, LONG* bCancel) override;
    HRESULT STDMETHODCALLTYPE OnLeftClick(SSVObjTypes Type, VARIANT Props, LONG* bCancel) override;
    HRESULT STDMETHODCALLTYPE OnDblClick(SSVObjTypes Type, VARIANT Props, LONG* bCancel) override;
    HRESULT STDMETHODCALLTYPE OnMouseOver(SSVObjTypes Type, VARIANT Props, LONG* bCancel) override;
    // Prints, counts and signals. A null file prints as empty.
    HRESULT STDMETHODCALLTYPE OnLoadComplete(BSTR wsInfFile) override;

    // How many OnLoadComplete arrived.
    int LoadCompletes() const { return m_loadCompletes; }
    // Stops printing and signalling: the viewer may keep the sink after the container is done.
    void Detach() {
        m_writer = nullptr;
        m_loadComplete = nullptr;
    }

private:
    HRESULT Click(const char* event, SSVObjTypes type, const VARIANT& props);

    OutputWriter* m_writer;
    HANDLE m_loadComplete;
    int m_loadCompletes = 0;
};

}  // namespace snapvue::tool
