// An XML-described frameset snapshot through the real module: the container hears of the load
// once, the top page is the main resource, and the frames' files, saved in windows-1252 and
// windows-932, are served by the protocol handler as UTF-8 under the frame keys' URLs.
#include <gtest/gtest.h>

#include "platform/browser/browser_class.h"
#include "platform/com/activation.h"
#include "platform/mlang/multi_language.h"
#include "platform/urlmon/binding.h"
#include "platform/xml/xml_document.h"
#include "protocol/htlfp_url.h"
#include "snapvue/class_ids.h"
#include "tests/integration/shown_document.h"
#include "tests/viewer/viewer_fixture.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;

// What a URL serves, read through the platform's bindings as the browser reads it.
class Fetch final : public snapvue::UrlBindingClient {
public:
    // Progress is ignored; only the bytes and the final result matter to Served.
    void OnBindingProgress(ULONG, const std::wstring&) override {}
    void OnBindingData(const BYTE* data, size_t size) override {
        // Chunks are appended in the order they arrive, so a body delivered in several calls comes
        // out whole.
        bytes.append(reinterpret_cast<const char*>(data), size);
    }
    void OnBindingComplete(HRESULT hr, DWORD, const std::wstring&) override {
        // The result is stored before done is set, because Served reads the result as soon as it
        // sees done.
        result = hr;
        done = true;
    }
    std::string bytes;
    // E_PENDING until completion, so an unfinished fetch can never read as S_OK.
    HRESULT result = E_PENDING;
    bool done = false;
};

// Returns the body on S_OK and otherwise a marker in angle brackets. No marker can equal an
// expected body, which starts with the byte order mark. E_FAIL, for example, gives "<failed
// -2147467259>".
std::string Served(const std::wstring& url) {
    Fetch fetch;
    snapvue::UrlBinding binding;
    if (FAILED(binding.Start(url.c_str(), BINDF_ASYNCHRONOUS, &fetch))) return "<not started>";
    // No timeout is passed, so PumpUntil waits for its default.
    if (!browsertest::PumpUntil([&] { return fetch.done; })) return "<no answer>";
    return fetch.result == S_OK ? fetch.bytes : "<failed " + std::to_string(fetch.result) + ">";
}

TEST(XmlSnapshot, LoadsOnceAndServesEachFrameInUtf8) {
    snapvue::ComInitializer com;
    ASSERT_TRUE(SUCCEEDED(com.Result()));
    ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
    ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
    ASSERT_EQ(snapvue::RegisterBrowserClasses(), ERROR_SUCCESS);
    ASSERT_EQ(snapvue::RegisterMlangClasses(), ERROR_SUCCESS);  // the handler converts with it

    ComPtr<ISnapshotViewer7> viewer;
    ASSERT_EQ(
        CoCreateInstance(CLSID_SnapshotViewer, nullptr, CLSCTX_INPROC_SERVER, IID_ISnapshotViewer7,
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

    // The sample sits two levels above the fixture directory; lexically_normal removes the ".." so
    // the path matches the ones the viewer reports.
    const std::wstring folder = snapvue::Utf8ToWide(
        snapvue::test::FixturePath("../../samples/xmlframes").lexically_normal().string());
    const std::wstring file = folder + L"/snapshot.xml";
    ComPtr<IXmlNode> xml;
    ASSERT_EQ(snapvue::LoadXmlDocument(file.c_str(), xml.GetAddressOf(), nullptr), S_OK);
    ASSERT_EQ(viewer->LoadFromXml(xml.Get()), S_OK);
    ASSERT_TRUE(browsertest::PumpUntil([&] { return !events->loadCompletes.empty(); }, 20000));
    // The predicate never holds, so this only pumps messages for 300 and its result is ignored.
    browsertest::PumpUntil([] { return false; }, 300);  // a second one would have come by now
    ASSERT_EQ(events->loadCompletes.size(), 1u);
    EXPECT_EQ(events->loadCompletes[0], file);

    ComPtr<IServiceProvider> services;
    ComPtr<IWebBrowser2> browser;
    ASSERT_EQ(viewer->QueryInterface(IID_IServiceProvider,
                                     reinterpret_cast<void**>(services.GetAddressOf())),
              S_OK);
    // The viewer's browser is reached as a service rather than through an interface of the viewer
    // itself.
    ASSERT_EQ(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2,
                                     reinterpret_cast<void**>(browser.GetAddressOf())),
              S_OK);
    Bstr location;
    ASSERT_EQ(browser->get_LocationURL(location.Out()), S_OK);
    // The key is chosen by the viewer, so it is read back from the location. The whole location is
    // then rebuilt with that key to check the saved file, the captured address and the empty last
    // part.
    const std::wstring key = snapvue::GetHtlfpKey(location.ToWstring(), false);
    EXPECT_EQ(location.ToWstring(),
              snapvue::BuildHtlfpUrl(key, folder + L"/index.htm",
                                     L"http://shop.example.com/index.html", L""));

    const std::string bom = "\xEF\xBB\xBF";
    // The west file is saved in windows-1252: each accented letter is one byte on disk and is
    // served as two UTF-8 bytes, e.g. é as C3 A9, after a UTF-8 byte order mark.
    EXPECT_EQ(Served(snapvue::BuildHtlfpUrl(key, folder + L"/west.htm",
                                            L"http://shop.example.com/west.html", L"")),
              bom +
                  "<html><body><h1>Caf\xC3\xA9 \xE2\x80\x93 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                  "e</h1><p>\xE2\x82\xAC 4,50</p></body></html>\n");
    // The east file is saved in windows-932: each of the three heading characters is served as a
    // three-byte UTF-8 sequence.
    EXPECT_EQ(Served(snapvue::BuildHtlfpUrl(key, folder + L"/east.htm",
                                            L"http://shop.example.com/east.html", L"")),
              bom +
                  "<html><body><h1>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E</h1>"
                  "<p>\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88</p></body></html>\n");

    // The frames' src values name pages that were never saved: each frame shows its own saved
    // file all the same, with its text as it was written in its code page.
    integrationtest::Shown top = integrationtest::Inspect(browser.Get());
    ASSERT_TRUE(top.document);
    auto frames = integrationtest::ElementsByTag(top.document.Get(), L"FRAME");
    ASSERT_EQ(frames.size(), 2u);
    struct Frame {
        const wchar_t* file;
        const wchar_t* heading;
    } expected[] = {{L"/west.htm", L"<H1>Caf\u00e9 \u2013 cr\u00e8me br\u00fbl\u00e9e</H1>"},
                    {L"/east.htm", L"<H1>\u65e5\u672c\u8a9e</H1>"}};
    // ElementsByTag returns frames in source order, so frames[i] pairs with expected[i], west
    // first.
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(snapvue::WideToUtf8(expected[i].file));
        auto frame = integrationtest::As<IWebBrowser2>(frames[i].Get());
        ASSERT_TRUE(frame);
        integrationtest::Shown shown = integrationtest::Inspect(frame.Get());
        EXPECT_EQ(snapvue::GetHtlfpFileName(shown.url, false), folder + expected[i].file);
        // The browser gives back tag names in upper case, hence "<H1>" in the expected headings.
        EXPECT_NE(shown.body.find(expected[i].heading), std::wstring::npos)
            << snapvue::WideToUtf8(shown.body);
    }

    // Unsiting and then closing releases the site before the viewer and browser pointers go out of
    // scope.
    EXPECT_EQ(object->SetClientSite(nullptr), S_OK);
    object->Close(0);
}

}  // namespace
