// The document rewrites of the pass: NOSCRIPT content, busy DIVs and the META refresh check.
#include <gtest/gtest.h>

#include <algorithm>

#include "document/rewriting_pass.h"
#include "platform/base/utf8.h"
#include "tests/document/document_fakes.h"

namespace {

using documenttest::FakeBrowser;
using documenttest::OuterHtmlOf;
using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::MakeComObject;

// Each call reads only whether DLCTL_NO_SCRIPTS is set in the flags. Without it the call returns
// S_FALSE and touches nothing. With it the call returns S_OK, and each NOSCRIPT element stays in
// the page with its content emptied.
TEST(NoScript, EmptiedOnlyWhenScriptsAreOff) {
    const std::string page =
        "<body><noscript><p>Enable scripts</p></noscript><p>kept</p>"
        "<noscript>second <b>block</b></noscript>";
    auto browser = MakeComObject<FakeBrowser>(page);
    // Scripts run: the browser hides NOSCRIPT itself.
    EXPECT_EQ(snapvue::RemoveNoScriptContent(browser.Get(), 0), S_FALSE);
    // OuterHtmlOf gives the outerHTML of every element with that tag, so the contents can be
    // searched and the elements counted.
    auto blocks = OuterHtmlOf(browser->Document(), L"NOSCRIPT");
    ASSERT_EQ(blocks.size(), 2u);
    // The S_FALSE call left the first block's text in place.
    EXPECT_NE(blocks[0].find(L"Enable scripts"), std::wstring::npos);

    EXPECT_EQ(snapvue::RemoveNoScriptContent(browser.Get(), DLCTL_NO_SCRIPTS), S_OK);
    blocks = OuterHtmlOf(browser->Document(), L"NOSCRIPT");
    // Both elements are still there: they are emptied, not removed.
    ASSERT_EQ(blocks.size(), 2u);
    for (const auto& block : blocks) {
        // "Enable" is the text of the first block's paragraph, so its nested P must be gone.
        EXPECT_EQ(block.find(L"Enable"), std::wstring::npos) << block;
        // "block" sits inside a B of the second block, so nested elements go as well as plain
        // text.
        EXPECT_EQ(block.find(L"block"), std::wstring::npos) << block;
    }
    // Before the call the page had two P elements; the one inside the first NOSCRIPT was removed
    // with the content.
    EXPECT_EQ(OuterHtmlOf(browser->Document(), L"P").size(), 1u);  // only the kept paragraph

    auto plain = MakeComObject<FakeBrowser>("<body><p>nothing</p>");
    // With the flag set but no NOSCRIPT in the page, the result is still S_FALSE, so S_OK means at
    // least one element was handled.
    EXPECT_EQ(snapvue::RemoveNoScriptContent(plain.Get(), DLCTL_NO_SCRIPTS), S_FALSE);
    // A bare document from CreateHtmlDocument is not a browser object, so the call fails with
    // E_UNEXPECTED.
    ComPtr<IHTMLDocument2> notABrowser;
    snapvue::html::CreateHtmlDocument("<noscript>x</noscript>", L"x:", notABrowser.GetAddressOf());
    EXPECT_EQ(snapvue::RemoveNoScriptContent(notABrowser.Get(), DLCTL_NO_SCRIPTS), E_UNEXPECTED);
}

// A NOSCRIPT element whose innerHTML cannot be set.
class StubbornElement final : public snapvue::ComBase<IHTMLElement, IHTMLDOMNode> {
public:
    // The node interface of the same element is kept so that the node calls below reach the real
    // element.
    explicit StubbornElement(ComPtr<IHTMLElement> inner) : m_inner(std::move(inner)) {
        m_inner.As(&m_node);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* c) override {
        return m_inner->GetTypeInfoCount(c);
    }
    // The type-info and automation calls are refused, so this wrapper works only through direct
    // interface calls.
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE getAttribute(BSTR n, LONG f, VARIANT* v) override {
        return m_inner->getAttribute(n, f, v);
    }
    HRESULT STDMETHODCALLTYPE get_id(BSTR* p) override { return m_inner->get_id(p); }
    HRESULT STDMETHODCALLTYPE get_tagName(BSTR* p) override { return m_inner->get_tagName(p); }
    HRESULT STDMETHODCALLTYPE get_parentElement(IHTMLElement** p) override {
        return m_inner->get_parentElement(p);
    }
    HRESULT STDMETHODCALLTYPE get_style(IHTMLStyle** p) override { return m_inner->get_style(p); }
    HRESULT STDMETHODCALLTYPE get_document(IDispatch** p) override {
        return m_inner->get_document(p);
    }
    HRESULT STDMETHODCALLTYPE get_sourceIndex(LONG* p) override {
        return m_inner->get_sourceIndex(p);
    }
    HRESULT STDMETHODCALLTYPE get_innerHTML(BSTR* p) override { return m_inner->get_innerHTML(p); }
    // This is the only call whose behaviour differs from the wrapped element's: setting the
    // content always fails.
    HRESULT STDMETHODCALLTYPE put_innerHTML(BSTR) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE get_outerHTML(BSTR* p) override { return m_inner->get_outerHTML(p); }
    HRESULT STDMETHODCALLTYPE put_outerHTML(BSTR v) override { return m_inner->put_outerHTML(v); }
    HRESULT STDMETHODCALLTYPE insertAdjacentHTML(BSTR w, BSTR h) override {
        return m_inner->insertAdjacentHTML(w, h);
    }
    HRESULT STDMETHODCALLTYPE get_offsetLeft(LONG* p) override {
        return m_inner->get_offsetLeft(p);
    }
    HRESULT STDMETHODCALLTYPE get_offsetTop(LONG* p) override { return m_inner->get_offsetTop(p); }
    HRESULT STDMETHODCALLTYPE get_offsetWidth(LONG* p) override {
        return m_inner->get_offsetWidth(p);
    }
    HRESULT STDMETHODCALLTYPE get_offsetHeight(LONG* p) override {
        return m_inner->get_offsetHeight(p);
    }
    HRESULT STDMETHODCALLTYPE get_offsetParent(IHTMLElement** p) override {
        return m_inner->get_offsetParent(p);
    }
    HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* p) override {
        return m_node->get_nodeValue(p);
    }
    HRESULT STDMETHODCALLTYPE put_nodeValue(VARIANT v) override { return m_node->put_nodeValue(v); }
    // Cloning is forwarded, so a copy is a real element that accepts innerHTML, not another
    // wrapper.
    HRESULT STDMETHODCALLTYPE cloneNode(VARIANT_BOOL deep, IHTMLDOMNode** out) override {
        return m_node->cloneNode(deep, out);
    }
    // Replacing is forwarded, so replacing the wrapper puts the new node where the real element
    // stands in the real document.
    HRESULT STDMETHODCALLTYPE replaceNode(IHTMLDOMNode* with, IHTMLDOMNode** out) override {
        return m_node->replaceNode(with, out);
    }

private:
    ComPtr<IHTMLElement> m_inner;
    ComPtr<IHTMLDOMNode> m_node;
};

