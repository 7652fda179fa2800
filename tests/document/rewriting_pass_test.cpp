// The pass's own decisions with a fake viewer: events of another snapshot, documents that are
// not saved files, a load of one document, the self-refresh note.
#include <gtest/gtest.h>

#include "document/rewriting_pass.h"
#include "tests/document/document_fakes.h"

namespace {

using documenttest::FakeBrowser;
using documenttest::FakeHost;
using documenttest::OuterHtmlOf;
using snapvue::MakeComObject;

const char kPage[] =
    "<html><head><meta http-equiv=refresh content=5></head><body><applet width=1 height=1>"
    "</applet>";

TEST(RewritingPass, EventsOfAnEarlierSnapshotChangeNothing) {
    FakeHost host;
    host.flags = DLCTL_NO_JAVA;
    host.key = L"Kestrin10";
    snapvue::FrameTree frames(host);
    snapvue::RewritingPass pass(host, frames);
    frames.AddPendingDocumentLoad();
    const wchar_t* url = L"htlfp:Kestrin9*/s/page.htm*http*site/page.html";
    auto browser = MakeComObject<FakeBrowser>(kPage, url);
    EXPECT_EQ(pass.OnDocumentComplete(browser.Get(), url), S_OK);
    EXPECT_EQ(OuterHtmlOf(browser->Document(), L"APPLET").size(), 1u);
    EXPECT_EQ(host.loadingReports, 0);
    EXPECT_EQ(frames.PendingDocumentLoads(), 1);
    EXPECT_FALSE(host.pageRefreshes);

    // The same key: rewritten. Without the path utility the file cannot be placed, so no frame
    // work and nothing counted.
    host.key = L"Kestrin9";
    EXPECT_EQ(pass.OnDocumentComplete(browser.Get(), url), S_OK);
    EXPECT_EQ(OuterHtmlOf(browser->Document(), L"APPLET").size(), 0u);
    EXPECT_EQ(host.loadingReports, 1);
    EXPECT_EQ(frames.PendingDocumentLoads(), 1);
    EXPECT_EQ(host.completeReports, 0);
}

}  // namespace
