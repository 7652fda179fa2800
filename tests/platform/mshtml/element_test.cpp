/*
 * Tests element-level behaviour through the mshtml interfaces. It covers tag names in upper case,
 * getAttribute with its case and flag rules and typed values, and the style object tied to the
 * style attribute. It also covers which tag-specific interfaces each element offers, tree edits
 * that must be refused, cloneNode, and access to members by name through IDispatch. The last test
 * stores and clears a UI handler through ICustomDoc. Each test loads its own document with
 * LoadHtml.
 */
#include "platform/mshtml/element.h"

#include <gtest/gtest.h>

#include "platform/com/dispatch.h"
#include "tests/platform/mshtml/html_test_util.h"
#include "tests/support/doc_host_ui_handler_stub.h"

namespace {

using namespace snapvue::test;
using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::Variant;

TEST(ElementTest, TagNamesAreUpperCase) {
    auto document = LoadHtml(
        "<body><Div id=d></Div><custom-Widget id=c></custom-Widget><svg id=s><circle/></svg>"
        "<x:thing id=x></x:thing></body>");
    struct Case {
        const wchar_t* id;
        const wchar_t* tag;
    } cases[] = {{L"d", L"DIV"}, {L"c", L"CUSTOM-WIDGET"}, {L"s", L"SVG"}, {L"x", L"X:THING"}};
    // Custom, svg and prefixed tag names are upper-cased in full, prefix and hyphen included.
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.id));
        auto element = ById(document.Get(), c.id);
        ASSERT_TRUE(element);
        EXPECT_EQ(c.tag, TagName(element.Get()));
    }
}

TEST(ElementTest, GetAttributeIsCaseInsensitiveAndTyped) {
    auto document = LoadHtml(
        "<body><applet id=a code=C.class Width=\"200\" Height=\"\" hspace=5 vspace=x></applet>"
        "<object id=o></object><img id=i width=\"40px\" border=2><input id=c type=checkbox "
        "checked><meta id=m content=\"5; URL=x.html\" HTTP-EQUIV=Refresh></body>");
    struct Case {
        const wchar_t* id;
        const wchar_t* name;
        LONG flags;
        VARTYPE vt;
        LONG number;
        const wchar_t* text;
    } cases[] = {
        {L"a", L"Width", 0, VT_BSTR, 0, L"200"},
        {L"a", L"WIDTH", 0, VT_BSTR, 0, L"200"},
        {L"a", L"Height", 0, VT_BSTR, 0, L""},
        {L"a", L"hspace", 0, VT_I4, 5, nullptr},
        {L"a", L"vspace", 0, VT_BSTR, 0, L"x"},
        {L"a", L"border", 0, VT_NULL, 0, nullptr},
        {L"a", L"code", 0, VT_BSTR, 0, L"C.class"},
        {L"a", L"CODE", 1, VT_NULL, 0, nullptr},
        {L"a", L"code", 1, VT_BSTR, 0, L"C.class"},
        {L"o", L"width", 0, VT_BSTR, 0, L""},
        {L"o", L"height", 0, VT_BSTR, 0, L""},
        {L"o", L"hspace", 0, VT_NULL, 0, nullptr},
        {L"o", L"classid", 0, VT_NULL, 0, nullptr},
        {L"i", L"width", 0, VT_I4, 40, nullptr},
        {L"i", L"BORDER", 0, VT_I4, 2, nullptr},
        {L"c", L"checked", 0, VT_BOOL, VARIANT_TRUE, nullptr},
        {L"c", L"disabled", 0, VT_BOOL, VARIANT_FALSE, nullptr},
        {L"a", L"HSPACE", 2, VT_BSTR, 0, L"5"},
        {L"a", L"hspace", 3, VT_BSTR, 0, L"5"},
        {L"a", L"Height", 2, VT_BSTR, 0, L""},
        {L"o", L"width", 2, VT_NULL, 0, nullptr},
        {L"c", L"checked", 2, VT_BSTR, 0, L""},
        {L"m", L"CONTENT", 0, VT_BSTR, 0, L"5; URL=x.html"},
        {L"m", L"http-equiv", 0, VT_BSTR, 0, L"Refresh"},
    };
    // With flags 0, names match in any case, and numeric or boolean attributes are typed: hspace=5
    // gives VT_I4 5, while a non-numeric vspace stays a string. Flag 1 makes the match
    // case-sensitive, so CODE is VT_NULL. Flag 2 returns the raw text, so hspace gives "5" and a
    // missing width gives VT_NULL instead of "".
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.id) + " " + Narrow(c.name) + " " + std::to_string(c.flags));
        auto element = ById(document.Get(), c.id);
        ASSERT_TRUE(element);
        Variant value;
        ASSERT_EQ(S_OK, element->getAttribute(Bstr(c.name).Get(), c.flags, value.Out()));
        ASSERT_EQ(c.vt, value.vt);
        if (c.vt == VT_I4) {
            // The img width "40px" reads as 40, so only the leading number counts.
            EXPECT_EQ(c.number, value.lVal);
        } else if (c.vt == VT_BOOL) {
            // A present boolean attribute reads VARIANT_TRUE and an absent one VARIANT_FALSE. With
            // flag 2, checked reads "".
            EXPECT_EQ(c.number, value.boolVal);
        } else if (c.vt == VT_BSTR) {
            EXPECT_EQ(c.text, snapvue::BstrToWstring(value.bstrVal));
        }
    }
    auto element = ById(document.Get(), L"a");
    Variant value;
    // A null name gives E_INVALIDARG and a null output gives E_POINTER.
    EXPECT_EQ(E_INVALIDARG, element->getAttribute(nullptr, 0, value.Out()));
    EXPECT_EQ(E_POINTER, element->getAttribute(Bstr(L"code").Get(), 0, nullptr));
}

