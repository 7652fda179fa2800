// The HTML event sink on a parsed document: which page events reach the viewer as which
// notifications, the resize rule, the UI handler's answers, and attaching and leaving.
#include "highlight/ssv_html_events.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/mshtml/document.h"
#include "platform/mshtml/document_view.h"
#include "platform/mshtml/events.h"
#include "tests/document/document_fakes.h"

namespace {

using documenttest::FakeBrowser;
using snapvue::ComBase;
using snapvue::ComPtr;
using snapvue::MakeComObject;
using snapvue::SSVHtmlEvents;
using snapvue::html::Document;
using snapvue::html::MouseAction;

// Records NotifyHtmlEvent; everything else is not used by the sink.
class RecordingViewer final : public ComBase<ISnapshotViewer> {
public:
    // Holds references to the window and document passed in, so a test can compare them after the
    // notification has returned.
    struct Call {
        SSVHtmlEventType type;
        ComPtr<IDispatch> window;
        ComPtr<IDispatch> document;
    };
    std::vector<Call> calls;

    // Returns the recorded types and empties the record, so each check sees only what arrived
    // since the previous one.
    std::vector<SSVHtmlEventType> Types() {
        std::vector<SSVHtmlEventType> types;
        for (const Call& call : std::exchange(calls, {})) types.push_back(call.type);
        return types;
    }

    // The only member the sink calls; it records every notification and reports success.
    HRESULT STDMETHODCALLTYPE NotifyHtmlEvent(SSVHtmlEventType type, IDispatch* window,
                                              IDispatch* document) override {
        calls.push_back(Call{type, ComPtr<IDispatch>(window), ComPtr<IDispatch>(document)});
        return S_OK;
    }
    // The other viewer members are not reached by the sink and return E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Load(VARIANT, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LoadFromInf(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HighlightByArgs(LONG, BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Highlight(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Advise(ISSVUserEvents*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_EnableBackAndForward(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanGoBack(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanGoForward(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InfReload() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProp(SSVProps, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProp(SSVProps, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSettingsRegRoot(BSTR) override { return E_NOTIMPL; }
};

class SSVHtmlEventsTest : public testing::Test {
protected:
    void SetUp() override {
        // Two 20 px blocks without body margin: a covers y 0 to 20, b covers 20 to 40.
        m_browser = MakeComObject<FakeBrowser>(
            "<body style='margin:0'><div id=a style='height:20px'>a</div>"
            "<div id=b style='height:20px'>b</div></body>");
        m_viewer = MakeComObject<RecordingViewer>();
        m_sink = MakeComObject<SSVHtmlEvents>();
        // The viewport is sized before Init, so the body size the sink records at Init comes from
        // 200 x 100.
        View().SetViewportSize(200, 100);
        ASSERT_EQ(S_OK, m_sink->Init(m_viewer.Get(), m_browser.Get()));
    }
    void TearDown() override {
        // Detaches even after a failed test; a second ForceUnload is harmless, as the last test
        // shows.
        if (m_sink) m_sink->ForceUnload();
    }

    snapvue::html::DocumentView& View() {
        // The document object behind the browser's interface; its view delivers mouse input and
        // viewport changes to the page.
        return Document::FromInterface(m_browser->Document())->View();
    }
    IDocHostUIHandler* UiHandler() {
        // The UI handler the document currently holds, null once the sink has left.
        return Document::FromInterface(m_browser->Document())->UIHandler();
    }

    ComPtr<FakeBrowser> m_browser;
    ComPtr<RecordingViewer> m_viewer;
    ComPtr<SSVHtmlEvents> m_sink;
};

TEST_F(SSVHtmlEventsTest, PageEventsBecomeTheViewersNotifications) {
    using Types = std::vector<SSVHtmlEventType>;
    struct Case {
        const char* name;
        MouseAction action;
        LONG x, y;
        Types expected;
    } cases[] = {
        {"first move: over, move",
         MouseAction::Move,
         5,
         5,
         {SSVHtmlEventsMouseOver, SSVHtmlEventsMouseMove}},
        {"click", MouseAction::Click, 5, 5, {SSVHtmlEventsLeftClick}},
        {"double click",
         MouseAction::DoubleClick,
         5,
         5,
         {SSVHtmlEventsLeftClick, SSVHtmlEventsLeftClick, SSVHtmlEventsDblClick}},
        // mousedown and contextmenu say nothing; the right button's release does.
        {"right click", MouseAction::RightClick, 5, 5, {SSVHtmlEventsRightClick}},
        {"onto b", MouseAction::Move, 5, 25, {SSVHtmlEventsMouseOver, SSVHtmlEventsMouseMove}},
    };
    // Cases share one page and run in order, so the pointer's earlier position matters: the first
    // move enters a and the move to y = 25 enters b, each giving a fresh MouseOver.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(S_OK, View().DeliverMouse(c.action, c.x, c.y));
        // A double click yields two left clicks before the DblClick, all drained together by
        // Types.
        EXPECT_EQ(c.expected, m_viewer->Types());
    }
    // The window and document of the page travel with every notification.
    ASSERT_EQ(S_OK, View().DeliverMouse(MouseAction::Click, 5, 5));
    ASSERT_FALSE(m_viewer->calls.empty());
    ComPtr<IUnknown> window, document;
    ASSERT_EQ(S_OK, m_sink->GetWindow(window.GetAddressOf()));
    ASSERT_EQ(S_OK, m_sink->GetDocument(document.GetAddressOf()));
    for (const auto& call : m_viewer->calls) {
        EXPECT_TRUE(snapvue::IsSameObject(call.window.Get(), window.Get()));
        EXPECT_TRUE(snapvue::IsSameObject(call.document.Get(), document.Get()));
    }
}

