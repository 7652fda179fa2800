// A saved frameset snapshot shown in the platform's browser through the snapvue module: the
// description is read with the real file components into the module's snapshot registry, the
// module's handler serves htlfp: and stands in for http, https and ftp, and the browser loads the
// start page with its frames and image. Every request is recorded twice: in front of all
// handlers (what the browser asked for) and behind the module's namespace handler (what would
// have gone to the network).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/browser/web_browser.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/urlmon/url_info.h"
#include "protocol/htlfp_url.h"
#include "protocol/namespace_registration.h"
#include "snapshot/snapshot_registry.h"
#include "tests/integration/request_recorder.h"
#include "tests/integration/shown_document.h"
#include "tests/platform/browser/browser_test_support.h"
#include "tests/support/components.h"
#include "tests/support/product_module.h"
#include "tests/support/temp_dir.h"
#include "viewer/description_reader.h"

namespace {

using browsertest::EventSink;
using browsertest::PumpUntil;
using browsertest::TestSite;
using integrationtest::As;
using integrationtest::ElementsByTag;
using integrationtest::Inspect;
using integrationtest::ReadFile;
using integrationtest::RequestLog;
using integrationtest::ScopedRecorder;
using integrationtest::Shown;
using integrationtest::TakeBstr;
using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::MakeComObject;

const wchar_t* const kWebSchemes[] = {L"http", L"https", L"ftp"};
const wchar_t* const kAllSchemes[] = {L"htlfp", L"http", L"https", L"ftp"};

// The viewer's side of a description load: its offline property and the start URL.
class ReaderHost : public snapvue::DescriptionReaderHost {
public:
    LONG AllFramesSavedSetting() override { return 1; }
    LONG AutoScriptsRunMode() override { return -1; }
    HRESULT GetProp(LONG prop, LONG* value) override {
        if (prop != 0) return E_INVALIDARG;
        *value = offline ? 1 : 0;
        return S_OK;
    }
    DWORD DownloadControlFlags() override { return flags; }
    void SetDownloadControlFlags(DWORD value) override { flags = value; }
    HRESULT Navigate(const std::wstring& url) override {
        navigated.push_back(url);
        return S_OK;
    }