TEST(ElementTest, StyleReadsAndWritesTheStyleAttribute) {
    auto document = LoadHtml(
        "<body><div id=a style=\"cursor: WAIT; color: red\">x</div><div id=b>y</div></body>");
    auto busy = ById(document.Get(), L"a");
    ComPtr<IHTMLStyle> style, again;
    ASSERT_EQ(S_OK, busy->get_style(style.GetAddressOf()));
    ASSERT_EQ(S_OK, busy->get_style(again.GetAddressOf()));
    // Each call returns the same style object.
    EXPECT_EQ(style.Get(), again.Get());
    Bstr text;
    ASSERT_EQ(S_OK, style->get_cursor(text.Out()));
    EXPECT_EQ(L"WAIT", text.ToWstring());
    ASSERT_EQ(S_OK, style->get_display(text.Out()));
    EXPECT_EQ(L"", text.ToWstring());

    ASSERT_EQ(S_OK, style->put_display(Bstr(L"none").Get()));
    ASSERT_EQ(S_OK, style->get_display(text.Out()));
    EXPECT_EQ(L"none", text.ToWstring());
    ASSERT_EQ(S_OK, style->get_cssText(text.Out()));
    // cssText upper-cases property names and keeps values as written. A newly set property goes at
    // the end.
    EXPECT_EQ(L"CURSOR: WAIT; COLOR: red; DISPLAY: none", text.ToWstring());
    EXPECT_EQ(L"<DIV id=a style=\"CURSOR: WAIT; COLOR: red; DISPLAY: none\">x</DIV>",
              OuterHtml(busy.Get()));

    ASSERT_EQ(S_OK, style->put_cssText(Bstr(L"display:block;;bad;background:url(a;b.gif)").Get()));
    ASSERT_EQ(S_OK, style->get_cssText(text.Out()));
    // Empty declarations and ones without a colon are dropped. A semicolon inside url() does not
    // split the value.
    EXPECT_EQ(L"DISPLAY: block; BACKGROUND: url(a;b.gif)", text.ToWstring());
    ASSERT_EQ(S_OK, style->put_cssText(nullptr));
    // A null cssText removes the style attribute entirely.
    EXPECT_EQ(L"<DIV id=a>x</DIV>", OuterHtml(busy.Get()));

    // The style keeps its element alive.
    auto plain = ById(document.Get(), L"b");
    ComPtr<IHTMLStyle> orphanStyle;
    ASSERT_EQ(S_OK, plain->get_style(orphanStyle.GetAddressOf()));
    ASSERT_EQ(S_OK, plain->put_outerHTML(nullptr));
    plain.Reset();
    // The style still works after its element has been detached and released, because it holds the
    // element.
    ASSERT_EQ(S_OK, orphanStyle->put_cursor(Bstr(L"pointer").Get()));
    ASSERT_EQ(S_OK, orphanStyle->get_cursor(text.Out()));
    EXPECT_EQ(L"pointer", text.ToWstring());
}

