/*
 * Tests the document tree through its mshtml interfaces: document properties, ready states, the
 * all collection and its tags sub-collections, and item lookup by name, id and index. It also
 * checks that collections update live as the tree is edited through outerHTML, replaceNode and
 * insertAdjacentHTML, with ExpectSourceIndexesMatch confirming that sourceIndex values stay
 * consistent after each edit. Further tests cover how long detached elements live, observer
 * callbacks and node extensions. Each test loads its own document with LoadHtml.
 */
#include "platform/mshtml/document.h"

#include <gtest/gtest.h>

#include "platform/mshtml/element.h"
#include "tests/platform/mshtml/html_test_util.h"

namespace {

using namespace snapvue::test;
using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::Variant;

// Builds one DIV > OBJECT > PARAM group per object. With HTML, HEAD and BODY first, object i sits
// at sourceIndex 3 + 3i + 1. For 2 objects, all holds 9 elements and the objects sit at 4 and 7.
std::string ObjectPage(int objects) {
    std::string page = "<html><body>";
    for (int i = 0; i < objects; ++i) {
        page += "<div id=d" + std::to_string(i) + "><object id=o" + std::to_string(i) +
                " width=10><param name=p value=" + std::to_string(i) + "></object></div>";
    }
    return page + "</body></html>";
}

TEST(DocumentTest, DocumentMembers) {
    // The second argument is the document URL, which get_URL returns exactly as given.
    auto document = LoadHtml(
        "<html><head><title>t</title></head><body><img src=a.gif><applet code=x></applet>"
        "<object></object><img src=b.gif></body></html>",
        L"htlfp:key*file*http*host/");
    Bstr text;
    ASSERT_EQ(S_OK, document->get_URL(text.Out()));
    EXPECT_EQ(L"htlfp:key*file*http*host/", text.ToWstring());
    ASSERT_EQ(S_OK, document->get_readyState(text.Out()));
    EXPECT_EQ(L"complete", text.ToWstring());

    ComPtr<IHTMLElement> body;
    ASSERT_EQ(S_OK, document->get_body(body.GetAddressOf()));
    EXPECT_EQ(L"BODY", TagName(body.Get()));

    ComPtr<IHTMLDocument3> document3;
    ASSERT_EQ(S_OK, document.As(&document3));
    ComPtr<IHTMLElement> root;
    ASSERT_EQ(S_OK, document3->get_documentElement(root.GetAddressOf()));
    EXPECT_EQ(L"HTML", TagName(root.Get()));
    ComPtr<IHTMLElement2> root2;
    ASSERT_EQ(S_OK, root.As(&root2));
    LONG state = 0;
    ASSERT_EQ(S_OK, root2->get_readyStateValue(&state));
    // 4 is the numeric value of ReadyState::Complete, matching the readyState text "complete"
    // above.
    EXPECT_EQ(4, state);

    ComPtr<IHTMLElementCollection> images, applets;
    ASSERT_EQ(S_OK, document->get_images(images.GetAddressOf()));
    EXPECT_EQ(L"IMG IMG", TagList(images.Get()));
    ASSERT_EQ(S_OK, document->get_applets(applets.GetAddressOf()));
    // The applets collection holds OBJECT elements as well as APPLET.
    EXPECT_EQ(L"APPLET OBJECT", TagList(applets.Get()));

    EXPECT_EQ(L"HTML HEAD TITLE BODY IMG APPLET OBJECT IMG", TagList(All(document.Get()).Get()));
    EXPECT_EQ(E_POINTER, document->get_all(nullptr));
    EXPECT_EQ(E_POINTER, document->get_body(nullptr));

    ComPtr<IHTMLDocument4> document4;
    ASSERT_EQ(S_OK, document.As(&document4));
    ComPtr<IHTMLDocument2> created;
    // Creating a document from a URL is not supported and reports E_NOTIMPL.
    EXPECT_EQ(E_NOTIMPL, document4->createDocumentFromUrl(Bstr(L"x.html").Get(), nullptr,
                                                          created.GetAddressOf()));
}

TEST(DocumentTest, FramesetDocumentHasFramesetBodyAndReadyStates) {
    auto document = LoadHtml("<html><frameset cols=*,*><frame src=a><frame src=b></frameset>");
    ComPtr<IHTMLElement> body;
    ASSERT_EQ(S_OK, document->get_body(body.GetAddressOf()));
    // In a frameset document, get_body returns the FRAMESET element.
    EXPECT_EQ(L"FRAMESET", TagName(body.Get()));

    struct Case {
        snapvue::html::ReadyState state;
        const wchar_t* text;
    } cases[] = {
        {snapvue::html::ReadyState::Uninitialized, L"uninitialized"},
        {snapvue::html::ReadyState::Loading, L"loading"},
        {snapvue::html::ReadyState::Loaded, L"loaded"},
        {snapvue::html::ReadyState::Interactive, L"interactive"},
        {snapvue::html::ReadyState::Complete, L"complete"},
    };
    ComPtr<IHTMLElement2> body2;
    ASSERT_EQ(S_OK, body.As(&body2));
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        Document::FromInterface(document.Get())->SetState(c.state);
        Bstr text;
        ASSERT_EQ(S_OK, document->get_readyState(text.Out()));
        EXPECT_EQ(c.text, text.ToWstring());
        LONG value = -1;
        ASSERT_EQ(S_OK, body2->get_readyStateValue(&value));
        // The body's readyStateValue is the numeric value of the state set on the document, so the
        // two stay in step for every state.
        EXPECT_EQ(static_cast<LONG>(c.state), value);
    }
}