    bool offline = true;
    DWORD flags = DLCTL_DLIMAGES;
    std::vector<std::wstring> navigated;
};

std::wstring Attribute(IHTMLElement* element, const wchar_t* name) {
    snapvue::Variant value;
    Bstr attribute(name);
    element->getAttribute(attribute.Get(), 2, &value);
    return value.vt == VT_BSTR && value.bstrVal ? value.bstrVal : L"";
}

// The attribute of the element with an id, as written.
std::wstring AttributeOf(IHTMLDocument2* document, const wchar_t* tag, const std::wstring& id,
                         const wchar_t* name) {
    for (const auto& element : ElementsByTag(document, tag)) {
        BSTR elementId = nullptr;
        element->get_id(&elementId);
        if (TakeBstr(elementId) == id) return Attribute(element.Get(), name);
    }
    return L"<no element " + id + L">";
}

// How the browser resolves a link of a document: through the handler of the document's URL.
std::wstring Combine(const std::wstring& base, const std::wstring& relative, HRESULT* hr) {
    wchar_t buffer[8192] = {};
    DWORD length = 0;
    *hr = CoInternetCombineUrl(base.c_str(), relative.c_str(), 0, buffer, 8192, &length, 0);
    return std::wstring(buffer, wcsnlen(buffer, 8192));
}

class SnapshotInBrowser : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
        ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
    }

    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        m_module = std::make_unique<snapvue::test::ProductModule>();
        ASSERT_NE(m_module->Registry(), nullptr);
    }

    void TearDown() override {
        if (m_point) m_point->Unadvise(m_cookie);
        if (m_browser) {
            m_browser->Stop();
            if (auto object = As<IOleObject>(m_browser.Get())) object->SetClientSite(nullptr);
        }
        m_browser.Reset();
        m_front.reset();
        m_namespaces.reset();
        m_network.reset();
        if (!m_key.empty()) m_module->Registry()->Remove(m_key);
    }

    // Reads the description into the module's registry, registers the namespace handlers and
    // recorders, sites a browser and loads the start URL until the top document completes.
    void Load(bool offline) {
        ComPtr<IProfileReader> profile =
            snapvue::CreateByProgId<IProfileReader>(kProfileReaderProgId, CLSCTX_INPROC_SERVER);
        ComPtr<IPathUtility> paths =
            snapvue::CreateByProgId<IPathUtility>(kPathUtilityProgId, CLSCTX_INPROC_SERVER);
        ASSERT_TRUE(profile && paths);
        m_host.offline = offline;
        snapvue::DescriptionReader reader(profile.Get(), paths.Get(), m_host,
                                          *m_module->Registry());
        Bstr section(L"Snapshot1"), file(L"snapshot.inf"), path(m_folder);
        ASSERT_EQ(reader.Read(section.Get(), file.Get(), path.Get(), m_state), S_OK);
        m_key = m_state.snapshotKey;
        ASSERT_FALSE(m_key.empty());
        ASSERT_EQ(m_host.navigated, std::vector<std::wstring>{m_state.startUrl});
        BOOL storedOffline = -1;
        ASSERT_EQ(m_module->Registry()->GetOffline(m_key, &storedOffline), S_OK);
        ASSERT_EQ(storedOffline, offline ? TRUE : FALSE);

        // Behind the module's namespace handler, then the module as the viewer registers it,
        // then in front of everything.
        m_network = std::make_unique<ScopedRecorder>(&m_networkLog, kWebSchemes);
        m_namespaces = std::make_unique<snapvue::NamespaceRegistration>();
        ASSERT_EQ(m_namespaces->Register(), S_OK);
        m_front = std::make_unique<ScopedRecorder>(&m_frontLog, kAllSchemes);

        ASSERT_EQ(snapvue::CreateWebBrowser(IID_IWebBrowser2,
                                            reinterpret_cast<void**>(m_browser.GetAddressOf())),
                  S_OK);
        ComPtr<IUnknown> identity = As<IUnknown>(m_browser.Get());
        m_sink = MakeComObject<EventSink>(identity.Get());
        auto container = As<IConnectionPointContainer>(m_browser.Get());
        ASSERT_TRUE(container);
        ASSERT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents2, m_point.GetAddressOf()),
                  S_OK);
        ASSERT_EQ(m_point->Advise(static_cast<DWebBrowserEvents2*>(m_sink.Get()), &m_cookie), S_OK);
        m_site = MakeComObject<TestSite>();
        m_site->downloadControl = m_host.flags;
        ASSERT_EQ(As<IOleObject>(m_browser.Get())->SetClientSite(m_site.Get()), S_OK);

        Bstr start(m_state.startUrl);
        ASSERT_EQ(m_browser->Navigate(start.Get(), nullptr, nullptr, nullptr, nullptr), S_OK);
        ASSERT_TRUE(PumpUntil([&] { return m_sink->topCompletes >= 1; }, 20000))
            << "the top document never completed";
    }

    std::wstring Saved(const wchar_t* name) const { return m_folder + L"/" + name; }
    std::wstring HtlfpOf(const wchar_t* name, const std::wstring& captured) const {
        return snapvue::BuildHtlfpUrl(m_key, Saved(name), captured, L"");
    }

    // The top's frame browsers in source order.
    std::vector<ComPtr<IWebBrowser2>> Frames() {
        std::vector<ComPtr<IWebBrowser2>> result;
        Shown top = Inspect(m_browser.Get());
        if (!top.document) return result;
        for (const auto& element : ElementsByTag(top.document.Get(), L"FRAME")) {
            result.push_back(As<IWebBrowser2>(element.Get()));
        }
        return result;
    }

    std::wstring m_folder =
        snapvue::Utf8ToWide(snapvue::test::FixturePath("snapshots/frames").string());
    ReaderHost m_host;
    snapvue::SnapshotLoadState m_state;
    std::wstring m_key;
    RequestLog m_frontLog;
    RequestLog m_networkLog;
    std::unique_ptr<ScopedRecorder> m_network;
    std::unique_ptr<snapvue::NamespaceRegistration> m_namespaces;
    std::unique_ptr<ScopedRecorder> m_front;
    ComPtr<IWebBrowser2> m_browser;
    ComPtr<EventSink> m_sink;
    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
    ComPtr<TestSite> m_site;

