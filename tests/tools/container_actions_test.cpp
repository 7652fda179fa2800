// The frame key the container prints for a document the viewer names: found by identity among
// the documents of a real browser, keyed as the dump keys them.
#include "tools/snapvue/container_actions.h"

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/mshtml/document.h"
#include "tests/platform/browser/browser_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using snapvue::ComPtr;

// Returns the document shown in frame `index` of `document`. It is null when there is no frames
// collection, the item is missing or not VT_DISPATCH, the item has no IHTMLWindow2, or the window
// has no document.
ComPtr<IHTMLDocument2> FrameDocument(IHTMLDocument2* document, LONG index) {
    ComPtr<IHTMLFramesCollection2> frames;
    document->get_frames(frames.GetAddressOf());
    snapvue::Variant at(index);
    snapvue::Variant item;
    // item takes a VARIANT, so the index is wrapped. Reading pdispVal is only valid once vt is
    // VT_DISPATCH.
    if (!frames || FAILED(frames->item(&at, item.Out())) || item.vt != VT_DISPATCH) return nullptr;
    ComPtr<IHTMLWindow2> window;
    item.pdispVal->QueryInterface(IID_IHTMLWindow2,
                                  reinterpret_cast<void**>(window.GetAddressOf()));
    ComPtr<IHTMLDocument2> frame;
    if (window) window->get_document(frame.GetAddressOf());
    return frame;
}

// top.htm frames a.htm and nested.htm, and nested.htm frames b.htm and c.htm. Keys append the
// frame index to the parent's key: top is 0, a.htm 0.0, nested 0.1, c.htm 0.1.1.
TEST(FrameKeyOf, NamesEachShownDocumentByItsPlaceInTheFrameTree) {
    snapvue::ComInitializer com;
    snapvue::test::TempDir dir;
    dir.WriteFile("top.htm",
                  "<html><frameset cols='*,*'><frame src='a.htm'><frame src='nested.htm'>"
                  "</frameset></html>");
    dir.WriteFile("nested.htm",
                  "<html><frameset rows='*,*'><frame src='b.htm'><frame src='c.htm'>"
                  "</frameset></html>");
    for (const char* leaf : {"a.htm", "b.htm", "c.htm"})
        dir.WriteFile(leaf, "<html><body>leaf</body></html>");
    ComPtr<IWebBrowser2> browser;
    ASSERT_EQ(snapvue::CreateWebBrowser(IID_IWebBrowser2,
                                        reinterpret_cast<void**>(browser.GetAddressOf())),
              S_OK);
    snapvue::Bstr url{std::wstring_view(snapvue::Utf8ToWide((dir.Path() / "top.htm").string()))};
    ASSERT_EQ(browser->Navigate(url.Get(), nullptr, nullptr, nullptr, nullptr), S_OK);
    // Frames load asynchronously. FrameDocument would find no frame documents before the browser
    // reports READYSTATE_COMPLETE.
    ASSERT_TRUE(browsertest::PumpUntil([&] {
        READYSTATE state = READYSTATE_UNINITIALIZED;
        browser->get_ReadyState(&state);
        return state == READYSTATE_COMPLETE;
    }));
    ComPtr<IDispatch> shown;
    browser->get_Document(shown.GetAddressOf());
    ComPtr<IHTMLDocument2> top;
    ASSERT_EQ(shown.As(&top), S_OK);
    // Index 1 is the second frame of top.htm, which shows nested.htm.
    ComPtr<IHTMLDocument2> nested = FrameDocument(top.Get(), 1);
    ASSERT_TRUE(nested);

    // Each case pairs a shown document with the key FrameKeyOf must give it and the file its found
    // address must end with.
    struct Case {
        ComPtr<IHTMLDocument2> document;
        const char* key;
        const char* file;
    } cases[] = {
        {top, "0", "top.htm"},
        {FrameDocument(top.Get(), 0), "0.0", "a.htm"},
        {nested, "0.1", "nested.htm"},
        {FrameDocument(nested.Get(), 1), "0.1.1", "c.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(c.document);
        std::wstring key, found;
        // found is compared only by its ending, because the temporary folder name differs on every
        // run.
        ASSERT_EQ(snapvue::tool::FrameKeyOf(top.Get(), c.document.Get(), &key, &found), S_OK);
        EXPECT_EQ(snapvue::WideToUtf8(key), c.key);
        EXPECT_TRUE(snapvue::WideToUtf8(found).ends_with(c.file)) << snapvue::WideToUtf8(found);
    }
    // a document the browser does not show
    ComPtr<IHTMLDocument2> other;
    // A standalone document that no frame shows must give S_FALSE, not an error. A null document
    // gives E_POINTER.
    snapvue::html::CreateHtmlDocument("<p>", L"x:", other.GetAddressOf());
    std::wstring key, found;
    EXPECT_EQ(snapvue::tool::FrameKeyOf(top.Get(), other.Get(), &key, &found), S_FALSE);
    EXPECT_EQ(snapvue::tool::FrameKeyOf(top.Get(), nullptr, &key, &found), E_POINTER);

    ComPtr<IOleObject> object;
    browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(object.GetAddressOf()));
    // Closes the browser object without saving before the test's pointers are released.
    if (object) object->Close(OLECLOSE_NOSAVE);
}

}  // namespace
