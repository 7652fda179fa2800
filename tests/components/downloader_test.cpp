/*
 * Tests the downloader obtained through its provider: local paths and file URLs resolve to the
 * existing file's path, while other schemes, remote hosts, bad escapes and missing or unreadable
 * targets fail with a null output.
 */
#include "components/downloader.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "tests/components/components_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;

class DownloaderTest : public snapvue::test::ComponentsTest {
protected:
    void SetUp() override {
        ComponentsTest::SetUp();
        ComPtr<IDownloaderProvider> provider =
            Create<IDownloaderProvider>(kDownloaderProviderProgId);
        ASSERT_TRUE(provider);
        // The provider hands back an IUnknown, so the test queries it for IDownloader before use.
        ComPtr<IUnknown> downloader;
        ASSERT_EQ(provider->GetDownloader(downloader.GetAddressOf()), S_OK);
        ASSERT_EQ(downloader.As(&m_downloader), S_OK);
    }

    ComPtr<IDownloader> m_downloader;
};

TEST_F(DownloaderTest, GivesLocalFilesAndRefusesTheNetwork) {
    snapvue::test::TempDir dir;
    const std::wstring folder = dir.Path().wstring();
    // Paths cross to wide text as UTF-8 (std::filesystem would go through the C locale).
    const std::wstring page =
        snapvue::Utf8ToWide(dir.WriteFile("saved page \xC3\xA4.htm", "x").string());
    // The name holds a literal percent sign that the URL below must not decode.
    const std::wstring percent = dir.WriteFile("100%.htm", "x").wstring();
    // The same file as page with its spaces and UTF-8 bytes percent-encoded, so a decoded URL must
    // come back equal to page.
    const std::wstring encoded = folder + L"/saved%20page%20%C3%A4.htm";
    struct Case {
        std::wstring name;
        HRESULT hr;
        std::wstring path;
    } cases[] = {
        {page, S_OK, page},
        {L"file://" + encoded, S_OK, page},
        {L"FILE://localhost" + encoded, S_OK, page},
        {L"file:" + page, S_OK, page},
        {L"file://" + encoded + L"#top", S_OK, page},
        {L"file://" + encoded + L"?v=1", S_OK, page},
        // A "%" without two hex digits is a plain character.
        {L"file://" + folder + L"/100%.htm", S_OK, percent},
        {L"file://" + folder + L"/missing.htm", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L""},
        {folder + L"/missing.htm", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L""},
        {folder, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), L""},
        {L"file://" + folder + L"/a%00b.htm", E_INVALIDARG, L""},
        {L"file://server/share/page.htm", INET_E_INVALID_URL, L""},
        {L"file:relative.htm", INET_E_INVALID_URL, L""},
        {L"http://example.com/page.htm", INET_E_DOWNLOAD_FAILURE, L""},
        {L"HTTPS://example.com/page.htm", INET_E_DOWNLOAD_FAILURE, L""},
        {L"ftp://example.com/page.htm", INET_E_DOWNLOAD_FAILURE, L""},
        {L"", E_INVALIDARG, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.name));
        // Preset to a non-empty value so a failing call is seen to replace it rather than leave
        // it.
        Bstr path(L"stale");
        EXPECT_EQ(m_downloader->Download(Bstr(std::wstring_view(c.name)).Get(), path.Out()), c.hr);
        EXPECT_EQ(path.ToWstring(), c.path);
        // On failure the output must be a null BSTR, not merely empty text.
        if (FAILED(c.hr)) {
            EXPECT_EQ(path.Get(), nullptr);
        }
    }
    // The page exists, so E_POINTER here comes only from the null output pointer.
    EXPECT_EQ(m_downloader->Download(Bstr(page.c_str()).Get(), nullptr), E_POINTER);
}

TEST_F(DownloaderTest, ProviderChecksItsArgument) {
    ComPtr<IDownloaderProvider> provider = Create<IDownloaderProvider>(kDownloaderProviderProgId);
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->GetDownloader(nullptr), E_POINTER);
}

}  // namespace
