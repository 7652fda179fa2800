// The WebBrowser control: a document viewer that loads URLs through URL monikers, shows the
// document in a window of its own below its "Shell Embedding" window, and loads the FRAME and
// IFRAME elements of a document as nested browsers (each element answers IWebBrowser2).
//
// Events (DWebBrowserEvents2) go to the sinks advised on the top browser; the browser a frame
// event concerns is its pDisp. A navigation: BeforeNavigate2 (cancellable) and DownloadBegin;
// when the content has arrived NavigateComplete2 and DownloadComplete; then the frames start
// and the images load; DocumentComplete once every frame has completed (each frame's before its
// parent's). NavigateError (cancellable) precedes an empty document when the request failed.
// Navigations aimed at a new window (navOpenInNewWindow, "_blank", an unknown frame name) raise
// NewWindow2 instead; when not cancelled they go to the browser the sink gave in ppDisp.
//
// The site: the download-control flags are read through the client site's IDispatch
// (DISPID_AMBIENT_DLCONTROL, property get) when a top navigation starts and when
// OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL or DISPID_UNKNOWN) is called; without an
// answer images, videos and sounds are on. Frames use their top's flags. IMG sources are fetched
// only with DLCTL_DLIMAGES; with DLCTL_NO_FRAMEDOWNLOAD the frames get their browsers and windows
// but load nothing; DLCTL_OFFLINEIFNOTCONNECTED binds with BINDF_OFFLINEOPERATION; the engine
// runs no script, so DLCTL_NO_SCRIPTS has nothing more to stop. Pictures and style sheets a
// document's layout finds missing later (IMGs inserted or changed after the load, background
// pictures, @import rules) are requested then, through the same path and flags, once per source
// per document; found after DocumentComplete, they do not hold a completion. Addresses inside a
// style sheet count from the sheet's own address. Before an OBJECT or APPLET would start (not with
// DLCTL_NO_RUNACTIVEXCTLS or DLCTL_NO_JAVA), the security manager the site offers
// (IServiceProvider, SID_SInternetSecurityManager) or the default one is asked with
// URLACTION_ACTIVEX_RUN or URLACTION_JAVA_PERMISSIONS, preceded for an OBJECT with a CODEBASE by
// URLACTION_DOWNLOAD_SIGNED_ACTIVEX unless DLCTL_NO_DLACTIVEXCTLS is set. A question the site's
// manager leaves to the platform (INET_E_DEFAULT_ACTION) goes to the default one; only S_OK with
// URLPOLICY_ALLOW allows. An allowed OBJECT is created from its "clsid:" CLASSID (in-process)
// and, when the download was allowed too, its CODEBASE is fetched; an allowed APPLET's CODE
// (against its CODEBASE) is fetched; a disallowed one is neither created nor fetched. Nothing
// runs them (no control is activated, no virtual machine started). A request that ends
// with INET_E_AUTHENTICATION_REQUIRED or error 401 asks the site's IAuthenticate once and tries
// again, offering the credentials it was given to the handler (binding.h).
//
// A frame whose first navigation does not start (no src, cancelled by a sink, or frames not
// downloaded) shows an empty, complete "about:blank" document, as a frame always has a document.
//
// Once a browser exists, IHTMLDocument4::createDocumentFromUrl of any document loads the URL
// (resolved against that document's) into a new document that completes while the thread pumps.
//
// Each shown document gets the browser's window host (location.replace and reload, the window's
// name, parent and frames), its viewport from the window size and its screen origin; the frames'
// windows take the rectangles the layout gives their elements.
//
// Everything runs on the thread that created the browser; callbacks arrive while it pumps.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/browser/exdisp.h"
#include "platform/com/connection_point.h"
#include "platform/mshtml/document.h"
#include "platform/mshtml/document_view.h"
#include "platform/mshtml/window_host.h"
#include "platform/urlmon/binding.h"

inline constexpr HRESULT INET_E_AUTHENTICATION_REQUIRED = MakeHresult(0x800C0009);

