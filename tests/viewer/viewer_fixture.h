// What the viewer tests share: the container's side (a site, a user-events sink that records
// what reaches the container, a settings provider answering from a table) and a fixture with
// every class the viewer creates registered and a viewer publishing into the module's registry.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/names.h"
#include "platform/base/utf8.h"
#include "platform/browser/browser_class.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/win/sync.h"
#include "tests/platform/browser/browser_test_support.h"
#include "tests/support/components.h"
#include "tests/support/product_module.h"
#include "tests/support/temp_dir.h"
#include "viewer/settings_timing.h"
#include "viewer/snapshot_viewer.h"

namespace viewertest {

using snapvue::ComPtr;

// The rows of a user event's property bag as "name=value" texts, in order.
inline std::vector<std::string> BagRows(const VARIANT& props) {
    std::vector<std::string> rows;
    if (props.vt != (VT_ARRAY | VT_VARIANT) || props.parray == nullptr) return rows;
    LONG low = 0, high = -1, columnLow = 0, columnHigh = -1;
    if (SafeArrayGetDim(props.parray) != 2 || FAILED(SafeArrayGetLBound(props.parray, 1, &low)) ||
        FAILED(SafeArrayGetUBound(props.parray, 1, &high)) ||
        FAILED(SafeArrayGetLBound(props.parray, 2, &columnLow)) ||
        FAILED(SafeArrayGetUBound(props.parray, 2, &columnHigh)) || columnLow != 0 ||
        columnHigh != 1)
        return {"<not a two-column bag>"};
    for (LONG row = low; row <= high; ++row) {
        snapvue::Variant name, value, text;
        LONG nameAt[2] = {row, 0};
        LONG valueAt[2] = {row, 1};
        SafeArrayGetElement(props.parray, nameAt, &name);
        SafeArrayGetElement(props.parray, valueAt, &value);
        VariantChangeType(&text, &value, 0, VT_BSTR);
        rows.push_back(snapvue::WideToUtf8(snapvue::BstrToWstring(name.bstrVal)) + "=" +
                       (text.vt == VT_BSTR
                            ? snapvue::WideToUtf8(snapvue::BstrToWstring(text.bstrVal))
                            : std::string("?")));
    }
    return rows;
}

// The container's ISSVUserEvents: records each OnLoadComplete's file and each click event (its
// name, object type and bag rows).
class UserEvents final : public snapvue::ComBase<ISSVUserEvents> {
public:
    struct Click {
        std::string event;
        SSVObjTypes type;
        std::vector<std::string> rows;
    };
    HRESULT STDMETHODCALLTYPE OnRightClick(SSVObjTypes type, VARIANT props, LONG*) override {
        return Record("OnRightClick", type, props);
    }
    HRESULT STDMETHODCALLTYPE OnLeftClick(SSVObjTypes type, VARIANT props, LONG*) override {
        return Record("OnLeftClick", type, props);
    }
    HRESULT STDMETHODCALLTYPE OnDblClick(SSVObjTypes type, VARIANT props, LONG*) override {
        return Record("OnDblClick", type, props);
    }
    HRESULT STDMETHODCALLTYPE OnMouseOver(SSVObjTypes type, VARIANT props, LONG*) override {
        return Record("OnMouseOver", type, props);
    }
    HRESULT STDMETHODCALLTYPE OnLoadComplete(BSTR wsInfFile) override {
        loadCompletes.push_back(wsInfFile ? wsInfFile : L"");
        return S_OK;
    }
    std::vector<std::wstring> loadCompletes;
    std::vector<Click> clicks;

private:
    HRESULT Record(const char* event, SSVObjTypes type, const VARIANT& props) {
        clicks.push_back(Click{event, type, BagRows(props)});
        return S_OK;
    }
};

// A host's settings provider answering from a table; NotifyChange tells its listeners.
class TableProvider final : public snapvue::ComBase<ISettingsProvider, IConnectionPointContainer> {
public:
    TableProvider() : m_points(this, {IID_ISettingsProviderEvents}) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (count != 1) return DISP_E_UNKNOWNNAME;
        std::wstring name = names[0];
        ids[0] = name == L"GetValue" ? 1 : name == L"SetValue" ? 2 : DISPID_UNKNOWN;
        return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
    }
    // GetValue(root, name, [in, out] value, 0, 0) arrives last argument first.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        if (id == 2) return S_OK;
        if (id != 1 || params->cArgs != 5) return DISP_E_MEMBERNOTFOUND;
        const VARIANT& name = params->rgvarg[3];
        VARIANT& out = params->rgvarg[2];
        if (name.vt != VT_BSTR || out.vt != (VT_BYREF | VT_VARIANT)) return DISP_E_TYPEMISMATCH;
        auto found = values.find(name.bstrVal);
        if (found == values.end()) return E_FAIL;
        VariantClear(out.pvarVal);
        out.pvarVal->vt = VT_I4;
        out.pvarVal->lVal = found->second;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(BSTR, BSTR, VARIANT*, LONG, LONG) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetValue(BSTR, BSTR, VARIANT, LONG, LONG, LONG, LONG, LONG) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        return m_points.FindConnectionPoint(riid, point);
    }
    void NotifyChange() { m_points.Fire(IID_ISettingsProviderEvents, 1, {}); }

    std::map<std::wstring, LONG> values;

