// The property-page protocol: a property frame hands a page the objects it edits
// (IPropertyPage::SetObjects), gives it a site (IPropertyPageSite), activates it in a parent
// window, shows, moves, applies and deactivates it; an object names its pages through
// ISpecifyPropertyPages. Only the members pages and frames here use.
#pragma once

#include "platform/com/com.h"
#include "platform/com/memory.h"
#include "platform/win/message_queue.h"

struct PROPPAGEINFO {
    ULONG cb;
    LPOLESTR pszTitle;
    SIZE size;
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};

// A counted array of GUIDs; pElems is allocated with CoTaskMemAlloc and freed by the receiver.
struct CAUUID {
    ULONG cElems;
    GUID* pElems;
};

inline constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
inline constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;
inline constexpr DWORD PROPPAGESTATUS_CLEAN = 0x4;

struct IPropertyPageSite : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD dwFlags) = 0;
};
SNAPVUE_INTERFACE_ID(IPropertyPageSite, IUnknown,
                     {0xB196B28C, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}})

struct IPropertyPage : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* pPageSite) = 0;
    virtual HRESULT STDMETHODCALLTYPE Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal) = 0;
    virtual HRESULT STDMETHODCALLTYPE Deactivate() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* pPageInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetObjects(ULONG cObjects, IUnknown** ppUnk) = 0;
    virtual HRESULT STDMETHODCALLTYPE Show(UINT nCmdShow) = 0;
    virtual HRESULT STDMETHODCALLTYPE Move(LPCRECT pRect) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPageDirty() = 0;
    virtual HRESULT STDMETHODCALLTYPE Apply() = 0;
    virtual HRESULT STDMETHODCALLTYPE Help(LPCOLESTR pszHelpDir) = 0;
    virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* pMsg) = 0;
};
SNAPVUE_INTERFACE_ID(IPropertyPage, IUnknown,
                     {0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}})

struct ISpecifyPropertyPages : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) = 0;
};
SNAPVUE_INTERFACE_ID(ISpecifyPropertyPages, IUnknown,
                     {0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}})

// A container's item container: an object it names, such as the host's options.
struct IOleItemContainer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetObject(LPOLESTR pszItem, DWORD dwSpeedNeeded,
                                                IUnknown* pbc, REFIID riid, void** ppvObject) = 0;
};
SNAPVUE_INTERFACE_ID(IOleItemContainer, IUnknown,
                     {0x0000011C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}})
inline constexpr DWORD BINDSPEED_INDEFINITE = 1;

namespace snapvue {

// GetPages for an object with one page: pages gets exactly that class identity (pElems from
// CoTaskMemAlloc). E_POINTER for null, E_OUTOFMEMORY.
inline HRESULT GetSinglePage(const CLSID& page, CAUUID* pages) {
    if (pages == nullptr) return E_POINTER;
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (pages->pElems == nullptr) return E_OUTOFMEMORY;
    pages->pElems[0] = page;
    pages->cElems = 1;
    return S_OK;
}

}  // namespace snapvue