// Replaces every OBJECT from the last to the first, checking the order after each step.
TEST(DocumentTest, ReplacingFromLastToFirstKeepsSourceOrder) {
    const int kObjects = 20;
    // Both ways of replacing an element must keep the rest of the tree in source order.
    for (bool useReplaceNode : {false, true}) {
        SCOPED_TRACE(useReplaceNode ? "replaceNode" : "outerHTML");
        auto document = LoadHtml(ObjectPage(kObjects));
        auto all = All(document.Get());
        auto objects = Tags(all.Get(), L"OBJECT");
        ASSERT_EQ(kObjects, Length(objects.Get()));
        // HTML HEAD BODY, then DIV OBJECT PARAM per object.
        ASSERT_EQ(3 + 3 * kObjects, Length(all.Get()));
        // Going from last to first means earlier objects keep both their collection index and
        // their sourceIndex. For i = 19 of 20, the expected index is 3 + 57 + 1 = 61.
        for (LONG i = Length(objects.Get()) - 1; i >= 0; --i) {
            ComPtr<IHTMLElement> object = ItemAt(objects.Get(), i);
            ASSERT_TRUE(object);
            ASSERT_EQ(3 + 3 * i + 1, SourceIndex(object.Get()));
            if (useReplaceNode) {
                ComPtr<IHTMLDOMNode> node, copy, replaced;
                ASSERT_EQ(S_OK, object.As(&node));
                ASSERT_EQ(S_OK, node->cloneNode(VARIANT_FALSE, copy.GetAddressOf()));
                ASSERT_EQ(S_OK, copy->put_nodeValue(Variant(L"")));
                ASSERT_EQ(S_OK, node->replaceNode(copy.Get(), replaced.GetAddressOf()));
                // replaceNode returns the node that was taken out.
                EXPECT_TRUE(snapvue::IsSameObject(replaced.Get(), node.Get()));
                // The shallow copy lost the PARAM child.
                EXPECT_EQ(3 + 3 * kObjects - (kObjects - i), Length(all.Get()));
            } else {
                ASSERT_EQ(S_OK, object->put_outerHTML(
                                    Bstr(L"<IMG  name=\"TERVANE_FICTION_OBJ\" src=\"r\" >").Get()));
                // The IMG markup removes one OBJECT from the live collection, so i OBJECTs remain.
                EXPECT_EQ(i, Length(objects.Get()));
            }
            // An element taken out of the tree reports sourceIndex -1.
            EXPECT_EQ(-1, SourceIndex(object.Get()));
            ExpectSourceIndexesMatch(document.Get());
        }
        std::wstring expected = L"HTML HEAD BODY";
        for (int i = 0; i < kObjects; ++i) {
            expected += useReplaceNode ? L" DIV OBJECT" : L" DIV IMG";
        }
        EXPECT_EQ(expected, TagList(all.Get()));
        ExpectSourceIndexesMatch(document.Get());
    }
}