TEST(ElementTest, SpecialisedInterfacesAnswerForTheirTagsOnly) {
    auto document = LoadHtml(
        "<body><map id=m name=nav></map><img id=i usemap=#nav name=pic src=p.gif>"
        "<input id=r type=RADIO name=g value=one><input id=c type=checkbox name=h>"
        "<input id=t type=text name=k><iframe id=f src=in.html name=inner></iframe>"
        "<div id=d></div></body>");
    struct Case {
        const wchar_t* id;
        bool map, img, option, frame;
    } cases[] = {
        {L"m", true, false, false, false},  {L"i", false, true, false, false},
        {L"r", false, false, true, false},  {L"c", false, false, true, false},
        {L"t", false, false, false, false}, {L"f", false, false, false, true},
        {L"d", false, false, false, false},
    };
    // Radio and checkbox inputs offer the option-button interface, the radio matched with its type
    // in upper case. A text input does not. The iframe offers IHTMLFrameBase, and the plain DIV
    // offers none of these interfaces.
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.id));
        auto element = ById(document.Get(), c.id);
        ComPtr<IHTMLMapElement> map;
        ComPtr<IHTMLImgElement> img;
        ComPtr<IHTMLOptionButtonElement> option;
        ComPtr<IHTMLFrameBase> frame;
        EXPECT_EQ(c.map, SUCCEEDED(element.As(&map)));
        EXPECT_EQ(c.img, SUCCEEDED(element.As(&img)));
        EXPECT_EQ(c.option, SUCCEEDED(element.As(&option)));
        EXPECT_EQ(c.frame, SUCCEEDED(element.As(&frame)));
    }
    Bstr text;
    ComPtr<IHTMLMapElement> map;
    ASSERT_EQ(S_OK, ById(document.Get(), L"m").As(&map));
    ASSERT_EQ(S_OK, map->get_name(text.Out()));
    EXPECT_EQ(L"nav", text.ToWstring());
    ComPtr<IHTMLImgElement> img;
    ASSERT_EQ(S_OK, ById(document.Get(), L"i").As(&img));
    ASSERT_EQ(S_OK, img->get_useMap(text.Out()));
    EXPECT_EQ(L"#nav", text.ToWstring());
    ComPtr<IHTMLOptionButtonElement> option;
    ASSERT_EQ(S_OK, ById(document.Get(), L"r").As(&option));
    ASSERT_EQ(S_OK, option->get_value(text.Out()));
    EXPECT_EQ(L"one", text.ToWstring());
    ASSERT_EQ(S_OK, ById(document.Get(), L"c").As(&option));
    ASSERT_EQ(S_OK, option->get_value(text.Out()));
    // A checkbox with no value attribute reports "on".
    EXPECT_EQ(L"on", text.ToWstring());
    ComPtr<IHTMLFrameBase> frame;
    ASSERT_EQ(S_OK, ById(document.Get(), L"f").As(&frame));
    ASSERT_EQ(S_OK, frame->get_src(text.Out()));
    EXPECT_EQ(L"in.html", text.ToWstring());
    ASSERT_EQ(S_OK, frame->get_name(text.Out()));
    EXPECT_EQ(L"inner", text.ToWstring());
    ASSERT_EQ(S_OK, frame->get_scrolling(text.Out()));
    // Without the attributes, scrolling reads "auto" and noResize reads false.
    EXPECT_EQ(L"auto", text.ToWstring());
    VARIANT_BOOL noResize = VARIANT_TRUE;
    ASSERT_EQ(S_OK, frame->get_noResize(&noResize));
    EXPECT_EQ(VARIANT_FALSE, noResize);
}

