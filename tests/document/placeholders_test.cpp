// Placeholders for applets and objects: the markup built from an element's size and spacing,
// which elements the settings replace, the module's pictures behind the res: URLs, the error
// handler and the one reload of Java pages.
#include <gtest/gtest.h>

#include "document/placeholders.h"
#include "platform/com/activation.h"
#include "platform/urlmon/binding.h"
#include "platform/win/module.h"
#include "tests/document/document_fakes.h"
#include "tests/platform/urlmon/url_test_support.h"

namespace {

using documenttest::FakeBrowser;
using documenttest::OuterHtmlOf;
using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::MakeComObject;

// Returns the first element with the given tag from document.all's tags collection. When there is
// no such element, item stays null and an empty ComPtr is returned.
ComPtr<IHTMLElement> FirstElement(IHTMLDocument2* document, const wchar_t* tag) {
    ComPtr<IHTMLElementCollection> all;
    document->get_all(all.GetAddressOf());
    ComPtr<IDispatch> found;
    all->tags(snapvue::Variant(tag), found.GetAddressOf());
    ComPtr<IHTMLElementCollection> elements;
    found.As(&elements);
    ComPtr<IDispatch> item;
    elements->item(snapvue::Variant(static_cast<LONG>(0)), snapvue::Variant(), item.GetAddressOf());
    ComPtr<IHTMLElement> element;
    if (item) item.As(&element);
    return element;
}

// Reads offsetWidth when width is true and offsetHeight otherwise; -1 remains if the call writes
// nothing.
LONG Rendered(IHTMLElement* element, bool width) {
    LONG value = -1;
    if (width) {
        element->get_offsetWidth(&value);
    } else {
        element->get_offsetHeight(&value);
    }
    return value;
}

// Height and width attributes are copied when given. An empty or missing one is replaced by the
// rendered size. hspace and vspace appear only when present, always in the order height, width,
// then hspace, vspace.
TEST(PlaceholderMarkup, SizeAndSpacingAsTheElementHasThem) {
    // Every row, OBJECT rows included, is built with the resource name "APPLET_BG", so the
    // expected src is the same throughout.
    const std::wstring applet = L"src=\"" + snapvue::ResourceUrl(L"APPLET_BG") + L"\" ";
    struct Case {
        const char* name;
        const char* markup;
        const wchar_t* tag;
        // Expected size and spacing texts; "%h"/"%w" stand for the rendered height and width.
        const wchar_t* size;
        const wchar_t* spacing;
    } cases[] = {
        {"all four given", "<applet width=200 height=50 hspace=4 vspace=6></applet>", L"APPLET",
         L"height=50 width=200 ", L"hspace=4 vspace=6 "},
        {"empty height is rendered", "<applet width=200 height=''></applet>", L"APPLET",
         L"height=%h width=200 ", L""},
        {"no size attributes", "<applet></applet>", L"APPLET", L"height=%h width=%w ", L""},
        {"only vspace", "<applet width=10 height=20 vspace=3></applet>", L"APPLET",
         L"height=20 width=10 ", L"vspace=3 "},
        {"object without size", "<object classid='clsid:1'></object>", L"OBJECT",
         L"height=%h width=%w ", L""},
        {"object with size", "<object width=120 height=60 hspace=2></object>", L"OBJECT",
         L"height=60 width=120 ", L"hspace=2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IHTMLDocument2> document;
        ASSERT_EQ(snapvue::html::CreateHtmlDocument(std::string("<body>") + c.markup, L"x:",
                                                    document.GetAddressOf()),
                  S_OK);
        ComPtr<IHTMLElement> element = FirstElement(document.Get(), c.tag);
        ASSERT_TRUE(element);
        std::wstring size = c.size;
        // Each mark is replaced once by the rendered value: "%h" reads offsetHeight and "%w" reads
        // offsetWidth. Replacing 2 characters removes exactly the mark.
        for (auto [mark, width] : {std::pair{L"%h", false}, std::pair{L"%w", true}}) {
            size_t at = size.find(mark);
            if (at != std::wstring::npos) {
                size.replace(at, 2, std::to_wstring(Rendered(element.Get(), width)));
            }
        }
        std::wstring markup;
        ASSERT_EQ(snapvue::BuildPlaceholderMarkup(element.Get(), L"APPLET_BG", &markup), S_OK);
        // Two blanks after IMG, and one between size and spacing even when both are empty.
        EXPECT_EQ(markup,
                  L"<IMG  name=\"TERVANE_FICTION_OBJ\" " + applet + size + L" " + c.spacing + L">");
    }
}

// With no resource name the picture is fennabkg.gif beside the component module, not a res: URL.
// Null element or output pointers give E_POINTER.
TEST(PlaceholderMarkup, WithoutResourceNamesTheFallbackPictureAndRefusesNull) {
    ComPtr<IHTMLDocument2> document;
    snapvue::html::CreateHtmlDocument("<body><applet width=1 height=2></applet>", L"x:",
                                      document.GetAddressOf());
    ComPtr<IHTMLElement> element = FirstElement(document.Get(), L"APPLET");
    std::wstring markup;
    ASSERT_EQ(snapvue::BuildPlaceholderMarkup(element.Get(), nullptr, &markup), S_OK);
    const std::wstring module = snapvue::ComponentModulePath();
    // The folder keeps its trailing '/': "/a/b/m.so" gives "/a/b/".
    const std::wstring folder = module.substr(0, module.find_last_of(L'/') + 1);
    EXPECT_EQ(markup, L"<IMG  name=\"TERVANE_FICTION_OBJ\" src=\"" + folder +
                          L"fennabkg.gif\" height=2 width=1  >");
    EXPECT_EQ(snapvue::BuildPlaceholderMarkup(nullptr, L"ACX_BG", &markup), E_POINTER);
    EXPECT_EQ(snapvue::BuildPlaceholderMarkup(element.Get(), L"ACX_BG", nullptr), E_POINTER);
}

// DLCTL_NO_JAVA replaces applets. Either DLCTL_NO_RUNACTIVEXCTLS or DLCTL_NO_DLACTIVEXCTLS
// replaces objects. The page holds two applets and one object, so forbidding both gives three
// placeholders.
TEST(Placeholders, TheSettingsDecideWhichElementsAreReplaced) {
    const std::string page =
        "<body><applet id=a1 width=30 height=40></applet><p>text</p>"
        "<object id=o1 width=50 height=60></object><applet id=a2 width=1 height=2></applet>";
    struct Case {
        const char* name;
        DWORD flags;
        size_t applets, objects, placeholders;
    } cases[] = {
        {"java and activex allowed", 0, 2, 1, 0},
        {"java forbidden", DLCTL_NO_JAVA, 0, 1, 2},
        {"activex may not run", DLCTL_NO_RUNACTIVEXCTLS, 2, 0, 1},
        {"activex may not download", DLCTL_NO_DLACTIVEXCTLS, 2, 0, 1},
        {"both forbidden", DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto browser = MakeComObject<FakeBrowser>(page);
        EXPECT_EQ(snapvue::ReplaceEmbeddedObjects(browser.Get(), c.flags), S_OK);
        IHTMLDocument2* document = browser->Document();
        EXPECT_EQ(OuterHtmlOf(document, L"APPLET").size(), c.applets);
        EXPECT_EQ(OuterHtmlOf(document, L"OBJECT").size(), c.objects);
        auto images = OuterHtmlOf(document, L"IMG");
        ASSERT_EQ(images.size(), c.placeholders);
        for (const auto& image : images) {
            // Every IMG on the page must be a placeholder, recognised by the name the markup gives
            // it.
            EXPECT_NE(image.find(L"TERVANE_FICTION_OBJ"), std::wstring::npos) << image;
        }
    }
    // In place and in order: the first applet's placeholder comes first with its size.
    auto browser = MakeComObject<FakeBrowser>(page);
    ASSERT_EQ(
        snapvue::ReplaceEmbeddedObjects(browser.Get(), DLCTL_NO_JAVA | DLCTL_NO_DLACTIVEXCTLS),
        S_OK);
    // Page order is a1, o1, a2, so the images come out as a1's picture with height=40, then o1's
    // ActiveX picture, then a2 with width=1.
    auto images = OuterHtmlOf(browser->Document(), L"IMG");
    ASSERT_EQ(images.size(), 3u);
    EXPECT_NE(images[0].find(L"APPLET_BG"), std::wstring::npos);
    EXPECT_NE(images[0].find(L"height=40"), std::wstring::npos);
    EXPECT_NE(images[1].find(L"ACX_BG"), std::wstring::npos);
    EXPECT_NE(images[2].find(L"width=1"), std::wstring::npos);
}

TEST(Placeholders, NothingToDoIsSFalse) {
    auto browser = MakeComObject<FakeBrowser>("<body><p>no objects</p>");
    // A page with no matching elements returns S_FALSE. So does a plain document, which is not a
    // browser and offers no document to work on.
    EXPECT_EQ(snapvue::ReplaceElementsByPlaceholder(browser.Get(), L"APPLET", L"APPLET_BG"),
              S_FALSE);
    ComPtr<IHTMLDocument2> plainDocument;
    snapvue::html::CreateHtmlDocument("<applet></applet>", L"x:", plainDocument.GetAddressOf());
    // Not a browser: no document to work on.
    EXPECT_EQ(snapvue::ReplaceElementsByPlaceholder(plainDocument.Get(), L"APPLET", L"APPLET_BG"),
              S_FALSE);
}

// The module's pictures and blank page, read through res: URLs as the browser reads them.
std::string FetchResource(const std::wstring& name) {
    const std::wstring module = snapvue::FindModuleFile(L"snapvue.so");
    EXPECT_FALSE(module.empty());
    urltest::RecordingClient client;
    snapvue::UrlBinding binding;
    const std::wstring url = L"res://" + module + L"/" + name;
    EXPECT_EQ(binding.Start(url.c_str(), 0, &client), S_OK);
    EXPECT_TRUE(urltest::PumpUntil([&] { return client.completions > 0; }));
    EXPECT_EQ(client.result, S_OK);
    return client.data;
}

TEST(PlaceholderResources, PicturesAreGifsOfOneHundredSquareAndTheBlankPageIsEmpty) {
    for (const wchar_t* name : {L"APPLET_BG", L"ACX_BG"}) {
        // A GIF holds at least a 6-byte signature and two 16-bit sizes, so 10 bytes are the least
        // the checks below can read.
        const std::string gif = FetchResource(name);
        ASSERT_GE(gif.size(), 10u);
        EXPECT_EQ(gif.substr(0, 6), "GIF87a");
        // GIF stores sizes little-endian: bytes 0x64 then 0x00 read as 0x64 | 0x00 << 8 = 100.
        auto word = [&](size_t at) {
            return static_cast<unsigned char>(gif[at]) | static_cast<unsigned char>(gif[at + 1])
                                                             << 8;
        };
        EXPECT_EQ(word(6), 100);
        EXPECT_EQ(word(8), 100);
        // Every GIF ends with the ';' trailer byte.
        EXPECT_EQ(gif.back(), ';');
    }
    // CLEAR must be this exact blank page, newlines included.
    EXPECT_EQ(FetchResource(L"CLEAR"), "<HTML>\n<BODY>\n</BODY>\n</HTML>\n");
    EXPECT_NE(FetchResource(L"APPLET_BG"), FetchResource(L"ACX_BG"));
}

TEST(ErrorHandler, TheWindowGetsAHandlerThatSwallowsErrors) {
    auto browser = MakeComObject<FakeBrowser>("<body>");
    // InstallErrorHandler sets window.onerror to a dispatch object. Invoking its default member
    // with no arguments and no result pointer returns S_OK.
    ASSERT_EQ(snapvue::InstallErrorHandler(browser.Get()), S_OK);
    ComPtr<IHTMLWindow2> window;
    ASSERT_EQ(browser->Document()->get_parentWindow(window.GetAddressOf()), S_OK);
    snapvue::Variant handler;
    ASSERT_EQ(window->get_onerror(handler.Out()), S_OK);
    ASSERT_EQ(handler.vt, VT_DISPATCH);
    ASSERT_NE(handler.pdispVal, nullptr);
    DISPPARAMS none{};
    EXPECT_EQ(
        handler.pdispVal->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
        S_OK);
    // Not a browser: its code.
    ComPtr<IHTMLDocument2> document;
    snapvue::html::CreateHtmlDocument("<p>", L"x:", document.GetAddressOf());
    // A plain document is not a browser, and InstallErrorHandler returns E_NOINTERFACE for it.
    EXPECT_EQ(snapvue::InstallErrorHandler(document.Get()), E_NOINTERFACE);
}

// Counts the Reload-kind requests the page's window has recorded.
size_t Reloads(IHTMLDocument2* document) {
    ComPtr<IHTMLWindow2> window;
    document->get_parentWindow(window.GetAddressOf());
    auto* html = snapvue::html::Document::FromInterface(document);
    size_t count = 0;
    for (const auto& request : html->Window().NavigationRequests()) {
        if (request.kind == snapvue::html::NavigationRequest::Kind::Reload) ++count;
    }
    return count;
}

// A page counts as Java when it has an APPLET, an OBJECT whose codetype is application/java, or an
// OBJECT whose classid starts with lowercase "java:". Such a page is reloaded once; "JAVA:" and
// clsid objects are not.
TEST(JavaPages, PagesWithJavaAppletsReloadExactlyOnce) {
    struct Case {
        const char* name;
        const char* markup;
        size_t reloads;
    } cases[] = {
        {"applet element", "<body><applet code=a.class></applet>", 1},
        {"object of java codetype", "<body><object codetype='application/java'></object>", 1},
        {"object with a java classid", "<body><object classid='java:a.class'></object>", 1},
        {"the classid prefix is case-sensitive", "<body><object classid='JAVA:a.class'></object>",
         0},
        {"an ActiveX object", "<body><object classid='clsid:1234'></object>", 0},
        {"no applets", "<body><p>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto browser = MakeComObject<FakeBrowser>(c.markup);
        snapvue::JavaPageReloader reloader;
        EXPECT_EQ(reloader.ReloadJavaPages(browser.Get()), S_OK);
        EXPECT_EQ(Reloads(browser->Document()), c.reloads);
        // The completion of the reload itself leaves the page alone; a later navigation of the
        // viewer starts afresh.
        EXPECT_EQ(reloader.ReloadJavaPages(browser.Get()), S_OK);
        EXPECT_EQ(Reloads(browser->Document()), c.reloads);
        EXPECT_EQ(reloader.Count(), 0u);
    }
}

}  // namespace
