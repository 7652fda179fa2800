/*
 * Implements the browser control. A top-level instance owns a hidden or embedded "Shell Embedding"
 * window with a document child window, and each FRAME or IFRAME of a shown page gets a nested
 * instance whose windows sit inside its parent's document window. A navigation runs NavigateTo,
 * StartBinding and OnBindingComplete, then ShowDocument parses the bytes and starts controls,
 * frames, pictures and style sheets. CheckComplete ends the load once the request, every counted
 * resource and every child frame is done, and children report upward through OnChildDone. Events
 * from every level go out through the top instance's connection point, and since a sink may
 * navigate or stop during any event, m_generation is captured before each event and compared after
 * it.
 */
#include "platform/browser/web_browser.h"

#include <cwctype>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/base/guid.h"
#include "platform/base/wide_string.h"
#include "platform/browser/style_sheet_addresses.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/memory.h"
#include "platform/com/variant.h"
#include "platform/mshtml/document_view.h"
#include "platform/mshtml/element.h"
#include "platform/mshtml/window.h"
#include "platform/urlmon/security_manager.h"
#include "platform/urlmon/url_info.h"
#include "platform/win/hook.h"

namespace snapvue {
namespace {

constexpr HRESULT OLEOBJ_S_INVALIDVERB = ::MakeHresult(0x00040180);
constexpr HRESULT DV_E_DVASPECT = ::MakeHresult(0x8004006B);
constexpr wchar_t kDocumentWindowClass[] = L"Snapvue Document View";
// Posted to the "Shell Embedding" window: start the requests the layout asked for.
constexpr UINT kStartRequestsMessage = WM_APP + 0x51;

// Declared ahead so RegisterBrowserClasses can name them; both are defined after RouteMouse and
// find their browser through GWLP_USERDATA.
LRESULT CALLBACK BrowserWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT CALLBACK DocumentWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Presses and releases reach the page as they come, so a hook can keep a release from it.
bool ToMouseAction(UINT message, html::MouseAction* action) {
    // Only these six messages reach the page; right double clicks, other buttons and the wheel
    // return false and go to DefWindowProc.
    switch (message) {
        case WM_MOUSEMOVE:
            *action = html::MouseAction::Move;
            return true;
        case WM_LBUTTONDOWN:
            *action = html::MouseAction::LeftDown;
            return true;
        case WM_LBUTTONDBLCLK:
            *action = html::MouseAction::LeftDoubleDown;
            return true;
        case WM_LBUTTONUP:
            *action = html::MouseAction::LeftUp;
            return true;
        case WM_RBUTTONDOWN:
            *action = html::MouseAction::RightDown;
            return true;
        case WM_RBUTTONUP:
            *action = html::MouseAction::RightUp;
            return true;
        default:
            return false;
    }
}

// Both classes are registered on the first call only, and the static keeps that result, so a
// failed registration is never retried and every later call returns false. The lambda tells the
// classes apart by pointer, so name must be the constant itself.
bool RegisterBrowserClasses() {
    static const bool registered = [] {
        for (const wchar_t* name : {kShellEmbeddingClass, kDocumentWindowClass}) {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc =
                name == kShellEmbeddingClass ? BrowserWindowProc : DocumentWindowProc;
            windowClass.lpszClassName = name;
            if (RegisterClassExW(&windowClass) == 0) return false;
        }
        return true;
    }();
    return registered;
}

// FRAME and IFRAME elements that show a nested browser, per thread (documents live on one).
thread_local std::unordered_map<html::Element*, WebBrowser*> t_frameBrowsers;

// Installed once as the html layer's element interface provider. A registered frame element
// answers IWebBrowser2 with its nested browser, whose QueryInterface adds the reference. Every
// other interface, and any unregistered element, gives E_NOINTERFACE.
HRESULT FrameElementInterfaces(html::Element* element, REFIID riid, void** object) {
    if (!IsEqualIID(riid, IID_IWebBrowser2)) return E_NOINTERFACE;
    auto found = t_frameBrowsers.find(element);
    if (found == t_frameBrowsers.end()) return E_NOINTERFACE;
    return found->second->QueryInterface(riid, object);
}

// A document that createDocumentFromUrl loads: it is Loading until its request ends, then holds
// what arrived (nothing for a failed request) and is Complete. The load owns itself and goes
// with the end of its request (the binding keeps its own state alive through that call).
class DocumentLoad final : UrlBindingClient {
public:
    static HRESULT Start(html::Document* from, std::wstring_view url, IHTMLDocument2** newDoc);

private:
    void OnBindingProgress(ULONG, const std::wstring&) override {}
    // Bytes accumulate until completion; nothing is parsed as it arrives.
    void OnBindingData(const BYTE* data, size_t size) override {
        m_bytes.append(reinterpret_cast<const char*>(data), size);
    }
    // A failed or S_FALSE request leaves the document empty. If even that load fails, the state is
    // set to Complete here so the document never stays Loading. delete this comes last because
    // nothing of the load may be touched afterwards.
    void OnBindingComplete(HRESULT result, DWORD, const std::wstring&) override {
        if (FAILED(result) || result == S_FALSE) m_bytes.clear();
        if (FAILED(m_document->LoadBytes(m_bytes)))
            m_document->SetState(html::ReadyState::Complete);
        delete this;
    }

    // A reference of the load's own, so the document lives on after the caller releases it, until
    // the request ends.
    ComPtr<html::Document> m_document;
    std::string m_bytes;
    // Declared last, so it is destroyed first when the load deletes itself.
    UrlBinding m_binding;
};

// The url is resolved against the asking document's own URL, and used as written when that
// document has none or the handler cannot combine them. The unique_ptr deletes the load on every
// early return; only a request that started takes it over.
HRESULT DocumentLoad::Start(html::Document* from, std::wstring_view url, IHTMLDocument2** newDoc) {
    try {
        std::wstring resolved;
        std::wstring relative(url);
        if (from->Url().empty() ||
            FAILED(CombineUrlThroughHandler(from->Url().c_str(), relative.c_str(), 0, &resolved))) {
            resolved = relative;
        }
        if (resolved.empty()) return E_INVALIDARG;  // the handler knows no such URL
        auto load = std::make_unique<DocumentLoad>();
        load->m_document = html::Document::Create(resolved);
        if (!load->m_document) return E_OUTOFMEMORY;
        // The document stays Loading until OnBindingComplete, so a caller that polls the ready
        // state waits for the bytes.
        load->m_document->SetState(html::ReadyState::Loading);
        HRESULT hr =
            load->m_binding.Start(resolved.c_str(), BINDF_ASYNCHRONOUS | BINDF_NO_UI, load.get());
        if (FAILED(hr)) return hr;
        *newDoc = static_cast<IHTMLDocument2*>(load->m_document.Get());
        (*newDoc)->AddRef();
        load.release();  // until its request ends
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Adapter handed to html::SetDocumentUrlLoader, so the html layer's createDocumentFromUrl reaches
// DocumentLoad.
HRESULT LoadDocumentFromUrl(html::Document* from, std::wstring_view url, IHTMLDocument2** newDoc) {
    return DocumentLoad::Start(from, url, newDoc);
}

bool HasScheme(const std::wstring& url) {
    size_t colon = url.find(L':');
    if (colon == std::wstring::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        wchar_t c = url[i];
        bool ok = std::iswalpha(c) ||
                  (i > 0 && (std::iswdigit(c) || c == L'+' || c == L'-' || c == L'.'));
        if (!ok) return false;
    }
    return true;
}

// An absolute file path becomes a file: URL; anything else is taken as written.
std::wstring NormaliseUrl(const std::wstring& url) {
    if (url.empty() || url[0] != L'/' || HasScheme(url)) return url;
    std::wstring result = L"file://";
    for (wchar_t c : url) {
        switch (c) {
            case L'%':
                result += L"%25";
                break;
            case L' ':
                result += L"%20";
                break;
            case L'#':
                result += L"%23";
                break;
            case L'?':
                result += L"%3F";
                break;
            default:
                result += c;
        }
    }
    return result;
}

// Reads a BSTR given directly, by reference, or behind one level of VT_BYREF|VT_VARIANT; a null or
// any other type gives an empty string.
std::wstring VariantText(const VARIANT* v) {
    if (v == nullptr) return {};
    const VARIANT* value = v;
    if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal != nullptr) value = value->pvarVal;
    if (value->vt == VT_BSTR && value->bstrVal != nullptr) return value->bstrVal;
    if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal != nullptr &&
        *value->pbstrVal != nullptr) {
        return *value->pbstrVal;
    }
    return {};
}

// Any type VariantChangeType can turn into VT_I4 counts, so the string "1" gives 1; null or an
// unconvertible value gives 0.
LONG VariantLong(const VARIANT* v) {
    if (v == nullptr) return 0;
    Variant converted;
    if (FAILED(VariantChangeType(&converted, v, 0, VT_I4))) return 0;
    return converted.lVal;
}

// The sink sees *target and may change it, so target must outlive the Fire call. These argument
// arrays are never cleared, so nothing is released through them.
VARIANT ByRefVariant(VARIANT* target) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvarVal = target;
    return v;
}

// Borrows object without AddRef; the VARIANT is never cleared, so the count stays balanced.
VARIANT DispatchArg(IDispatch* object) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}

