// The viewer's options page and the user name and password page, opened through the page
// protocol in a frame window as a host's property frame does, and the object that names the
// user page.
#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/user/dialog.h"
#include "snapvue/class_ids.h"
#include "tests/support/product_module.h"
#include "tests/ui/ui_fakes.h"
#include "ui/ssv_prop_page.h"
#include "ui/test_settings_pages.h"
#include "ui/user_pwd_page.h"
#include "viewer/snapshot_viewer.h"

namespace {

using snapvue::ComPtr;
using uitest::FakeSupplier;
using uitest::Variant;

// Counts only the status changes that carry the dirty flag.
class FrameSite final : public snapvue::ComBase<IPropertyPageSite> {
public:
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override {
        if (flags & PROPPAGESTATUS_DIRTY) ++dirtyReports;
        return S_OK;
    }
    int dirtyReports = 0;
};

// A frame window with one page in it.
class PageTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(m_com.Result())); }
    void TearDown() override {
        // Deactivating before the frame is destroyed lets the page take down its dialog while its
        // parent still exists; IsWindow guards against a second TearDown, since one test calls
        // TearDown itself.
        if (m_page) m_page->Deactivate();
        if (IsWindow(m_frame)) DestroyWindow(m_frame);
    }

    // Gives the page its objects and activates it in a new frame window.
    void Open(IPropertyPage* page, std::vector<IUnknown*> objects) {
        // Site first, then objects, then activation, in the order a property frame uses, so the
        // objects are already set when the dialog is created and filled.
        m_page = page;
        m_site = snapvue::MakeComObject<FrameSite>();
        ASSERT_EQ(page->SetPageSite(m_site.Get()), S_OK);
        ASSERT_EQ(page->SetObjects(static_cast<ULONG>(objects.size()), objects.data()), S_OK);
        // Standard controls are registered before Activate creates the page's dialog.
        snapvue::RegisterStandardControls();
        m_frame = CreateWindowExW(0, L"Static", L"Frame", WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(m_frame, nullptr);
        RECT rect{0, 0, 400, 300};
        ASSERT_EQ(page->Activate(m_frame, &rect, FALSE), S_OK);
        ASSERT_EQ(page->Show(SW_SHOW), S_OK);
        // The page's dialog is looked up as a child of the frame, and Item reads controls from it.
        m_dialog = snapvue::ChildDialog(m_frame);
        ASSERT_NE(m_dialog, nullptr);
    }
    HWND Item(int id) { return GetDlgItem(m_dialog, id); }
    // Reads the control's own WS_VISIBLE bit, so the result does not depend on whether its parents
    // are visible.
    bool Shown(int id) { return (GetWindowLongW(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }
    std::wstring Text(HWND hwnd) {
        wchar_t buffer[256] = {};
        GetWindowTextW(hwnd, buffer, 256);
        return buffer;
    }
    // GetPageInfo allocates all three strings with the COM task allocator, so each must be freed,
    // even when only the title is used.
    std::wstring Title() {
        PROPPAGEINFO info{};
        EXPECT_EQ(m_page->GetPageInfo(&info), S_OK);
        std::wstring title = info.pszTitle;
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
        return title;
    }

    snapvue::ComInitializer m_com;
    ComPtr<IPropertyPage> m_page;
    ComPtr<FrameSite> m_site;
    HWND m_frame = nullptr;
    HWND m_dialog = nullptr;
};

// Builds a supplier that returns the given values for the five settings the options page reads.
ComPtr<FakeSupplier> Supplier(bool images, bool java, bool activeX, bool offline, LONG scripts) {
    auto supplier = snapvue::MakeComObject<FakeSupplier>();
    supplier->values[webLoadImages] = Variant(images);
    supplier->values[webJavaApplets] = Variant(java);
    supplier->values[webActiveXControls] = Variant(activeX);
    supplier->values[webOffLine] = Variant(offline);
    supplier->values[webAutoRunScripts] = Variant(scripts);
    return supplier;
}

TEST_F(PageTest, OptionsPageShowsTheFirstViewerAndAppliesToBoth) {
    // The two suppliers differ in every value, so the page's display shows whose values it took.
    auto first = Supplier(true, false, true, false, 2);
    auto second = Supplier(false, true, false, true, 0);
    auto page = snapvue::MakeComObject<snapvue::SSVPropPage>();
    Open(page.Get(),
         {static_cast<ISupplyProps*>(first.Get()), static_cast<ISupplyProps*>(second.Get())});
    EXPECT_EQ(Title(), L"ShotPane");
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, 201), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, 202), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, 203), BST_CHECKED);
    // Script mode 2 selects entry 2 of the three entries.
    EXPECT_EQ(SendMessageW(Item(214), CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(Item(214), CB_GETCOUNT, 0, 0), 3);
    // Note 219 is shown because the ActiveX box is checked, while the other two items stay hidden.
    EXPECT_TRUE(Shown(219));
    EXPECT_FALSE(Shown(204));
    EXPECT_FALSE(Shown(205));
    // Filling the page from its objects does not make it dirty.
    EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);

    // One user change makes the page dirty and reports this to the site once.
    ASSERT_TRUE(snapvue::SelectByUser(Item(214), 0));
    EXPECT_EQ(m_page->IsPageDirty(), S_OK);
    EXPECT_EQ(m_site->dirtyReports, 1);
    ASSERT_EQ(m_page->Apply(), S_OK);
    EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);
    // Apply writes the page's values, not each supplier's own, to every object: both get ActiveX
    // true, Java false and script mode 0, even though the second supplier had ActiveX false.
    for (FakeSupplier* supplier : {first.Get(), second.Get()}) {
        ASSERT_EQ(supplier->writes.size(), 5u);
        const LONG order[] = {webActiveXControls, webJavaApplets, webLoadImages, webOffLine,
                              webAutoRunScripts};
        // The write order is fixed and differs from the order in which the values were read.
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(supplier->writes[i].first, order[i]);
        EXPECT_EQ(supplier->writes[0].second.vt, VT_BOOL);
        EXPECT_EQ(supplier->writes[0].second.boolVal, VARIANT_TRUE);
        EXPECT_EQ(supplier->writes[1].second.boolVal, VARIANT_FALSE);
        EXPECT_EQ(supplier->writes[4].second.vt, VT_I4);
        EXPECT_EQ(supplier->writes[4].second.lVal, 0);
    }
}