TEST_F(SSVHtmlEventsTest, ResizeIsReportedOnlyWhenTheBodySizeChanged) {
    // Taken at Init from the 200 x 100 viewport.
    const SIZE first = m_sink->LastBodySize();
    EXPECT_GT(first.cx, 0);
    // A taller window leaves the body's width: the body is as tall as its content.
    View().SetViewportSize(200, 300);
    EXPECT_TRUE(m_viewer->Types().empty());
    // Widening by 100 px widens the body by the same amount and sends one Resize.
    View().SetViewportSize(300, 300);
    EXPECT_EQ(std::vector<SSVHtmlEventType>{SSVHtmlEventsResize}, m_viewer->Types());
    EXPECT_EQ(first.cx + 100, m_sink->LastBodySize().cx);
    View().ScrollTo(0, 0);  // no change of position: nothing fires
    EXPECT_TRUE(m_viewer->Types().empty());
}

TEST_F(SSVHtmlEventsTest, IsTheDocumentsUiHandlerWithoutAMenuOfItsOwn) {
    IDocHostUIHandler* handler = UiHandler();
    ASSERT_NE(nullptr, handler);
    // The sink installs itself as the document's UI handler during Init.
    EXPECT_TRUE(snapvue::IsSameObject(handler, static_cast<IDocHostUIHandler*>(m_sink.Get())));
    // ShowContextMenu answers S_OK, meaning handled, so the right click below must not raise the
    // document's own menu and the count of default menus stays the same.
    EXPECT_EQ(S_OK, handler->ShowContextMenu(0, nullptr, nullptr, nullptr));
    DOCHOSTUIINFO info{sizeof(DOCHOSTUIINFO), 0, 0, nullptr, nullptr};
    // Host info comes back with dwFlags exactly 0x80, starting from 0.
    EXPECT_EQ(S_OK, handler->GetHostInfo(&info));
    EXPECT_EQ(0x80u, info.dwFlags);
    // ShowUI answers S_FALSE, while HideUI and TranslateUrl are not implemented.
    EXPECT_EQ(S_FALSE, handler->ShowUI(0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(E_NOTIMPL, handler->HideUI());
    EXPECT_EQ(E_NOTIMPL, handler->TranslateUrl(0, nullptr, nullptr));
    const size_t menus = View().DefaultContextMenus();
    ASSERT_EQ(S_OK, View().DeliverMouse(MouseAction::RightClick, 5, 5));
    EXPECT_EQ(menus, View().DefaultContextMenus());
}

TEST_F(SSVHtmlEventsTest, ForceUnloadLeavesTheDocumentWithoutTellingTheViewer) {
    // After ForceUnload the document has no UI handler, and neither clicks nor resizes reach the
    // viewer.
    ASSERT_EQ(S_OK, m_sink->ForceUnload());
    EXPECT_EQ(nullptr, UiHandler());
    ASSERT_EQ(S_OK, View().DeliverMouse(MouseAction::Click, 5, 5));
    View().SetViewportSize(400, 400);
    EXPECT_TRUE(m_viewer->Types().empty());
    EXPECT_EQ(S_OK, m_sink->ForceUnload());  // again: nothing left to leave
    ComPtr<IUnknown> browser;
    // The browser pointer is kept after leaving.
    ASSERT_EQ(S_OK, m_sink->GetBrowser(browser.GetAddressOf()));
    EXPECT_TRUE(snapvue::IsSameObject(browser.Get(), m_browser.Get()));
}

TEST(SSVHtmlEventsInit, FailsWithoutADocumentAndStaysUnattached) {
    auto viewer = MakeComObject<RecordingViewer>();
    auto sink = MakeComObject<SSVHtmlEvents>();
    // Init without a browser fails; the sink then reports an empty window with S_OK, and a null
    // out pointer is rejected with E_POINTER.
    EXPECT_EQ(E_FAIL, sink->Init(viewer.Get(), nullptr));
    ComPtr<IUnknown> window;
    ASSERT_EQ(S_OK, sink->GetWindow(window.GetAddressOf()));
    EXPECT_FALSE(window);
    EXPECT_EQ(E_POINTER, sink->GetDocument(nullptr));
}

}  // namespace