TEST(ElementTest, TreeEditsThatCannotBeDone) {
    auto document = LoadHtml("<body><img id=i><div id=d><p id=p></p></div></body>");
    ComPtr<IHTMLDocument3> document3;
    ASSERT_EQ(S_OK, document.As(&document3));
    ComPtr<IHTMLElement> root;
    ASSERT_EQ(S_OK, document3->get_documentElement(root.GetAddressOf()));
    // The root element cannot be replaced or given siblings, and an IMG cannot take content. Each
    // of these gives E_FAIL.
    EXPECT_EQ(E_FAIL, root->put_outerHTML(Bstr(L"<html></html>").Get()));
    EXPECT_EQ(E_FAIL, root->insertAdjacentHTML(Bstr(L"beforeBegin").Get(), Bstr(L"<p>").Get()));
    auto image = ById(document.Get(), L"i");
    EXPECT_EQ(E_FAIL, image->put_innerHTML(Bstr(L"<b>x</b>").Get()));
    EXPECT_EQ(E_FAIL, image->insertAdjacentHTML(Bstr(L"beforeEnd").Get(), Bstr(L"x").Get()));

    ComPtr<IHTMLDOMNode> div, paragraph, replaced;
    ASSERT_EQ(S_OK, ById(document.Get(), L"d").As(&div));
    ASSERT_EQ(S_OK, ById(document.Get(), L"p").As(&paragraph));
    // A node cannot take the place of its own descendant.
    EXPECT_EQ(E_INVALIDARG, paragraph->replaceNode(div.Get(), replaced.GetAddressOf()));
    // Replacing with a null node is also refused.
    EXPECT_EQ(E_INVALIDARG, paragraph->replaceNode(nullptr, replaced.GetAddressOf()));
    ComPtr<IHTMLDOMNode> documentNode;
    // The document itself does not offer IHTMLDOMNode.
    EXPECT_EQ(E_NOINTERFACE, document.As(&documentNode));
    // The refused edits left the tree unchanged.
    EXPECT_EQ(L"HTML HEAD BODY IMG DIV P", TagList(All(document.Get()).Get()));

    // Moving an element in the tree with replaceNode.
    ComPtr<IHTMLDOMNode> imageNode;
    ASSERT_EQ(S_OK, image.As(&imageNode));
    // Using a node already in the tree as the replacement moves it: the IMG leaves BODY and takes
    // the P's place.
    ASSERT_EQ(S_OK, paragraph->replaceNode(imageNode.Get(), replaced.GetAddressOf()));
    EXPECT_EQ(L"HTML HEAD BODY DIV IMG", TagList(All(document.Get()).Get()));
    ExpectSourceIndexesMatch(document.Get());
    Variant value;
    ASSERT_EQ(S_OK, paragraph->get_nodeValue(value.Out()));
    // An element's nodeValue is VT_NULL.
    EXPECT_EQ(VT_NULL, value.vt);
}

TEST(ElementTest, CloneNodeCopiesShallowOrDeep) {
    auto document = LoadHtml("<body><div id=d class=c><p>one</p>two</div></body>");
    ComPtr<IHTMLDOMNode> node, shallow, deep;
    ASSERT_EQ(S_OK, ById(document.Get(), L"d").As(&node));
    ASSERT_EQ(S_OK, node->cloneNode(VARIANT_FALSE, shallow.GetAddressOf()));
    ASSERT_EQ(S_OK, node->cloneNode(VARIANT_TRUE, deep.GetAddressOf()));
    ComPtr<IHTMLElement> shallowElement, deepElement;
    ASSERT_EQ(S_OK, shallow.As(&shallowElement));
    ASSERT_EQ(S_OK, deep.As(&deepElement));
    // The shallow copy keeps the attributes but no children. The deep copy also copies the text
    // nodes.
    EXPECT_EQ(L"<DIV id=d class=c></DIV>", OuterHtml(shallowElement.Get()));
    EXPECT_EQ(L"<DIV id=d class=c><P>one</P>two</DIV>", OuterHtml(deepElement.Get()));
    EXPECT_EQ(-1, SourceIndex(deepElement.Get()));
    // The clones are detached (-1), so all still holds HTML HEAD BODY DIV P.
    EXPECT_EQ(5, Length(All(document.Get()).Get()));
}

