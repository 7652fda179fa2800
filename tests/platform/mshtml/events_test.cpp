/*
 * Drives a small two-div page through DocumentView's mouse, scroll and resize entry points, and
 * checks through COM connection points which events reach sinks and in what order. SetUp advises
 * one RecordingSink on the plain document event interface and another on the interface that also
 * passes the event object, and Calls() drains both and requires them to agree. Each sink turns
 * every Invoke into a text line built from window.event, so expectations are compared as lists of
 * strings. Cases within a test run in sequence on one view and share hover and button state, so
 * later expectations depend on earlier ones.
 */
#include "platform/mshtml/events.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/mshtml/document_view.h"
#include "platform/mshtml/window.h"
#include "tests/platform/mshtml/html_test_util.h"
#include "tests/support/doc_host_ui_handler_stub.h"

namespace {

using namespace snapvue::test;
using snapvue::Bstr;
using snapvue::ComBase;
using snapvue::ComPtr;
using snapvue::MakeComObject;
using snapvue::Variant;
using snapvue::html::Document;
using snapvue::html::MouseAction;

// Records every call as "dispid:type:button:source:screenX,screenY" read from window.event (or
// from the event argument for the interfaces that pass it).
class RecordingSink final : public ComBase<IDispatch> {
public:
    // window is read for window.event on every call; argument is true for sinks advised on the
    // interface that passes the event object as the single parameter.
    RecordingSink(IHTMLWindow2* window, bool argument) : m_window(window), m_argument(argument) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT*, EXCEPINFO*, UINT*) override {
        // Events are delivered as method calls; a property get or put here would mean the
        // dispatcher used the wrong flags.
        EXPECT_EQ(DISPATCH_METHOD, flags);
        ComPtr<IHTMLEventObj> event;
        EXPECT_EQ(S_OK, m_window->get_event(event.GetAddressOf()));
        // The argument-passing form must receive exactly the object window.event holds, and the
        // plain form no arguments at all.
        if (m_argument) {
            EXPECT_EQ(1u, params->cArgs);
            EXPECT_EQ(VT_DISPATCH, params->rgvarg[0].vt);
            EXPECT_EQ(static_cast<IDispatch*>(event.Get()), params->rgvarg[0].pdispVal);
        } else {
            EXPECT_EQ(0u, params->cArgs);
        }
        // With no current event the line is the dispid alone; otherwise it becomes
        // dispid:type:button:source:screenX,screenY, with '-' for an event that has no source
        // element.
        std::string line = std::to_string(dispid);
        if (event) {
            Bstr type;
            // -1 stays in the line if a getter fails without writing, so such a failure also shows
            // in the compared strings.
            LONG button = -1, x = -1, y = -1;
            ComPtr<IHTMLElement> source;
            EXPECT_EQ(S_OK, event->get_type(type.Out()));
            EXPECT_EQ(S_OK, event->get_button(&button));
            EXPECT_EQ(S_OK, event->get_screenX(&x));
            EXPECT_EQ(S_OK, event->get_screenY(&y));
            EXPECT_EQ(S_OK, event->get_srcElement(source.GetAddressOf()));
            Bstr id;
            if (source) {
                EXPECT_EQ(S_OK, source->get_id(id.Out()));
            }
            line += ":" + Narrow(type.ToWstring()) + ":" + std::to_string(button) + ":" +
                    (source ? Narrow(id.ToWstring()) : "-") + ":" + std::to_string(x) + "," +
                    std::to_string(y);
        }
        m_calls.push_back(line);
        return S_OK;
    }

    // Returns the calls since the last Take and leaves the list empty, so each check sees only the
    // calls of its own step.
    std::vector<std::string> Take() { return std::exchange(m_calls, {}); }

private:
    ComPtr<IHTMLWindow2> m_window;
    bool m_argument;
    std::vector<std::string> m_calls;
};

