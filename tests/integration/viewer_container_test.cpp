// A container as a test tool's editor pane is one: it creates the viewer by ProgID through the
// registry and the real module, sites it, advises for user events, loads a description and is
// told when the snapshot has loaded.
#include <gtest/gtest.h>

#include "platform/browser/browser_class.h"
#include "platform/com/activation.h"
#include "snapvue/class_ids.h"
#include "tests/viewer/viewer_fixture.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;

// Each step asserts before the next uses its result: registration, creation by ProgID, siting,
// advising, loading and the two checks on how the load ended. A failed step ends the test before a
// later one touches an object that was never obtained.
TEST(ViewerInContainer, CreatedByProgIdLoadsADescriptionAndReportsIt) {
    snapvue::ComInitializer com;
    ASSERT_TRUE(SUCCEEDED(com.Result()));
    ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
    ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
    // Unlike the two registrations above it, this one reports ERROR_SUCCESS rather than S_OK, so
    // it is compared with that.
    ASSERT_EQ(snapvue::RegisterBrowserClasses(), ERROR_SUCCESS);

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kSnapshotViewerVersionIndependentProgId, &clsid), S_OK);
    // EXPECT rather than ASSERT: creation goes on with whatever class the ProgID resolved to, so a
    // wrong mapping is reported without hiding later results.
    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_SnapshotViewer));
    ComPtr<ISnapshotViewer7> viewer;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ISnapshotViewer7,
                               reinterpret_cast<void**>(viewer.GetAddressOf())),
              S_OK);
    ComPtr<IOleObject> object;
    ASSERT_EQ(
        viewer->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(object.GetAddressOf())),
        S_OK);
    auto site = snapvue::MakeComObject<browsertest::TestSite>();
    ASSERT_EQ(object->SetClientSite(site.Get()), S_OK);
    auto events = snapvue::MakeComObject<viewertest::UserEvents>();
    ASSERT_EQ(viewer->Advise(events.Get()), S_OK);

    const std::wstring folder =
        snapvue::Utf8ToWide(snapvue::test::FixturePath("snapshots/frames").string());
    Bstr section(L"Snapshot1"), file(L"snapshot.inf"), path(folder);
    ASSERT_EQ(viewer->LoadFromInf(section.Get(), file.Get(), path.Get()), S_OK);
    // LoadFromInf returns before the snapshot has loaded; the load-complete event comes while
    // messages are pumped, for up to 20000.
    ASSERT_TRUE(browsertest::PumpUntil([&] { return !events->loadCompletes.empty(); }, 20000));
    ASSERT_EQ(events->loadCompletes.size(), 1u);
    // The reported name is the path joined to the file name with a forward slash, e.g. folder +
    // "/snapshot.inf".
    EXPECT_EQ(events->loadCompletes[0], folder + L"/snapshot.inf");

    ComPtr<ILoadingStatus> status;
    ASSERT_EQ(
        viewer->QueryInterface(IID_ILoadingStatus, reinterpret_cast<void**>(status.GetAddressOf())),
        S_OK);
    // Seeded with a value other than the expected one, so an S_OK that leaves the value untouched
    // still fails the check below.
    LOADSTATUS value = LOADSTATUS_ONLOADING;
    EXPECT_EQ(status->GetLoadingStatus(&value), S_OK);
    EXPECT_EQ(value, LOADSTATUS_LOADINGCOMPLETE);

    // Unsiting and then closing drops the viewer's hold on the test site before both go out of
    // scope; the result of Close is not checked.
    EXPECT_EQ(object->SetClientSite(nullptr), S_OK);
    object->Close(0);
}

}  // namespace
