/*
 * Checks the window object that an HTML document hands out through get_parentWindow, in two
 * settings. With no WindowHost installed the window stands alone: it is its own parent, its frames
 * collection is itself and is empty, and location calls are only recorded as NavigationRequest
 * entries on the window. With a WindowHost installed through Document::SetWindowHost, parent,
 * frame list, name, replace and reload are all answered by the host, and nothing is recorded
 * locally. FakeHost plays that host, logging each navigation call as text and failing Reload so
 * the HRESULT can be seen coming back through location.
 */
#include "platform/mshtml/window.h"

#include <gtest/gtest.h>

#include "platform/mshtml/document_view.h"
#include "tests/platform/mshtml/html_test_util.h"

namespace {

using namespace snapvue::test;
using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::Variant;
using snapvue::html::Document;
using snapvue::html::NavigationRequest;
using snapvue::html::WindowHost;

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void; on failure the returned ComPtr is simply null.
ComPtr<IHTMLWindow2> WindowOf(IHTMLDocument2* document) {
    ComPtr<IHTMLWindow2> window;
    EXPECT_EQ(S_OK, document->get_parentWindow(window.GetAddressOf()));
    return window;
}

// COM identity: two interface pointers belong to one object only when QueryInterface for
// IID_IUnknown gives the same pointer, so comparing the raw interface pointers would not be
// enough.
bool SameObject(IUnknown* a, IUnknown* b) {
    ComPtr<IUnknown> ua, ub;
    EXPECT_EQ(S_OK, a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ua.GetAddressOf())));
    EXPECT_EQ(S_OK, b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ub.GetAddressOf())));
    return ua.Get() == ub.Get();
}

TEST(WindowTest, WindowWithoutHostIsItsOwnTop) {
    ComPtr<IHTMLDocument2> document = LoadHtml("<p>x</p>", L"http://host/a.html");
    ComPtr<IHTMLWindow2> window = WindowOf(document.Get());
    ComPtr<IHTMLWindow2> parent;
    // Without a host the window is the top of its own tree, so parent answers with the window
    // itself.
    ASSERT_EQ(S_OK, window->get_parent(parent.GetAddressOf()));
    EXPECT_TRUE(SameObject(window.Get(), parent.Get()));
    ComPtr<IHTMLDocument2> back;
    ASSERT_EQ(S_OK, window->get_document(back.GetAddressOf()));
    EXPECT_TRUE(SameObject(document.Get(), back.Get()));
    Bstr name;
    ASSERT_EQ(S_OK, window->get_name(name.Out()));
    EXPECT_EQ(L"", name.ToWstring());

    ComPtr<IHTMLFramesCollection2> frames;
    ASSERT_EQ(S_OK, document->get_frames(frames.GetAddressOf()));
    // document.frames hands back the window object itself rather than a separate collection.
    EXPECT_TRUE(SameObject(window.Get(), frames.Get()));
    LONG length = -1;
    ASSERT_EQ(S_OK, frames->get_length(&length));
    EXPECT_EQ(0, length);
    Variant index(LONG{0}), result;
    // Index 0 is out of range in an empty collection; the result must stay VT_EMPTY, not be half
    // filled.
    EXPECT_EQ(E_INVALIDARG, frames->item(&index, result.Out()));
    EXPECT_EQ(VT_EMPTY, result.vt);
    // A null index pointer gives E_POINTER rather than E_INVALIDARG.
    EXPECT_EQ(E_POINTER, frames->item(nullptr, result.Out()));

    ComPtr<IHTMLEventObj> event;
    ASSERT_EQ(S_OK, window->get_event(event.GetAddressOf()));
    // S_OK with a null event object while no event is being dispatched.
    EXPECT_FALSE(event);
    EXPECT_EQ(E_POINTER, window->get_parent(nullptr));
}