// Records each ShowContextMenu as id:x,y:elementid, with an empty id when the element is null or
// not an element, and returns the answer it was built with; RightClickAsksTheUiHandler shows that
// answer deciding whether the default menu is counted.
class MenuHandler final : public snapvue::test::DocHostUIHandlerStub {
public:
    explicit MenuHandler(HRESULT answer) : m_answer(answer) {}
    HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD id, POINT* point, IUnknown*,
                                              IDispatch* element) override {
        ComPtr<IHTMLElement> source;
        Bstr name;
        if (element != nullptr &&
            SUCCEEDED(element->QueryInterface(IID_IHTMLElement,
                                              reinterpret_cast<void**>(source.GetAddressOf())))) {
            source->get_id(name.Out());
        }
        calls.push_back(std::to_string(id) + ":" + std::to_string(point->x) + "," +
                        std::to_string(point->y) + ":" + Narrow(name.ToWstring()));
        return m_answer;
    }

    std::vector<std::string> calls;

private:
    HRESULT m_answer;
};

// Finds the connection point for iid on any object exposing IConnectionPointContainer, here the
// document or the window; lookup failures are recorded as test failures.
ComPtr<IConnectionPoint> PointOf(IUnknown* container, REFIID iid) {
    ComPtr<IConnectionPointContainer> points;
    EXPECT_EQ(S_OK, container->QueryInterface(IID_IConnectionPointContainer,
                                              reinterpret_cast<void**>(points.GetAddressOf())));
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, points->FindConnectionPoint(iid, point.GetAddressOf()));
    return point;
}

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The 2000-pixel div makes the page far taller than the 100-pixel viewport set below,
        // leaving room to scroll vertically.
        m_document = LoadHtml(
            "<body><div id=a style='height:20px'>A</div><div id=b style='height:20px'>B</div>"
            "<div style='height:2000px'></div></body>");
        ASSERT_TRUE(m_document);
        ASSERT_EQ(S_OK, m_document->get_parentWindow(m_window.GetAddressOf()));
        View().SetViewportSize(200, 100);
        // Client points are offset by this origin: a press at (10, 10) is reported at screen
        // (1010, 510).
        View().SetScreenOrigin({1000, 500});
        m_plain = MakeComObject<RecordingSink>(m_window.Get(), false);
        m_withObject = MakeComObject<RecordingSink>(m_window.Get(), true);
        m_documentPoint = PointOf(m_document.Get(), DIID_HTMLDocumentEvents);
        m_documentPoint2 = PointOf(m_document.Get(), DIID_HTMLDocumentEvents2);
        // A nonzero cookie means the sink is advised; TearDown unadvises only nonzero cookies, so
        // a test that unadvises a sink itself must reset its cookie to 0.
        ASSERT_EQ(S_OK, m_documentPoint->Advise(m_plain->Identity(), &m_cookie));
        ASSERT_EQ(S_OK, m_documentPoint2->Advise(m_withObject->Identity(), &m_cookie2));
    }

    void TearDown() override {
        if (m_cookie != 0) m_documentPoint->Unadvise(m_cookie);
        if (m_cookie2 != 0) m_documentPoint2->Unadvise(m_cookie2);
    }

    snapvue::html::DocumentView& View() {
        return Document::FromInterface(m_document.Get())->View();
    }

    // The plain and the argument-passing sinks saw the same calls.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls = m_plain->Take();
        // A mismatch fails the test, but the plain sink's list is still returned for the caller's
        // own comparison.
        EXPECT_EQ(calls, m_withObject->Take());
        return calls;
    }

    ComPtr<IHTMLDocument2> m_document;
    ComPtr<IHTMLWindow2> m_window;
    ComPtr<RecordingSink> m_plain, m_withObject;
    ComPtr<IConnectionPoint> m_documentPoint, m_documentPoint2;
    DWORD m_cookie = 0, m_cookie2 = 0;
};

