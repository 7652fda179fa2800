// The authentication control over a host's options object, the advanced authentication dialog
// it opens (with a real browser control) and that dialog's layout rules.
#include <gtest/gtest.h>

#include <functional>

#include "platform/browser/browser_class.h"
#include "platform/com/activation.h"
#include "platform/user/property_page.h"
#include "tests/ui/ui_fakes.h"
#include "ui/advanced_auth_dialog.h"
#include "ui/advanced_auth_layout.h"
#include "ui/authentication_info.h"

namespace {

using snapvue::ComPtr;
using uitest::FakeOptions;

// The container's site: hands out the options as "TestOptions" (or nothing).
class OptionsSite final : public snapvue::ComBase<IOleClientSite, IOleItemContainer> {
public:
    // A null options pointer makes a site that finds no options for any item name.
    explicit OptionsSite(ISettingsProvider* options) : m_options(options) {}
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetObject(LPOLESTR item, DWORD, IUnknown*, REFIID riid,
                                        void** object) override {
        *object = nullptr;
        // Every lookup is counted, including the ones that fail.
        ++lookups;
        // Only the item name "TestOptions" is answered; the requested interface is then obtained
        // from the options by QueryInterface, so any interface they implement can be asked for.
        if (!m_options || std::wstring_view(item) != L"TestOptions") return E_FAIL;
        return m_options->QueryInterface(riid, object);
    }
    int lookups = 0;

private:
    ComPtr<ISettingsProvider> m_options;
};

// Checks that each event arrives as a method call with id 1, the user's default locale and no
// arguments, and counts the calls.
class ChangeSink final : public uitest::NoDispatch<_IAuthenticationInfoEvents> {
public:
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT*, EXCEPINFO*, UINT*) override {
        EXPECT_EQ(id, 1);
        EXPECT_EQ(flags, DISPATCH_METHOD);
        EXPECT_EQ(lcid, LOCALE_USER_DEFAULT);
        EXPECT_EQ(params->cArgs, 0u);
        ++changes;
        return S_OK;
    }
    int changes = 0;
};

class AuthenticationTest : public testing::Test {
protected:
    // The browser window classes are registered once for the whole suite, before any test opens
    // the advanced dialog.
    static void SetUpTestSuite() { ASSERT_EQ(snapvue::RegisterBrowserClasses(), ERROR_SUCCESS); }

    // Each test gets fresh options and a visible 400 by 200 container window for the control to
    // activate in.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        m_options = snapvue::MakeComObject<FakeOptions>();
        snapvue::RegisterStandardControls();
        m_window = CreateWindowExW(0, L"Static", L"Container", WS_VISIBLE, 0, 0, 400, 200, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override {
        // The observer is cleared first so it cannot call a lambda holding references into a test
        // that has already ended.
        snapvue::SetModalDialogObserver(nullptr);
        // The control is closed while its container window still exists, and only then is that
        // window destroyed.
        if (m_control) m_control->Close(0);
        DestroyWindow(m_window);
    }

    // The control sited (with or without options) and shown in the container's window.
    void Show(bool withOptions = true) {
        // A new control and a new site are made on each call, so a test that shows the control
        // twice must close the first one itself.
        m_control = snapvue::MakeComObject<snapvue::AuthenticationInfo>();
        m_site = snapvue::MakeComObject<OptionsSite>(withOptions ? m_options.Get() : nullptr);
        ASSERT_EQ(m_control->SetClientSite(m_site.Get()), S_OK);
        RECT rect{0, 0, 400, 200};
        // In-place activation in the container's rectangle is what creates the control's window,
        // which Item and Text then use.
        ASSERT_EQ(
            m_control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_site.Get(), 0, m_window, &rect),
            S_OK);
        ASSERT_NE(m_control->Window(), nullptr);
    }
    HWND Item(int id) { return GetDlgItem(m_control->Window(), id); }
    std::wstring Text(HWND hwnd) {
        wchar_t buffer[512] = {};
        // Text longer than 511 characters would be cut off; the buffer is always null-terminated.
        GetWindowTextW(hwnd, buffer, 512);
        return buffer;
    }

    snapvue::ComInitializer m_com;
    ComPtr<FakeOptions> m_options;
    ComPtr<snapvue::AuthenticationInfo> m_control;
    ComPtr<OptionsSite> m_site;
    HWND m_window = nullptr;
};