// The note is shown when the Java or the ActiveX box is checked and hidden when neither is.
TEST_F(PageTest, NoteFollowsJavaAndActiveXBoxes) {
    auto supplier = Supplier(true, false, false, false, 1);
    auto page = snapvue::MakeComObject<snapvue::SSVPropPage>();
    Open(page.Get(), {static_cast<ISupplyProps*>(supplier.Get())});
    EXPECT_FALSE(Shown(219));
    // The box cycles through three states: unchecked, checked, then indeterminate.
    ASSERT_TRUE(snapvue::ClickByUser(Item(202)));  // unchecked -> checked
    EXPECT_TRUE(Shown(219));
    ASSERT_TRUE(snapvue::ClickByUser(Item(202)));  // checked -> indeterminate
    ASSERT_TRUE(snapvue::ClickByUser(Item(202)));  // -> unchecked
    EXPECT_FALSE(Shown(219));
    ASSERT_TRUE(snapvue::ClickByUser(Item(201)));  // images do not touch the note
    EXPECT_FALSE(Shown(219));
    // Four clicks give four dirty reports, one per click, including the images click that leaves
    // the note alone.
    EXPECT_EQ(m_site->dirtyReports, 4);
}

TEST_F(PageTest, ScriptModesOutsideTheListSelectAutomatic) {
    // Both a mode above the list and a negative mode fall back to entry 1.
    for (LONG mode : {7L, -1L}) {
        SCOPED_TRACE(mode);
        auto supplier = Supplier(true, false, false, false, mode);
        auto page = snapvue::MakeComObject<snapvue::SSVPropPage>();
        Open(page.Get(), {static_cast<ISupplyProps*>(supplier.Get())});
        EXPECT_EQ(SendMessageW(Item(214), CB_GETCURSEL, 0, 0), 1);
        wchar_t entry[16] = {};
        // CB_GETLBTEXT takes no buffer size, so the 16-character buffer must hold the whole entry.
        SendMessageW(Item(214), CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(entry));
        EXPECT_EQ(std::wstring(entry), L"自动");
        // The page is torn down and released by hand so the next mode opens on a fresh page; the
        // fixture's own TearDown then finds no page and no window.
        TearDown();
        m_page.Reset();
    }
}

