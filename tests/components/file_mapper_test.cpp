/*
 * Tests the file mapper against string values under the FileMappings key: each value name is a
 * source path or, when it ends in a slash, a folder, and its data is the replacement. An unmapped
 * path yields S_OK with an empty, non-null result.
 */
#include "components/file_mapper.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "platform/registry/reg_key.h"
#include "tests/components/components_fixture.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;

constexpr const wchar_t* kMappings = L"Software\\Snapvue\\FileMappings";

class FileMapperTest : public snapvue::test::ComponentsTest {
protected:
    void SetUp() override {
        ComponentsTest::SetUp();
        m_mapper = Create<IFileMapper>(kFileMapperProgId);
        ASSERT_TRUE(m_mapper);
    }
    void TearDown() override {
        // Both roots are cleared after each test, because the mapper reads both and a leftover
        // value would change the next test's results.
        RegDeleteTreeW(HKEY_CURRENT_USER, kMappings);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMappings);
    }

    static void Map(HKEY root, const wchar_t* from, const wchar_t* to) {
        snapvue::RegKey key;
        ASSERT_EQ(key.Create(root, kMappings), ERROR_SUCCESS);
        ASSERT_EQ(key.SetString(from, to), ERROR_SUCCESS);
    }

    // Also checks that the output is a non-null BSTR even when nothing maps.
    std::wstring MapFile(const wchar_t* path, HRESULT expected = S_OK) {
        Bstr mapped;
        EXPECT_EQ(m_mapper->MapFile(Bstr(path).Get(), mapped.Out()), expected);
        EXPECT_NE(mapped.Get(), nullptr);
        return mapped.ToWstring();
    }

    ComPtr<IFileMapper> m_mapper;
};

TEST_F(FileMapperTest, WithoutConfigurationEveryPathStays) {
    EXPECT_EQ(MapFile(L"/snap/Page12.inf"), L"");
    EXPECT_EQ(MapFile(L""), L"");
    // A null path is treated like an empty one: S_OK and no mapping.
    EXPECT_EQ(MapFile(nullptr), L"");
    // An empty configuration key is no configuration either.
    snapvue::RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kMappings), ERROR_SUCCESS);
    EXPECT_EQ(MapFile(L"/snap/Page12.inf"), L"");
    EXPECT_EQ(m_mapper->MapFile(Bstr(L"/snap/x").Get(), nullptr), E_POINTER);
}

TEST_F(FileMapperTest, MapsExactPathsAndFolders) {
    Map(HKEY_CURRENT_USER, L"/snap/Page12.inf", L"/store/42.inf");
    Map(HKEY_CURRENT_USER, L"/old/", L"/new");
    Map(HKEY_CURRENT_USER, L"/old/deep/", L"/elsewhere/");
    Map(HKEY_CURRENT_USER, L"/old/exact.htm", L"/exact/one.htm");
    Map(HKEY_CURRENT_USER, L"/ignored/", L"");
    snapvue::RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kMappings), ERROR_SUCCESS);
    // A DWORD value under a folder name, to show that only string data counts as a mapping.
    ASSERT_EQ(key.SetDword(L"/number/", 5), ERROR_SUCCESS);

    // Traced: /old/sub/a.htm matches folder /old/ and keeps sub/a.htm, giving /new/sub/a.htm;
    // /old/deep/a.htm also matches /old/, but the longer /old/deep/ wins.
    struct Case {
        const wchar_t* path;
        const wchar_t* mapped;
    } cases[] = {
        {L"/snap/Page12.inf", L"/store/42.inf"},
        // POSIX paths compare with their case.
        {L"/snap/page12.inf", L""},
        {L"/snap/Page12.inf.bak", L""},
        {L"/old/a.htm", L"/new/a.htm"},
        {L"/old/sub/a.htm", L"/new/sub/a.htm"},
        {L"/old/", L"/new"},
        {L"/old", L""},
        {L"/older/a.htm", L""},
        // The longest folder wins, an exact name beats every folder.
        {L"/old/deep/a.htm", L"/elsewhere/a.htm"},
        {L"/old/exact.htm", L"/exact/one.htm"},
        // Empty data and values that are not strings map nothing.
        {L"/ignored/a.htm", L""},
        {L"/number/a.htm", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.path));
        EXPECT_EQ(MapFile(c.path), c.mapped);
    }
}

TEST_F(FileMapperTest, UserMappingsComeBeforeMachineMappingsAndChangesApplyAtOnce) {
    Map(HKEY_LOCAL_MACHINE, L"/snap/a.inf", L"/machine/a.inf");
    Map(HKEY_LOCAL_MACHINE, L"/snap/b.inf", L"/machine/b.inf");
    Map(HKEY_CURRENT_USER, L"/snap/a.inf", L"/user/a.inf");
    // The user value shadows the machine one only for its own name; b.inf, absent under the user
    // key, still resolves through the machine key.
    EXPECT_EQ(MapFile(L"/snap/a.inf"), L"/user/a.inf");
    EXPECT_EQ(MapFile(L"/snap/b.inf"), L"/machine/b.inf");

    snapvue::RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kMappings), ERROR_SUCCESS);
    // Deleting the user value takes effect on the very next call, so the mapper rereads the
    // registry rather than caching it.
    ASSERT_EQ(key.DeleteValue(L"/snap/a.inf"), ERROR_SUCCESS);
    EXPECT_EQ(MapFile(L"/snap/a.inf"), L"/machine/a.inf");
}

}  // namespace