TEST_F(AuthenticationTest, GetTextAndSetTextGoThroughTheOptions) {
    // FakeOptions keys its writes as section|name, for example "SnapShot|UserName".
    m_options->Set(L"SnapShot", L"UserName", L"bob");
    m_options->Set(L"SnapShot", L"Password", L"pw");
    Show();
    EXPECT_EQ(Text(Item(236)), L"用户名(&U):");
    EXPECT_EQ(Text(Item(220)), L"高级(&D)...");
    // GetText copies the stored user name and password into edits 130 and 131.
    ASSERT_EQ(m_control->GetText(), S_OK);
    EXPECT_EQ(Text(Item(130)), L"bob");
    EXPECT_EQ(Text(Item(131)), L"pw");

    // SetText hands back both edit contents as new BSTRs that the caller frees, and writes them to
    // the options, user name before password.
    ASSERT_TRUE(snapvue::TypeText(Item(131), L"new"));
    BSTR user = nullptr, password = nullptr;
    ASSERT_EQ(m_control->SetText(&user, &password), S_OK);
    EXPECT_EQ(snapvue::BstrToWstring(user), L"bob");
    EXPECT_EQ(snapvue::BstrToWstring(password), L"new");
    SysFreeString(user);
    SysFreeString(password);
    ASSERT_EQ(m_options->writes.size(), 2u);
    EXPECT_EQ(m_options->writes[0].first, L"SnapShot|UserName");
    EXPECT_EQ(m_options->writes[1].first, L"SnapShot|Password");
    EXPECT_EQ(m_options->trailing[0], (std::vector<LONG>{0, 1, 0, 3, 0}));
    // A null out-pointer is refused with E_POINTER.
    EXPECT_EQ(m_control->SetText(nullptr, &password), E_POINTER);
}

TEST_F(AuthenticationTest, FailedReadsLeaveTheEditsAndMissingOptionsStoreNothing) {
    // With only the user name stored, GetText fails as a whole and leaves what was typed in the
    // edits.
    m_options->Set(L"SnapShot", L"UserName", L"bob");  // no password stored
    Show();
    ASSERT_TRUE(snapvue::TypeText(Item(130), L"typed"));
    EXPECT_EQ(m_control->GetText(), E_FAIL);
    EXPECT_EQ(Text(Item(130)), L"typed");

    m_control->Close(0);
    // A site with no options makes GetText fail, yet SetText still returns the typed values while
    // writing nothing, which the empty write list shows across both parts of the test.
    Show(false);
    EXPECT_EQ(m_control->GetText(), E_FAIL);
    ASSERT_TRUE(snapvue::TypeText(Item(130), L"kept"));
    BSTR user = nullptr, password = nullptr;
    ASSERT_EQ(m_control->SetText(&user, &password), S_OK);
    EXPECT_EQ(snapvue::BstrToWstring(user), L"kept");
    SysFreeString(user);
    SysFreeString(password);
    EXPECT_TRUE(m_options->writes.empty());
}

TEST_F(AuthenticationTest, OnlyMinusOneMakesTheFieldsReadOnly) {
    Show();
    // Only -1 makes the fields read-only; 1 does not, and the sequence alternates so each case
    // also shows that the previous state is undone.
    struct Case {
        BOOL argument;
        bool readOnly;
    } cases[] = {{-1, true}, {1, false}, {-1, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ASSERT_EQ(m_control->ChangeReadOnly(c.argument), S_OK);
        // In read-only mode the button and both labels are disabled, while the edits stay enabled
        // but get ES_READONLY, so typing into them fails.
        EXPECT_EQ(IsWindowEnabled(Item(220)) == FALSE, c.readOnly);
        EXPECT_EQ(IsWindowEnabled(Item(236)) == FALSE, c.readOnly);
        EXPECT_EQ(IsWindowEnabled(Item(237)) == FALSE, c.readOnly);
        EXPECT_EQ((GetWindowLongW(Item(130), GWL_STYLE) & ES_READONLY) != 0, c.readOnly);
        EXPECT_EQ((GetWindowLongW(Item(131), GWL_STYLE) & ES_READONLY) != 0, c.readOnly);
        EXPECT_EQ(snapvue::TypeText(Item(130), L"x") == FALSE, c.readOnly);
    }
    m_control->Close(0);
    // Once closed, the control has no window and no controls to change, so the call fails.
    EXPECT_EQ(m_control->ChangeReadOnly(-1), E_FAIL);  // no window, no controls
}

// Each TypeText call on an edit is expected to raise exactly one change event, taking the count
// from 1 to 3 over the next two calls.
TEST_F(AuthenticationTest, EachChangeNotificationFiresOneEvent) {
    Show();
    auto sink = snapvue::MakeComObject<ChangeSink>();
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(m_control->FindConnectionPoint(DIID__IAuthenticationInfoEvents, point.GetAddressOf()),
              S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink->Identity(), &cookie), S_OK);
    ASSERT_TRUE(snapvue::TypeText(Item(130), L"a"));
    EXPECT_EQ(sink->changes, 1);
    ASSERT_TRUE(snapvue::TypeText(Item(131), L"b"));
    ASSERT_TRUE(snapvue::TypeText(Item(131), L"bc"));
    EXPECT_EQ(sink->changes, 3);
    // Unadvising before the sink is released leaves the control holding no reference to it.
    point->Unadvise(cookie);
}