TEST(DocumentTest, ItemByIdOrNameWithDuplicates) {
    auto document = LoadHtml(
        "<body><div id=x>1</div><p name=x>2</p><span id=y></span><input name=x><b id=X></b>");
    auto all = All(document.Get());

    ComPtr<IDispatch> result;
    // With no index and several matches, item returns a collection of every element whose id or
    // name matches, in source order.
    ASSERT_EQ(S_OK, all->item(Variant(L"x"), Variant(), result.GetAddressOf()));
    ComPtr<IHTMLElementCollection> matches;
    ASSERT_EQ(S_OK, result.As(&matches));
    EXPECT_EQ(L"DIV P INPUT", TagList(matches.Get()));

    struct Case {
        const wchar_t* name;
        LONG index;
        const wchar_t* tag;  // null: nothing found
    } cases[] = {
        {L"x", 0, L"DIV"},  {L"x", 1, L"P"}, {L"x", 2, L"INPUT"},   {L"x", 3, nullptr},
        {L"y", 0, L"SPAN"}, {L"X", 0, L"B"}, {L"none", 0, nullptr}, {L"x", -1, nullptr},
    };
    // Matching is case-sensitive, so "X" finds only the B element. An index picks among the
    // matches. An index out of range, a negative index or an unknown name still gives S_OK, with a
    // null result.
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name) + " " + std::to_string(c.index));
        ComPtr<IDispatch> item;
        ASSERT_EQ(S_OK, all->item(Variant(c.name), Variant(c.index), item.GetAddressOf()));
        if (c.tag == nullptr) {
            EXPECT_FALSE(item);
            continue;
        }
        ComPtr<IHTMLElement> element;
        ASSERT_EQ(S_OK, item.As(&element));
        EXPECT_EQ(c.tag, TagName(element.Get()));
    }

    // A single match comes back as the element itself.
    ASSERT_EQ(S_OK, all->item(Variant(L"y"), Variant(), result.ReleaseAndGetAddressOf()));
    ComPtr<IHTMLElement> single;
    EXPECT_EQ(S_OK, result.As(&single));
    ASSERT_EQ(S_OK, all->item(Variant(L"none"), Variant(), result.ReleaseAndGetAddressOf()));
    EXPECT_FALSE(result);

    // Names and ids are matched on the elements of the collection only.
    auto inputs = Tags(all.Get(), L"input");
    // The inputs collection is searched on its own elements only, so just the INPUT comes back, as
    // a single element.
    ASSERT_EQ(S_OK, inputs->item(Variant(L"x"), Variant(), result.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, result.As(&single));
    EXPECT_EQ(L"INPUT", TagName(single.Get()));

    // An empty name, a string index, a null output and a numeric tag name are each refused.
    EXPECT_EQ(E_INVALIDARG, all->item(Variant(), Variant(), result.ReleaseAndGetAddressOf()));
    EXPECT_EQ(E_INVALIDARG,
              all->item(Variant(L"x"), Variant(L"first"), result.ReleaseAndGetAddressOf()));
    EXPECT_EQ(E_POINTER, all->item(Variant(LONG{0}), Variant(), nullptr));
    EXPECT_EQ(E_INVALIDARG, all->tags(Variant(LONG{1}), result.ReleaseAndGetAddressOf()));
}