// A by-reference flag a sink sets to cancel; callers read it after Fire returns.
VARIANT BoolRefArg(VARIANT_BOOL* target) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_BOOL;
    v.pboolVal = target;
    return v;
}

// The first integer of a META refresh's content and whether it names a URL.
bool ParseRefresh(const std::wstring& content, UINT* seconds) {
    size_t i = 0;
    while (i < content.size() && std::iswspace(content[i])) ++i;
    // Leading digits are required, so "; 5" or an empty content does not count.
    if (i == content.size() || !std::iswdigit(content[i])) return false;
    UINT value = 0;
    while (i < content.size() && std::iswdigit(content[i])) {
        value = value * 10 + static_cast<UINT>(content[i] - L'0');
        // The value is clamped at each digit, so a long number like 999999 gives 86400 and the
        // later multiply by 1000 stays within UINT.
        if (value > 86400) value = 86400;
        ++i;
    }
    std::wstring rest = ToLower(content.substr(i));
    // Content with "url" anywhere after the number, such as "0; url=next.html", is declined, so
    // only plain reloads of the same page are scheduled.
    if (rest.find(L"url") != std::wstring::npos) return false;
    *seconds = value;
    return true;
}

}  // namespace

// One image, style sheet, control or applet request of a document; pictures and style sheets
// go to the document's view once they arrived (a sheet with its addresses made absolute).
// Requests the layout made after the load (late ones) do not hold the load's completion.
struct WebBrowser::ImageLoad final : UrlBindingClient {
    // Picture and StyleSheet keep their bytes for the view; Other only fetches.
    enum class Kind { Picture, StyleSheet, Other };

    // A request whose content nobody keeps (controls and applets).
    explicit ImageLoad(WebBrowser* browser) : ImageLoad(browser, {}, {}, Kind::Other) {}
    // The document is captured here, so a load that ends after the browser moved on still delivers
    // to the document that asked for it.
    ImageLoad(WebBrowser* browser, std::wstring written, std::wstring resolved, Kind what)
        : owner(browser),
          document(browser->m_document),
          source(std::move(written)),
          url(std::move(resolved)),
          kind(what) {}
    void OnBindingProgress(ULONG, const std::wstring&) override {}
    void OnBindingData(const BYTE* data, size_t size) override {
        if (kind != Kind::Other) bytes.append(reinterpret_cast<const char*>(data), size);
    }
    // The owner is held while this runs, since CheckComplete fires events whose sinks may release
    // the browser. A sheet's relative addresses are combined with the sheet's own url, not the
    // document's; an address the handler cannot combine stays as written.
    void OnBindingComplete(HRESULT result, DWORD, const std::wstring&) override {
        done = true;
        ComPtr<WebBrowser> keep(owner);
        if (SUCCEEDED(result) && document) {
            if (kind == Kind::StyleSheet) {
                document->View().SetStyleSheet(
                    source, ResolveStyleSheetAddresses(bytes, [this](const std::wstring& address) {
                        std::wstring resolved;
                        if (FAILED(CombineUrlThroughHandler(url.c_str(), address.c_str(), 0,
                                                            &resolved))) {
                            resolved.clear();
                        }
                        return resolved;
                    }));
            } else if (kind == Kind::Picture) {
                document->View().SetPicture(source, reinterpret_cast<const BYTE*>(bytes.data()),
                                            bytes.size());
            }
        }
        // Swapping with an empty string frees the buffer, which clear() alone would keep.
        std::string().swap(bytes);
        // A late load never holds the document's completion, so it only lowers its own count.
        if (late) {
            if (owner->m_lateLoads > 0) --owner->m_lateLoads;
            return;
        }
        // The counts may already be zero if StopLoads or ShowDocument reset them while this
        // request was still reporting.
        if (owner->m_pendingImages > 0) --owner->m_pendingImages;
        owner->CheckComplete();
    }

    // Not a counted reference: the load lives in the owner's m_images.
    WebBrowser* owner;
    ComPtr<html::Document> document;
    std::wstring source;  // the SRC or HREF as written
    std::wstring url;     // what was requested
    Kind kind;
    // Set when the load starts after the page finished loading; it chooses m_lateLoads over
    // m_pendingImages.
    bool late = false;
    std::string bytes;
    UrlBinding binding;
    bool done = false;
};

// Hears from the shown document's layout what it misses and has the browser fetch it. The
// token goes null with the browser; a document no longer shown is not served.
class WebBrowser::Requester final : public html::ResourceRequester {
public:
    // Shares the browser's m_alive token, which the browser's destructor sets to null.
    explicit Requester(std::shared_ptr<WebBrowser*> browser) : m_browser(std::move(browser)) {}

    void RequestPicture(const std::wstring& source) override { Request(source, false); }
    void RequestStyleSheet(const std::wstring& href) override { Request(href, true); }

private:
    void Request(const std::wstring& source, bool sheet) {
        WebBrowser* browser = *m_browser;
        // Nothing is fetched for a dead browser or for one with no document.
        if (browser == nullptr || !browser->m_document) return;
        // Pictures follow the download flags; style sheets are part of the page.
        if (!sheet && !(browser->DownloadControl() & DLCTL_DLIMAGES)) return;
        browser->QueueResourceLoad(source, sheet);
    }

    std::shared_ptr<WebBrowser*> m_browser;
};

// The window host of a document shown by a browser; it outlives neither the browser's interest
// nor the browser itself (the token goes null when the browser dies).
class WebBrowser::Host final : public html::WindowHost {
public:
    explicit Host(std::shared_ptr<WebBrowser*> browser) : m_browser(std::move(browser)) {}

    // A top-level browser answers S_OK with a null window, and a frame answers with its parent
    // document's window. A detached frame or a dead browser gives E_FAIL.
    HRESULT GetParentWindow(IHTMLWindow2** parent) override {
        if (parent == nullptr) return E_POINTER;
        *parent = nullptr;
        WebBrowser* browser = *m_browser;
        if (browser == nullptr || (browser->m_isFrame && browser->m_parent == nullptr)) {
            return E_FAIL;  // gone, or a frame whose parent document went away
        }
        if (browser->m_parent == nullptr) return S_OK;
        if (!browser->m_parent->m_document) return E_FAIL;
        return browser->m_parent->m_document->get_parentWindow(parent);
    }
    // FRAME windows are gathered first, and IFRAME ones only when no FRAME gave a window, so a
    // page mixing both lists only its FRAMEs. The order follows m_frames, and frames without a
    // document are left out.
    HRESULT GetFrameWindows(std::vector<ComPtr<IHTMLWindow2>>* frames) override {
        if (frames == nullptr) return E_POINTER;
        WebBrowser* browser = *m_browser;
        if (browser == nullptr) return E_FAIL;
        std::vector<ComPtr<IHTMLWindow2>> result;
        for (const wchar_t* tag : {L"FRAME", L"IFRAME"}) {
            for (const auto& frame : browser->m_frames) {
                auto* element = frame->FrameElement();
                if (element == nullptr || !element->HasTag(tag) || !frame->m_document) continue;
                ComPtr<IHTMLWindow2> window;
                if (SUCCEEDED(frame->m_document->get_parentWindow(window.GetAddressOf()))) {
                    result.push_back(window);
                }
            }
            if (!result.empty()) break;
        }
        frames->swap(result);
        return S_OK;
    }
    // The frame element's name attribute, or empty for a top-level browser or a dead one.
    std::wstring Name() override {
        WebBrowser* browser = *m_browser;
        html::Element* element = browser ? browser->FrameElement() : nullptr;
        const std::wstring* name = element ? element->FindAttribute(L"name") : nullptr;
        return name ? *name : std::wstring();
    }
    // The address is resolved against the current document first, and one that cannot be resolved
    // is rejected. The replace flag is not read. The reference keeps the browser alive through
    // events fired during the navigation.
    HRESULT Navigate(std::wstring_view url, bool /*replace*/) override {
        WebBrowser* browser = *m_browser;
        if (browser == nullptr) return E_FAIL;
        std::wstring resolved = browser->Resolve(std::wstring(url));
        if (resolved.empty()) return E_INVALIDARG;
        ComPtr<WebBrowser> keep(browser);
        HRESULT hr = browser->NavigateTo(resolved, {}, false, nullptr, nullptr);
        return FAILED(hr) ? hr : S_OK;
    }
    // Reloads through Refresh, whose BeforeNavigate2 a sink can still cancel; the argument is not
    // read.
    HRESULT Reload(bool) override {
        WebBrowser* browser = *m_browser;
        if (browser == nullptr) return E_FAIL;
        ComPtr<WebBrowser> keep(browser);
        return browser->Refresh();
    }

private:
    std::shared_ptr<WebBrowser*> m_browser;
};