private:
    snapvue::ConnectionPointSet m_points;
};

// Components, the product module, the browser class registered; a viewer over the module's
// snapshot registry (so the module's htlfp handler serves what it publishes).
class ViewerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
        ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
        ASSERT_EQ(snapvue::RegisterBrowserClasses(), ERROR_SUCCESS);
    }

    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        snapvue::ResetTimingSettings();
        m_module = std::make_unique<snapvue::test::ProductModule>();
        ASSERT_NE(m_module->Registry(), nullptr);
        m_viewer = NewViewer();
        m_events = snapvue::MakeComObject<UserEvents>();
    }

    void TearDown() override {
        if (m_viewer) m_viewer->SetClientSite(nullptr);
        m_viewer.Reset();
        snapvue::ResetTimingSettings();
    }

    ComPtr<snapvue::SnapshotViewer> NewViewer() {
        return snapvue::MakeComObject<snapvue::SnapshotViewer>(*m_module->Registry());
    }

    // Sites the viewer in a container window and advises the container's events.
    void Site() {
        m_site = snapvue::MakeComObject<browsertest::TestSite>();
        ASSERT_EQ(m_viewer->SetClientSite(m_site.Get()), S_OK);
        ASSERT_EQ(m_viewer->Advise(m_events.Get()), S_OK);
    }

    HRESULT LoadFrames(const wchar_t* section = L"Snapshot1") {
        snapvue::Bstr name(section), file(L"snapshot.inf"), path(m_folder);
        return m_viewer->LoadFromInf(name.Get(), file.Get(), path.Get());
    }

    bool WaitForLoadCompletes(size_t count, DWORD timeoutMs = 20000) {
        return browsertest::PumpUntil([&] { return m_events->loadCompletes.size() >= count; },
                                      timeoutMs);
    }

    // A hand-shake for "nothing more reaches the container": the watchdog is idle (it changes
    // the status no more) and every message queued for this thread before now has run.
    bool Settle() {
        const DWORD watchdog = m_viewer->WatchdogThreadId();
        if (watchdog != 0) {
            HANDLE sleep = OpenEventW(
                EVENT_ALL_ACCESS, FALSE,
                snapvue::FormatEventName(snapvue::kSleepEventNameFormat, watchdog).c_str());
            if (sleep == nullptr) return false;
            const bool idle = browsertest::PumpUntil(
                [&] { return WaitForSingleObject(sleep, 0) == WAIT_OBJECT_0; }, 20000);
            CloseHandle(sleep);
            if (!idle) return false;
        }
        return browsertest::PumpQueuedMessages();
    }

    LOADSTATUS Status() {
        LOADSTATUS status = LOADSTATUS_NORESPOND;
        EXPECT_EQ(m_viewer->GetLoadingStatus(&status), S_OK);
        return status;
    }

    snapvue::ComInitializer m_com;
    std::unique_ptr<snapvue::test::ProductModule> m_module;
    ComPtr<snapvue::SnapshotViewer> m_viewer;
    ComPtr<UserEvents> m_events;
    ComPtr<browsertest::TestSite> m_site;
    const std::wstring m_folder =
        snapvue::Utf8ToWide(snapvue::test::FixturePath("snapshots/frames").string());
};

}  // namespace viewertest