// Cases share one view, so state carries over: after the first click the pointer is already over
// a, hence no mouseover on the double click, and the LeftUp that follows a right release yields
// mouseup but no click.
TEST_F(EventsTest, MouseActionsFireInABrowsersOrder) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        MouseAction action;
        LONG x, y;
        Lines expected;
    } cases[] = {
        {"click on a",
         MouseAction::Click,
         10,
         10,
         {"-2147414016:mouseover:0:a:1010,510", "-606:mousemove:0:a:1010,510",
          "-605:mousedown:1:a:1010,510", "-607:mouseup:1:a:1010,510", "-600:click:0:a:1010,510"}},
        {"double click at the same point",
         MouseAction::DoubleClick,
         10,
         10,
         {"-605:mousedown:1:a:1010,510", "-607:mouseup:1:a:1010,510", "-600:click:0:a:1010,510",
          "-605:mousedown:1:a:1010,510", "-607:mouseup:1:a:1010,510", "-600:click:0:a:1010,510",
          "-601:dblclick:0:a:1010,510"}},
        {"move within a", MouseAction::Move, 12, 11, {"-606:mousemove:0:a:1012,511"}},
        {"move onto b",
         MouseAction::Move,
         12,
         30,
         {"-2147414015:mouseout:0:a:1012,530", "-2147414016:mouseover:0:b:1012,530",
          "-606:mousemove:0:b:1012,530"}},
        {"right click on b",
         MouseAction::RightClick,
         12,
         30,
         {"-605:mousedown:2:b:1012,530", "-607:mouseup:2:b:1012,530",
          "1023:contextmenu:2:b:1012,530"}},
        // A press and a release, each as its own message: the release completes the gesture.
        {"right press on b", MouseAction::RightDown, 12, 30, {"-605:mousedown:2:b:1012,530"}},
        {"right release on b",
         MouseAction::RightUp,
         12,
         30,
         {"-607:mouseup:2:b:1012,530", "1023:contextmenu:2:b:1012,530"}},
        {"a release without its press", MouseAction::LeftUp, 12, 30, {"-607:mouseup:1:b:1012,530"}},
        {"left press on b", MouseAction::LeftDown, 12, 30, {"-605:mousedown:1:b:1012,530"}},
        {"left release on b",
         MouseAction::LeftUp,
         12,
         30,
         {"-607:mouseup:1:b:1012,530", "-600:click:0:b:1012,530"}},
        {"a double click's second press",
         MouseAction::LeftDoubleDown,
         12,
         30,
         {"-605:mousedown:1:b:1012,530"}},
        {"and its release",
         MouseAction::LeftUp,
         12,
         30,
         {"-607:mouseup:1:b:1012,530", "-600:click:0:b:1012,530", "-601:dblclick:0:b:1012,530"}},
        {"outside the window", MouseAction::Click, 300, 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A point outside the 200 by 100 viewport, such as x = 300, fires nothing and returns
        // S_FALSE; every delivered action returns S_OK.
        EXPECT_EQ(c.expected.empty() ? S_FALSE : S_OK, View().DeliverMouse(c.action, c.x, c.y));
        EXPECT_EQ(c.expected, Calls());
        // window.event is set only while a firing is under way, so it must read back null once
        // DeliverMouse has returned.
        ComPtr<IHTMLEventObj> none;
        ASSERT_EQ(S_OK, m_window->get_event(none.GetAddressOf()));
        EXPECT_FALSE(none) << "window.event outside a firing";
    }
    // The contextmenu firings of the right click and of the separate right release both fell back
    // to the default menu, since no UI handler is set.
    EXPECT_EQ(2u, View().DefaultContextMenus());
}

TEST_F(EventsTest, RightClickAsksTheUiHandler) {
    ComPtr<ICustomDoc> custom;
    ASSERT_EQ(S_OK, m_document.As(&custom));
    // S_OK from the handler leaves the default menu count unchanged; S_FALSE lets the default menu
    // show, adding one.
    for (HRESULT answer : {S_OK, S_FALSE}) {
        SCOPED_TRACE(answer);
        ComPtr<MenuHandler> handler = MakeComObject<MenuHandler>(answer);
        ASSERT_EQ(S_OK, custom->SetUIHandler(handler.Get()));
        size_t before = View().DefaultContextMenus();
        ASSERT_EQ(S_OK, View().DeliverMouse(MouseAction::RightClick, 15, 35));
        // Id 0 and the screen point: (15, 35) plus the origin (1000, 500) gives 1015,535, over
        // element b.
        EXPECT_EQ(std::vector<std::string>{"0:1015,535:b"}, handler->calls);
        EXPECT_EQ(before + (answer == S_OK ? 0 : 1), View().DefaultContextMenus());
    }
    ASSERT_EQ(S_OK, custom->SetUIHandler(nullptr));
}

