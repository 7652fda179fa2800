// Reports the pages and frames the viewer's browser could not load: a DWebBrowserEvents2 sink
// advised on the browser the viewer offers through IServiceProvider (SID_SWebBrowserApp) that
// prints one line per NavigateError with its URL and status. Every other event is ignored.
#pragma once

#include "platform/browser/exdisp.h"
#include "platform/com/sink_advice.h"
#include "tools/snapvue/output_writer.h"

namespace snapvue::tool {

class NavigateErrorSink final : public ComBase<DWebBrowserEvents2> {
public:
    // writer: where the lines go (not owned; see Detach).
    explicit NavigateErrorSink(OutputWriter* writer) : m_writer(writer) {}

    // Advises on browser's DWebBrowserEvents2 point. E_POINTER for null; the failure of finding
    // or advising the point otherwise.
    HRESULT Connect(IUnknown* browser);
    // Unadvises and stops printing.
    void Detach();

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    // Reached by DISPID only: E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                            LCID lcid, DISPID* rgDispId) override;
    // NavigateError (pDisp, URL, Frame, StatusCode, Cancel) prints URL and status and leaves
    // Cancel alone; DISP_E_BADPARAMCOUNT when it comes with another number of arguments. S_OK
    // for every other event.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                     EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

private:
    ~NavigateErrorSink() override = default;

    OutputWriter* m_writer;
    SinkAdvice m_advice;
};

// The sink's connection for one run of the container: advised on the viewer's browser by
// Connect, unadvised when it goes (before the viewer does).
class NavigateErrorReporter {
public:
    explicit NavigateErrorReporter(OutputWriter* writer) : m_writer(writer) {}
    ~NavigateErrorReporter();
    NavigateErrorReporter(const NavigateErrorReporter&) = delete;
    NavigateErrorReporter& operator=(const NavigateErrorReporter&) = delete;

    // Advises a sink on the browser viewer hosts. E_POINTER for null; E_UNEXPECTED when
    // connected already; the failure of reaching the browser (a viewer that offers none) or of
    // advising; E_OUTOFMEMORY.
    HRESULT Connect(IUnknown* viewer);

private:
    OutputWriter* m_writer;
    ComPtr<NavigateErrorSink> m_sink;
};

}  // namespace snapvue::tool