TEST(DocumentTest, CollectionsAreLive) {
    auto document = LoadHtml("<body><div id=a></div><p id=p></p></body>");
    auto all = All(document.Get());
    auto divs = Tags(all.Get(), L"div");
    // Tags can be applied to a tags collection, and tag names match in any case. nested therefore
    // always tracks divs, while none stays empty.
    auto nested = Tags(divs.Get(), L"DIV");
    auto none = Tags(divs.Get(), L"P");
    ASSERT_EQ(1, Length(divs.Get()));
    EXPECT_EQ(0, Length(none.Get()));

    auto paragraph = ById(document.Get(), L"p");
    ASSERT_EQ(S_OK, paragraph->insertAdjacentHTML(Bstr(L"beforeBegin").Get(),
                                                  Bstr(L"<div id=b><div id=c></div></div>").Get()));
    // The two new DIVs appear in the existing collections without fetching them again.
    EXPECT_EQ(3, Length(divs.Get()));
    EXPECT_EQ(3, Length(nested.Get()));
    EXPECT_EQ(0, Length(none.Get()));
    EXPECT_EQ(L"HTML HEAD BODY DIV DIV DIV P", TagList(all.Get()));

    auto first = ById(document.Get(), L"a");
    ASSERT_EQ(S_OK, first->put_outerHTML(Bstr(L"<span>gone</span>").Get()));
    // Replacing the first DIV with a SPAN removes it from divs, so the first remaining DIV is b.
    EXPECT_EQ(2, Length(divs.Get()));
    Bstr id;
    ASSERT_EQ(S_OK, ItemAt(divs.Get(), 0)->get_id(id.Out()));
    EXPECT_EQ(L"b", id.ToWstring());
    ExpectSourceIndexesMatch(document.Get());
}