// A top-level browser: no parent and no frame element, and its windows are created at once.
WebBrowser::WebBrowser() : WebBrowser(nullptr, nullptr) {}

// The first browser installs the html layer's element provider and URL loader, once per process. A
// frame's windows are made later, by StartFrames, inside the parent's document window.
// m_frameElement holds a reference to the element, and the element is entered in t_frameBrowsers
// so that its IWebBrowser2 leads here.
WebBrowser::WebBrowser(WebBrowser* parent, html::Element* frameElement) : m_parent(parent) {
    static std::once_flag provider;
    std::call_once(provider, [] {
        html::SetElementInterfaceProvider(FrameElementInterfaces);
        html::SetDocumentUrlLoader(LoadDocumentFromUrl);
    });
    // Created before the host and requester, which share it.
    m_alive = std::make_shared<WebBrowser*>(this);
    m_host = std::make_unique<Host>(m_alive);
    m_requester = std::make_unique<Requester>(m_alive);
    m_isFrame = parent != nullptr;
    if (frameElement != nullptr) {
        m_frameElement = static_cast<IHTMLElement*>(frameElement);
        t_frameBrowsers[frameElement] = this;
    }
    m_points =
        std::make_unique<ConnectionPointSet>(static_cast<IConnectionPointContainer*>(this),
                                             std::initializer_list<IID>{DIID_DWebBrowserEvents2});
    if (parent == nullptr) CreateWindows(nullptr);
}

// The token is cleared first, so host and requester calls made during the teardown below see a
// dead browser.
WebBrowser::~WebBrowser() {
    *m_alive = nullptr;
    // The document may outlive the browser, so its host and requester are detached.
    if (m_document) {
        m_document->SetWindowHost(nullptr);
        m_document->View().SetResourceRequester(nullptr);
    }
    StopLoads(false);
    ReleaseFrames();
    if (m_frameElement) {
        auto* element = static_cast<html::Element*>(html::TreeNodeOf(m_frameElement.Get()));
        auto found = t_frameBrowsers.find(element);
        // The entry is erased only while it still names this browser, since another browser may
        // have taken the same element.
        if (found != t_frameBrowsers.end() && found->second == this) t_frameBrowsers.erase(found);
    }
    DestroyWindows();
}