namespace snapvue {

class WebBrowser final
    : public ComBase<IWebBrowser2, IOleObject, IOleWindow, IOleControl, IConnectionPointContainer>,
      private UrlBindingClient {
public:
    // A top-level browser with its own (parentless, hidden) "Shell Embedding" window.
    WebBrowser();
    ~WebBrowser() override;

    // IDispatch: the browser is reached through its vtable; late binding is not offered.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override;

    // IWebBrowser2
    // E_INVALIDARG for a null or empty URL. S_OK also when a sink cancelled.
    HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName,
                                       VARIANT* PostData, VARIANT* Headers) override;
    // Navigates again to the current URL; S_OK doing nothing before the first navigation.
    HRESULT STDMETHODCALLTYPE Refresh() override;
    // Ends every download of this browser and its frames; a pending META refresh never fires.
    HRESULT STDMETHODCALLTYPE Stop() override;
    // The document's IDispatch; null (S_OK) before a document arrived. E_POINTER for null.
    HRESULT STDMETHODCALLTYPE get_Document(IDispatch** ppDisp) override;
    // The URL of the shown (or arriving) document; empty before. E_POINTER for null.
    HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR* LocationURL) override;
    // True while this browser or one of its frames loads. E_POINTER for null.
    HRESULT STDMETHODCALLTYPE get_Busy(VARIANT_BOOL* pBool) override;
    HRESULT STDMETHODCALLTYPE get_ReadyState(READYSTATE* plReadyState) override;

    // IOleObject
    // Keeps the site (null withdraws it) and reads the download-control flags from it.
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) override;
    // E_POINTER for null; null (S_OK) when there is no site.
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) override;
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    // Stops loading and releases the site.
    HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) override;
    // SHOW, PRIMARY and INPLACEACTIVATE place the control's window into hwndParent (when given)
    // at lprcPosRect and show it; HIDE hides it. OLEOBJ_S_INVALIDVERB for other verbs.
    HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite,
                                     LONG lindex, HWND hwndParent, LPCRECT lprcPosRect) override;
    // DVASPECT_CONTENT only (DV_E_DVASPECT otherwise); E_INVALIDARG for null.
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;

    // IOleWindow: the "Shell Embedding" window. E_POINTER for null; E_FAIL once closed.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return S_OK; }

    // IOleControl: DISPID_AMBIENT_DLCONTROL or DISPID_UNKNOWN reread the flags; others S_OK.
    HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID dispID) override;
    // While frozen events are dropped.
    HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL bFreeze) override;

    // IConnectionPointContainer (DWebBrowserEvents2)
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // The window of the shown document (a child of the "Shell Embedding" window).
    HWND DocumentWindow() const { return m_documentWindow; }
    // The controls created for OBJECT elements of the shown document.
    size_t ControlCount() const { return m_controls.size(); }
    // The download-control flags in force (the top's for a frame).
    DWORD DownloadControl() const;
    // The nested browsers of the current document, in document order.
    std::vector<ComPtr<WebBrowser>> Frames() const;
    // The FRAME or IFRAME element showing this browser; null at the top.
    html::Element* FrameElement() const;
    // The shown document; null before one arrived.
    html::Document* ShownDocument() const { return m_document.Get(); }
    // The browser behind an interface of this engine's browsers; null for any other object.
    static WebBrowser* FromInterface(IWebBrowser2* browser) {
        return dynamic_cast<WebBrowser*>(browser);
    }

    // A synthetic mouse action at a client point of the control: the message passes the
    // thread's mouse hooks, then reaches the document window, which hands it to the document
    // under the point (through the frames there): WM_MOUSEMOVE moves, WM_LBUTTONDOWN,
    // WM_LBUTTONDBLCLK and WM_RBUTTONDOWN press, WM_LBUTTONUP and WM_RBUTTONUP release (the
    // release completes the click, double click or context menu, document_view.h); other mouse
    // messages reach the window only. FALSE when the browser has no document window or a hook
    // swallowed it.
    BOOL MouseAction(UINT message, POINT clientPoint);
    // Hands a mouse action at a point of this document window to the document under it.
    void RouteMouse(html::MouseAction action, POINT point);
    // Lays out the shown documents (this browser's and its frames') so that the pictures and
    // style sheets they miss are requested, and counts the requests queued or still running.
    size_t OutstandingResources();
    // Starts the requests the layout queued (the browser window's message does).
    void StartQueuedLoads();

