// The description reader over the real file components, created by ProgID from the components
// module registered into this test program's registry store.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/registry/registry.h"
#include "protocol/htlfp_url.h"
#include "tests/support/components.h"
#include "tests/support/temp_dir.h"
#include "tests/viewer/description_fakes.h"
#include "viewer/description_reader.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::DescriptionReader;
using snapvue::SnapshotFileTablePtr;
using snapvue::SnapshotLoadState;
using snapvue::SnapshotRegistry;
using snapvue::test::FakeReaderHost;

// EXPECT rather than ASSERT lets this return an empty pointer on failure, and the ASSERT_TRUE in
// SetUp then stops the test.
template <class I>
ComPtr<I> CreateByProgId(const wchar_t* progId) {
    CLSID clsid{};
    ComPtr<I> object;
    EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << snapvue::WideToUtf8(progId);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, snapvue::uuidof<I>(),
                               reinterpret_cast<void**>(object.GetAddressOf())),
              S_OK);
    return object;
}

// The narrow path text is read as UTF-8 and widened.
std::wstring Wide(const std::filesystem::path& path) {
    return snapvue::Utf8ToWide(path.string());
}

class DescriptionReaderComponents : public testing::Test {
protected:
    // Registration runs once, before the first SetUp, so every test can create the components by
    // ProgID.
    static void SetUpTestSuite() { ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK); }

    void SetUp() override {
        // m_com is a member, so COM is already initialised when SetUp runs, and only its result
        // needs checking.
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        m_profile = CreateByProgId<IProfileReader>(kProfileReaderProgId);
        m_paths = CreateByProgId<IPathUtility>(kPathUtilityProgId);
        ASSERT_TRUE(m_profile && m_paths);
    }

    // The viewer's load: the mapper comes from its ProgID.
    HRESULT Load(const std::wstring& section, const std::wstring& file, const std::wstring& path) {
        // Each Load builds a fresh reader, while host, state and registry persist across the Loads
        // of one test.
        DescriptionReader reader(m_profile.Get(), m_paths.Get(), host, registry);
        Bstr s(section), f(file), p(path);
        return reader.Read(s.Get(), f.Get(), p.Get(), state);
    }

    SnapshotRegistry& registry = snapvue::ProcessSnapshotRegistry();
    SnapshotLoadState state;
    // host keeps a reference to state, which is declared before it and is therefore constructed
    // first.
    FakeReaderHost host{state};
    const std::wstring fixtures = Wide(snapvue::test::FixturePath("descriptions"));

    // The process registry outlives each test, so the table this test published is removed to keep
    // it from later tests.
    ~DescriptionReaderComponents() override {
        if (!state.snapshotKey.empty()) registry.Remove(state.snapshotKey);
    }

private:
    // Declared before m_profile and m_paths, so it is destroyed after them and the components are
    // released while COM is still initialised.
    snapvue::ComInitializer m_com;
    ComPtr<IProfileReader> m_profile;
    ComPtr<IPathUtility> m_paths;
};

TEST_F(DescriptionReaderComponents, PublishedStartUrlLeadsBackToItsFileAndAddress) {
    // No section "Other": the section named after the file, [Page12], is read.
    ASSERT_EQ(Load(L"Other", L"Page12.inf", fixtures), S_OK);
    ASSERT_FALSE(state.snapshotKey.empty());
    EXPECT_EQ(state.descriptionPath, fixtures + L"/Page12.inf");
    // Exactly one navigation, to the start URL.
    EXPECT_EQ(host.navigated, std::vector<std::wstring>{state.startUrl});

    // What the protocol handler does with the URL: key -> table, captured address -> entry.
    const std::wstring key = snapvue::GetHtlfpKey(state.startUrl, false);
    const std::wstring file = snapvue::GetHtlfpFileName(state.startUrl, false);
    const std::wstring captured = snapvue::GetCapturedUrl(state.startUrl);
    EXPECT_EQ(key, state.snapshotKey);
    EXPECT_EQ(file, fixtures + L"/Page12_files/top.htm");
    EXPECT_EQ(captured, L"http://shop.example/index.html");
    SnapshotFileTablePtr table = registry.Lookup(key);
    ASSERT_TRUE(table);
    // The table holds three entries for this description.
    EXPECT_EQ(table->Size(), 3u);
    const snapvue::SnapshotFileEntry* entry = table->Find(captured);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->filePath, file);
    EXPECT_EQ(entry->baseUrl, L"http://shop.example/");
    std::ifstream saved(snapvue::WideToUtf8(entry->filePath));
    EXPECT_TRUE(saved.good()) << "the joined path names the saved file";

    // An entry is found by its captured address with the query string kept.
    ASSERT_NE(table->Find(L"http://shop.example/content.html?item=4"), nullptr);
    EXPECT_EQ(state.frameNames.at(L"content"),
              std::vector<std::wstring>{L"Page12_files/content.htm"});
    EXPECT_EQ(state.fileToUrl.at(fixtures + L"/Page12_files/menu.htm"),
              L"http://shop.example/menu.html");
    // AutoScriptsRun 1 and StaticSave=0: scripts are switched off.
    EXPECT_EQ(host.flags & snapvue::kDownloadControlNoScripts, snapvue::kDownloadControlNoScripts);
}

TEST_F(DescriptionReaderComponents, PlainFirstFileIsNavigatedDirectly) {
    // Section "Notes" leads to a single-document load. No table is published and no key is set, so
    // the destructor has nothing to remove.
    ASSERT_EQ(Load(L"Notes", L"Page12.inf", fixtures), S_OK);
    EXPECT_TRUE(state.singleDocumentLoad);
    EXPECT_TRUE(state.snapshotKey.empty());
    EXPECT_EQ(host.navigated, std::vector<std::wstring>{fixtures + L"/Page12_files/notes.txt"});
}

TEST_F(DescriptionReaderComponents, TheMapperRedirectsTheDescriptionFile) {
    // A copy elsewhere stands in for the description the caller names.
    snapvue::test::TempDir dir;
    std::ifstream original(snapvue::test::FixturePath("descriptions/Page12.inf"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(original)), {});
    std::wstring copy = Wide(dir.WriteFile("copies/Page12-copy.inf", bytes));

    // The mapping lives under the current user's key, with the named description path as the value
    // name and the copy's path as its data.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Snapvue\\FileMappings", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring named = fixtures + L"/Page12.inf";
    // The data size counts the terminating null: (size + 1) wide characters.
    ASSERT_EQ(
        RegSetValueExW(key, named.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(copy.c_str()),
                       static_cast<DWORD>((copy.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);

    HRESULT hr = Load(L"Page12", L"Page12.inf", fixtures);
    // The value is deleted before the result is checked, so a failed load does not leave the
    // mapping behind. The key itself remains.
    RegDeleteValueW(key, named.c_str());
    RegCloseKey(key);
    ASSERT_EQ(hr, S_OK);
    // The description is read from the copy, while the saved pages below still resolve against the
    // fixtures folder.
    EXPECT_EQ(state.descriptionPath, copy);
    // Saved pages are still joined to the path argument, not to the copy's folder.
    EXPECT_EQ(snapvue::GetHtlfpFileName(state.startUrl, false),
              fixtures + L"/Page12_files/top.htm");
}

}  // namespace