TEST(ElementTest, LateBoundMembers) {
    auto document = LoadHtml("<body><div id=d title=x>text</div></body>");
    Variant result;
    ASSERT_EQ(S_OK, snapvue::InvokeByName(document.Get(), L"all", DISPATCH_PROPERTYGET, {},
                                          result.Out()));
    ASSERT_EQ(VT_DISPATCH, result.vt);
    ComPtr<IDispatch> all(result.pdispVal);
    ASSERT_EQ(S_OK,
              snapvue::InvokeByName(all.Get(), L"length", DISPATCH_PROPERTYGET, {}, result.Out()));
    EXPECT_EQ(VT_I4, result.vt);
    // The 4 elements are HTML, HEAD, BODY and the DIV.
    EXPECT_EQ(4, result.lVal);
    // Calling DISPID_VALUE with a string looks the element up by id, as item does.
    ASSERT_EQ(S_OK, snapvue::InvokeByDispid(all.Get(), DISPID_VALUE,
                                            DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant(L"d")},
                                            result.Out()));
    ASSERT_EQ(VT_DISPATCH, result.vt);
    ComPtr<IDispatch> div(result.pdispVal);
    // Member names resolve case-insensitively, so "TAGNAME" works.
    ASSERT_EQ(S_OK,
              snapvue::InvokeByName(div.Get(), L"TAGNAME", DISPATCH_PROPERTYGET, {}, result.Out()));
    EXPECT_EQ(L"DIV", snapvue::BstrToWstring(result.bstrVal));
    // The attribute name is also matched case-insensitively through dispatch.
    ASSERT_EQ(S_OK, snapvue::InvokeByName(div.Get(), L"getAttribute", DISPATCH_METHOD,
                                          {Variant(L"TITLE")}, result.Out()));
    EXPECT_EQ(L"x", snapvue::BstrToWstring(result.bstrVal));
    ASSERT_EQ(S_OK, snapvue::InvokeByName(div.Get(), L"innerHTML", DISPATCH_PROPERTYPUT,
                                          {Variant(L"<b>bold</b>")}));
    ASSERT_EQ(S_OK, snapvue::InvokeByName(div.Get(), L"outerHTML", DISPATCH_PROPERTYGET, {},
                                          result.Out()));
    EXPECT_EQ(L"<DIV id=d title=x><B>bold</B></DIV>", snapvue::BstrToWstring(result.bstrVal));
    ASSERT_EQ(S_OK, snapvue::InvokeByName(div.Get(), L"sourceIndex", DISPATCH_PROPERTYGET, {},
                                          result.Out()));
    // The DIV sits at sourceIndex 3, after HTML, HEAD and BODY.
    EXPECT_EQ(3, result.lVal);
}

// A stub handler with three overridden answers. GetHostInfo reports only the flat-scrollbar flag.
class RecordingHandler : public snapvue::test::DocHostUIHandlerStub {
public:
    HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override {
        info->dwFlags = DOCHOSTUIFLAG_FLAT_SCROLLBAR;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                     IOleInPlaceFrame*, IOleInPlaceUIWindow*) override {
        return S_FALSE;
    }
};

TEST(ElementTest, CustomDocHoldsTheUiHandler) {
    auto document = LoadHtml("<body></body>");
    ComPtr<ICustomDoc> custom;
    ASSERT_EQ(S_OK, document.As(&custom));
    auto handler = snapvue::MakeComObject<RecordingHandler>();
    ASSERT_EQ(S_OK, custom->SetUIHandler(handler.Get()));
    Document* tree = Document::FromInterface(document.Get());
    // UIHandler returns the same pointer that was stored.
    EXPECT_EQ(handler.Get(), tree->UIHandler());
    // Passing null clears the stored handler.
    ASSERT_EQ(S_OK, custom->SetUIHandler(nullptr));
    EXPECT_EQ(nullptr, tree->UIHandler());
}

}  // namespace