// A collection of fixed elements answering tags() with itself.
class FixedCollection final : public snapvue::ComBase<IHTMLElementCollection> {
public:
    // The items are held in the given order; their indexes are the positions in this vector.
    explicit FixedCollection(std::vector<ComPtr<IHTMLElement>> items) : m_items(std::move(items)) {}
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* c) override {
        *c = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_length(LONG* p) override {
        *p = static_cast<LONG>(m_items.size());
        return S_OK;
    }
    // Only a VT_I4 index in range finds an element. A name, an id or an out-of-range index gives
    // S_OK with a null result, so lookups by id find nothing here.
    HRESULT STDMETHODCALLTYPE item(VARIANT name, VARIANT, IDispatch** out) override {
        *out = nullptr;
        if (name.vt != VT_I4 || name.lVal < 0 || static_cast<size_t>(name.lVal) >= m_items.size()) {
            return S_OK;
        }
        return m_items[name.lVal]->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
    }
    // Any tag returns this same collection, so a search for NOSCRIPT yields exactly the fixed
    // items, wrapper included.
    HRESULT STDMETHODCALLTYPE tags(VARIANT, IDispatch** out) override {
        return QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
    }

private:
    std::vector<ComPtr<IHTMLElement>> m_items;
};

// A browser whose document's all collection is a FixedCollection; everything else is the real
// document's.
class DocumentWithFixedAll final : public snapvue::ComBase<IHTMLDocument2> {
public:
    DocumentWithFixedAll(ComPtr<IHTMLDocument2> inner, ComPtr<IHTMLElementCollection> all)
        : m_inner(std::move(inner)), m_all(std::move(all)) {}
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* c) override {
        return m_inner->GetTypeInfoCount(c);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    // Only the all collection is replaced; body, URL, window and the rest still come from the real
    // document.
    HRESULT STDMETHODCALLTYPE get_all(IHTMLElementCollection** p) override {
        return m_all.CopyTo(p);
    }
    HRESULT STDMETHODCALLTYPE get_body(IHTMLElement** p) override { return m_inner->get_body(p); }
    HRESULT STDMETHODCALLTYPE get_images(IHTMLElementCollection** p) override {
        return m_inner->get_images(p);
    }
    HRESULT STDMETHODCALLTYPE get_applets(IHTMLElementCollection** p) override {
        return m_inner->get_applets(p);
    }
    HRESULT STDMETHODCALLTYPE get_readyState(BSTR* p) override {
        return m_inner->get_readyState(p);
    }
    HRESULT STDMETHODCALLTYPE get_URL(BSTR* p) override { return m_inner->get_URL(p); }
    HRESULT STDMETHODCALLTYPE get_parentWindow(IHTMLWindow2** p) override {
        return m_inner->get_parentWindow(p);
    }
    HRESULT STDMETHODCALLTYPE get_frames(IHTMLFramesCollection2** p) override {
        return m_inner->get_frames(p);
    }
    HRESULT STDMETHODCALLTYPE elementFromPoint(LONG x, LONG y, IHTMLElement** e) override {
        return m_inner->elementFromPoint(x, y, e);
    }

private:
    ComPtr<IHTMLDocument2> m_inner;
    ComPtr<IHTMLElementCollection> m_all;
};