// An object without the supplier interface leaves every box indeterminate, including the hidden
// box 205.
TEST_F(PageTest, WithoutSuppliersBoxesAreIndeterminateAndNothingIsWritten) {
    auto options = snapvue::MakeComObject<uitest::FakeOptions>();  // no ISupplyProps
    auto page = snapvue::MakeComObject<snapvue::SSVPropPage>();
    Open(page.Get(), {static_cast<IUnknown*>(static_cast<ISettingsProvider*>(options.Get()))});
    for (int id : {201, 202, 203, 205})
        EXPECT_EQ(IsDlgButtonChecked(m_dialog, id), BST_INDETERMINATE);
    // With no values to show, the combo box selects entry 1.
    EXPECT_EQ(SendMessageW(Item(214), CB_GETCURSEL, 0, 0), 1);
    // Apply still succeeds and writes nothing.
    EXPECT_EQ(m_page->Apply(), S_OK);
    EXPECT_TRUE(options->writes.empty());
}

// The user page on real viewers whose settings come from a host provider.
class UserPageTest : public PageTest {
protected:
    // The viewer makes its settings object from the module.
    static void SetUpTestSuite() { ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK); }

    // Every setting the viewer reads is seeded with 1 under the empty section, for example the key
    // "|LoadImages", since the root given below is empty.
    ComPtr<snapvue::SnapshotViewer> Viewer(uitest::FakeOptions* provider) {
        // The settings a viewer insists on reading.
        for (const wchar_t* name : {L"LoadActiveX", L"LoadJavaApplets", L"LoadImages",
                                    L"RunScripts", L"WorkOffline", L"AutoScriptsRun"}) {
            provider->values[std::wstring(L"|") + name] = Variant(LONG{1});
        }
        auto viewer = snapvue::MakeComObject<snapvue::SnapshotViewer>();
        // The provider reaches the viewer as an IDispatch inside a VARIANT.
        Variant source(static_cast<IDispatch*>(provider));
        snapvue::Bstr root(L"");
        EXPECT_EQ(viewer->SetSettingsRegRoot(source, root.Get()), S_OK);
        return viewer;
    }
};

