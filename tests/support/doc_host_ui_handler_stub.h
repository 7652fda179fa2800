// A UI handler that answers E_NOTIMPL everywhere; tests derive from it and override what they
// observe.
#pragma once

#include "platform/com/object.h"
#include "platform/mshtml/mshtml.h"

namespace snapvue::test {

// Every method answers E_NOTIMPL without reading its arguments. Out-parameters such as the
// DOCHOSTUIINFO, the drop target, the external dispatch, the translated URL and the filtered data
// object are never written, so they hold whatever the caller put there.
class DocHostUIHandlerStub : public ComBase<IDocHostUIHandler> {
public:
    // A derived stub overrides only the calls it records or answers. Any other call keeps this
    // E_NOTIMPL answer, so a test sees exactly the hooks it chose to implement.
    HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                     IOleInPlaceFrame*, IOleInPlaceUIWindow*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE HideUI() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UpdateUI() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*, const GUID*, DWORD) override {
        return E_NOTIMPL;
    }
    // The key path pointer is left unset. A test that needs MSHTML to read options from its own
    // key must override this method.
    HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetExternal(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, OLECHAR*, OLECHAR**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject**) override {
        return E_NOTIMPL;
    }
};

}  // namespace snapvue::test