// IDispatch is reachable through several bases, so the cast goes through IWebBrowser2 to pick one.
HRESULT WebBrowser::QueryInterfaceExtra(REFIID riid, void** object) {
    if (IsEqualIID(riid, IID_IDispatch)) {
        *object = static_cast<IDispatch*>(static_cast<IWebBrowser2*>(this));
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

WebBrowser* WebBrowser::Top() {
    WebBrowser* top = this;
    while (top->m_parent != nullptr) top = top->m_parent;
    return top;
}

// Download flags live on the top browser only, so every frame follows its page's flags.
DWORD WebBrowser::DownloadControl() const {
    const WebBrowser* top = this;
    while (top->m_parent != nullptr) top = top->m_parent;
    return top->m_downloadControl;
}

// Returns a copy with its own references, so a caller may iterate while m_frames changes under a
// nested call.
std::vector<ComPtr<WebBrowser>> WebBrowser::Frames() const {
    return m_frames;
}

// Null for a top-level browser; otherwise the tree node behind the element interface that is held.
html::Element* WebBrowser::FrameElement() const {
    return m_frameElement ? static_cast<html::Element*>(html::TreeNodeOf(m_frameElement.Get()))
                          : nullptr;
}

// ---- Windows ---------------------------------------------------------------------------------

bool WebBrowser::CreateWindows(HWND parent) {
    // Without a parent, the shell window is an overlapped window left hidden; with one, it is a
    // visible child. The document window fills the shell window. GWLP_USERDATA is set only after
    // both windows exist, and the window procedures skip messages while it is still null.
    if (!RegisterBrowserClasses()) return false;
    DWORD style = parent ? (WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN) : WS_OVERLAPPED;
    m_window = CreateWindowExW(0, kShellEmbeddingClass, L"", style, 0, 0, m_extent.cx, m_extent.cy,
                               parent, nullptr, nullptr, nullptr);
    if (m_window == nullptr) return false;
    m_documentWindow =
        CreateWindowExW(0, kDocumentWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                        m_extent.cx, m_extent.cy, m_window, nullptr, nullptr, nullptr);
    // The shell window is destroyed too, so either both windows exist or neither does.
    if (m_documentWindow == nullptr) {
        DestroyWindow(m_window);
        m_window = nullptr;
        return false;
    }
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_documentWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

void WebBrowser::DestroyWindows() {
    // The timer is bound to m_window, so it is killed before that window goes.
    if (m_refreshTimer != 0 && m_window != nullptr) KillTimer(m_window, m_refreshTimer);
    m_refreshTimer = 0;
    // IsWindow guards against windows already destroyed with their parent, as a frame's windows
    // are when the parent's document window goes. The child is destroyed before its own parent.
    if (m_documentWindow != nullptr && IsWindow(m_documentWindow)) DestroyWindow(m_documentWindow);
    if (m_window != nullptr && IsWindow(m_window)) DestroyWindow(m_window);
    m_documentWindow = nullptr;
    m_window = nullptr;
}

// Each step finds the frame element under the point and moves into that frame's browser,
// converting the point to the frame's viewport. It stops at a non-frame element, at a frame
// without a document, or after 64 levels. Example: a point at (120, 80) over a frame whose
// viewport starts at (100, 50) becomes (20, 30) in the frame.
void WebBrowser::RouteMouse(html::MouseAction action, POINT point) {
    WebBrowser* browser = this;
    // Down through the frames under the point to the innermost document.
    for (int depth = 0; depth < 64 && browser->m_document; ++depth) {
        html::DocumentView& view = browser->m_document->View();
        html::Element* hit = view.HitTest(point.x, point.y);
        if (hit == nullptr || !(hit->HasTag(L"FRAME") || hit->HasTag(L"IFRAME"))) break;
        WebBrowser* child = nullptr;
        for (const auto& frame : browser->m_frames) {
            if (frame->FrameElement() == hit) child = frame.Get();
        }
        RECT viewport{};
        if (child == nullptr || !child->m_document || !view.FrameViewport(hit, &viewport)) break;
        point.x -= viewport.left;
        point.y -= viewport.top;
        browser = child;
    }
    if (browser->m_document) {
        // Held because delivering the event may run page code that replaces m_document.
        ComPtr<html::Document> document = browser->m_document;
        document->View().DeliverMouse(action, point.x, point.y);
    }
}

namespace {

LRESULT CALLBACK BrowserWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Posted by QueueResourceLoad once per batch; it runs the queued requests outside the layout
    // that asked for them.
    if (message == kStartRequestsMessage) {
        auto* browser = reinterpret_cast<WebBrowser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (browser != nullptr) browser->StartQueuedLoads();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK DocumentWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    html::MouseAction action;
    if (ToMouseAction(message, &action)) {
        auto* browser = reinterpret_cast<WebBrowser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (browser != nullptr) {
            ComPtr<WebBrowser> keep(browser);
            // Client coordinates are signed 16-bit values, and the cast through SHORT keeps a
            // negative position, as with a captured mouse to the left of the window.
            POINT point{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            browser->RouteMouse(action, point);
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

BOOL WebBrowser::MouseAction(UINT message, POINT clientPoint) {
    // clientPoint is in the shell window's client coordinates and is converted to screen
    // coordinates for delivery to the document window. The result is FALSE when there is no
    // document window.
    if (m_documentWindow == nullptr || !IsWindow(m_documentWindow)) return FALSE;
    POINT screen = clientPoint;
    ClientToScreen(m_window, &screen);
    return DeliverMouseMessageNow(m_documentWindow, message, screen);
}

// ---- IDispatch -------------------------------------------------------------------------------

HRESULT WebBrowser::GetTypeInfoCount(UINT* pctinfo) {
    // No type information is offered, and the other IDispatch methods return E_NOTIMPL, so only
    // the vtable is usable.
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT WebBrowser::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo != nullptr) *ppTInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT WebBrowser::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT WebBrowser::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

// ---- IWebBrowser2 ----------------------------------------------------------------------------

HRESULT WebBrowser::Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                             VARIANT* Headers) {
    // Of the flags only navOpenInNewWindow is read, and a path beginning with / becomes a file:
    // URL first. The S_FALSE of a cancelled navigation is reported as S_OK.
    if (URL == nullptr || URL[0] == L'\0') return E_INVALIDARG;
    try {
        ComPtr<WebBrowser> keep(this);
        LONG flags = VariantLong(Flags);
        HRESULT hr = NavigateTo(NormaliseUrl(URL), VariantText(TargetFrameName),
                                (flags & navOpenInNewWindow) != 0, PostData, Headers);
        return FAILED(hr) ? hr : S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT WebBrowser::Refresh() {
    // There is nothing to reload before a first navigation. The document's own URL is preferred to
    // m_url. The reload is a full navigation, with BeforeNavigate2 and its chance to cancel.
    if (m_url.empty()) return S_OK;
    try {
        ComPtr<WebBrowser> keep(this);
        std::wstring url = m_document ? m_document->Url() : m_url;
        HRESULT hr = NavigateTo(url, {}, false, nullptr, nullptr);
        return FAILED(hr) ? hr : S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Unlike Close, this fires DownloadComplete for each level that was loading.
HRESULT WebBrowser::Stop() {
    ComPtr<WebBrowser> keep(this);
    StopLoads(true);
    return S_OK;
}

HRESULT WebBrowser::get_Document(IDispatch** ppDisp) {
    if (ppDisp == nullptr) return E_POINTER;
    *ppDisp = nullptr;
    // S_OK with a null pointer when nothing is shown yet.
    if (!m_document) return S_OK;
    return m_document->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppDisp));
}

// m_url is the address being loaded, which runs ahead of the shown document while a navigation
// runs; StopLoads sets it back.
HRESULT WebBrowser::get_LocationURL(BSTR* LocationURL) {
    if (LocationURL == nullptr) return E_POINTER;
    *LocationURL = SysAllocStringLen(m_url.data(), static_cast<UINT>(m_url.size()));
    return *LocationURL == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Busy while this browser or any frame below it is loading.
HRESULT WebBrowser::get_Busy(VARIANT_BOOL* pBool) {
    if (pBool == nullptr) return E_POINTER;
    bool busy = m_loading;
    for (const auto& frame : m_frames) {
        VARIANT_BOOL child = VARIANT_FALSE;
        frame->get_Busy(&child);
        busy = busy || child != VARIANT_FALSE;
    }
    *pBool = busy ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT WebBrowser::get_ReadyState(READYSTATE* plReadyState) {
    if (plReadyState == nullptr) return E_POINTER;
    *plReadyState = m_readyState;
    return S_OK;
}

// ---- IOleObject, IOleWindow, IOleControl -----------------------------------------------------

HRESULT WebBrowser::SetClientSite(IOleClientSite* pClientSite) {
    // A new site may give other download flags, so they are read again; a null site is accepted
    // and the flags read before are kept.
    m_site = pClientSite;
    if (m_site) ReadAmbientDownloadControl();
    return S_OK;
}

HRESULT WebBrowser::GetClientSite(IOleClientSite** ppClientSite) {
    if (ppClientSite == nullptr) return E_POINTER;
    *ppClientSite = ComPtr<IOleClientSite>(m_site).Detach();
    return S_OK;
}

// Stops without DownloadComplete and drops the site; the windows and the document stay.
HRESULT WebBrowser::Close(DWORD) {
    ComPtr<WebBrowser> keep(this);
    StopLoads(false);
    m_site.Reset();
    return S_OK;
}

// The show and activation verbs reparent the shell window when given another parent, size both
// windows to the rectangle and recompute the view. Without a rectangle, the size from before is
// kept. Unknown verbs answer OLEOBJ_S_INVALIDVERB.
HRESULT WebBrowser::DoVerb(LONG iVerb, LPMSG, IOleClientSite*, LONG, HWND hwndParent,
                           LPCRECT lprcPosRect) {
    if (m_window == nullptr) return E_FAIL;
    switch (iVerb) {
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_INPLACEACTIVATE:
            if (hwndParent != nullptr && GetParent(m_window) != hwndParent) {
                SetParent(m_window, hwndParent);
            }
            if (lprcPosRect != nullptr) {
                m_extent = {lprcPosRect->right - lprcPosRect->left,
                            lprcPosRect->bottom - lprcPosRect->top};
                MoveWindow(m_window, lprcPosRect->left, lprcPosRect->top, m_extent.cx, m_extent.cy,
                           TRUE);
                MoveWindow(m_documentWindow, 0, 0, m_extent.cx, m_extent.cy, TRUE);
                UpdateView();
            }
            ShowWindow(m_window, SW_SHOW);
            return S_OK;
        case OLEIVERB_HIDE:
            ShowWindow(m_window, SW_HIDE);
            return S_OK;
        default:
            return OLEOBJ_S_INVALIDVERB;
    }
}

// The extent is stored only; the windows follow when DoVerb is next given a rectangle. Any aspect
// other than content is refused.
HRESULT WebBrowser::SetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
    if (psizel == nullptr) return E_INVALIDARG;
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    m_extent = *psizel;
    return S_OK;
}

HRESULT WebBrowser::GetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
    if (psizel == nullptr) return E_INVALIDARG;
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *psizel = m_extent;
    return S_OK;
}

HRESULT WebBrowser::GetWindow(HWND* phwnd) {
    if (phwnd == nullptr) return E_POINTER;
    *phwnd = m_window;
    // E_FAIL when the windows could not be made; CreateWebBrowser relies on that.
    return m_window != nullptr ? S_OK : E_FAIL;
}

HRESULT WebBrowser::OnAmbientPropertyChange(DISPID dispID) {
    // DISPID_UNKNOWN means several ambient properties changed at once, so the flags are read again
    // in that case too.
    if (dispID == DISPID_AMBIENT_DLCONTROL || dispID == DISPID_UNKNOWN) {
        ReadAmbientDownloadControl();
    }
    return S_OK;
}

// A count: each freeze needs its own unfreeze, and an extra unfreeze stays at zero. Events fired
// while frozen are dropped, not queued.
HRESULT WebBrowser::FreezeEvents(BOOL bFreeze) {
    if (bFreeze) {
        ++m_frozen;
    } else if (m_frozen > 0) {
        --m_frozen;
    }
    return S_OK;
}

// Images, videos and background sounds are the flags used when the site gives none or its answer
// cannot be converted. The result is stored on the top browser, even when a frame asks.
void WebBrowser::ReadAmbientDownloadControl() {
    WebBrowser* top = Top();
    DWORD flags = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS;
    ComPtr<IDispatch> ambient;
    if (top->m_site && SUCCEEDED(top->m_site->QueryInterface(
                           IID_IDispatch, reinterpret_cast<void**>(ambient.GetAddressOf())))) {
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        Variant result;
        if (SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET,
                                      &none, &result, nullptr, nullptr))) {
            Variant converted;
            if (SUCCEEDED(VariantChangeType(&converted, &result, 0, VT_I4))) {
                flags = static_cast<DWORD>(converted.lVal);
            }
        }
    }
    top->m_downloadControl = flags;
}

// ---- IConnectionPointContainer ---------------------------------------------------------------

HRESULT WebBrowser::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    // Only FindConnectionPoint serves sinks; enumeration is not offered.
    if (ppEnum != nullptr) *ppEnum = nullptr;
    return E_NOTIMPL;
}

HRESULT WebBrowser::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    return m_points->FindConnectionPoint(riid, ppCP);
}

// ---- Events ----------------------------------------------------------------------------------

void WebBrowser::Fire(DISPID dispid, VARIANT* args, UINT count) {
    if (m_isFrame && m_parent == nullptr) return;  // a frame whose document went away
    WebBrowser* top = Top();
    if (top->m_frozen > 0) return;
    ComPtr<WebBrowser> keep(top);
    if (ConnectionPoint* point = top->m_points->Find(DIID_DWebBrowserEvents2)) {
        point->Fire(dispid, args, count);
    }
}

void WebBrowser::FireSimple(DISPID dispid) {
    Fire(dispid, nullptr, 0);
}

// Used for NavigateComplete2 and DocumentComplete: this browser's IDispatch and the URL by
// reference.
void WebBrowser::FireUrlEvent(DISPID dispid, const std::wstring& url) {
    Variant urlValue(std::wstring_view{url});
    VARIANT args[2] = {DispatchArg(AsDispatch()), ByRefVariant(&urlValue)};
    Fire(dispid, args, 2);
}

// Returns false when a sink set the cancel flag. Sinks see copies: changes they make to the URL,
// flags, target, post data or headers are not read back. NavigateTo always passes 0 as the flags.
bool WebBrowser::FireBeforeNavigate2(const std::wstring& url, LONG flags,
                                     const std::wstring& target, VARIANT* postData,
                                     VARIANT* headers) {
    Variant urlValue(std::wstring_view{url});
    Variant flagsValue(flags);
    Variant targetValue(std::wstring_view{target});
    Variant postValue;
    if (postData != nullptr) VariantCopy(&postValue, postData);
    Variant headersValue(std::wstring_view{VariantText(headers)});
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT args[7] = {DispatchArg(AsDispatch()), ByRefVariant(&urlValue),
                       ByRefVariant(&flagsValue), ByRefVariant(&targetValue),
                       ByRefVariant(&postValue),  ByRefVariant(&headersValue),
                       BoolRefArg(&cancel)};
    Fire(DISPID_BEFORENAVIGATE2, args, 7);
    return cancel == VARIANT_FALSE;
}

// A sink may hand back a browser for the new window; Attach takes over its reference without
// adding one.
bool WebBrowser::FireNewWindow2(ComPtr<IDispatch>* browser) {
    IDispatch* given = nullptr;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT args[2];
    VariantInit(&args[0]);
    args[0].vt = VT_BYREF | VT_DISPATCH;
    args[0].ppdispVal = &given;
    args[1] = BoolRefArg(&cancel);
    Fire(DISPID_NEWWINDOW2, args, 2);
    browser->Attach(given);  // the sink handed over a reference
    return cancel == VARIANT_FALSE;
}

// The frame's name goes with the error so sinks can tell which frame failed. Returns true unless a
// sink cancelled.
bool WebBrowser::FireNavigateError(const std::wstring& url, LONG status) {
    Variant urlValue(std::wstring_view{url});
    std::wstring name;
    if (m_frameElement) {
        auto* element = static_cast<html::Element*>(html::TreeNodeOf(m_frameElement.Get()));
        if (const std::wstring* value = element ? element->FindAttribute(L"name") : nullptr) {
            name = *value;
        }
    }
    Variant frameValue(std::wstring_view{name});
    Variant statusValue(status);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT args[5] = {DispatchArg(AsDispatch()), ByRefVariant(&urlValue),
                       ByRefVariant(&frameValue), ByRefVariant(&statusValue), BoolRefArg(&cancel)};
    Fire(DISPID_NAVIGATEERROR, args, 5);
    return cancel == VARIANT_FALSE;
}

// ---- Navigation ------------------------------------------------------------------------------

WebBrowser* WebBrowser::FindFrame(const std::wstring& name) {
    for (const auto& frame : m_frames) {
        if (frame->m_frameElement) {
            auto* element =
                static_cast<html::Element*>(html::TreeNodeOf(frame->m_frameElement.Get()));
            const std::wstring* value = element ? element->FindAttribute(L"name") : nullptr;
            if (value != nullptr && EqualsIgnoringCase(*value, name)) return frame.Get();
        }
        if (WebBrowser* found = frame->FindFrame(name)) return found;
    }
    return nullptr;
}

// The base is the shown document's URL, or m_url before a document is shown. With no base, only an
// address with a scheme is accepted. An empty result means the address cannot be used.
std::wstring WebBrowser::Resolve(const std::wstring& relative) const {
    if (relative.empty()) return {};
    std::wstring base = m_document ? m_document->Url() : m_url;
    std::wstring result;
    if (base.empty()) return HasScheme(relative) ? relative : std::wstring();
    if (FAILED(CombineUrlThroughHandler(base.c_str(), relative.c_str(), 0, &result))) return {};
    return result;
}

HRESULT WebBrowser::NavigateTo(const std::wstring& url, const std::wstring& target, bool newWindow,
                               VARIANT* postData, VARIANT* headers) {
    // Where the navigation goes.
    WebBrowser* destination = this;
    // _blank and unknown names open a new window, and _top and _parent move the navigation up; a
    // top browser is its own parent. _self and an empty target stay here. Other names are looked
    // for among all frames of the page.
    if (!target.empty() && !newWindow) {
        if (EqualsIgnoringCase(target, L"_blank")) {
            newWindow = true;
        } else if (EqualsIgnoringCase(target, L"_top")) {
            destination = Top();
        } else if (EqualsIgnoringCase(target, L"_parent")) {
            destination = m_parent ? m_parent : this;
        } else if (!EqualsIgnoringCase(target, L"_self")) {
            destination = Top()->FindFrame(target);
            if (destination == nullptr) newWindow = true;
        }
    }
    // A new window exists only if a NewWindow2 sink hands one back. Otherwise the navigation is
    // dropped with S_FALSE, as it is when the sink cancels.
    if (newWindow) {
        ComPtr<IDispatch> given;
        if (!FireNewWindow2(&given)) return S_FALSE;
        ComPtr<IWebBrowser2> other;
        if (given && SUCCEEDED(given->QueryInterface(
                         IID_IWebBrowser2, reinterpret_cast<void**>(other.GetAddressOf())))) {
            Bstr text(url);
            return other->Navigate(text.Get(), nullptr, nullptr, nullptr, nullptr);
        }
        return S_FALSE;  // no window of our own can open
    }
    // The target is spent, so the destination navigates as itself; the reference keeps it alive
    // through that call.
    if (destination != this) {
        ComPtr<WebBrowser> keep(destination);
        return destination->NavigateTo(url, {}, false, postData, headers);
    }

    // Frames take their flags from the top, so only a top browser reads them again.
    if (!m_isFrame) ReadAmbientDownloadControl();
    // Bumped before BeforeNavigate2, so a navigation that a sink starts inside the event changes
    // it, and this navigation yields to that one.
    ULONG generation = ++m_generation;
    if (!FireBeforeNavigate2(url, 0, target, postData, headers)) return S_FALSE;
    if (generation != m_generation) return S_OK;  // a sink navigated elsewhere meanwhile

    StopLoads(false);
    // Bumped again after stopping, so completions and events still running for the old page
    // compare unequal and stop.
    m_generation = ++generation;
    m_url = url;
    m_stopped = false;
    m_loading = true;
    m_reportedDone = false;
    m_authTried = false;
    m_credentials.reset();  // given for one address only
    m_readyState = READYSTATE_LOADING;
    FireSimple(DISPID_DOWNLOADBEGIN);
    // A DownloadBegin sink may have navigated too.
    if (generation != m_generation) return S_OK;
    StartBinding();
    return S_OK;
}

void WebBrowser::StartBinding() {
    // Ended requests may go now, also one whose completion is being reported: its state lives
    // on until that report returns.
    std::erase_if(m_retiredBindings, [](const auto& binding) { return !binding->Active(); });
    // The current binding is retired rather than destroyed, since it may be the one whose
    // completion is running now.
    if (m_binding) m_retiredBindings.push_back(std::move(m_binding));
    m_bytes.clear();
    m_binding = std::make_unique<UrlBinding>();
    DWORD bindf = BINDF_ASYNCHRONOUS | BINDF_NO_UI;
    // Offline operation is asked for when the flags say to work offline if not connected.
    if (DownloadControl() & DLCTL_OFFLINEIFNOTCONNECTED) bindf |= BINDF_OFFLINEOPERATION;
    HRESULT hr =
        m_binding->Start(m_url.c_str(), bindf, this, m_credentials ? m_credentials.get() : nullptr);
    if (FAILED(hr)) {
        // Nothing will be reported: finish as a failed request.
        OnBindingComplete(hr, 0, {});
    }
}

void WebBrowser::OnBindingProgress(ULONG, const std::wstring&) {}

void WebBrowser::OnBindingData(const BYTE* data, size_t size) {
    m_bytes.append(reinterpret_cast<const char*>(data), size);
}

// Asks the top site's IAuthenticate service for a user name and password, and only an S_OK answer
// counts. The strings are freed in every case; they stay null when not given. The window the
// service returns is not used.
bool WebBrowser::Authenticate() {
    WebBrowser* top = Top();
    ComPtr<IServiceProvider> services;
    if (!top->m_site ||
        FAILED(top->m_site->QueryInterface(IID_IServiceProvider,
                                           reinterpret_cast<void**>(services.GetAddressOf())))) {
        return false;
    }
    ComPtr<IAuthenticate> authenticate;
    if (FAILED(services->QueryService(IID_IAuthenticate, IID_IAuthenticate,
                                      reinterpret_cast<void**>(authenticate.GetAddressOf()))) ||
        !authenticate) {
        return false;
    }
    HWND window = nullptr;
    LPWSTR user = nullptr;
    LPWSTR password = nullptr;
    HRESULT hr = authenticate->Authenticate(&window, &user, &password);
    bool given = hr == S_OK;
    if (given) {
        // The retry offers them to the handler.
        try {
            m_credentials = std::make_unique<BindCredentials>(BindCredentials{
                user != nullptr ? user : L"", password != nullptr ? password : L""});
        } catch (const std::bad_alloc&) {
            given = false;
        }
    }
    CoTaskMemFree(user);
    CoTaskMemFree(password);
    return given;
}

void WebBrowser::OnBindingComplete(HRESULT result, DWORD error, const std::wstring&) {
    ComPtr<WebBrowser> keep(this);
    ULONG generation = m_generation;
    try {
        // An authentication failure, by HRESULT or HTTP 401, is retried once per navigation, and
        // only if no other navigation began while credentials were asked for.
        if ((result == INET_E_AUTHENTICATION_REQUIRED || error == 401) && !m_authTried) {
            m_authTried = true;
            if (Authenticate() && generation == m_generation) {
                StartBinding();
                return;
            }
        }
        bool failed = FAILED(result) || result == S_FALSE;
        if (failed) {
            // Sinks receive the HTTP status when there is one, otherwise the HRESULT.
            LONG status = error != 0 ? static_cast<LONG>(error) : static_cast<LONG>(result);
            // A sink that cancels ends the load without a new document. The old document, if any,
            // stays shown and the state is Complete; without one it is Uninitialized. If no sink
            // cancels, an empty document is shown in place of the error.
            if (!FireNavigateError(m_url, status)) {
                if (generation != m_generation) return;
                m_loading = false;
                m_readyState = m_document ? READYSTATE_COMPLETE : READYSTATE_UNINITIALIZED;
                FireSimple(DISPID_DOWNLOADCOMPLETE);
                if (m_parent != nullptr && !m_reportedDone) {
                    m_reportedDone = true;
                    // The parent counts this frame as done, and only once.
                    m_parent->OnChildDone(this);
                }
                return;
            }
            if (generation != m_generation) return;
            m_bytes.clear();
        }
        ShowDocument(m_bytes);
    } catch (const std::bad_alloc&) {
        // Running out of memory only ends the load; nothing else is reported.
        m_loading = false;
    }
}

// The previous page's frames and requests go before the new page is parsed. If parsing fails,
// loading ends with the old document still shown but without them. Otherwise the old document is
// detached, so its layout can no longer request resources. Then events, controls, frames and
// pictures follow in that order, with the generation checked after each step that can fire events.
void WebBrowser::ShowDocument(const std::string& bytes) {
    ULONG generation = m_generation;
    ReleaseFrames();
    m_images.clear();
    m_pendingImages = 0;
    m_lateLoads = 0;
    m_requested.clear();
    m_queuedLoads.clear();
    m_controls.clear();
    ComPtr<html::Document> document = html::Document::Create(m_url);
    if (!document || FAILED(document->LoadBytes(bytes))) {
        m_loading = false;
        return;
    }
    document->SetState(html::ReadyState::Interactive);
    if (m_document) {
        m_document->SetWindowHost(nullptr);
        m_document->View().SetResourceRequester(nullptr);
    }
    m_document = document;
    m_document->SetWindowHost(m_host.get());
    m_document->View().SetResourceRequester(m_requester.get());
    UpdateView();
    m_readyState = READYSTATE_INTERACTIVE;

    FireUrlEvent(DISPID_NAVIGATECOMPLETE2, m_url);
    if (generation != m_generation) return;
    FireSimple(DISPID_DOWNLOADCOMPLETE);
    if (generation != m_generation) return;
    CheckObjects();
    // Frames navigate synchronously, and their events reach sinks that may navigate this browser.
    StartFrames();
    if (generation != m_generation) return;
    StartImages();
    CheckComplete();
}

// A frame with nothing to load still gets an about:blank document that can be navigated; it fires
// no events and is complete at once. A browser that already shows a document is left as it is.
void WebBrowser::ShowBlankDocument() {
    if (m_document) return;
    ComPtr<html::Document> document = html::Document::Create(L"about:blank");
    if (!document || FAILED(document->LoadHtml(""))) return;
    m_document = document;
    m_document->SetWindowHost(m_host.get());
    m_document->View().SetResourceRequester(m_requester.get());
    UpdateView();
    m_url = L"about:blank";
    m_readyState = READYSTATE_COMPLETE;
}

// All frame browsers are created and placed before any of them navigates. A frame whose windows
// fail is dropped and destroyed with its last reference.
void WebBrowser::StartFrames() {
    html::ElementFilter filter;
    filter.tags = {L"FRAME", L"IFRAME"};
    ULONG generation = m_generation;
    std::vector<ComPtr<WebBrowser>> started;
    size_t count = m_document->FilteredCount(filter);
    for (size_t i = 0; i < count; ++i) {
        html::Element* element = m_document->FilteredAt(filter, i);
        if (element == nullptr) break;
        ComPtr<WebBrowser> frame;
        frame.Attach(new WebBrowser(this, element));
        if (!frame->CreateWindows(m_documentWindow)) continue;
        m_frames.push_back(frame);
        PlaceFrame(frame.Get());
        started.push_back(frame);
    }
    if (DownloadControl() & DLCTL_NO_FRAMEDOWNLOAD) {
        // Nothing is downloaded, but every frame has a document that can be navigated.
        for (const auto& frame : started) frame->ShowBlankDocument();
        return;
    }
    // Keeps CheckComplete from finishing while frames are still starting, since a frame can finish
    // synchronously and call OnChildDone.
    m_startingFrames = true;
    // Each started frame is counted; OnChildDone or the failure branch below takes it off.
    m_pendingFrames = started.size();
    for (const auto& frame : started) {
        auto* element = static_cast<html::Element*>(html::TreeNodeOf(frame->m_frameElement.Get()));
        const std::wstring* src = element ? element->FindAttribute(L"src") : nullptr;
        std::wstring url = src ? Resolve(*src) : std::wstring();
        HRESULT hr = url.empty() ? S_FALSE : frame->NavigateTo(url, {}, false, nullptr, nullptr);
        if (generation != m_generation) {
            m_startingFrames = false;
            return;
        }
        // Any result but S_OK gives a blank frame; that includes S_FALSE for a missing src or a
        // cancelled navigation. A frame that already reported itself done is not counted off
        // twice.
        if (hr != S_OK && !frame->m_reportedDone) {
            frame->ShowBlankDocument();
            frame->m_reportedDone = true;  // nothing to load in this frame
            if (m_pendingFrames > 0) --m_pendingFrames;
        }
    }
    m_startingFrames = false;
}

void WebBrowser::StartImages() {
    html::ElementFilter filter;
    filter.tags = {L"IMG", L"LINK"};
    // Pictures are skipped when the flags forbid images; style sheets are fetched regardless.
    bool images = (DownloadControl() & DLCTL_DLIMAGES) != 0;
    size_t count = m_document->FilteredCount(filter);
    for (size_t i = 0; i < count; ++i) {
        html::Element* element = m_document->FilteredAt(filter, i);
        if (element == nullptr) break;
        bool sheet = element->HasTag(L"LINK");
        if (sheet) {
            // Style sheets are part of the page, whatever the download flags say of images.
            std::wstring rel = element->AttributeOr(L"rel");
            for (wchar_t& c : rel) c = static_cast<wchar_t>(std::towlower(c));
            // Example: rel="Alternate StyleSheet" lowers to text containing both words and is
            // skipped, while rel="stylesheet" is fetched.
            if (rel.find(L"stylesheet") == std::wstring::npos ||
                rel.find(L"alternate") != std::wstring::npos) {
                continue;
            }
        } else if (!images) {
            continue;
        }
        const std::wstring* src = element->FindAttribute(sheet ? L"href" : L"src");
        if (src != nullptr) StartResourceLoad(*src, sheet, false);
    }
}

bool WebBrowser::StartResourceLoad(const std::wstring& source, bool sheet, bool late) {
    // One request per picture or sheet of a document, whatever asks for it again.
    if (!m_requested.insert((sheet ? L"s:" : L"p:") + source).second) return false;
    // The key stays in m_requested even if the request below fails, so it is not tried again for
    // this document; the prefix keeps p:a.css and s:a.css apart.
    return StartRequest(source, sheet, late);
}

// The address is resolved against the current document. The load is counted and kept only after
// its binding starts; a failed start destroys it and counts nothing.
bool WebBrowser::StartRequest(const std::wstring& source, bool sheet, bool late) {
    std::wstring url = Resolve(source);
    if (url.empty()) return false;
    auto load = std::make_unique<ImageLoad>(
        this, source, url, sheet ? ImageLoad::Kind::StyleSheet : ImageLoad::Kind::Picture);
    load->late = late;
    if (FAILED(load->binding.Start(url.c_str(), BINDF_ASYNCHRONOUS | BINDF_NO_UI, load.get()))) {
        return false;
    }
    ++(late ? m_lateLoads : m_pendingImages);
    m_images.push_back(std::move(load));
    return true;
}

void WebBrowser::QueueResourceLoad(const std::wstring& source, bool sheet) {
    // Duplicates are dropped by the same key as in StartResourceLoad.
    if (!m_requested.insert((sheet ? L"s:" : L"p:") + source).second) return;
    // Started from the browser's own message: the layout that asked may be running inside
    // anybody's call, and a handler must not be started there.
    m_queuedLoads.push_back({source, sheet});
    // Without a window there is no message to wait for, so the requests start now.
    if (m_window == nullptr) {
        StartQueuedLoads();
    } else if (m_queuedLoads.size() == 1) {
        PostMessageW(m_window, kStartRequestsMessage, 0, 0);
    }
}

void WebBrowser::StartQueuedLoads() {
    ComPtr<WebBrowser> keep(this);
    std::vector<QueuedLoad> queued;
    // The queue is swapped out first, so requests added while these start form a new batch.
    queued.swap(m_queuedLoads);
    // Found while the page loads, a request is part of the load.
    for (const QueuedLoad& load : queued) StartRequest(load.source, load.sheet, !m_loading);
}

size_t WebBrowser::OutstandingResources() {
    ComPtr<WebBrowser> keep(this);
    size_t count = 0;
    // A layout tells the requester what the document misses.
    if (m_document) m_document->View().ScrollExtent();
    for (const ComPtr<WebBrowser>& frame : Frames()) count += frame->OutstandingResources();
    return count + m_pendingImages + m_lateLoads + m_queuedLoads.size();
}

namespace {

// What the site's manager answers, or the platform's when the site leaves the question to it.
// Only URLPOLICY_ALLOW with S_OK lets the object go ahead.
bool ActionAllowed(IInternetSecurityManager* custom, IInternetSecurityManager* fallback,
                   const std::wstring& url, DWORD action) {
    DWORD policy = URLPOLICY_DISALLOW;
    HRESULT hr = INET_E_DEFAULT_ACTION;
    if (custom != nullptr) {
        hr = custom->ProcessUrlAction(url.c_str(), action, reinterpret_cast<BYTE*>(&policy),
                                      sizeof(policy), nullptr, 0, 0, 0);
    }
    // The platform manager is asked only when the site's manager declined with
    // INET_E_DEFAULT_ACTION, or when there is none. The policy is reset first, so nothing left by
    // the first call counts.
    if (hr == INET_E_DEFAULT_ACTION && fallback != nullptr) {
        policy = URLPOLICY_DISALLOW;
        hr = fallback->ProcessUrlAction(url.c_str(), action, reinterpret_cast<BYTE*>(&policy),
                                        sizeof(policy), nullptr, 0, 0, 0);
    }
    // Any other failure, or S_OK with any other policy, refuses.
    return hr == S_OK && policy == URLPOLICY_ALLOW;
}

// "clsid:XXXXXXXX-XXXX-..." (braces optional) as a class identity.
bool ParseClassId(const std::wstring& value, CLSID* clsid) {
    constexpr std::wstring_view prefix = L"clsid:";
    if (value.size() <= prefix.size() ||
        !EqualsIgnoringCase(value.substr(0, prefix.size()), prefix)) {
        return false;
    }
    std::wstring text = value.substr(prefix.size());
    // Example: clsid:1234... becomes {1234...} before parsing; the size check above keeps text
    // non-empty.
    if (text.front() != L'{') text = L"{" + text + L"}";
    return ParseGuid(text, clsid);
}

}  // namespace

// Checks each OBJECT and APPLET against the download flags and the security managers. Controls
// that are allowed are created in process and kept for the document's life, and allowed CODEBASE
// or applet class files are fetched. Fetches start after the loop and count in m_pendingImages, so
// they hold the document's completion.
void WebBrowser::CheckObjects() {
    DWORD flags = DownloadControl();
    html::ElementFilter filter;
    filter.tags = {L"OBJECT", L"APPLET"};
    size_t count = m_document->FilteredCount(filter);
    if (count == 0) return;
    ComPtr<IInternetSecurityManager> custom;
    ComPtr<IServiceProvider> services;
    WebBrowser* top = Top();
    if (top->m_site) {
        top->m_site->QueryInterface(IID_IServiceProvider,
                                    reinterpret_cast<void**>(services.GetAddressOf()));
    }
    if (services) {
        services->QueryService(SID_SInternetSecurityManager, IID_IInternetSecurityManager,
                               reinterpret_cast<void**>(custom.GetAddressOf()));
    }
    ComPtr<IInternetSecurityManager> fallback;
    CoInternetCreateSecurityManager(nullptr, fallback.GetAddressOf(), 0);
    const std::wstring url = m_document->Url();
    std::vector<std::wstring> fetches;
    for (size_t i = 0; i < count; ++i) {
        html::Element* element = m_document->FilteredAt(filter, i);
        if (element == nullptr) break;
        bool applet = element->HasTag(L"APPLET");
        if (applet && (flags & DLCTL_NO_JAVA)) continue;
        if (!applet && (flags & DLCTL_NO_RUNACTIVEXCTLS)) continue;
        const std::wstring* codebase = element->FindAttribute(L"codebase");
        bool fetchAllowed = true;
        if (!applet && codebase != nullptr && !(flags & DLCTL_NO_DLACTIVEXCTLS)) {
            // A control with a CODEBASE would be fetched before it is created.
            fetchAllowed =
                ActionAllowed(custom.Get(), fallback.Get(), url, URLACTION_DOWNLOAD_SIGNED_ACTIVEX);
        } else if (!applet) {
            // A control without CODEBASE, or with downloads forbidden, is never fetched.
            fetchAllowed = false;
        }
        // Both applets and controls need the run permission; without it nothing of the element
        // happens.
        bool runAllowed =
            ActionAllowed(custom.Get(), fallback.Get(), url,
                          applet ? URLACTION_JAVA_PERMISSIONS : URLACTION_ACTIVEX_RUN);
        if (!runAllowed) continue;  // neither fetched nor created
        if (applet) {
            const std::wstring* code = element->FindAttribute(L"code");
            if (code != nullptr && !code->empty()) {
                std::wstring base = codebase != nullptr ? Resolve(*codebase) : std::wstring();
                // A trailing slash makes the code resolve inside the CODEBASE directory: classes
                // becomes .../classes/, and a/B.class lands under it.
                if (!base.empty() && base.back() != L'/') base += L'/';
                std::wstring target;
                if (base.empty()) {
                    target = Resolve(*code);
                } else if (FAILED(
                               CombineUrlThroughHandler(base.c_str(), code->c_str(), 0, &target))) {
                    target.clear();
                }
                if (!target.empty()) fetches.push_back(target);
            }
            continue;  // the engine has no virtual machine to start
        }
        if (fetchAllowed) {
            // Only a control whose fetch is allowed, and which therefore has a codebase, reaches
            // here; anything from # on is dropped before resolving.
            std::wstring target = Resolve(codebase->substr(0, codebase->find(L'#')));
            if (!target.empty()) fetches.push_back(target);
        }
        const std::wstring* classId = element->FindAttribute(L"classid");
        CLSID clsid{};
        ComPtr<IUnknown> control;
        // A control is created only from a clsid: value, and one that fails to create is skipped.
        if (classId != nullptr && ParseClassId(*classId, &clsid) &&
            SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                       reinterpret_cast<void**>(control.GetAddressOf())))) {
            m_controls.push_back(control);
        }
    }
    for (const std::wstring& target : fetches) {
        auto load = std::make_unique<ImageLoad>(this);
        if (SUCCEEDED(load->binding.Start(target.c_str(), BINDF_ASYNCHRONOUS | BINDF_NO_UI,
                                          load.get()))) {
            ++m_pendingImages;
            m_images.push_back(std::move(load));
        }
    }
}

// Only the first META refresh that parses schedules anything; one naming another URL is passed
// over. The timer reloads the same page through Refresh after the given number of seconds.
void WebBrowser::ScheduleMetaRefresh() {
    html::ElementFilter filter;
    filter.tags = {L"META"};
    size_t count = m_document->FilteredCount(filter);
    for (size_t i = 0; i < count; ++i) {
        html::Element* element = m_document->FilteredAt(filter, i);
        const std::wstring* equiv = element ? element->FindAttribute(L"http-equiv") : nullptr;
        const std::wstring* content = element ? element->FindAttribute(L"content") : nullptr;
        UINT seconds = 0;
        if (equiv == nullptr || content == nullptr || !EqualsIgnoringCase(*equiv, L"refresh") ||
            !ParseRefresh(*content, &seconds)) {
            continue;
        }
        if (m_window == nullptr) return;
        // The value is at most 86400 seconds, so the millisecond count stays within UINT.
        m_refreshTimer = SetTimer(m_window, 1, seconds * 1000, RefreshTimerProc);
        return;
    }
}

void CALLBACK WebBrowser::RefreshTimerProc(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    // Killing the timer first makes it fire once. A browser stopped since the timer was scheduled
    // does not reload.
    KillTimer(hwnd, id);
    auto* browser = reinterpret_cast<WebBrowser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (browser == nullptr) return;
    ComPtr<WebBrowser> keep(browser);
    browser->m_refreshTimer = 0;
    if (!browser->m_stopped) browser->Refresh();
}

void WebBrowser::CheckComplete() {
    // Finishes only once the main request has ended, no frames are starting or pending, and no
    // counted picture, sheet or fetch remains; late loads do not count. The ready state changes
    // before DocumentComplete fires. The parent hears of this frame once, after any meta refresh
    // is scheduled.
    if (!m_loading || !m_document || m_startingFrames) return;
    if (m_pendingFrames > 0 || m_pendingImages > 0) return;
    if (m_binding && m_binding->Active()) return;
    m_loading = false;
    m_readyState = READYSTATE_COMPLETE;
    m_document->SetState(html::ReadyState::Complete);
    ULONG generation = m_generation;
    ComPtr<WebBrowser> keep(this);
    FireUrlEvent(DISPID_DOCUMENTCOMPLETE, m_url);
    if (generation != m_generation) return;
    if (!m_stopped) ScheduleMetaRefresh();  // a sink may have stopped the browser
    if (m_parent != nullptr && !m_reportedDone) {
        m_reportedDone = true;
        m_parent->OnChildDone(this);
    }
}

void WebBrowser::OnChildDone(WebBrowser*) {
    // Each child reports once, guarded by its m_reportedDone, so the count drops once per frame.
    if (m_pendingFrames > 0) --m_pendingFrames;
    CheckComplete();
}

void WebBrowser::ReleaseFrames() {
    // The list is emptied before teardown, so nothing reached from a frame sees it half released.
    // Each frame is stopped, loses its own frames and its parent pointer, leaves t_frameBrowsers
    // and loses its windows. The object itself lives on while others hold references, and Fire
    // drops its events.
    std::vector<ComPtr<WebBrowser>> frames;
    frames.swap(m_frames);
    m_pendingFrames = 0;
    for (const auto& frame : frames) {
        frame->StopLoads(false);
        frame->ReleaseFrames();
        frame->m_parent = nullptr;
        if (frame->m_frameElement) {
            auto* element =
                static_cast<html::Element*>(html::TreeNodeOf(frame->m_frameElement.Get()));
            auto found = t_frameBrowsers.find(element);
            if (found != t_frameBrowsers.end() && found->second == frame.Get()) {
                t_frameBrowsers.erase(found);
            }
        }
        frame->DestroyWindows();
    }
}

// m_stopped keeps CheckComplete and the refresh timer from scheduling a reload. The main binding
// is retired, not destroyed, and picture bindings are aborted but kept. Their counts are zeroed,
// so completions that still arrive find nothing to count down. A load stopped midway sets m_url
// back to the shown document's address.
void WebBrowser::StopLoads(bool fireDownloadComplete) {
    if (m_refreshTimer != 0 && m_window != nullptr) KillTimer(m_window, m_refreshTimer);
    m_refreshTimer = 0;
    m_stopped = true;
    bool wasLoading = m_loading;
    if (m_binding) {
        m_binding->Abort();
        m_retiredBindings.push_back(std::move(m_binding));
    }
    for (auto& image : m_images) image->binding.Abort();
    m_pendingImages = 0;
    m_lateLoads = 0;
    m_queuedLoads.clear();
    m_loading = false;
    if (wasLoading) {
        if (m_document) {
            m_readyState = READYSTATE_COMPLETE;
            m_url = m_document->Url();
        } else {
            m_readyState = READYSTATE_UNINITIALIZED;
        }
    }
    // Frames stop first, so their DownloadComplete events come before this browser's.
    for (const auto& frame : m_frames) frame->StopLoads(fireDownloadComplete);
    if (wasLoading && fireDownloadComplete) FireSimple(DISPID_DOWNLOADCOMPLETE);
}

void WebBrowser::UpdateView() {
    if (!m_document) return;
    html::DocumentView& view = m_document->View();
    // A zero extent leaves the view's size as it was.
    if (m_extent.cx > 0 || m_extent.cy > 0) view.SetViewportSize(m_extent.cx, m_extent.cy);
    POINT origin{0, 0};
    // The view is told where the document window sits on screen; without a window the origin stays
    // 0,0.
    if (m_documentWindow != nullptr) ClientToScreen(m_documentWindow, &origin);
    view.SetScreenOrigin(origin);
    for (const auto& frame : m_frames) PlaceFrame(frame.Get());
}

// Sizes and moves a frame's windows to the viewport that the parent's layout gives its element,
// without repainting, then recurses through UpdateView. A frame with no viewport keeps its place.
void WebBrowser::PlaceFrame(WebBrowser* frame) {
    RECT viewport{};
    html::Element* element = frame->FrameElement();
    if (!m_document || element == nullptr ||
        !m_document->View().FrameViewport(element, &viewport)) {
        return;
    }
    frame->m_extent = {viewport.right - viewport.left, viewport.bottom - viewport.top};
    MoveWindow(frame->m_window, viewport.left, viewport.top, frame->m_extent.cx, frame->m_extent.cy,
               FALSE);
    MoveWindow(frame->m_documentWindow, 0, 0, frame->m_extent.cx, frame->m_extent.cy, FALSE);
    frame->UpdateView();
}

// A browser whose windows could not be made is released and E_FAIL returned. Otherwise the
// caller's interface is asked for, and the local reference drops when this returns.
HRESULT CreateWebBrowser(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    try {
        ComPtr<WebBrowser> browser;
        browser.Attach(new WebBrowser());
        HWND window = nullptr;
        if (FAILED(browser->GetWindow(&window))) return E_FAIL;
        return browser->QueryInterface(riid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue
