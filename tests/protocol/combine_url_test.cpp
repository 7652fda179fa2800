/*
 * Tests for MLFPHandler::CombineUrl, which resolves a link from a snapshot page. A link whose
 * address was saved becomes that file's snapshot URL. An unsaved link becomes its real address, or
 * empty text when the snapshot is offline. An unsaved .htc link becomes a URL that is answered
 * with 404. The fixture saves four files in SetUp, and each test publishes them before combining.
 * The checks cover the result text, result sizes counted in bytes, and the key and pass-through
 * address the handler learns from the first base.
 */
#include "tests/protocol/handler_test_support.h"

#include "platform/wininet/wininet.h"

namespace {

using handlertest::HandlerTest;
using handlertest::Served;
using snapvue::MakeComObject;
using snapvue::MLFPHandler;

class CombineUrlTest : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        m_page = Save(L"http://h/dir/page.htm", "page.htm", "page");
        m_image = Save(L"http://h/dir/img.gif", "img.gif", "GIF89a");
        m_spaced = Save(L"http://h/dir/a%20b.htm", "a b.htm", "spaced");
        m_based =
            Save(L"http://h/other/based.htm", "based.htm", "based", 0, L"http://real.test/x/");
    }
    // CombineUrl on a fresh handler (or the one given); the result text, "<S_FALSE>" or
    // "<failed>".
    std::wstring Combine(const std::wstring& base, const wchar_t* relative, DWORD flags = 0,
                         MLFPHandler* handler = nullptr) {
        // A fresh handler is made on every call, and own keeps it alive until the result is read.
        auto own = NewHandler();
        if (handler == nullptr) handler = own.Get();
        wchar_t result[4096];
        DWORD size = 0;
        // The capacity is passed as 4096, which ResultSizesAreCountedInBytes shows is a count of
        // bytes.
        HRESULT hr = handler->CombineUrl(base.c_str(), relative, flags, result, 4096, &size, 0);
        // S_FALSE is mapped to its own marker so a row can tell it apart from a failure.
        if (hr == S_FALSE) return L"<S_FALSE>";
        if (hr != S_OK) return L"<failed>";
        // The size counts bytes including the NUL: a 20-character result reports 42.
        EXPECT_EQ(size, 2 * std::wcslen(result) + 2);
        return result;
    }
    std::wstring PageUrl() const { return Url(m_page, L"http://h/dir/page.htm"); }

    std::wstring m_page, m_image, m_spaced, m_based;
};

TEST_F(CombineUrlTest, LinksMapToSavedFilesOrToTheirAddress) {
    Publish();
    // A link given relative or absolute maps the same way. With ICU_NO_ENCODE a space is still
    // escaped to find "a%20b.htm". The page itself gives its real address, and an unknown key
    // falls back to plain resolution.
    struct Case {
        const char* name;
        std::wstring base;
        const wchar_t* relative;
        DWORD flags;
        std::wstring expected;
    } cases[] = {
        {"saved image", PageUrl(), L"img.gif", 0, Url(m_image, L"http://h/dir/img.gif")},
        {"saved, by absolute address", PageUrl(), L"http://h/dir/img.gif", 0,
         Url(m_image, L"http://h/dir/img.gif")},
        {"not saved", PageUrl(), L"../missing.gif", 0, L"http://h/missing.gif"},
        {"space escaped to find the file", PageUrl(), L"a b.htm", ICU_NO_ENCODE,
         Url(m_spaced, L"http://h/dir/a%20b.htm")},
        {"space escaped, still not saved", PageUrl(), L"c d.htm", ICU_NO_ENCODE,
         L"http://h/dir/c%20d.htm"},
        {"behaviour file not saved", PageUrl(), L"beh.HTC", 0,
         snapvue::BuildHtlfpUrlForKey(m_key, L"http://h/dir/page.htm")},
        {"page with a recorded base", Url(m_based, L"http://h/other/based.htm"), L"pic.png", 0,
         L"http://real.test/x/pic.png"},
        {"the page itself", PageUrl(), L"page.htm", 0, L"http://h/dir/page.htm"},
        {"unknown key", snapvue::BuildHtlfpUrl(L"Kestrin0", m_page, L"http://h/dir/page.htm", L""),
         L"img.gif", 0, L"http://h/dir/img.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Combine(c.base, c.relative, c.flags), c.expected);
    }
}

TEST_F(CombineUrlTest, OfflineSnapshotsGiveNothingForUnsavedLinks) {
    Publish();
    // Offline, unsaved links and unsaved behaviour files give empty text, while saved files still
    // map.
    ASSERT_EQ(m_registry.SetOffline(m_key, TRUE), S_OK);
    EXPECT_EQ(Combine(PageUrl(), L"missing.gif"), L"");
    EXPECT_EQ(Combine(PageUrl(), L"beh.htc"), L"");
    EXPECT_EQ(Combine(PageUrl(), L"img.gif"), Url(m_image, L"http://h/dir/img.gif"));
}

TEST_F(CombineUrlTest, BehaviourFileUrlIsAnswered404) {
    Publish();
    // The unsaved .htc link becomes the key's URL for the page, and serving it starts with S_OK
    // but ends S_FALSE with error 404.
    const std::wstring url = Combine(PageUrl(), L"style.htc");
    Served served = Serve(url);
    EXPECT_EQ(served.start, S_OK);
    EXPECT_EQ(served.result, S_FALSE);
    EXPECT_EQ(served.error, 404u);
}

TEST_F(CombineUrlTest, EveryMappedLinkIsServed) {
    Publish();
    // A relative, a spaced and a root-relative link each map to a saved file, and each is served
    // with status 200.
    for (const wchar_t* relative : {L"img.gif", L"a b.htm", L"/dir/img.gif"}) {
        SCOPED_TRACE(snapvue::WideToUtf8(relative));
        Served served = Serve(Combine(PageUrl(), relative, ICU_NO_ENCODE));
        EXPECT_EQ(served.result, S_OK);
        EXPECT_EQ(served.error, 200u);
    }
}

TEST_F(CombineUrlTest, FileAddressesResolveBesideTheSavedPage) {
    // A snapshot captured from local files: links resolve in the page's folder, decoded.
    const std::wstring folder = snapvue::Utf8ToWide(m_dir.Path().string());
    const std::wstring pageAddress = L"file://" + folder + L"/page.htm";
    const std::wstring imageAddress = L"file://" + folder + L"/my pic.gif";
    const std::wstring image = Save(imageAddress, "my pic.gif", "GIF89a");
    // The page is registered under its file address so that Url can build a base for it.
    m_table->Set(pageAddress, snapvue::SnapshotFileEntry{m_page, L"", 0});
    Publish();
    const std::wstring base = Url(m_page, pageAddress);
    // "my%20pic.gif" is decoded to match the saved address "my pic.gif", while an unsaved name
    // keeps the plain file address in the folder.
    EXPECT_EQ(Combine(base, L"my%20pic.gif"), Url(image, imageAddress));
    EXPECT_EQ(Combine(base, L"none.gif", ICU_NO_ENCODE), L"file://" + folder + L"/none.gif");
}

TEST_F(CombineUrlTest, ResultSizesAreCountedInBytes) {
    Publish();
    const std::wstring expected = L"http://h/missing.gif";
    const DWORD needed = static_cast<DWORD>(2 * expected.size() + 2);
    struct Case {
        DWORD size;
        HRESULT hr;
    } cases[] = {
        {needed, S_OK}, {needed - 1, S_FALSE}, {static_cast<DWORD>(expected.size() + 1), S_FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        auto handler = NewHandler();
        // The buffer is pre-filled with '#' so a failed call is seen to leave it untouched.
        std::vector<wchar_t> buffer(needed + 1, L'#');
        DWORD size = 0;
        EXPECT_EQ(handler->CombineUrl(PageUrl().c_str(), L"../missing.gif", 0, buffer.data(),
                                      c.size, &size, 0),
                  c.hr);
        if (c.hr == S_OK) {
            EXPECT_EQ(std::wstring(buffer.data()), expected);
            EXPECT_EQ(size, needed);
        } else {
            EXPECT_EQ(buffer[0], L'#');
        }
    }
    auto handler = NewHandler();
    DWORD size = 0;
    // A null base gives E_POINTER even with no result buffer.
    EXPECT_EQ(handler->CombineUrl(nullptr, L"x", 0, nullptr, 0, &size, 0), E_POINTER);
}

TEST_F(CombineUrlTest, LearnsTheKeyOnceAndSetsThePassThroughAddress) {
    Publish();
    auto handler = NewHandler();
    // The key stays empty until a base carrying one is combined.
    EXPECT_EQ(handler->SnapshotKey(), L"");
    Combine(PageUrl(), L"page.htm", 0, handler.Get());
    EXPECT_EQ(handler->SnapshotKey(), m_key);
    // The pass-through address becomes the real address of the base page.
    EXPECT_EQ(snapvue::PassThroughAddress(), L"http://h/dir/page.htm");
    // A later base of another key does not replace the key learnt first.
    Combine(snapvue::BuildHtlfpUrl(L"KestrinOther", m_page, L"http://h/dir/page.htm", L""),
            L"img.gif", 0, handler.Get());
    EXPECT_EQ(handler->SnapshotKey(), m_key);
    // A base with another key clears the pass-through address but leaves the key learnt first.
    EXPECT_EQ(snapvue::PassThroughAddress(), L"");
}

}  // namespace
