/*
 * Receives the browser's DWebBrowserEvents2 calls through IDispatch::Invoke and passes four of
 * them on to the listener. Connect and Unadvise manage the connection through SinkAdvice. Invoke
 * checks each event's argument count and types, unpacks arguments from their reversed order and
 * from by-reference variants, then calls the matching listener method.
 */
#include "viewer/browser_events_sink.h"

namespace snapvue {

namespace {

// Arguments arrive last first: the first argument of an event is rgvarg[count - 1].
const VARIANT& Arg(const DISPPARAMS& params, UINT index) {
    // Index 0 is the event's first argument: with 7 arguments, index 6 is rgvarg[0] and index 0 is
    // rgvarg[6].
    return params.rgvarg[params.cArgs - 1 - index];
}

// A VARIANT argument passed by reference (VT_BYREF | VT_VARIANT) or by value.
const VARIANT& Deref(const VARIANT& arg) {
    // A by-reference variant whose pointer is null is returned as the outer argument itself.
    if (arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal != nullptr) return *arg.pvarVal;
    return arg;
}

IDispatch* DispatchOf(const VARIANT& arg) {
    const VARIANT& value = Deref(arg);
    if (value.vt == VT_DISPATCH) return value.pdispVal;
    if (value.vt == (VT_BYREF | VT_DISPATCH) && value.ppdispVal != nullptr) {
        return *value.ppdispVal;
    }
    return nullptr;
}

VARIANT_BOOL* CancelOf(const VARIANT& arg) {
    // Only a VT_BOOL reference can be written back; any other type gives null, which Invoke
    // reports as a type mismatch.
    return arg.vt == (VT_BYREF | VT_BOOL) ? arg.pboolVal : nullptr;
}

}  // namespace

HRESULT BrowserEventsSink::Connect(IUnknown* browser) {
    return m_advice.Advise(browser, DIID_DWebBrowserEvents2, Identity());
}

void BrowserEventsSink::Unadvise() {
    m_advice.Unadvise(Identity());
}

void BrowserEventsSink::Disconnect() {
    m_listener = nullptr;
    Unadvise();
}

HRESULT BrowserEventsSink::GetTypeInfoCount(UINT* pctinfo) {
    return DispatchGetTypeInfoCount(pctinfo);
}

HRESULT BrowserEventsSink::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) {
    return DispatchGetTypeInfo(iTInfo, lcid, ppTInfo);
}

HRESULT BrowserEventsSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT BrowserEventsSink::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* params,
                                  VARIANT*, EXCEPINFO*, UINT*) {
    UINT expected = 0;
    switch (dispIdMember) {
        case DISPID_BEFORENAVIGATE2:
            expected = 7;
            break;
        case DISPID_NEWWINDOW2:
        case DISPID_NAVIGATECOMPLETE2:
        case DISPID_DOCUMENTCOMPLETE:
            expected = 2;
            break;
        default:
            return S_OK;
    }
    // The count is checked before the listener, so a malformed call is rejected even after
    // Disconnect.
    if (params == nullptr || params->cArgs != expected || params->rgvarg == nullptr) {
        return DISP_E_BADPARAMCOUNT;
    }
    // After Disconnect, well-formed events are accepted and dropped.
    if (m_listener == nullptr) return S_OK;
    // Events can release the last outside reference to the listener's browser; stay alive.
    ComPtr<IUnknown> self(Identity());
    switch (dispIdMember) {
        case DISPID_BEFORENAVIGATE2: {
            // BeforeNavigate2's cancel flag is its seventh argument; the browser is its first and
            // the URL its second.
            VARIANT_BOOL* cancel = CancelOf(Arg(*params, 6));
            if (cancel == nullptr) return DISP_E_TYPEMISMATCH;
            m_listener->BeforeNavigate2(DispatchOf(Arg(*params, 0)), Deref(Arg(*params, 1)),
                                        cancel);
            return S_OK;
        }
        case DISPID_NEWWINDOW2: {
            const VARIANT& browser = Arg(*params, 0);
            VARIANT_BOOL* cancel = CancelOf(Arg(*params, 1));
            if (cancel == nullptr || browser.vt != (VT_BYREF | VT_DISPATCH)) {
                return DISP_E_TYPEMISMATCH;
            }
            // The listener gets the by-reference slot itself, so it can write a browser back for
            // the new window.
            m_listener->NewWindow2(browser.ppdispVal, cancel);
            return S_OK;
        }
        case DISPID_NAVIGATECOMPLETE2: {
            const VARIANT& url = Deref(Arg(*params, 1));
            // Only for this event does the listener's result become Invoke's result.
            return m_listener->NavigateComplete2(DispatchOf(Arg(*params, 0)), &url);
        }
        default:
            // Reached only for DISPID_DOCUMENTCOMPLETE, since the first switch returned for every
            // DISPID not handled.
            m_listener->DocumentComplete(DispatchOf(Arg(*params, 0)), Deref(Arg(*params, 1)));
            return S_OK;
    }
}

}  // namespace snapvue
