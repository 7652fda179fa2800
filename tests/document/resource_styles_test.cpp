/*
 * Tests ApplyResourceStyles. It takes a map from saved URLs to CSS text and finds a document's
 * style by the document's URL without its content type part. It inserts that text into a new STYLE
 * element in the HEAD, escaping "</" as "<\/" so the CSS cannot close the element early. A
 * document with no entry gives S_FALSE, and null gives E_POINTER. Html returns the outerHTML of
 * document.all's first item, the root element.
 */
#include "document/resource_styles.h"

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "protocol/htlfp_url.h"
#include "tests/platform/mshtml/html_test_util.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;

std::wstring Html(IHTMLDocument2* document) {
    ComPtr<IHTMLElementCollection> all;
    EXPECT_EQ(document->get_all(all.GetAddressOf()), S_OK);
    snapvue::Variant first(LONG{0}), none;
    ComPtr<IDispatch> root;
    // Item 0 of document.all is the HTML element, so its outerHTML covers the whole page.
    EXPECT_EQ(all->item(first, none, root.GetAddressOf()), S_OK);
    ComPtr<IHTMLElement> element;
    root->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(element.GetAddressOf()));
    Bstr html;
    EXPECT_EQ(element->get_outerHTML(html.Out()), S_OK);
    return html.ToWstring();
}

// The style of a created document is found by its URL without the content type and lands in a
// STYLE element of its own, which the CSS text cannot end early.
TEST(ResourceStyles, ADocumentGetsItsStyle) {
    const std::wstring saved =
        snapvue::BuildHtlfpUrl(L"Kestrin4", L"/s/menu.htm", L"http://s.example/menu.html", L"");
    const std::wstring shown =
        snapvue::BuildHtlfpUrl(L"Kestrin4", L"/s/menu.htm", L"http://s.example/menu.html",
                               L"text/html");
    const std::map<std::wstring, std::wstring> styles = {
        {saved, L"h1 { color: red } </style><script>x()</script>"}};

    ComPtr<IHTMLDocument2> document =
        snapvue::test::LoadHtml("<html><head><title>t</title></head><body><h1>a</h1></body>",
                                shown);
    ASSERT_EQ(snapvue::ApplyResourceStyles(document.Get(), styles), S_OK);
    // Both "</style>" and "</script>" in the CSS text appear as "<\/", keeping the script inside
    // the STYLE element as text.
    EXPECT_EQ(Html(document.Get()),
              L"<HTML><HEAD><TITLE>t</TITLE><STYLE>h1 { color: red } <\\/style><script>x()"
              L"<\\/script></STYLE></HEAD><BODY><H1>a</H1></BODY></HTML>");

    ComPtr<IHTMLDocument2> other =
        snapvue::test::LoadHtml("<body><p>b</p></body>", L"http://s.example/other.html");
    EXPECT_EQ(snapvue::ApplyResourceStyles(other.Get(), styles), S_FALSE);
    EXPECT_EQ(snapvue::ApplyResourceStyles(nullptr, styles), E_POINTER);
}

}  // namespace
