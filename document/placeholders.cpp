/*
 * Swaps applet and ActiveX elements for sized IMG placeholders, puts a script-error handler on a
 * browser's window, and reloads pages holding Java applets once. The browser's document is reached
 * through BrowserDocument, and its elements through ElementsByTag or the applets collection.
 * BuildPlaceholderMarkup turns each element's size attributes into markup, which put_outerHTML
 * writes in the element's place. JavaPageReloader keeps the identity of each browser it reloaded,
 * so the next completion for that browser is recognised as the reload and consumed.
 */
#include "document/placeholders.h"

#include <cwchar>
#include <cwctype>

#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "platform/win/module.h"

namespace snapvue {

namespace {

constexpr DWORD kModulePathCapacity = 260;

// Compares character by character after towupper, so "APPLET" and "Applet" match; differing
// lengths fail at once.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    }
    return true;
}

// Only these three signed integer variant types count; others, such as VT_R8 or VT_UI4, are left
// out of the markup by Item.
bool IsInteger(const VARIANT& value) {
    return value.vt == VT_I4 || value.vt == VT_I2 || value.vt == VT_INT;
}

// Any type that is not VT_I2 or VT_INT is read as lVal, so callers check IsInteger first.
LONG IntegerOf(const VARIANT& value) {
    return value.vt == VT_I2 ? value.iVal : value.vt == VT_INT ? value.intVal : value.lVal;
}

// "name=value " for an integer or a string; nothing for other values.
std::wstring Item(const wchar_t* name, const VARIANT& value) {
    // Example: name "width" with VT_I4 300 gives "width=300 "; the trailing space separates items
    // joined by plain concatenation.
    if (IsInteger(value))
        return std::wstring(name) + L"=" + std::to_wstring(IntegerOf(value)) + L" ";
    if (value.vt == VT_BSTR) return std::wstring(name) + L"=" + BstrToWstring(value.bstrVal) + L" ";
    return std::wstring();
}

// An attribute that is present but set to "" counts as missing, the same as an empty variant, so
// the rendered size is used instead.
bool HasNoValue(const VARIANT& value) {
    return value.vt == VT_EMPTY || (value.vt == VT_BSTR && SysStringLen(value.bstrVal) == 0);
}

// failure reflects only the interface step: a null object or a browser without IWebBrowser2 gives
// a failure code (E_NOINTERFACE when none came back). A browser whose document is missing or not
// HTML returns null with failure still S_OK.
ComPtr<IHTMLDocument2> BrowserDocument(IUnknown* object, HRESULT* failure) {
    *failure = S_OK;
    ComPtr<IWebBrowser2> browser;
    if (object == nullptr ||
        FAILED(*failure = object->QueryInterface(
                   IID_IWebBrowser2, reinterpret_cast<void**>(browser.GetAddressOf()))) ||
        !browser) {
        if (SUCCEEDED(*failure)) *failure = E_NOINTERFACE;
        return nullptr;
    }
    ComPtr<IDispatch> shown;
    if (FAILED(browser->get_Document(shown.GetAddressOf())) || !shown) return nullptr;
    ComPtr<IHTMLDocument2> document;
    shown.As(&document);
    return document;
}

HRESULT ElementsByTag(IHTMLDocument2* document, const wchar_t* tag,
                      ComPtr<IHTMLElementCollection>* out) {
    ComPtr<IHTMLElementCollection> all;
    if (FAILED(document->get_all(all.GetAddressOf())) || !all) return E_FAIL;
    ComPtr<IDispatch> found;
    Variant name(tag);
    if (FAILED(all->tags(name, found.GetAddressOf())) || !found) return E_FAIL;
    if (FAILED(found.As(out)) || !*out) return E_FAIL;
    return S_OK;
}

// The window's error handler: swallows script errors, or hands them to an inner handler.
class ScriptErrorHandler final : public ComBase<IDispatch> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    // When there is no inner handler, every call succeeds whatever its member or arguments, and
    // result is left untouched; otherwise the call passes through unchanged.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argError) override {
        if (m_inner) {
            return m_inner->Invoke(member, riid, lcid, flags, params, result, exception, argError);
        }
        return S_OK;
    }

private:
    ComPtr<IDispatch> m_inner;  // never set by the viewer itself
};

}  // namespace

