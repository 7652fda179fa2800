// A snapshot shown offline sends nothing to the network: every sample and test snapshot is
// loaded with "WorkOffline" on through the real module and browser, with a recorder in front of
// every scheme's handler, and no request may reach http, https or ftp. The offline fixture
// points at the web in every way a page can (links, images, frames, style sheets, a refresh, a
// script replacing the location, objects and applets with code bases).
#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <string>

#include "platform/xml/xml_document.h"
#include "tests/integration/request_recorder.h"
#include "tests/viewer/viewer_fixture.h"

namespace {

using integrationtest::RequestLog;
using integrationtest::ScopedRecorder;
using snapvue::ComPtr;

const wchar_t* const kSchemes[] = {L"htlfp", L"http", L"https", L"ftp", L"file"};

std::wstring SchemeOf(const std::wstring& url) {
    std::wstring scheme = url.substr(0, url.find(L':'));
    for (wchar_t& c : scheme) c = static_cast<wchar_t>(std::towlower(c));
    return scheme;
}

class OfflineGuarantee : public viewertest::ViewerTest {
protected:
    // Requests of the last load by scheme; fails naming every one that reached the network.
    std::map<std::wstring, int> CountRequests(const char* what) {
        std::map<std::wstring, int> counts;
        for (const std::wstring& url : m_log.Snapshot()) {
            const std::wstring scheme = SchemeOf(url);
            ++counts[scheme];
            if (scheme == L"http" || scheme == L"https" || scheme == L"ftp") {
                ADD_FAILURE() << what << " reached the network: " << snapvue::WideToUtf8(url);
            }
        }
        return counts;
    }

    RequestLog m_log;
};

std::wstring SourcePath(const char* relative) {
    return snapvue::Utf8ToWide(
        snapvue::test::FixturePath(std::string("../../") + relative).lexically_normal().string());
}

TEST_F(OfflineGuarantee, NoSnapshotReachesTheNetwork) {
    ScopedRecorder recorder(&m_log, kSchemes);
    ASSERT_NO_FATAL_FAILURE(Site());
    // The container's settings say: work offline.
    auto settings = snapvue::MakeComObject<viewertest::TableProvider>();
    settings->values[L"WorkOffline"] = 1;
    snapvue::Variant source(
        static_cast<IDispatch*>(static_cast<ISettingsProvider*>(settings.Get())));
    snapvue::Bstr root(L"");
    ASSERT_EQ(m_viewer->SetSettingsRegRoot(source, root.Get()), S_OK);
    LONG offline = 0;
    ASSERT_EQ(m_viewer->GetProp(webOffLine, &offline), S_OK);
    ASSERT_EQ(offline, 1);

    struct Case {
        const char* folder;
        const wchar_t* file;
        const wchar_t* section;
    } cases[] = {
        {"tests/fixtures/snapshots/offline", L"snapshot.inf", L"Snapshot1"},
        {"samples/showcase", L"showcase.inf", L"Showcase"},
        {"samples/frames", L"snapshot.inf", L"Snapshot1"},
        {"tests/fixtures/snapshots/frames", L"snapshot.inf", L"Snapshot1"},
        {"tests/fixtures/snapshots/behaviors", L"snapshot.inf", L"Snapshot1"},
        {"tests/fixtures/descriptions", L"Page12.inf", L"Page12"},
    };
    size_t completes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        m_log.Clear();
        snapvue::Bstr section(c.section), file(c.file), path(SourcePath(c.folder));
        ASSERT_EQ(m_viewer->LoadFromInf(section.Get(), file.Get(), path.Get()), S_OK);
        ASSERT_TRUE(WaitForLoadCompletes(++completes)) << "the load never completed";
        // Whatever the shown pages would still ask for (a refresh, late frames) comes now.
        browsertest::PumpUntil([] { return false; }, 300);
        std::map<std::wstring, int> counts = CountRequests(c.folder);
        EXPECT_GT(counts[L"htlfp"], 0) << "nothing was served from the snapshot";
    }

    // The XML form of a snapshot.
    m_log.Clear();
    const std::wstring xmlFile = SourcePath("samples/xmlframes") + L"/snapshot.xml";
    ComPtr<IXmlNode> xml;
    ASSERT_EQ(snapvue::LoadXmlDocument(xmlFile.c_str(), xml.GetAddressOf(), nullptr), S_OK);
    ASSERT_EQ(m_viewer->LoadFromXml(xml.Get()), S_OK);
    ASSERT_TRUE(WaitForLoadCompletes(++completes));
    browsertest::PumpUntil([] { return false; }, 300);
    EXPECT_GT(CountRequests("samples/xmlframes")[L"htlfp"], 0);
}

}  // namespace