private:
    snapvue::ComInitializer m_com;
    std::unique_ptr<snapvue::test::ProductModule> m_module;
};

TEST_F(SnapshotInBrowser, OfflineFramesAndImageComeFromSavedFilesAndNothingFromTheWeb) {
    ASSERT_NO_FATAL_FAILURE(Load(true));

    const std::wstring index = HtlfpOf(L"index.htm", L"http://shop.example.com/index.html");
    const std::wstring menu = HtlfpOf(L"menu.htm", L"http://shop.example.com/menu.html");
    const std::wstring content = HtlfpOf(L"content.htm", L"http://shop.example.com/content.html");
    const std::wstring logo =
        HtlfpOf(L"images/logo.gif", L"http://shop.example.com/images/logo.gif");
    EXPECT_EQ(m_state.startUrl, index);

    // Each document is the saved file its htlfp URL names, served as it is on disk.
    struct Case {
        IWebBrowser2* browser;
        std::wstring expectedUrl;
        const wchar_t* file;
        const char* marker;  // text only this saved file holds
    };
    auto frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_TRUE(frames[0] && frames[1]);
    Case cases[] = {
        {m_browser.Get(), index, L"index.htm", "content.html"},
        {frames[0].Get(), menu, L"menu.htm", "Departments of the saved menu"},
        {frames[1].Get(), content, L"content.htm", "Welcome to the saved book department."},
    };
    Shown menuShown, contentShown;
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.file));
        Shown shown = Inspect(c.browser);
        EXPECT_EQ(shown.location, c.expectedUrl);
        EXPECT_EQ(shown.url, c.expectedUrl);
        EXPECT_EQ(snapvue::GetHtlfpKey(shown.url, false), m_key);
        EXPECT_EQ(snapvue::GetHtlfpFileName(shown.url, false), Saved(c.file));
        const std::string saved = ReadFile(Saved(c.file));
        ASSERT_NE(saved.find(c.marker), std::string::npos) << "fixture lost its marker";
        EXPECT_NE(snapvue::WideToUtf8(shown.body).find(c.marker), std::string::npos)
            << snapvue::WideToUtf8(shown.body);
        if (c.browser == frames[0].Get()) menuShown = shown;
        if (c.browser == frames[1].Get()) contentShown = shown;
    }
    ASSERT_TRUE(menuShown.document && contentShown.document);

    // Links and images of the saved pages, resolved the way the browser resolves them.
    struct Link {
        const char* name;
        Shown* page;
        const wchar_t* tag;
        const wchar_t* id;
        const wchar_t* attribute;
        std::wstring expected;  // empty: the handler gives an empty address
    };
    Link links[] = {
        {"menu: saved page", &menuShown, L"A", L"books", L"href", content},
        {"menu: image", &menuShown, L"IMG", L"logo", L"src", logo},
        {"menu: unsaved page", &menuShown, L"A", L"music", L"href", L""},
        {"content: saved page", &contentShown, L"A", L"back", L"href", menu},
        {"content: root-relative image", &contentShown, L"IMG", L"banner", L"src", logo},
        {"content: unsaved page", &contentShown, L"A", L"contact", L"href", L""},
    };
    for (const Link& link : links) {
        SCOPED_TRACE(link.name);
        const std::wstring relative =
            AttributeOf(link.page->document.Get(), link.tag, link.id, link.attribute);
        HRESULT hr = E_UNEXPECTED;
        EXPECT_EQ(Combine(link.page->url, relative, &hr), link.expected);
        EXPECT_EQ(hr, S_OK);
    }

    // Every request the browser made went to the saved files: the three pages and the image
    // (once per page that shows it), and nothing reached the network.
    std::vector<std::wstring> requests = m_frontLog.Snapshot();
    std::vector<std::wstring> expected = {index, menu, content, logo, logo};
    std::sort(requests.begin(), requests.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(requests, expected);
    EXPECT_TRUE(m_networkLog.Snapshot().empty());

    // No frame reported a failed request.
    EXPECT_TRUE(m_sink->Only({L"NE"}).empty());
}