TEST(DocumentTest, InsertAdjacentHtmlGrowsAll) {
    struct Case {
        const wchar_t* where;
        const wchar_t* markup;
        const wchar_t* order;
    } cases[] = {
        {L"beforeBegin", L"<i></i><u></u>", L"HTML HEAD BODY P I U DIV B P"},
        {L"AFTERBEGIN", L"<i></i>", L"HTML HEAD BODY P DIV I B P"},
        {L"beforeEnd", L"<i><u></u></i>", L"HTML HEAD BODY P DIV B I U P"},
        {L"afterend", L"<i></i>text", L"HTML HEAD BODY P DIV B I P"},
        {L"beforeEnd", L"just text", L"HTML HEAD BODY P DIV B P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.where) + " " + Narrow(c.markup));
        auto document = LoadHtml("<body><p></p><div id=t><b></b></div><p></p></body>");
        auto all = All(document.Get());
        // The starting tree is HTML HEAD BODY P DIV B P. Text nodes never appear in all.
        ASSERT_EQ(7, Length(all.Get()));
        auto target = ById(document.Get(), L"t");
        // The position keyword matches in any case, as "AFTERBEGIN" and "afterend" show.
        ASSERT_EQ(S_OK, target->insertAdjacentHTML(Bstr(c.where).Get(), Bstr(c.markup).Get()));
        EXPECT_EQ(c.order, TagList(all.Get()));
        ExpectSourceIndexesMatch(document.Get());
    }
    auto document = LoadHtml("<body><div id=t></div></body>");
    auto target = ById(document.Get(), L"t");
    // An unknown position and a null position are both refused.
    EXPECT_EQ(E_INVALIDARG, target->insertAdjacentHTML(Bstr(L"inside").Get(), Bstr(L"x").Get()));
    EXPECT_EQ(E_INVALIDARG, target->insertAdjacentHTML(nullptr, Bstr(L"x").Get()));
}

TEST(DocumentTest, DetachedElementsOutliveTheirTreeAndDocument) {
    ComPtr<IHTMLElement> kept;
    ComPtr<IHTMLElement> child;
    {
        auto document = LoadHtml("<body><div id=a><p id=b>text</p></div></body>");
        kept = ById(document.Get(), L"a");
        child = ById(document.Get(), L"b");
        // A null outerHTML removes the element and its subtree from the tree.
        ASSERT_EQ(S_OK, kept->put_outerHTML(nullptr));
        EXPECT_EQ(L"HTML HEAD BODY", TagList(All(document.Get()).Get()));
    }
    // The document lives on through its elements.
    EXPECT_EQ(-1, SourceIndex(kept.Get()));
    EXPECT_EQ(L"<DIV id=a><P id=b>text</P></DIV>", OuterHtml(kept.Get()));
    ComPtr<IHTMLElement> parent;
    // The detached subtree keeps its own parent links.
    ASSERT_EQ(S_OK, child->get_parentElement(parent.GetAddressOf()));
    EXPECT_TRUE(snapvue::IsSameObject(parent.Get(), kept.Get()));
    ComPtr<IDispatch> owner;
    ASSERT_EQ(S_OK, kept->get_document(owner.GetAddressOf()));
    ComPtr<IHTMLDocument2> document;
    ASSERT_EQ(S_OK, owner.As(&document));
    Bstr url;
    ASSERT_EQ(S_OK, document->get_URL(url.Out()));
    // The default URL used by LoadHtml is still readable through the detached element's document.
    EXPECT_EQ(L"http://host/page.html", url.ToWstring());
    // A detached element cannot be replaced.
    EXPECT_EQ(E_FAIL, kept->put_outerHTML(Bstr(L"<b></b>").Get()));
    kept.Reset();
    // The child survives its released parent and serialises on its own.
    EXPECT_EQ(L"<P id=b>text</P>", OuterHtml(child.Get()));
}

// Counts the two callbacks the document makes to an observer.
struct RecordingObserver : snapvue::html::DocumentObserver {
    void OnTreeChanged(snapvue::html::Node*) override { ++changes; }
    void OnNodeDestroyed(snapvue::html::Node*) override { ++destroyed; }
    int changes = 0;
    int destroyed = 0;
};

TEST(DocumentTest, ObserversHearOfEdits) {
    auto document = LoadHtml("<body><div id=a><p>x</p></div></body>");
    RecordingObserver observer;
    Document* tree = Document::FromInterface(document.Get());
    ASSERT_NE(nullptr, tree);
    tree->AddObserver(&observer);
    ASSERT_EQ(S_OK, ById(document.Get(), L"a")->put_innerHTML(Bstr(L"<b></b>").Get()));
    EXPECT_GT(observer.changes, 0);
    // Replacing the content of a destroys the P and its text node: 2. The count of tree changes is
    // not fixed, only that there was at least one.
    EXPECT_EQ(2, observer.destroyed);  // the P and its text
    // The observer is a stack object registered by pointer. It is removed before it goes out of
    // scope, because the document, declared earlier, outlives it.
    tree->RemoveObserver(&observer);
}

}  // namespace

namespace {

// Sets the given flag when destroyed, so the test can tell when a node's extension is released.
struct FlagExtension : snapvue::html::NodeExtension {
    explicit FlagExtension(bool* destroyed) : m_destroyed(destroyed) {}
    ~FlagExtension() override { *m_destroyed = true; }
    bool* m_destroyed;
};

TEST(DocumentTest, ExtensionsDieWithTheirNodes) {
    auto document = LoadHtml("<body><div id=a></div><div id=b></div></body>");
    bool removedGone = false;
    bool keptGone = false;
    {
        auto removed = ById(document.Get(), L"a");
        snapvue::html::TreeNodeOf(removed.Get())
            ->SetExtension(std::make_unique<FlagExtension>(&removedGone));
        snapvue::html::TreeNodeOf(ById(document.Get(), L"b").Get())
            ->SetExtension(std::make_unique<FlagExtension>(&keptGone));
        ASSERT_EQ(S_OK, removed->put_outerHTML(nullptr));
        // The node is out of the tree, but removed still holds it, so its extension is alive.
        EXPECT_FALSE(removedGone);  // still referenced here
    }
    // Releasing the last reference to the detached node destroys its extension. The node still in
    // the tree keeps its own.
    EXPECT_TRUE(removedGone);
    EXPECT_FALSE(keptGone);
    document.Reset();
    // Releasing the document destroys the extensions of the nodes it still owns.
    EXPECT_TRUE(keptGone);
}

}  // namespace
