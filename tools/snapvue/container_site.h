// The container's site for the viewer control: the client site it is given with SetClientSite
// and in DoVerb. The command-line container saves nothing and shows the control as it is.
#pragma once

#include "platform/browser/exdisp.h"

namespace snapvue::tool {

class ContainerSite final : public ComBase<IOleClientSite, IOleWindow> {
public:
    // window: the container's window the control is placed in (may be null before it exists).
    explicit ContainerSite(HWND window) : m_window(window) {}

    // Nothing to save: E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }

    // The container's window; E_POINTER for null, E_FAIL when there is none.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return S_OK; }

private:
    HWND m_window;
};

}  // namespace snapvue::tool