TEST(NoScript, AnElementWhoseContentCannotBeSetIsReplacedByAnEmptyCopy) {
    // Two NOSCRIPT elements with ids, so the first can be picked out and checked after its
    // replacement.
    auto real = MakeComObject<FakeBrowser>(
        "<body><noscript id=first>one</noscript><noscript id=second>two</noscript>");
    ComPtr<IHTMLElementCollection> all;
    real->Document()->get_all(all.GetAddressOf());
    std::vector<ComPtr<IHTMLElement>> blocks;
    for (const wchar_t* id : {L"first", L"second"}) {
        ComPtr<IDispatch> item;
        // The real document's collection is searched by id here, which the FixedCollection would
        // not answer.
        all->item(snapvue::Variant(id), snapvue::Variant(), item.GetAddressOf());
        ComPtr<IHTMLElement> element;
        item.As(&element);
        blocks.push_back(element);
    }
    // The first one refuses innerHTML.
    blocks[0] = MakeComObject<StubbornElement>(blocks[0]);
    // The wrapping document's all collection lists the wrapper first and the plain second element
    // after it. The browser is then built over that document.
    auto document = MakeComObject<DocumentWithFixedAll>(ComPtr<IHTMLDocument2>(real->Document()),
                                                        MakeComObject<FixedCollection>(blocks));
    auto browser = MakeComObject<FakeBrowser>(document);

    // The failed content write on the first element does not fail the pass: it still returns S_OK.
    EXPECT_EQ(snapvue::RemoveNoScriptContent(browser.Get(), DLCTL_NO_SCRIPTS), S_OK);
    // The result is read from the real document, because the forwarded replaceNode changed that
    // document and not the wrapper.
    auto remaining = OuterHtmlOf(real->Document(), L"NOSCRIPT");
    ASSERT_EQ(remaining.size(), 2u);
    for (const auto& block : remaining) {
        EXPECT_EQ(block.find(L"one"), std::wstring::npos) << block;
        EXPECT_EQ(block.find(L"two"), std::wstring::npos) << block;
    }
    // The first NOSCRIPT in the real document is the empty copy that replaced the stubborn
    // element. It still carries id "first".
    EXPECT_NE(remaining[0].find(L"first"), std::wstring::npos);  // the copy keeps the id
}

