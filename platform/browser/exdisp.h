// The WebBrowser control's interfaces and the OLE control interfaces it answers, with their
// published identities and the constants that travel through them. Only the members the product
// and the tests use are declared.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

using SIZEL = SIZE;
using LPSIZEL = SIZEL*;

// ---- Constants -------------------------------------------------------------------------------

enum READYSTATE : LONG {
    READYSTATE_UNINITIALIZED = 0,
    READYSTATE_LOADING = 1,
    READYSTATE_LOADED = 2,
    READYSTATE_INTERACTIVE = 3,
    READYSTATE_COMPLETE = 4,
};

// IWebBrowser2::Navigate flags.
inline constexpr LONG navOpenInNewWindow = 0x1;
inline constexpr LONG navNoHistory = 0x2;

// The ambient property a control reads through its site's IDispatch for what to download.
inline constexpr DISPID DISPID_AMBIENT_DLCONTROL = -5512;

// The download-control flags (the value of DISPID_AMBIENT_DLCONTROL).
inline constexpr DWORD DLCTL_DLIMAGES = 0x00000010;
inline constexpr DWORD DLCTL_VIDEOS = 0x00000020;
inline constexpr DWORD DLCTL_BGSOUNDS = 0x00000040;
inline constexpr DWORD DLCTL_NO_SCRIPTS = 0x00000080;
inline constexpr DWORD DLCTL_NO_JAVA = 0x00000100;
inline constexpr DWORD DLCTL_NO_RUNACTIVEXCTLS = 0x00000200;
inline constexpr DWORD DLCTL_NO_DLACTIVEXCTLS = 0x00000400;
inline constexpr DWORD DLCTL_NO_FRAMEDOWNLOAD = 0x00010000;
inline constexpr DWORD DLCTL_OFFLINEIFNOTCONNECTED = 0x80000000;

// DWebBrowserEvents2 members.
inline constexpr DISPID DISPID_STATUSTEXTCHANGE = 102;
inline constexpr DISPID DISPID_DOWNLOADCOMPLETE = 104;
inline constexpr DISPID DISPID_DOWNLOADBEGIN = 106;
inline constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;
inline constexpr DISPID DISPID_NEWWINDOW2 = 251;
inline constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;
inline constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;
inline constexpr DISPID DISPID_NAVIGATEERROR = 271;

// IOleObject::DoVerb verbs.
inline constexpr LONG OLEIVERB_PRIMARY = 0;
inline constexpr LONG OLEIVERB_SHOW = -1;
inline constexpr LONG OLEIVERB_HIDE = -3;
inline constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;

// IOleObject::Close options.
inline constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
inline constexpr DWORD OLECLOSE_NOSAVE = 1;

inline constexpr DWORD DVASPECT_CONTENT = 1;

// The window class of the control's own window.
inline constexpr wchar_t kShellEmbeddingClass[] = L"Shell Embedding";

// ---- Interfaces ------------------------------------------------------------------------------

struct IOleClientSite : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SaveObject() = 0;
    virtual HRESULT STDMETHODCALLTYPE ShowObject() = 0;
};
SNAPVUE_INTERFACE_ID(IOleClientSite, IUnknown,
                     {0x00000118, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}})

struct IOleObject : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR szContainerApp,
                                                   LPCOLESTR szContainerObj) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) = 0;
    virtual HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite,
                                             LONG lindex, HWND hwndParent, LPCRECT lprcPosRect) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
};
SNAPVUE_INTERFACE_ID(IOleObject, IUnknown,
                     {0x00000112, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}})

struct IOleWindow : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) = 0;
};
SNAPVUE_INTERFACE_ID(IOleWindow, IUnknown,
                     {0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}})

struct IOleControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID dispID) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL bFreeze) = 0;
};
SNAPVUE_INTERFACE_ID(IOleControl, IUnknown,
                     {0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}})

struct IWebBrowser2 : IDispatch {
    // URL: an absolute URL or an absolute file path. Flags (VT_I4, navOpenInNewWindow),
    // TargetFrameName (VT_BSTR), PostData and Headers are optional (null or VT_EMPTY/VT_ERROR).
    virtual HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName,
                                               VARIANT* PostData, VARIANT* Headers) = 0;
    virtual HRESULT STDMETHODCALLTYPE Refresh() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Document(IDispatch** ppDisp) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR* LocationURL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Busy(VARIANT_BOOL* pBool) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ReadyState(READYSTATE* plReadyState) = 0;
};
SNAPVUE_INTERFACE_ID(IWebBrowser2, IDispatch,
                     {0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}})

// The browser's event interface: a dispatch interface only (sinks implement IDispatch::Invoke).
struct DWebBrowserEvents2 : IDispatch {};
SNAPVUE_INTERFACE_ID(DWebBrowserEvents2, IDispatch,
                     {0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}})
inline constexpr IID DIID_DWebBrowserEvents2 = IID_DWebBrowserEvents2;

// The service under which a control offers the browser it hosts: the identity of
// IWebBrowserApp.
inline constexpr GUID SID_SWebBrowserApp = {
    0x0002DF05, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr CLSID CLSID_WebBrowser = {
    0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
