/*
 * Turns the viewer's failed navigations into output lines. NavigateErrorReporter::Connect reaches
 * the browser through ViewerBrowser, makes a NavigateErrorSink bound to the reporter's writer and
 * advises it on DWebBrowserEvents2. The sink's Invoke keeps only DISPID_NAVIGATEERROR and passes
 * its URL and status to the writer. The reporter's destructor calls Detach, which clears the
 * writer before unadvising. Helpers read the event's arguments in reverse order, unwrap
 * by-reference VARIANTs and convert them, falling back to empty text or 0.
 */
#include "tools/snapvue/navigate_error_sink.h"

#include <new>

#include "platform/com/bstr.h"
#include "tools/snapvue/document_dump.h"

namespace snapvue::tool {
namespace {

// NavigateError's parameters: pDisp, URL, Frame, StatusCode and Cancel.
constexpr UINT kNavigateErrorArguments = 5;

// Arguments arrive last first: the first argument of an event is rgvarg[count - 1].
const VARIANT& Arg(const DISPPARAMS& params, UINT index) {
    // With cArgs 5, index 1 (URL) is rgvarg[3] and index 3 (StatusCode) is rgvarg[1]; index must
    // be below cArgs, which Invoke checks first.
    return params.rgvarg[params.cArgs - 1 - index];
}

// A VARIANT argument passed by reference (VT_BYREF | VT_VARIANT) or by value.
const VARIANT& Deref(const VARIANT& arg) {
    if (arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal != nullptr) return *arg.pvarVal;
    return arg;
}

std::wstring Text(const VARIANT& value) {
    Variant text;
    // A URL that cannot be turned into text prints as empty rather than failing the event.
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)) || text.vt != VT_BSTR) return {};
    return BstrToWstring(text.bstrVal);
}

long Number(const VARIANT& value) {
    Variant number;
    // A status that cannot become VT_I4 is reported as 0.
    if (FAILED(VariantChangeType(&number, &value, 0, VT_I4)) || number.vt != VT_I4) return 0;
    return number.lVal;
}

}  // namespace

HRESULT NavigateErrorSink::Connect(IUnknown* browser) {
    return m_advice.Advise(browser, DIID_DWebBrowserEvents2, Identity());
}

void NavigateErrorSink::Detach() {
    // The writer is cleared before unadvising, so an event that reaches Invoke now stops at its
    // null check and prints nothing.
    m_writer = nullptr;
    m_advice.Unadvise(Identity());
}

HRESULT NavigateErrorSink::GetTypeInfoCount(UINT* pctinfo) {
    return DispatchGetTypeInfoCount(pctinfo);
}

HRESULT NavigateErrorSink::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) {
    return DispatchGetTypeInfo(iTInfo, lcid, ppTInfo);
}

HRESULT NavigateErrorSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT NavigateErrorSink::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* params,
                                  VARIANT*, EXCEPINFO*, UINT*) {
    // Every other event is acknowledged without reading its arguments.
    if (dispIdMember != DISPID_NAVIGATEERROR) return S_OK;
    if (params == nullptr || params->cArgs != kNavigateErrorArguments ||
        params->rgvarg == nullptr) {
        return DISP_E_BADPARAMCOUNT;
    }
    // After Detach the argument count is still checked, but nothing is printed.
    if (m_writer == nullptr) return S_OK;
    try {
        // Only URL and StatusCode are read; Cancel is never written, so the browser's own handling
        // of the error goes on. A bad_alloc from the conversions becomes E_OUTOFMEMORY because
        // exceptions must not leave a COM method.
        m_writer->NavigateError(Text(Deref(Arg(*params, 1))), Number(Deref(Arg(*params, 3))));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

NavigateErrorReporter::~NavigateErrorReporter() {
    if (m_sink) m_sink->Detach();
}

HRESULT NavigateErrorReporter::Connect(IUnknown* viewer) {
    if (viewer == nullptr) return E_POINTER;
    // One reporter holds at most one sink.
    if (m_sink) return E_UNEXPECTED;
    ComPtr<IWebBrowser2> browser;
    HRESULT hr = ViewerBrowser(viewer, &browser);
    if (FAILED(hr)) return hr;
    ComPtr<NavigateErrorSink> sink;
    try {
        sink = MakeComObject<NavigateErrorSink>(m_writer);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!sink) return E_OUTOFMEMORY;
    hr = sink->Connect(browser.Get());
    if (FAILED(hr)) return hr;
    // m_sink is set only after advising succeeded, so the destructor detaches only a sink that was
    // advised; a failed Connect releases the sink and leaves Connect callable again.
    m_sink = std::move(sink);
    return S_OK;
}

}  // namespace snapvue::tool