// Looks up the element with the given id and returns its inline style's display value. This is
// empty when no display was set inline.
std::wstring DisplayOf(IHTMLDocument2* document, const wchar_t* id) {
    ComPtr<IHTMLElementCollection> all;
    document->get_all(all.GetAddressOf());
    ComPtr<IDispatch> item;
    all->item(snapvue::Variant(id), snapvue::Variant(), item.GetAddressOf());
    ComPtr<IHTMLElement> element;
    item.As(&element);
    ComPtr<IHTMLStyle> style;
    element->get_style(style.GetAddressOf());
    Bstr display;
    style->get_display(display.Out());
    return display.ToWstring();
}

TEST(BusyDivs, HiddenByCursorOrById) {
    const std::string page =
        "<body><div id=cover style='cursor: WAIT'>loading</div>"
        "<div id=pointer style='cursor: pointer'>link</div>"
        "<div id=BUSY>busy</div><div id=content>text</div>";
    // An empty ignoreById means no id is matched. hidden lists the ids whose display must end as
    // "none".
    struct Case {
        const char* name;
        const wchar_t* ignoreById;
        std::vector<const wchar_t*> hidden;
    } cases[] = {
        {"by cursor, any case", L"", {L"cover"}},
        {"by id, any case", L"Busy", {L"BUSY"}},
        {"an id no DIV has", L"absent", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case, because the previous call changed the styles of the old one.
        auto browser = MakeComObject<FakeBrowser>(page);
        // S_OK in all three cases, even for the "absent" id that hides nothing.
        EXPECT_EQ(snapvue::HideBusyDivs(browser.Get(), c.ignoreById), S_OK);
        // Every DIV is checked, so the test also shows that nothing outside the expected list was
        // hidden.
        for (const wchar_t* id : {L"cover", L"pointer", L"BUSY", L"content"}) {
            const bool hidden =
                std::find_if(c.hidden.begin(), c.hidden.end(), [&](const wchar_t* h) {
                    return std::wstring(h) == id;
                }) != c.hidden.end();
            // An untouched DIV keeps its empty inline display.
            EXPECT_EQ(DisplayOf(browser->Document(), id), hidden ? L"none" : L"")
                << snapvue::WideToUtf8(id);
        }
    }
    auto noDivs = MakeComObject<FakeBrowser>("<body><p>");
    // S_FALSE comes only from a page with no DIV at all.
    EXPECT_EQ(snapvue::HideBusyDivs(noDivs.Get(), L""), S_FALSE);
}

TEST(MetaRefresh, OnlyARefreshOfThePageItselfCounts) {
    struct Case {
        const char* name;
        const char* head;
        bool refreshes;
    } cases[] = {
        {"refresh without URL", "<meta http-equiv='refresh' content='5'>", true},
        {"refresh to a URL", "<meta http-equiv='Refresh' content='5; url=next.html'>", false},
        {"equiv written after content", "<meta content='10' http-equiv='REFRESH'>", true},
        {"other equiv", "<meta http-equiv='content-type' content='text/html'>", false},
        {"a second META refreshes",
         "<meta name=author content='me'><meta http-equiv=refresh content='1'>", true},
        {"no META", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IHTMLDocument2> document;
        snapvue::html::CreateHtmlDocument(std::string("<html><head>") + c.head + "</head><body>x",
                                          L"x:", document.GetAddressOf());
        // Starting from the opposite of the expected answer shows that the call really wrote the
        // flag in each case.
        bool refreshes = !c.refreshes;
        // S_OK also when no refresh is found; the answer travels only through the flag.
        EXPECT_EQ(snapvue::DetectMetaRefresh(document.Get(), &refreshes), S_OK);
        EXPECT_EQ(refreshes, c.refreshes);
    }
    bool flag = false;
    // A null document is refused with E_POINTER.
    EXPECT_EQ(snapvue::DetectMetaRefresh(nullptr, &flag), E_POINTER);
}

}  // namespace