TEST_F(UserPageTest, FillsFromTheSettingsAndAppliesTypedValues) {
    auto provider = snapvue::MakeComObject<uitest::FakeOptions>();
    provider->Set(L"", L"UserName", L"bob");
    provider->Set(L"", L"Password", L"pw");
    auto viewer = Viewer(provider.Get());
    auto page = snapvue::MakeComObject<snapvue::UserPwdPP>();
    Open(page.Get(), {static_cast<ISnapshotViewer7*>(viewer.Get())});
    EXPECT_EQ(Title(), L"ShotPane");
    // The page gives the frame window its own title.
    EXPECT_EQ(Text(m_frame), L"测试设置");
    EXPECT_EQ(Text(Item(130)), L"bob");
    EXPECT_EQ(Text(Item(131)), L"pw");
    EXPECT_EQ(Text(Item(207)), L"以下用户名和密码将用于访问 ShotPane 中受密码保护的页面。");
    EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);  // filling is not a change

    ASSERT_TRUE(snapvue::TypeText(Item(130), L"alice"));
    ASSERT_TRUE(snapvue::TypeText(Item(131), L"secret"));
    EXPECT_EQ(m_page->IsPageDirty(), S_OK);
    // One dirty report per edit that was typed into.
    EXPECT_EQ(m_site->dirtyReports, 2);
    // Writes made while the viewer was set up are cleared, so only the ones Apply makes are
    // counted.
    provider->writes.clear();
    ASSERT_EQ(m_page->Apply(), S_OK);
    EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);
    ASSERT_EQ(provider->writes.size(), 2u);
    // The empty section gives keys such as "|UserName", user name first and password second.
    EXPECT_EQ(provider->writes[0].first, L"|UserName");
    EXPECT_EQ(snapvue::BstrToWstring(provider->writes[0].second.bstrVal), L"alice");
    EXPECT_EQ(provider->writes[1].first, L"|Password");
    EXPECT_EQ(snapvue::BstrToWstring(provider->writes[1].second.bstrVal), L"secret");
}

// When the provider names a particular application under its app-info section, the page uses a
// different title and explanatory text.
TEST_F(UserPageTest, StresserHostGetsItsOwnTitleAndText) {
    auto provider = snapvue::MakeComObject<uitest::FakeOptions>();
    provider->Set(L"FennaAppInfo", L"AppName", L"Orbel Stresser");
    auto viewer = Viewer(provider.Get());
    auto page = snapvue::MakeComObject<snapvue::UserPwdPP>();
    Open(page.Get(), {static_cast<ISnapshotViewer7*>(viewer.Get())});
    EXPECT_EQ(Title(), L"用户信息");
    EXPECT_EQ(Text(Item(207)),
              L"当在 Conductor 中运行测试或使用 ShotPane 时，需要使用下面的用户名和密码访问受密码保"
              L"护的页。");
    // Nothing stored yet: the edits stay empty, yet what is typed can be applied.
    EXPECT_EQ(Text(Item(130)), L"");
    ASSERT_TRUE(snapvue::TypeText(Item(130), L"carol"));
    EXPECT_EQ(m_page->IsPageDirty(), S_OK);
}

// Given only a supplier and no viewer settings, the user page has nothing to write to, so Apply
// fails, unlike the options page, which returns S_OK with no suppliers.
TEST_F(UserPageTest, WithoutSettingsObjectApplyFails) {
    auto supplier = Supplier(true, false, false, false, 1);
    auto page = snapvue::MakeComObject<snapvue::UserPwdPP>();
    Open(page.Get(), {static_cast<ISupplyProps*>(supplier.Get())});
    EXPECT_EQ(m_page->Apply(), E_FAIL);
}

TEST(TestSettingsSpecifier, NamesTheUserPage) {
    auto specifier = snapvue::MakeComObject<snapvue::TestSettingsSpecifier>();
    // A null out-pointer is refused before anything is allocated.
    EXPECT_EQ(specifier->GetPages(nullptr), E_POINTER);
    CAUUID pages{};
    // The page array is allocated for the caller, who frees it with CoTaskMemFree; the same CAUUID
    // is then reused for the viewer's pages.
    ASSERT_EQ(specifier->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u);
    EXPECT_TRUE(IsEqualGUID(pages.pElems[0], CLSID_UserPwdPP));
    CoTaskMemFree(pages.pElems);

    auto viewer = snapvue::MakeComObject<snapvue::SnapshotViewer>();
    ASSERT_EQ(viewer->GetPages(&pages), S_OK);
    // The viewer's first page is the options page, not the user page.
    EXPECT_TRUE(IsEqualGUID(pages.pElems[0], CLSID_SSVPropPage));
    CoTaskMemFree(pages.pElems);
}

}  // namespace