std::wstring ComponentModulePath() {
    // The module does not move while it is loaded.
    static const std::wstring path = [] {
        wchar_t buffer[kModulePathCapacity] = {};
        DWORD length = GetModuleFileNameW(ThisModule(), buffer, kModulePathCapacity);
        // GetModuleFileNameW returns the full capacity when it truncates, so length is clamped to
        // 259 to stay inside the buffer. The lambda runs once, and later calls return the cached
        // copy.
        if (length >= kModulePathCapacity) length = kModulePathCapacity - 1;
        return std::wstring(buffer, length);
    }();
    return path;
}

std::wstring ResourceUrl(const std::wstring& name) {
    return L"res://" + ComponentModulePath() + L"/" + name;
}

HRESULT BuildPlaceholderMarkup(IHTMLElement* element, const wchar_t* resource, std::wstring* out) {
    if (element == nullptr || out == nullptr) return E_POINTER;
    Variant width, height, hspace, vspace;
    const std::pair<const wchar_t*, Variant*> reads[] = {
        {L"Width", &width}, {L"Height", &height}, {L"hspace", &hspace}, {L"vspace", &vspace}};
    // Each attribute is read into its own Variant; the first failing read ends the call with its
    // code before any markup is built.
    for (const auto& [name, value] : reads) {
        Bstr attribute(name);
        HRESULT hr = element->getAttribute(attribute.Get(), 0, value->Out());
        if (FAILED(hr)) return hr;
    }
    // A missing width or height falls back to the element's rendered offset size, so an element
    // sized only by layout still gets a placeholder of the same box.
    if (HasNoValue(width)) {
        LONG rendered = 0;
        HRESULT hr = element->get_offsetWidth(&rendered);
        if (FAILED(hr)) return hr;
        width = Variant(rendered);
    }
    if (HasNoValue(height)) {
        LONG rendered = 0;
        HRESULT hr = element->get_offsetHeight(&rendered);
        if (FAILED(hr)) return hr;
        height = Variant(rendered);
    }
    // Height comes before width: with height 200, width 300, hspace 5 and no vspace, this yields
    // "height=200 width=300 " and "hspace=5 ".
    const std::wstring size = Item(L"height", height) + Item(L"width", width);
    const std::wstring spacing = Item(L"hspace", hspace) + Item(L"vspace", vspace);
    std::wstring source;
    if (resource != nullptr) {
        source = ResourceUrl(resource);
    } else {
        const std::wstring module = ComponentModulePath();
        source = module.substr(0, module.find_last_of(L'/') + 1) + kFallbackPicture;
    }
    *out = std::wstring(L"<IMG  name=\"") + kPlaceholderName + L"\" src=\"" + source + L"\" " +
           size + L" " + spacing + L">";
    return S_OK;
}

HRESULT ReplaceElementsByPlaceholder(IUnknown* browser, const wchar_t* tag,
                                     const wchar_t* resource) {
    HRESULT failure = S_OK;
    ComPtr<IHTMLDocument2> document = BrowserDocument(browser, &failure);
    // A browser without an HTML document is treated as having nothing to replace, not as a
    // failure.
    if (!document) return S_FALSE;
    ComPtr<IHTMLElementCollection> elements;
    if (FAILED(ElementsByTag(document.Get(), tag, &elements))) return E_FAIL;
    LONG count = 0;
    if (FAILED(elements->get_length(&count))) return E_FAIL;
    if (count == 0) return S_FALSE;
    HRESULT result = S_OK;
    // From the last to the first: the indexes still to visit stay valid.
    for (LONG i = count - 1; i >= 0; --i) {
        ComPtr<IDispatch> item;
        Variant index(i);
        Variant none;
        // Items that cannot be fetched or are not elements are skipped and leave result alone;
        // only markup or outerHTML failures change it.
        if (FAILED(elements->item(index, none, item.GetAddressOf())) || !item) continue;
        ComPtr<IHTMLElement> element;
        if (FAILED(item.As(&element)) || !element) continue;
        std::wstring markup;
        if (FAILED(BuildPlaceholderMarkup(element.Get(), resource, &markup))) {
            result = E_FAIL;
            continue;
        }
        Bstr text(markup);
        // A failed write marks the whole call E_FAIL, but the loop still goes on with the earlier
        // elements.
        if (FAILED(element->put_outerHTML(text.Get()))) result = E_FAIL;
    }
    return result;
}

