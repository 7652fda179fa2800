// The engine hooks of a viewer created through the registry and the real module: installed when
// the first viewer is sited, live while it loads a page that asks for behaviours, removed when it
// loses its site and not installed again for a later viewer.
#include <gtest/gtest.h>

#include "platform/browser/browser_class.h"
#include "platform/com/activation.h"
#include "platform/mshtml/behavior.h"
#include "snapvue/class_ids.h"
#include "tests/viewer/viewer_fixture.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;

struct Sited {
    ComPtr<ISnapshotViewer7> viewer;
    ComPtr<IOleObject> object;
};

Sited CreateSitedViewer(IOleClientSite* site) {
    Sited result;
    EXPECT_EQ(
        CoCreateInstance(CLSID_SnapshotViewer, nullptr, CLSCTX_INPROC_SERVER, IID_ISnapshotViewer7,
                         reinterpret_cast<void**>(result.viewer.GetAddressOf())),
        S_OK);
    if (!result.viewer) return result;
    result.viewer->QueryInterface(IID_IOleObject,
                                  reinterpret_cast<void**>(result.object.GetAddressOf()));
    EXPECT_EQ(result.object->SetClientSite(site), S_OK);
    return result;
}

TEST(EngineHooksInViewer, LiveForTheFirstSitedViewerOnly) {
    snapvue::ComInitializer com;
    ASSERT_TRUE(SUCCEEDED(com.Result()));
    ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
    ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
    ASSERT_EQ(snapvue::RegisterBrowserClasses(), ERROR_SUCCESS);

    ComPtr<IElementBehaviorFactory> factory;
    ASSERT_EQ(CoCreateInstance(CLSID_HtmlBehaviorFactory, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IElementBehaviorFactory,
                               reinterpret_cast<void**>(factory.GetAddressOf())),
              S_OK);
    ComPtr<IElementBehavior> behavior;
    ASSERT_EQ(factory->FindBehavior(nullptr, nullptr, nullptr, behavior.GetAddressOf()), S_OK);
    const void* findBehavior = snapvue::html::CodeAddress(factory.Get(), 3);
    const void* init = snapvue::html::CodeAddress(behavior.Get(), 3);
    const void* notify = snapvue::html::CodeAddress(behavior.Get(), 4);

    auto site = snapvue::MakeComObject<browsertest::TestSite>();
    Sited first = CreateSitedViewer(site.Get());
    ASSERT_TRUE(first.object);
    EXPECT_EQ(snapvue::html::CallHookCount(findBehavior), 1u);
    EXPECT_EQ(snapvue::html::CallHookCount(init), 0u);

    auto events = snapvue::MakeComObject<viewertest::UserEvents>();
    ASSERT_EQ(first.viewer->Advise(events.Get()), S_OK);
    const std::wstring folder =
        snapvue::Utf8ToWide(snapvue::test::FixturePath("snapshots/behaviors").string());
    Bstr section(L"Snapshot1"), file(L"snapshot.inf"), path(folder);
    ASSERT_EQ(first.viewer->LoadFromInf(section.Get(), file.Get(), path.Get()), S_OK);
    ASSERT_TRUE(browsertest::PumpUntil([&] { return !events->loadCompletes.empty(); }, 20000));
    EXPECT_EQ(events->loadCompletes.size(), 1u);
    // The page's requests hooked the engine's Init and Notify calls too.
    EXPECT_EQ(snapvue::html::CallHookCount(init), 1u);
    EXPECT_EQ(snapvue::html::CallHookCount(notify), 1u);
    // Every request completed: nothing keeps the page busy.
    ComPtr<ILoadingStatus> status;
    ASSERT_EQ(first.viewer->QueryInterface(IID_ILoadingStatus,
                                           reinterpret_cast<void**>(status.GetAddressOf())),
              S_OK);
    LONG busy = -1;
    EXPECT_EQ(status->GetBrowserBusyState(&busy), S_OK);
    EXPECT_EQ(busy, 0);

    // A second viewer changes nothing; the first one's unsiting removes every hook.
    Sited second = CreateSitedViewer(site.Get());
    EXPECT_EQ(snapvue::html::CallHookCount(findBehavior), 1u);
    EXPECT_EQ(first.object->SetClientSite(nullptr), S_OK);
    EXPECT_EQ(snapvue::html::CallHookCount(findBehavior), 0u);
    EXPECT_EQ(snapvue::html::CallHookCount(init), 0u);
    EXPECT_EQ(snapvue::html::CallHookCount(notify), 0u);
    Sited third = CreateSitedViewer(site.Get());
    EXPECT_EQ(snapvue::html::CallHookCount(findBehavior), 0u);

    for (Sited* sited : {&second, &third}) sited->object->SetClientSite(nullptr);
    for (Sited* sited : {&first, &second, &third}) sited->object->Close(0);
}

}  // namespace