TEST(WindowTest, LocationRecordsRequestsWithoutHost) {
    ComPtr<IHTMLDocument2> document = LoadHtml("<p>x</p>", L"htlfp:k*a.html*http*h/a.html");
    ComPtr<IHTMLLocation> location;
    ASSERT_EQ(S_OK, WindowOf(document.Get())->get_location(location.GetAddressOf()));
    Bstr href;
    ASSERT_EQ(S_OK, location->get_href(href.Out()));
    // href returns the document URL exactly as it was loaded.
    EXPECT_EQ(L"htlfp:k*a.html*http*h/a.html", href.ToWstring());
    // Replace and reload succeed even without a host; they are only recorded, as checked below.
    EXPECT_EQ(S_OK, location->replace(Bstr(L"b.html").Get()));
    EXPECT_EQ(S_OK, location->reload(VARIANT_TRUE));
    // A null URL is refused and adds no request, which is why two requests are expected and not
    // three.
    EXPECT_EQ(E_INVALIDARG, location->replace(nullptr));
    // The size check after the IDispatch call reads through this same reference, so it depends on
    // the reference seeing requests added afterwards.
    const auto& requests = Document::FromInterface(document.Get())->Window().NavigationRequests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(NavigationRequest::Kind::Replace, requests[0].kind);
    EXPECT_EQ(L"b.html", requests[0].url);
    EXPECT_EQ(NavigationRequest::Kind::Reload, requests[1].kind);
    // VARIANT_TRUE passed to reload becomes fromServer = true.
    EXPECT_TRUE(requests[1].fromServer);

    // Through IDispatch too: reload's flag is optional.
    ASSERT_EQ(S_OK, snapvue::InvokeByName(location.Get(), L"reload", DISPATCH_METHOD, {}));
    ASSERT_EQ(3u, requests.size());
    // With the optional flag left out, fromServer comes out false.
    EXPECT_FALSE(requests[2].fromServer);
}

TEST(WindowTest, OnErrorKeepsWhatWasPut) {
    ComPtr<IHTMLDocument2> document = LoadHtml("<p>x</p>");
    ComPtr<IHTMLWindow2> window = WindowOf(document.Get());
    // A second document serves only as an IDispatch to store; nothing is called on it.
    ComPtr<IHTMLDocument2> handler = LoadHtml("<p>handler</p>");  // any IDispatch
    ASSERT_EQ(S_OK, window->put_onerror(Variant(static_cast<IDispatch*>(handler.Get()))));
    Variant stored;
    ASSERT_EQ(S_OK, window->get_onerror(stored.Out()));
    ASSERT_EQ(VT_DISPATCH, stored.vt);
    EXPECT_TRUE(SameObject(stored.pdispVal, handler.Get()));
    // Putting an empty VARIANT clears the handler, so the next get returns VT_EMPTY.
    ASSERT_EQ(S_OK, window->put_onerror(Variant()));
    ASSERT_EQ(S_OK, window->get_onerror(stored.Out()));
    EXPECT_EQ(VT_EMPTY, stored.vt);
}

// WindowHost whose parent, frames and name come from public fields the test sets; Navigate and
// Reload append a readable entry to calls instead of navigating.
class FakeHost final : public WindowHost {
public:
    HRESULT GetParentWindow(IHTMLWindow2** parent) override {
        *parent = m_parent.Get();
        // The caller receives ownership of the out pointer, so a non-null parent is AddRef'd
        // before it is handed over; a null parent comes back as S_OK with null.
        if (*parent != nullptr) (*parent)->AddRef();
        return S_OK;
    }
    HRESULT GetFrameWindows(std::vector<ComPtr<IHTMLWindow2>>* frames) override {
        *frames = m_frames;
        return S_OK;
    }
    std::wstring Name() override { return m_name; }
    HRESULT Navigate(std::wstring_view url, bool replace) override {
        // Logged as "replace <url>" or "navigate <url>" so a test can compare the whole call
        // sequence at once.
        calls.push_back((replace ? L"replace " : L"navigate ") + std::wstring(url));
        return S_OK;
    }
    HRESULT Reload(bool fromServer) override {
        calls.push_back(fromServer ? L"reload server" : L"reload");
        // Fails on purpose so a test can check that location.reload returns the host's HRESULT
        // unchanged.
        return E_FAIL;
    }

    ComPtr<IHTMLWindow2> m_parent;
    std::vector<ComPtr<IHTMLWindow2>> m_frames;
    std::wstring m_name;
    std::vector<std::wstring> calls;
};

TEST(WindowTest, HostGivesParentFramesNameAndNavigation) {
    // Three frames, two of them sharing the name main, so lookup by name can be checked to take
    // the first match.
    ComPtr<IHTMLDocument2> top = LoadHtml(
        "<frameset cols='*,*,*'><frame name=left><frame name=main><frame name=main></frameset>");
    ComPtr<IHTMLDocument2> children[] = {LoadHtml("<p>1</p>"), LoadHtml("<p>2</p>"),
                                         LoadHtml("<p>3</p>")};
    FakeHost topHost;
    FakeHost childHosts[3];
    const wchar_t* names[] = {L"left", L"main", L"main"};
    // Each child host points its parent at the top window and carries its frame name; the top host
    // lists the child windows as its frames, in order.
    for (int i = 0; i < 3; ++i) {
        childHosts[i].m_parent = WindowOf(top.Get());
        childHosts[i].m_name = names[i];
        topHost.m_frames.push_back(WindowOf(children[i].Get()));
        Document::FromInterface(children[i].Get())->SetWindowHost(&childHosts[i]);
    }
    Document::FromInterface(top.Get())->SetWindowHost(&topHost);

    ComPtr<IHTMLWindow2> window = WindowOf(top.Get());
    LONG length = 0;
    ASSERT_EQ(S_OK, window->get_length(&length));
    EXPECT_EQ(3, length);
    // An integer or a double index is taken as a position, a string only as a frame name, so L"2"
    // finds nothing; index 3 is one past the three frames. Failed lookups must leave the result
    // VT_EMPTY.
    struct Case {
        Variant index;
        HRESULT hr;
        int child;  // -1: none
    } cases[] = {
        {Variant(LONG{1}), S_OK, 1},
        {Variant(L"main"), S_OK, 1},  // the first of the name
        {Variant(L"left"), S_OK, 0},
        {Variant(L"2"), E_INVALIDARG, -1},  // names only
        {Variant(2.0), S_OK, 2},
        {Variant(LONG{3}), E_INVALIDARG, -1},
        {Variant(L"none"), E_INVALIDARG, -1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.child);
        Variant result;
        EXPECT_EQ(c.hr, window->item(&c.index, result.Out()));
        if (c.child < 0) {
            EXPECT_EQ(VT_EMPTY, result.vt);
            continue;
        }
        ASSERT_EQ(VT_DISPATCH, result.vt);
        // A hit returns the child's window object itself, compared by COM identity.
        EXPECT_TRUE(SameObject(result.pdispVal, WindowOf(children[c.child].Get()).Get()));
    }

    ComPtr<IHTMLWindow2> child = WindowOf(children[2].Get());
    ComPtr<IHTMLWindow2> parent;
    ASSERT_EQ(S_OK, child->get_parent(parent.GetAddressOf()));
    EXPECT_TRUE(SameObject(parent.Get(), window.Get()));
    Bstr name;
    ASSERT_EQ(S_OK, child->get_name(name.Out()));
    // The name comes from the child's host, here the second frame named main.
    EXPECT_EQ(L"main", name.ToWstring());
    ComPtr<IHTMLLocation> location;
    ASSERT_EQ(S_OK, child->get_location(location.GetAddressOf()));
    EXPECT_EQ(S_OK, location->replace(Bstr(L"x.html").Get()));
    EXPECT_EQ(E_FAIL, location->reload(VARIANT_FALSE));  // the host's answer
    // The child host logged both calls in order, the reload without the server flag because
    // VARIANT_FALSE was passed.
    EXPECT_EQ((std::vector<std::wstring>{L"replace x.html", L"reload"}), childHosts[2].calls);
    // With a host installed the window forwards instead of recording, so its own request list
    // stays empty.
    EXPECT_TRUE(Document::FromInterface(children[2].Get())->Window().NavigationRequests().empty());

    // The hosts are locals of this test, so every document is detached from its host before they
    // go out of scope.
    for (auto& document : children) Document::FromInterface(document.Get())->SetWindowHost(nullptr);
    Document::FromInterface(top.Get())->SetWindowHost(nullptr);
    ASSERT_EQ(S_OK, window->get_length(&length));
    // Without its host the top window reports no frames again.
    EXPECT_EQ(0, length);
}

TEST(WindowTest, WindowKeepsItsDocumentAlive) {
    ComPtr<IHTMLWindow2> window;
    {
        ComPtr<IHTMLDocument2> document = LoadHtml("<p id=x>x</p>", L"http://h/kept.html");
        // The test's only document reference is released at the end of this block; the window
        // alone must keep the document alive for the reads below.
        window = WindowOf(document.Get());
    }
    ComPtr<IHTMLDocument2> document;
    ASSERT_EQ(S_OK, window->get_document(document.GetAddressOf()));
    Bstr url;
    ASSERT_EQ(S_OK, document->get_URL(url.Out()));
    EXPECT_EQ(L"http://h/kept.html", url.ToWstring());
}

}  // namespace
