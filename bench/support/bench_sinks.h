// Sinks and hosts the benchmark programs share.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "platform/browser/exdisp.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "snapshot/snapshot_loader_host.h"

namespace snapvue::bench {

// Counts DocumentComplete of one browser (the top one, whose identity is given).
class CompletionSink : public ComBase<DWebBrowserEvents2> {
public:
    explicit CompletionSink(IUnknown* top) : m_top(top) {}
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params,
                                     VARIANT*, EXCEPINFO*, UINT*) override {
        if (dispid != DISPID_DOCUMENTCOMPLETE) return S_OK;
        ComPtr<IUnknown> who;
        params->rgvarg[params->cArgs - 1].pdispVal->QueryInterface(
            IID_IUnknown, reinterpret_cast<void**>(who.GetAddressOf()));
        if (who.Get() == m_top) ++completes;
        return S_OK;
    }
    int completes = 0;

private:
    IUnknown* m_top;
};

// The settings of a fresh viewer for the description and XML loaders; navigation succeeds
// without a browser.
class LoaderHost : public SnapshotLoaderHost {
public:
    LONG AllFramesSavedSetting() override { return 1; }
    LONG AutoScriptsRunMode() override { return 1; }
    HRESULT GetProp(LONG, LONG* value) override {
        *value = 0;
        return S_OK;
    }
    DWORD DownloadControlFlags() override { return m_flags; }
    void SetDownloadControlFlags(DWORD flags) override { m_flags = flags; }
    HRESULT Navigate(const std::wstring& url) override {
        benchmark::DoNotOptimize(url.data());
        return S_OK;
    }

private:
    DWORD m_flags = 0x710;
};

}  // namespace snapvue::bench
