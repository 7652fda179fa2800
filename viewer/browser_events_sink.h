// The viewer's side of DWebBrowserEvents2: a sink object advised on the hosted browser that
// hands the four events the viewer handles to a C++ listener with their arguments unpacked.
// Every other event is accepted and ignored.
#pragma once

#include "platform/browser/exdisp.h"
#include "platform/com/sink_advice.h"

namespace snapvue {

class BrowserEventsListener {
public:
    // url is the event's URL argument as it came (normally VT_BSTR); *cancel may be set.
    virtual void BeforeNavigate2(IDispatch* browser, const VARIANT& url, VARIANT_BOOL* cancel) = 0;
    virtual void NewWindow2(IDispatch** browser, VARIANT_BOOL* cancel) = 0;
    virtual HRESULT NavigateComplete2(IDispatch* browser, const VARIANT* url) = 0;
    virtual void DocumentComplete(IDispatch* browser, const VARIANT& url) = 0;

protected:
    ~BrowserEventsListener() = default;
};

// Holds its listener weakly: the listener calls Disconnect() before it goes away.
class BrowserEventsSink final : public ComBase<DWebBrowserEvents2> {
public:
    explicit BrowserEventsSink(BrowserEventsListener* listener) : m_listener(listener) {}

    // Advises this sink on browser's DWebBrowserEvents2 point (after leaving a previous one).
    // E_POINTER for null; the failure of finding or advising the point otherwise.
    HRESULT Connect(IUnknown* browser);
    // Unadvises; the listener stays.
    void Unadvise();
    // Unadvises and forgets the listener; events after it reach nobody.
    void Disconnect();
    DWORD Cookie() const { return m_advice.Cookie(); }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    // The sink is reached by DISPID only: E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                            LCID lcid, DISPID* rgDispId) override;
    // BeforeNavigate2 (7 arguments), NewWindow2 (2), NavigateComplete2 (2) and
    // DocumentComplete (2) go to the listener; DISP_E_BADPARAMCOUNT when one of them arrives
    // with another count, DISP_E_TYPEMISMATCH when its cancel flag is not a VT_BOOL reference
    // (or NewWindow2's browser not a VT_DISPATCH reference). S_OK for everything else.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                     EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

private:
    ~BrowserEventsSink() override = default;

    BrowserEventsListener* m_listener;
    SinkAdvice m_advice;
};

}  // namespace snapvue