private:
    struct ImageLoad;
    class Host;
    friend class Host;
    class Requester;
    friend class Requester;

    WebBrowser(WebBrowser* parent, html::Element* frameElement);

    HRESULT QueryInterfaceExtra(REFIID riid, void** object) override;

    WebBrowser* Top();
    // Sizes the document's view from the window and places the frames' windows.
    void UpdateView();
    void PlaceFrame(WebBrowser* frame);
    IDispatch* AsDispatch() { return static_cast<IWebBrowser2*>(this); }
    bool CreateWindows(HWND parent);
    void DestroyWindows();
    void ReadAmbientDownloadControl();

    // Navigation steps.
    HRESULT NavigateTo(const std::wstring& url, const std::wstring& target, bool newWindow,
                       VARIANT* postData, VARIANT* headers);
    void StartBinding();
    void OnBindingProgress(ULONG statusCode, const std::wstring& text) override;
    void OnBindingData(const BYTE* data, size_t size) override;
    void OnBindingComplete(HRESULT result, DWORD error, const std::wstring& text) override;
    bool Authenticate();
    void ShowDocument(const std::string& bytes);
    // A frame whose navigation did not start shows an empty "about:blank" document, complete,
    // so that it has a window and a document that can be navigated.
    void ShowBlankDocument();
    void StartFrames();
    void StartImages();
    // Requests a picture (or style sheet) of the shown document by its source as written,
    // unless this document asked for it already or it resolves to nothing. A late request
    // does not hold the load's completion. True when a request started.
    bool StartResourceLoad(const std::wstring& source, bool sheet, bool late);
    bool StartRequest(const std::wstring& source, bool sheet, bool late);
    // Remembers a picture or style sheet the layout missed (unless this document asked for it
    // already) and posts the browser window a message that starts it.
    void QueueResourceLoad(const std::wstring& source, bool sheet);
    void CheckObjects();
    void ScheduleMetaRefresh();
    void CheckComplete();
    void OnChildDone(WebBrowser* child);
    void ReleaseFrames();
    void StopLoads(bool fireDownloadComplete);
    WebBrowser* FindFrame(const std::wstring& name);
    std::wstring Resolve(const std::wstring& relative) const;
    static void CALLBACK RefreshTimerProc(HWND hwnd, UINT, UINT_PTR id, DWORD);

    // Events (fired on the top's sinks).
    bool FireBeforeNavigate2(const std::wstring& url, LONG flags, const std::wstring& target,
                             VARIANT* postData, VARIANT* headers);
    bool FireNewWindow2(ComPtr<IDispatch>* browser);
    bool FireNavigateError(const std::wstring& url, LONG status);
    void FireUrlEvent(DISPID dispid, const std::wstring& url);
    void FireSimple(DISPID dispid);
    void Fire(DISPID dispid, VARIANT* args, UINT count);

    std::shared_ptr<WebBrowser*> m_alive;  // null once destroyed; held by window hosts
    WebBrowser* m_parent = nullptr;        // owner of this frame; null at the top
    bool m_isFrame = false;
    bool m_reportedDone = false;  // a frame told its parent it completed
    ULONG m_generation = 0;       // counts navigations (re-entrancy checks)
    bool m_startingFrames = false;
    ComPtr<IHTMLElement> m_frameElement;     // the FRAME or IFRAME element showing this browser
    std::unique_ptr<Host> m_host;            // installed in the shown document
    std::unique_ptr<Requester> m_requester;  // installed in the shown document's view
    ComPtr<IOleClientSite> m_site;
    std::unique_ptr<ConnectionPointSet> m_points;
    HWND m_window = nullptr;  // "Shell Embedding"
    HWND m_documentWindow = nullptr;
    SIZEL m_extent{0, 0};
    DWORD m_downloadControl = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS;
    LONG m_frozen = 0;

    std::wstring m_url;  // the URL being loaded or shown
    READYSTATE m_readyState = READYSTATE_UNINITIALIZED;
    ComPtr<html::Document> m_document;
    std::unique_ptr<UrlBinding> m_binding;
    std::vector<std::unique_ptr<UrlBinding>> m_retiredBindings;
    std::string m_bytes;
    bool m_authTried = false;
    // The credentials the site gave for this browser's requests (never traced).
    std::unique_ptr<BindCredentials> m_credentials;
    bool m_loading = false;  // between BeforeNavigate2 and DocumentComplete
    bool m_stopped = false;
    std::vector<ComPtr<WebBrowser>> m_frames;
    size_t m_pendingFrames = 0;
    std::vector<std::unique_ptr<ImageLoad>> m_images;
    size_t m_pendingImages = 0;
    size_t m_lateLoads = 0;              // requests the layout made, running
    std::set<std::wstring> m_requested;  // "p:" or "s:" + source, per shown document
    struct QueuedLoad {
        std::wstring source;
        bool sheet;
    };
    std::vector<QueuedLoad> m_queuedLoads;     // asked for by the layout, not started yet
    std::vector<ComPtr<IUnknown>> m_controls;  // OBJECTs created for the shown document
    UINT_PTR m_refreshTimer = 0;
};

// Creates a top-level browser (what CoCreateInstance(CLSID_WebBrowser) gives). E_POINTER,
// E_NOINTERFACE, E_OUTOFMEMORY, E_FAIL when its window cannot be made.
HRESULT CreateWebBrowser(REFIID riid, void** object);

}  // namespace snapvue
