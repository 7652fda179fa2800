// The pass's own decisions with a fake viewer: events of another snapshot, documents that are
// not saved files, a load of one document, the self-refresh note.
#include <gtest/gtest.h>

#include "document/rewriting_pass.h"
#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "protocol/htlfp_url.h"
#include "tests/document/document_fakes.h"
#include "tests/support/components.h"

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

TEST(FrameFiles, TheFrameNameGivesThePageOwnFrameFile) {
    snapvue::ComInitializer com;
    ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
    FakeHost host;
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kPathUtilityProgId, &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPathUtility,
                               reinterpret_cast<void**>(host.paths.GetAddressOf())),
              S_OK);
    host.state.snapshotKey = L"Kestrin3";
    host.state.frameNames[L"menu"] = {L"pagef0.htm"};
    host.state.frameNames[L"twice"] = {L"pagef1.htm", L"pagef2.htm"};
    host.state.frameNames[L"nested"] = {L"pagef1f0.htm"};
    host.state.frameNames[L"other"] = {L"index.htm"};
    for (const wchar_t* file :
         {L"pagef0.htm", L"pagef1.htm", L"pagef2.htm", L"pagef3.htm", L"pagef1f0.htm"}) {
        host.state.fileToUrl[std::wstring(L"/s/") + file] = std::wstring(L"http://site/") + file;
    }
    snapvue::FrameTree frames(host);
    snapvue::RewritingPass pass(host, frames);
    struct Case {
        const wchar_t* name;
        LONG index;
        LONG allFramesSaved;
        HRESULT result;
        const wchar_t* file;  // of the URL; null: none
    } cases[] = {
        {L"menu", 0, 1, 0, L"pagef0.htm"},
        {L"twice", 1, 0, E_FAIL, nullptr},     // ambiguous, and not formed from the index
        {L"twice", 3, 1, 1, L"pagef3.htm"},    // ambiguous: formed from the index, flagged
        {L"nested", 1, 0, E_FAIL, nullptr},    // a frame of a frame is no candidate
        {L"unknown", 3, 1, 0, L"pagef3.htm"},  // formed from the index
        {L"unknown", 3, 0, E_FAIL, nullptr},
        {L"other", 5, 1, E_FAIL, nullptr},  // pagef5.htm was not saved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.name) + " " + std::to_string(c.index));
        host.state.allFramesSaved = c.allFramesSaved;
        std::wstring url;
        EXPECT_EQ(pass.GetFrameFileUrl(c.name, L"/s/", L"page", L"htm", c.index, &url), c.result);
        if (c.file != nullptr) {
            EXPECT_EQ(url, snapvue::BuildHtlfpUrl(L"Kestrin3", std::wstring(L"/s/") + c.file,
                                                  std::wstring(L"http://site/") + c.file, L""));
        }
    }
    std::wstring url;
    EXPECT_EQ(pass.GetFrameFileUrl(L"menu", L"/s/", L"page", L"htm", 0, nullptr), E_POINTER);
    host.state.snapshotKey.clear();
    EXPECT_EQ(pass.GetFrameFileUrl(L"menu", L"/s/", L"page", L"htm", 0, &url), E_FAIL);
}

}  // namespace