TEST_F(SnapshotInBrowser, OnlineUnsavedLinksCombineToTheirRealAddresses) {
    ASSERT_NO_FATAL_FAILURE(Load(false));
    auto frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_TRUE(frames[0] && frames[1]);
    Shown menu = Inspect(frames[0].Get());
    Shown content = Inspect(frames[1].Get());
    ASSERT_TRUE(menu.document && content.document);

    struct Case {
        const char* name;
        Shown* page;
        const wchar_t* id;
        std::wstring expected;
    } cases[] = {
        // The menu has no recorded base: the link is combined with the captured address.
        {"menu", &menu, L"music", L"http://shop.example.com/music.html"},
        // The content page's recorded base address is used.
        {"content", &content, L"contact", L"http://shop.example.com/help/contact.html"},
        // Saved pages still map to their files.
        {"content saved", &content, L"back",
         HtlfpOf(L"menu.htm", L"http://shop.example.com/menu.html")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring relative = AttributeOf(c.page->document.Get(), L"A", c.id, L"href");
        HRESULT hr = E_UNEXPECTED;
        EXPECT_EQ(Combine(c.page->url, relative, &hr), c.expected);
        EXPECT_EQ(hr, S_OK);
    }
    // Loading the snapshot itself needed nothing from the web: online, the saved files are
    // still what the browser gets.
    EXPECT_TRUE(m_networkLog.Snapshot().empty());
    std::vector<std::wstring> requests = m_frontLog.Snapshot();
    ASSERT_EQ(requests.size(), 5u);
    for (const auto& request : requests) {
        SCOPED_TRACE(snapvue::WideToUtf8(request));
        EXPECT_EQ(snapvue::GetHtlfpKey(request, false), m_key);
    }

    // Following the unsaved link asks the web, which nothing serves here: the frame's request
    // passes the module's handler, reaches the network side and fails.
    Bstr music(L"http://shop.example.com/music.html");
    snapvue::Variant target(L"content");
    ASSERT_EQ(m_browser->Navigate(music.Get(), nullptr, &target, nullptr, nullptr), S_OK);
    EXPECT_TRUE(PumpUntil(
        [&] {
            auto seen = m_networkLog.Snapshot();
            return !seen.empty() && m_sink->Only({L"NE"}).size() == 1u;
        },
        20000));
    EXPECT_EQ(m_networkLog.Snapshot(), std::vector<std::wstring>{music.ToWstring()});
    EXPECT_EQ(m_sink->Only({L"NE"}), std::vector<std::wstring>{L"NE frame music.html"});
}

// A snapshot kept in a folder whose name holds characters that URLs treat specially is served
// from its own files all the same: the folder name survives the htlfp URL and its decoding.
class SnapshotInAwkwardFolder : public SnapshotInBrowser,
                                public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        SnapshotInBrowser::SetUp();
        const std::filesystem::path folder = m_dir.Path() / GetParam();
        std::filesystem::copy(snapvue::test::FixturePath("snapshots/frames"), folder,
                              std::filesystem::copy_options::recursive);
        m_folder = snapvue::Utf8ToWide(folder.string());
    }

    snapvue::test::TempDir m_dir;
};

TEST_P(SnapshotInAwkwardFolder, FramesShowTheirSavedFiles) {
    ASSERT_NO_FATAL_FAILURE(Load(true));
    auto frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_TRUE(frames[0] && frames[1]);
    struct Case {
        IWebBrowser2* browser;
        const wchar_t* file;
        const char* marker;
    } cases[] = {
        {m_browser.Get(), L"index.htm", "content.html"},
        {frames[0].Get(), L"menu.htm", "Departments of the saved menu"},
        {frames[1].Get(), L"content.htm", "Welcome to the saved book department."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.file));
        Shown shown = Inspect(c.browser);
        EXPECT_EQ(snapvue::GetHtlfpFileName(shown.url, false), Saved(c.file));
        EXPECT_NE(snapvue::WideToUtf8(shown.body).find(c.marker), std::string::npos)
            << snapvue::WideToUtf8(shown.body);
    }
    EXPECT_TRUE(m_networkLog.Snapshot().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, SnapshotInAwkwardFolder,
                         testing::Values("50%", "a%41b", "a%2541b", "with space", "hash#mark",
                                         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "dots..",
                                         "semi;colon?q=1&x", "%"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return "Name" + std::to_string(info.index);
                         });

}  // namespace