// Opens the advanced dialog with the Advanced button; check runs inside the dialog's loop.
void OpenAdvanced(snapvue::AuthenticationInfo* control, std::function<void(HWND)> check) {
    // The observer must be installed before the click because the dialog is modal: check runs
    // inside its loop, and the item 229 command sent afterwards is what lets the click return; the
    // lambda captures check by reference, which holds because the observer is cleared before this
    // function returns.
    snapvue::SetModalDialogObserver([&](HWND dialog) {
        check(dialog);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(229, BN_CLICKED), 0);
    });
    HWND button = GetDlgItem(control->Window(), 220);
    ASSERT_TRUE(snapvue::ClickByUser(button));
    // Clearing the observer here keeps it from running on any later dialog with a dangling
    // reference to check.
    snapvue::SetModalDialogObserver(nullptr);
}

TEST_F(AuthenticationTest, AdvancedDialogOpensTheRightAddress) {
    // The cases trace the address choice: a non-blank stored address wins; otherwise a non-blank
    // start address is shown, opened and stored; otherwise the initial address is opened while the
    // edit shows the start address as it is; a blank initial address opens nothing, and text made
    // only of spaces counts as blank throughout.
    struct Case {
        const char* name;
        const wchar_t* stored;   // "AuthenticationUrl"
        const wchar_t* start;    // the host's start address
        const wchar_t* initial;  // "AuthInitUrl"
        const wchar_t* shown;    // the address edit
        std::vector<std::wstring> opened;
        bool storesStart;
    } cases[] = {
        {"stored address",
         L"http://stored/",
         L"http://start/",
         nullptr,
         L"http://stored/",
         {L"http://stored/"},
         false},
        {"start address used and stored",
         nullptr,
         L"http://start/",
         nullptr,
         L"http://start/",
         {L"http://start/"},
         true},
        {"spaces count as blank",
         L"   ",
         L"http://start/",
         nullptr,
         L"http://start/",
         {L"http://start/"},
         true},
        {"initial address when the start is blank",
         nullptr,
         L" ",
         L"http://init/",
         L" ",
         {L"http://init/"},
         false},
        {"a blank initial address opens nothing", nullptr, L"", L"  ", L"", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh options are made for each case before Show, so the new site hands out this case's
        // settings only.
        m_options = snapvue::MakeComObject<FakeOptions>();
        if (c.stored) m_options->Set(L"SnapShot", L"AuthenticationUrl", c.stored);
        if (c.start) {
            // The host's start address lives in a different section under the key "_default".
            m_options->Set(L"addin manager\\web\\startup settings\\url", L"_default", c.start);
        }
        if (c.initial) m_options->Set(L"SnapShot", L"AuthInitUrl", c.initial);
        Show();
        bool seen = false;
        OpenAdvanced(m_control.Get(), [&](HWND dialog) {
            seen = true;
            EXPECT_EQ(Text(dialog), L"高级身份验证");
            EXPECT_EQ(Text(GetDlgItem(dialog, 227)), c.shown);
            EXPECT_EQ(snapvue::AdvancedAuthenticationNavigations(dialog), c.opened);
        });
        EXPECT_TRUE(seen);
        bool stored = false;
        // Every write is scanned, and for each write of the stored address its value must equal
        // the case's start address.
        for (const auto& [key, value] : m_options->writes) {
            if (key == L"SnapShot|AuthenticationUrl") {
                stored = true;
                EXPECT_EQ(snapvue::BstrToWstring(value.bstrVal), c.start);
            }
        }
        // Whether the address was stored must match the case, so the stored-address and
        // initial-address cases must leave it unwritten.
        EXPECT_EQ(stored, c.storesStart);
        // The control is closed before the next case shows a new one in the same container.
        m_control->Close(0);
    }
}

TEST_F(AuthenticationTest, GoStoresAndOpensTheTypedAddress) {
    Show();
    OpenAdvanced(m_control.Get(), [&](HWND dialog) {
        ASSERT_TRUE(snapvue::TypeText(GetDlgItem(dialog, 227), L"http://typed/"));
        // Clicking item 225 both opens the typed address and stores it, as the navigation list and
        // the last write show.
        ASSERT_TRUE(snapvue::ClickByUser(GetDlgItem(dialog, 225)));
        EXPECT_EQ(snapvue::AdvancedAuthenticationNavigations(dialog),
                  std::vector<std::wstring>{L"http://typed/"});
        // The dialog answers this registered message with a nonzero result.
        const UINT getControl = RegisterWindowMessageW(L"WM_ATLGETCONTROL");
        EXPECT_NE(SendMessageW(dialog, getControl, 0, 0), 0);
    });
    ASSERT_FALSE(m_options->writes.empty());
    EXPECT_EQ(m_options->writes.back().first, L"SnapShot|AuthenticationUrl");
    EXPECT_EQ(snapvue::BstrToWstring(m_options->writes.back().second.bstrVal), L"http://typed/");
}

TEST(AdvancedAuthenticationLayout, FollowsTheClientSize) {
    // Each control id maps to its preferred size, which the layout places within the given client
    // size.
    const snapvue::ControlSizes sizes = {
        {234, {560, 36}}, {235, {75, 23}}, {229, {70, 23}}, {226, {60, 20}},
        {227, {400, 22}}, {225, {80, 23}}, {231, {1, 1}},   {230, {1, 1}},
    };
    // At 640 by 480 the right-hand button 235 (75 by 23) ends 13 from the right edge and starts 27
    // from the bottom: left = 640 - 13 - 75 = 552, top = 480 - 27 = 453; button 229 ends 8 to its
    // left at 544, edit 227 ends 8 before button 225 at 547 - 8 = 539, and area 231 stops 15 above
    // the edit row at 424 - 15 = 409, with 230 inset one pixel on each side.
    struct Case {
        int width, height;
        std::map<int, RECT> expected;
    } cases[] = {
        {640,
         480,
         {{234, {5, 10, 565, 46}},
          {235, {552, 453, 627, 476}},
          {229, {474, 453, 544, 476}},
          {226, {5, 424, 65, 444}},
          {227, {73, 424, 539, 446}},
          {225, {547, 424, 627, 447}},
          {231, {5, 61, 627, 409}},
          {230, {6, 62, 626, 408}}}},
        {800,
         300,
         {{235, {712, 273, 787, 296}},
          {229, {634, 273, 704, 296}},
          {227, {73, 244, 699, 266}},
          {231, {5, 61, 787, 229}},
          {230, {6, 62, 786, 228}}}},
    };
    // The 800 by 300 case lists only the rectangles that move with the size, and only the listed
    // ids are checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto rects = snapvue::LayOutAdvancedAuthentication(c.width, c.height, sizes);
        for (const auto& [id, rect] : c.expected) {
            SCOPED_TRACE(id);
            EXPECT_EQ(rects[id].left, rect.left);
            EXPECT_EQ(rects[id].top, rect.top);
            EXPECT_EQ(rects[id].right, rect.right);
            EXPECT_EQ(rects[id].bottom, rect.bottom);
        }
    }
    // The minimum width is 570, the 560 width of item 234 plus 5 on each side.
    POINT minimum = snapvue::AdvancedAuthenticationMinimumSize(sizes);
    EXPECT_EQ(minimum.x, 570);
    EXPECT_EQ(minimum.y, 300);
}