HRESULT ReplaceEmbeddedObjects(IUnknown* browser, DWORD flags) {
    HRESULT result = S_OK;
    // The two checks are independent; when both fail, the OBJECT failure overwrites the APPLET one
    // in result.
    if (flags & DLCTL_NO_JAVA) {
        HRESULT hr = ReplaceElementsByPlaceholder(browser, L"APPLET", kAppletPicture);
        if (FAILED(hr)) result = hr;
    }
    if (flags & (DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS)) {
        HRESULT hr = ReplaceElementsByPlaceholder(browser, L"OBJECT", kActiveXPicture);
        if (FAILED(hr)) result = hr;
    }
    return result;
}

HRESULT InstallErrorHandler(IUnknown* browser) {
    // The handler is created before the document is looked up, so out-of-memory is reported even
    // for a browser without a document.
    ComPtr<ScriptErrorHandler> handler = MakeComObject<ScriptErrorHandler>();
    if (!handler) return E_OUTOFMEMORY;
    HRESULT failure = S_OK;
    ComPtr<IHTMLDocument2> document = BrowserDocument(browser, &failure);
    // Unlike ReplaceElementsByPlaceholder, an object without IWebBrowser2 is a failure here, while
    // a missing document is success.
    if (FAILED(failure)) return failure;
    if (!document) return S_OK;
    ComPtr<IHTMLWindow2> window;
    if (FAILED(document->get_parentWindow(window.GetAddressOf())) || !window) return E_FAIL;
    Variant value(static_cast<IDispatch*>(handler.Get()));
    return window->put_onerror(value);
}

HRESULT JavaPageReloader::ReloadJavaPages(IUnknown* browser) {
    // The IUnknown identity is used so that the same browser, reached through different interface
    // pointers, maps to one entry in m_reloaded.
    ComPtr<IUnknown> identity;
    if (browser == nullptr ||
        FAILED(browser->QueryInterface(IID_IUnknown,
                                       reinterpret_cast<void**>(identity.GetAddressOf())))) {
        return E_FAIL;
    }
    auto reloaded = m_reloaded.find(identity);
    if (reloaded != m_reloaded.end()) {
        m_reloaded.erase(reloaded);  // this completion is the reload
        return S_OK;
    }
    HRESULT failure = S_OK;
    ComPtr<IHTMLDocument2> document = BrowserDocument(browser, &failure);
    // A browser without a document is success unless the interface query itself failed.
    if (!document) return FAILED(failure) ? E_FAIL : S_OK;
    ComPtr<IHTMLElementCollection> applets;
    if (FAILED(document->get_applets(applets.GetAddressOf())) || !applets) return E_FAIL;
    LONG count = 0;
    if (FAILED(applets->get_length(&count))) return E_FAIL;
    // The scan stops at the first Java applet found, since one reload covers the whole page.
    for (LONG i = count - 1; i >= 0; --i) {
        ComPtr<IDispatch> item;
        Variant index(i);
        Variant none;
        if (FAILED(applets->item(index, none, item.GetAddressOf())) || !item) continue;
        ComPtr<IHTMLElement> element;
        if (FAILED(item.As(&element)) || !element) continue;
        Bstr tag;
        // The tag comparison ignores case, but the codetype must match exactly and the classid
        // prefix is case-sensitive.
        bool java =
            SUCCEEDED(element->get_tagName(tag.Out())) && EqualsNoCase(tag.View(), L"Applet");
        if (!java) {
            Variant codeType;
            Bstr name(L"codetype");
            java = SUCCEEDED(element->getAttribute(name.Get(), 0, codeType.Out())) &&
                   codeType.vt == VT_BSTR && BstrView(codeType.bstrVal) == L"application/java";
        }
        if (!java) {
            Variant classId;
            Bstr name(L"classid");
            java = SUCCEEDED(element->getAttribute(name.Get(), 0, classId.Out())) &&
                   classId.vt == VT_BSTR && BstrView(classId.bstrVal).starts_with(L"java:");
        }
        if (!java) continue;
        ComPtr<IHTMLWindow2> window;
        ComPtr<IHTMLLocation> location;
        if (FAILED(document->get_parentWindow(window.GetAddressOf())) || !window ||
            FAILED(window->get_location(location.GetAddressOf())) || !location) {
            return E_FAIL;
        }
        try {
            // The identity is recorded before reloading, so the completion the reload causes finds
            // it and returns at once. A failed reload removes it again, so a later completion can
            // try again.
            m_reloaded.insert(identity);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (FAILED(location->reload(VARIANT_TRUE))) {
            m_reloaded.erase(identity);
            return E_FAIL;
        }
        return S_OK;
    }
    return S_OK;
}

}  // namespace snapvue