TEST_F(EventsTest, UnadvisedSinksHearNothing) {
    // Only the plain sink is removed; the argument-passing one still gets the five calls of a
    // click on a, as in the first case of MouseActionsFireInABrowsersOrder. Zeroing the cookie
    // stops TearDown from unadvising it again.
    ASSERT_EQ(S_OK, m_documentPoint->Unadvise(m_cookie));
    m_cookie = 0;
    ASSERT_EQ(S_OK, View().DeliverMouse(MouseAction::Click, 10, 10));
    EXPECT_TRUE(m_plain->Take().empty());
    EXPECT_EQ(5u, m_withObject->Take().size());
}

TEST_F(EventsTest, ScrollAndResizeGoToWindowSinks) {
    ComPtr<RecordingSink> windowSink = MakeComObject<RecordingSink>(m_window.Get(), false);
    ComPtr<RecordingSink> windowSink2 = MakeComObject<RecordingSink>(m_window.Get(), true);
    ComPtr<IConnectionPoint> point = PointOf(m_window.Get(), DIID_HTMLWindowEvents);
    ComPtr<IConnectionPoint> point2 = PointOf(m_window.Get(), DIID_HTMLWindowEvents2);
    DWORD cookie = 0, cookie2 = 0;
    ASSERT_EQ(S_OK, point->Advise(windowSink->Identity(), &cookie));
    ASSERT_EQ(S_OK, point2->Advise(windowSink2->Identity(), &cookie2));

    // Window events carry no source element and report button 0 and screen 0,0, so every expected
    // line has the form dispid:type:0:-:0,0.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> expected;
    } cases[] = {
        {"scroll", [&] { m_window->scrollTo(0, 50); }, {"1014:scroll:0:-:0,0"}},
        {"scroll to the same place", [&] { m_window->scrollTo(0, 50); }, {}},
        {"scroll clamped to where it is",
         [&] {
             // Negative coordinates clamp to the top, a move from 50 that fires once; the next
             // call clamps to the same place and fires nothing more.
             m_window->scrollTo(-10, -10);
             m_window->scrollTo(-1, 0);
         },
         {"1014:scroll:0:-:0,0"}},
        {"resize", [&] { View().SetViewportSize(300, 100); }, {"1016:resize:0:-:0,0"}},
        {"same size", [&] { View().SetViewportSize(300, 100); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain window sink's lines are compared with the case, and the argument-passing sink
        // must match them.
        c.act();
        std::vector<std::string> calls = windowSink->Take();
        EXPECT_EQ(c.expected, calls);
        EXPECT_EQ(calls, windowSink2->Take());
    }
    EXPECT_TRUE(Calls().empty()) << "document sinks hear no window events";
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
    EXPECT_EQ(S_OK, point2->Unadvise(cookie2));
}

TEST_F(EventsTest, RemovedHoverElementIsLeftCleanly) {
    ASSERT_EQ(S_OK, View().DeliverMouse(MouseAction::Move, 10, 10));
    // Discards the mouseover and mousemove of the first move so the check below sees only the
    // second move.
    Calls();
    ASSERT_EQ(S_OK, ById(m_document.Get(), L"a")->put_outerHTML(Bstr(L"").Get()));
    // b moved up under the point: the element left no longer exists, so no mouseout.
    ASSERT_EQ(S_OK, View().DeliverMouse(MouseAction::Move, 10, 11));
    // The hover that pointed at a is dropped silently, and b gets mouseover before mousemove, the
    // same order as a first hover.
    EXPECT_EQ((std::vector<std::string>{"-2147414016:mouseover:0:b:1010,511",
                                        "-606:mousemove:0:b:1010,511"}),
              Calls());
}

}  // namespace