TEST_F(AuthenticationTest, AdvancedDialogKeepsItsMinimumTrackingSize) {
    Show();
    OpenAdvanced(m_control.Get(), [&](HWND dialog) {
        MINMAXINFO limits{};
        // The limits are asked for directly with WM_GETMINMAXINFO, outside any real resize.
        SendMessageW(dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        EXPECT_EQ(limits.ptMinTrackSize.x, 570);  // the instruction's 560 + 10
        EXPECT_EQ(limits.ptMinTrackSize.y, 300);
        // A user resize down to 100 by 100 must be held at the minimum, leaving a 570 by 300
        // client area.
        ASSERT_TRUE(snapvue::ResizeByUser(dialog, 100, 100));
        RECT client{};
        GetClientRect(dialog, &client);
        EXPECT_EQ(client.right, 570);
        EXPECT_EQ(client.bottom, 300);
        RECT help{};
        GetWindowRect(GetDlgItem(dialog, 235), &help);
        POINT at{help.left, help.top};
        ScreenToClient(dialog, &at);
        // At the minimum size the layout rule gives button 235 a top-left corner of 570 - 75 - 13
        // = 482 and 300 - 27 = 273.
        EXPECT_EQ(at.x, 570 - 75 - 13);
        EXPECT_EQ(at.y, 300 - 27);
    });
}

}  // namespace
