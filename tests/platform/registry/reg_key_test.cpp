/*
 * Tests RegKey, an owning wrapper around one HKEY, against the registry calls it wraps. Create and
 * Open replace the held handle only on success, the Query and Set helpers check value types and
 * leave their outputs untouched on error, and an empty RegKey answers ERROR_INVALID_HANDLE
 * everywhere. Ownership follows move semantics: moving leaves the source empty, move assignment
 * and the destructor close the handle they drop, and Release hands it to the caller.
 */
#include "platform/registry/reg_key.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using snapvue::RegKey;

class RegKeyTest : public testing::Test {
protected:
    // Every test works under HKCU\RegKeyTests and the whole tree is removed afterwards, so each
    // test starts with no such key.
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"RegKeyTests"); }
};

TEST_F(RegKeyTest, CreatesOpensAndRoundTripsValues) {
    RegKey key;
    DWORD disposition = 0;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"RegKeyTests\\Values", &disposition), ERROR_SUCCESS);
    // New, because TearDown removed whatever an earlier test left behind.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_TRUE(key);

    const std::wstring longText(3000, L'\u00E9');
    // A null name writes the key's default value; the Inner case holds an embedded NUL, so all
    // three of its characters must come back; REG_EXPAND_SZ text is stored as given.
    struct Case {
        const wchar_t* name;
        std::wstring text;
        DWORD type;
    } cases[] = {
        {L"Plain", L"hello", REG_SZ}, {nullptr, L"the default", REG_SZ},
        {L"Empty", L"", REG_SZ},      {L"Expand", L"%HOME%\\x", REG_EXPAND_SZ},
        {L"Long", longText, REG_SZ},  {L"Inner", std::wstring(L"a\0b", 3), REG_SZ},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(key.SetString(c.name, c.text, c.type), ERROR_SUCCESS);
    }
    ASSERT_EQ(key.SetDword(L"Number", 0xFFFFFFFF), ERROR_SUCCESS);

    RegKey reader;
    // Opened with other case: key names compare without case, and reader is a second handle to the
    // same key.
    ASSERT_EQ(reader.Open(HKEY_CURRENT_USER, L"regkeytests\\VALUES"), ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name ? c.name : L"(default)")));
        // Preset so that a read which left the string alone would show up as a mismatch.
        std::wstring text = L"unchanged";
        EXPECT_EQ(reader.QueryString(c.name, text), ERROR_SUCCESS);
        EXPECT_EQ(text, c.text);
    }
    DWORD number = 0;
    EXPECT_EQ(reader.QueryDword(L"number", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 0xFFFFFFFFu);
    EXPECT_EQ(key.DeleteValue(L"Number"), ERROR_SUCCESS);
    // A value deleted through one handle is gone for the other handle too.
    EXPECT_EQ(reader.QueryDword(L"Number", number), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegKeyTest, WrongTypesAndMissingValuesLeaveTheOutputAlone) {
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"RegKeyTests\\Types"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(L"Number", 5), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(L"Text", L"five"), ERROR_SUCCESS);
    const BYTE blob[4] = {1, 2, 3, 4};
    ASSERT_EQ(RegSetValueExW(key.Get(), L"Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);

    std::wstring text = L"unchanged";
    DWORD number = 77;
    // Text, DWORD and binary values are not converted into one another; asking for the wrong type
    // gives ERROR_UNSUPPORTED_TYPE.
    EXPECT_EQ(key.QueryString(L"Number", text), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(key.QueryString(L"Blob", text), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(key.QueryString(L"Missing", text), ERROR_FILE_NOT_FOUND);
    // None of the failed reads touched their outputs.
    EXPECT_EQ(text, L"unchanged");
    EXPECT_EQ(key.QueryDword(L"Text", number), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(key.QueryDword(L"Blob", number), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(key.QueryDword(L"Missing", number), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(number, 77u);
    // SetString accepts only text types; REG_DWORD is refused and the earlier text stays.
    EXPECT_EQ(key.SetString(L"Text", L"x", REG_DWORD), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.QueryString(L"Text", text), ERROR_SUCCESS);
    EXPECT_EQ(text, L"five");
}

TEST_F(RegKeyTest, FailedOpenKeepsTheHeldKey) {
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"RegKeyTests\\Held"), ERROR_SUCCESS);
    HKEY held = key.Get();
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, L"RegKeyTests\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.Create(HKEY_CURRENT_USER, L"\\Bad"), ERROR_INVALID_PARAMETER);
    // Both failures leave the held handle in place and still usable for writing.
    EXPECT_EQ(key.Get(), held);
    EXPECT_EQ(key.SetDword(L"still", 1), ERROR_SUCCESS);
}

TEST_F(RegKeyTest, OwnershipMovesAndTheOwnerCloses) {
    HKEY raw = nullptr;
    {
        RegKey first;
        ASSERT_EQ(first.Create(HKEY_CURRENT_USER, L"RegKeyTests\\Owned"), ERROR_SUCCESS);
        raw = first.Get();
        RegKey second(std::move(first));
        // Moving out leaves the source empty.
        EXPECT_FALSE(first);
        EXPECT_EQ(second.Get(), raw);

        RegKey third;
        ASSERT_EQ(third.Open(HKEY_CURRENT_USER, L"RegKeyTests"), ERROR_SUCCESS);
        HKEY replaced = third.Get();
        third = std::move(second);
        EXPECT_EQ(third.Get(), raw);
        // Move assignment closed the key third held before, so closing it again fails.
        EXPECT_EQ(RegCloseKey(replaced), ERROR_INVALID_HANDLE) << "assignment closed the old key";
    }
    // The destructor of third, the last owner, closed the key.
    EXPECT_EQ(RegCloseKey(raw), ERROR_INVALID_HANDLE) << "the destructor closed the key";

    RegKey released;
    ASSERT_EQ(released.Open(HKEY_CURRENT_USER, L"RegKeyTests\\Owned"), ERROR_SUCCESS);
    // Release gives up ownership without closing; the caller must close the handle itself.
    HKEY mine = released.Release();
    EXPECT_FALSE(released);
    EXPECT_EQ(RegCloseKey(mine), ERROR_SUCCESS);
}

TEST_F(RegKeyTest, EmptyKeyAnswersInvalidHandle) {
    RegKey empty;
    std::wstring text;
    DWORD number = 0;
    EXPECT_EQ(empty.QueryString(L"x", text), ERROR_INVALID_HANDLE);
    EXPECT_EQ(empty.QueryDword(L"x", number), ERROR_INVALID_HANDLE);
    EXPECT_EQ(empty.SetString(L"x", L"y"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(empty.SetDword(L"x", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(empty.DeleteValue(L"x"), ERROR_INVALID_HANDLE);
    // Closing an empty RegKey is allowed and leaves it empty.
    empty.Close();
    EXPECT_FALSE(empty);
}

}  // namespace
