/*
 * Tests the registry calls of platform/registry against the behaviour of the Win32 registry API
 * they reproduce: creating and opening keys by path, case-blind names that keep their spelling,
 * the HKEY_CLASSES_ROOT view of HKLM\SOFTWARE\Classes, the byte-size protocol of value and
 * enumeration buffers, deletion of keys, trees and values, and the answers given to deleted or
 * unknown handles. Each test runs in the Registry fixture, which creates HKCU\Tests, hands out
 * child keys through Key and closes and deletes them all in TearDown. The tests expect GetText to
 * answer "<error 2>" where a value is missing, 2 being ERROR_FILE_NOT_FOUND.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/registry/registry_test_util.h"

namespace {

using snapvue::test::GetText;
using snapvue::test::KeyExists;
using snapvue::test::MakeKey;
using snapvue::test::OpenKey;
using snapvue::test::SetDword;
using snapvue::test::SetText;

// Every test works below HKCU\Tests, removed afterwards, so tests can share one store.
class Registry : public testing::Test {
protected:
    // Created afresh for every test, so tests share nothing but this root.
    void SetUp() override { m_root = MakeKey(HKEY_CURRENT_USER, L"Tests"); }
    void TearDown() override {
        // Child handles are closed before the tree is deleted; a failing delete would leave keys
        // behind for the next test.
        for (HKEY key : m_opened) RegCloseKey(key);
        EXPECT_EQ(RegCloseKey(m_root), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Tests"), ERROR_SUCCESS);
    }
    // A key below the test root, closed at the end of the test.
    HKEY Key(const wchar_t* path) {
        // Created with every missing parent and recorded so TearDown closes it; callers leave it
        // open.
        HKEY key = MakeKey(m_root, path);
        m_opened.push_back(key);
        return key;
    }

    HKEY m_root = nullptr;
    std::vector<HKEY> m_opened;
};

TEST_F(Registry, CreateMakesEveryMissingKeyAndReportsDisposition) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(m_root, L"A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    // A, B and C were all missing; the disposition reports on the last key.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_TRUE(KeyExists(m_root, L"A"));
    EXPECT_TRUE(KeyExists(m_root, L"A\\B"));

    // The same path in other case and with a trailing backslash opens the existing key.
    ASSERT_EQ(RegCreateKeyExW(m_root, L"a\\b\\c\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Only the last key counts: B exists, D is new.
    ASSERT_EQ(RegCreateKeyExW(m_root, L"A\\B\\D", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    // B already existed, but D did not, so the disposition says created.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, OpenFailsForMissingKeysAndClearsTheResult) {
    Key(L"Present");
    // A non-null sentinel shows that a failed open resets the result to null.
    HKEY key = reinterpret_cast<HKEY>(0x1234);
    EXPECT_EQ(OpenKey(m_root, L"Missing", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(OpenKey(m_root, L"Present\\Missing", &key), ERROR_FILE_NOT_FOUND);
    // A null result pointer is refused for open as for create, and the refused create makes no
    // key.
    EXPECT_EQ(OpenKey(m_root, L"Present", nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExW(m_root, L"X", 0, nullptr, 0, 0, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(KeyExists(m_root, L"X"));
}

TEST_F(Registry, NullOrEmptySubKeyGivesANewHandleToTheSameKey) {
    HKEY key = Key(L"Same");
    // Both a null and an empty subkey name refer to key itself.
    for (const wchar_t* subKey : {static_cast<const wchar_t*>(nullptr), L""}) {
        SCOPED_TRACE(subKey == nullptr ? "null" : "empty");
        HKEY opened = nullptr, created = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(OpenKey(key, subKey, &opened), ERROR_SUCCESS);
        ASSERT_EQ(RegCreateKeyExW(key, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                                  &disposition),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
        // Each call gives a distinct handle, yet a value written through one is read through the
        // others and outlives their closing.
        EXPECT_NE(opened, key);
        EXPECT_NE(created, opened);
        ASSERT_EQ(SetText(opened, L"v", L"via opened"), ERROR_SUCCESS);
        EXPECT_EQ(GetText(key, L"v"), L"via opened");
        EXPECT_EQ(GetText(created, L"v"), L"via opened");
        EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(created), ERROR_SUCCESS);
        EXPECT_EQ(GetText(key, L"v"), L"via opened");
    }
}

TEST_F(Registry, MalformedPathsAreRejected) {
    // Names are limited to 255 characters, so the 256-character one is refused.
    const std::wstring tooLong(256, L'k');
    const std::wstring longest(255, L'k');
    // Open and create share the path rules: a leading, lone or doubled backslash makes an empty
    // name and fails, while one trailing backslash is ignored.
    struct Case {
        std::wstring path;
        LONG expected;
    } cases[] = {
        {L"\\Lead", ERROR_INVALID_PARAMETER}, {L"\\", ERROR_INVALID_PARAMETER},
        {L"A\\\\B", ERROR_INVALID_PARAMETER}, {L"A\\\\", ERROR_INVALID_PARAMETER},
        {tooLong, ERROR_INVALID_PARAMETER},   {L"A\\" + tooLong, ERROR_INVALID_PARAMETER},
        {L"Trail\\", ERROR_SUCCESS},          {longest, ERROR_SUCCESS},
        {L"sp ace\\dot.ted", ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(m_root, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  c.expected);
        // Only a successful create returns a handle to close.
        if (key != nullptr) {
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        }
        LONG open = OpenKey(m_root, c.path.c_str(), &key);
        EXPECT_EQ(open, c.expected);
        if (open == ERROR_SUCCESS) RegCloseKey(key);
    }
    // The three keys are Trail, the 255-character name and sp ace; dot.ted sits below sp ace and
    // is not counted.
    DWORD subKeys = 0;
    ASSERT_EQ(RegQueryInfoKeyW(m_root, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u) << "only the valid paths made keys";
}

TEST_F(Registry, NamesCompareWithoutCaseAndKeepTheirOwnCase) {
    // Greek sigma matches in final and medial form; folding strips no accents, so e and é differ,
    // and dotless ı stays distinct from I.
    struct Case {
        const wchar_t* created;
        const wchar_t* lookedUp;
        bool same;
    } cases[] = {
        {L"MixedCase", L"mIXEDcASE", true},
        {L"\u00C9t\u00E9", L"\u00E9T\u00C9", true},  // É/é
        {L"Stra\u00DFe", L"STRASSE", true},          // full folding: ß -> ss
        {L"\u03A3\u0399\u03A3\u03A5\u03A6\u039F\u03A3",
         L"\u03C3\u03B9\u03C3\u03C5\u03C6\u03BF\u03C2", true},
        {L"\u0414\u043E\u043C", L"\u0434\u041E\u041C", true},  // Cyrillic
        {L"e", L"\u00E9", false},
        {L"I", L"\u0131", false},  // dotless i folds to itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.created)));
        // Makes a subkey under the root and also uses it as the parent of a value with the same
        // name.
        HKEY parent = Key(c.created);
        HKEY key = nullptr;
        // A failed lookup leaves key null, which the next line relies on.
        EXPECT_EQ(OpenKey(m_root, c.lookedUp, &key), c.same ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        if (key != nullptr) RegCloseKey(key);

        ASSERT_EQ(SetText(parent, c.created, L"value"), ERROR_SUCCESS);
        EXPECT_EQ(GetText(parent, c.lookedUp), c.same ? L"value" : L"<error 2>");

        wchar_t name[64];
        DWORD chars = 64;
        ASSERT_EQ(RegEnumValueW(parent, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
        // Enumeration gives the spelling used at creation, not the one used to look up.
        EXPECT_EQ(std::wstring(name, chars), c.created);
        // Deleting by the other spelling removes the key only when the names match; otherwise the
        // key stays until TearDown.
        ASSERT_EQ(RegDeleteTreeW(m_root, c.lookedUp),
                  c.same ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(Registry, CreatingWithOtherCaseOpensTheKeyAndKeepsItsName) {
    Key(L"Original");
    HKEY again = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(m_root, L"ORIGINAL", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again,
                              &disposition),
              ERROR_SUCCESS);
    // A create with other case opens the key rather than making a second one.
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(again);
    wchar_t name[32];
    DWORD chars = 32;
    ASSERT_EQ(RegEnumKeyExW(m_root, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, L"Original");
    chars = 32;
    // Index 1 gives no more items: only one subkey exists, still spelled Original.
    EXPECT_EQ(RegEnumKeyExW(m_root, 1, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

// HKEY_CLASSES_ROOT reads and writes HKLM\SOFTWARE\Classes in both directions, with case ignored
// all along the path.
TEST_F(Registry, ClassesRootIsAViewOfMachineSoftwareClasses) {
    HKEY viaView = MakeKey(HKEY_CLASSES_ROOT, L".snaptest");
    ASSERT_EQ(SetText(viaView, nullptr, L"Snap.Test"), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(viaView), ERROR_SUCCESS);

    HKEY viaMachine = nullptr;
    ASSERT_EQ(OpenKey(HKEY_LOCAL_MACHINE, L"software\\classes\\.SNAPTEST", &viaMachine),
              ERROR_SUCCESS);
    EXPECT_EQ(GetText(viaMachine, L""), L"Snap.Test");
    EXPECT_EQ(RegCloseKey(viaMachine), ERROR_SUCCESS);

    HKEY machine = MakeKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\Snap.Test\\CLSID");
    ASSERT_EQ(SetText(machine, nullptr, L"{1234}"), ERROR_SUCCESS);
    RegCloseKey(machine);
    HKEY view = nullptr;
    ASSERT_EQ(OpenKey(HKEY_CLASSES_ROOT, L"Snap.Test\\CLSID", &view), ERROR_SUCCESS);
    EXPECT_EQ(GetText(view, nullptr), L"{1234}");
    RegCloseKey(view);

    // Values set on the root itself and deletions go through too.
    ASSERT_EQ(SetDword(HKEY_CLASSES_ROOT, L"RootValue", 7), ERROR_SUCCESS);
    DWORD number = 0, bytes = sizeof number;
    // The root value landed in SOFTWARE\Classes, not on HKLM itself.
    EXPECT_EQ(RegQueryValueExW(HKEY_LOCAL_MACHINE, L"RootValue", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&number), &bytes),
              ERROR_FILE_NOT_FOUND);
    HKEY classes = nullptr;
    ASSERT_EQ(OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes", &classes), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(classes, L"RootValue", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&number), &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(RegDeleteValueW(classes, L"RootValue"), ERROR_SUCCESS);
    RegCloseKey(classes);
    // Deleted through the HKLM side, the value is gone from the view as well.
    EXPECT_EQ(RegQueryValueExW(HKEY_CLASSES_ROOT, L"RootValue", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);

    // Tree and key deletions made on either side show on the other.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Snap.Test"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\Snap.Test"));
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.snaptest"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".snaptest"));
}

TEST_F(Registry, ClassesRootComesBackWhenWrittenAfterItsKeyWasDeleted) {
    // Removes all of SOFTWARE, Classes with it, so the view has no key behind it.
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE"), ERROR_SUCCESS);
    HKEY key = nullptr;
    // Opens and reads on the view then report not found.
    EXPECT_EQ(OpenKey(HKEY_CLASSES_ROOT, L"Anything", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(HKEY_CLASSES_ROOT, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    // Writing through the view recreates the whole path down to SOFTWARE\Classes\Back.
    key = MakeKey(HKEY_CLASSES_ROOT, L"Back");
    RegCloseKey(key);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\Back"));
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Back"), ERROR_SUCCESS);
}

// The size protocol of RegQueryValueExW for each kind of value.
TEST_F(Registry, QueryValueFollowsTheSizeProtocol) {
    HKEY key = Key(L"Sizes");
    const BYTE blob[] = {1, 2, 3, 0, 5};
    ASSERT_EQ(SetText(key, L"Text", L"hello"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, L"Number", 0xDEADBEEF), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

    struct Case {
        const wchar_t* name;
        DWORD type;
        DWORD size;
    } cases[] = {
        {L"Text", REG_SZ, 6 * sizeof(wchar_t)},
        {L"NUMBER", REG_DWORD, 4},
        {L"blob", REG_BINARY, 5},
        {L"Empty", REG_BINARY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        // A sentinel type shows the call wrote it.
        DWORD type = 99, bytes = 0;
        // A null data buffer asks only for type and size; text sizes include the NUL, so hello
        // takes 6 wchar_t.
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &bytes), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bytes, c.size);
        // With every output null the call only confirms that the value exists.
        EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

        // Eight spare bytes of 0xAA reveal any write past the data.
        std::vector<BYTE> buffer(c.size + 8, 0xAA);
        // Skipped for the empty value, where c.size - 1 would wrap to 0xFFFFFFFF and stop being a
        // short buffer.
        if (c.size > 0) {
            bytes = c.size - 1;
            // One byte short gives ERROR_MORE_DATA with the needed size written back.
            EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, buffer.data(), &bytes),
                      ERROR_MORE_DATA);
            EXPECT_EQ(bytes, c.size);
            bytes = 0;
            EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, buffer.data(), &bytes),
                      ERROR_MORE_DATA);
            EXPECT_EQ(bytes, c.size);
            EXPECT_EQ(buffer[0], 0xAA) << "a short buffer is left alone";
        }
        // An exact fit succeeds and reports the same size.
        bytes = c.size;
        EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, buffer.data(), &bytes),
                  ERROR_SUCCESS);
        EXPECT_EQ(bytes, c.size);
        bytes = static_cast<DWORD>(buffer.size());
        EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, buffer.data(), &bytes),
                  ERROR_SUCCESS);
        EXPECT_EQ(bytes, c.size) << "a large buffer reports the size of the data";
        EXPECT_EQ(buffer[c.size], 0xAA) << "nothing written past the data";
        // A data buffer without a size pointer is refused.
        EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, buffer.data(), nullptr),
                  ERROR_INVALID_PARAMETER);
    }

    wchar_t text[6];
    // Six wchar_t hold hello and its NUL exactly.
    DWORD bytes = sizeof text;
    ASSERT_EQ(
        RegQueryValueExW(key, L"Text", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &bytes),
        ERROR_SUCCESS);
    EXPECT_STREQ(text, L"hello");
    DWORD number = 0;
    bytes = sizeof number;
    ASSERT_EQ(RegQueryValueExW(key, L"Number", nullptr, nullptr, reinterpret_cast<BYTE*>(&number),
                               &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 0xDEADBEEFu);
    BYTE back[5] = {};
    bytes = sizeof back;
    ASSERT_EQ(RegQueryValueExW(key, L"Blob", nullptr, nullptr, back, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(std::memcmp(back, blob, sizeof blob), 0);

    DWORD type = 99;
    // A missing value reports not found even when only type and size are asked for.
    EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, &type, nullptr, &bytes),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DefaultValueIsTheNullOrEmptyName) {
    HKEY key = Key(L"Default");
    // No default value exists at first.
    EXPECT_EQ(GetText(key, nullptr), L"<error 2>");
    ASSERT_EQ(SetText(key, nullptr, L"by null"), ERROR_SUCCESS);
    // Null and empty names address one value: writing through either replaces it, so the key
    // counts a single value.
    EXPECT_EQ(GetText(key, L""), L"by null");
    ASSERT_EQ(SetText(key, L"", L"by empty"), ERROR_SUCCESS);
    EXPECT_EQ(GetText(key, nullptr), L"by empty");
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(RegDeleteValueW(key, nullptr), ERROR_SUCCESS);
    // Already deleted through the null name, so the empty name finds nothing.
    EXPECT_EQ(RegDeleteValueW(key, L""), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, TextReadsBackTerminatedHoweverItWasWritten) {
    HKEY key = Key(L"Text");
    // Text that does not end in NUL gets one added on read, terminated text comes back unchanged,
    // inner and double NULs are kept, and empty text reads back as a single NUL.
    struct Case {
        std::wstring written;  // exactly these characters are passed, no NUL added
        std::wstring read;     // what comes back, its NUL included
        DWORD type;
    } cases[] = {
        {std::wstring(L"abc", 3), std::wstring(L"abc\0", 4), REG_SZ},
        {std::wstring(L"abc\0", 4), std::wstring(L"abc\0", 4), REG_SZ},
        {std::wstring(L"a\0b\0", 4), std::wstring(L"a\0b\0", 4), REG_SZ},
        {std::wstring(L"two\0\0", 5), std::wstring(L"two\0\0", 5), REG_SZ},
        {std::wstring(), std::wstring(L"\0", 1), REG_SZ},
        {std::wstring(L"%PATH%", 6), std::wstring(L"%PATH%\0", 7), REG_EXPAND_SZ},
        {std::wstring(L"\U0001F600 \u00E9", 3), std::wstring(L"\U0001F600 \u00E9\0", 4), REG_SZ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.written));
        ASSERT_EQ(
            RegSetValueExW(key, L"v", 0, c.type, reinterpret_cast<const BYTE*>(c.written.data()),
                           static_cast<DWORD>(c.written.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
        // Sixteen filler characters, more than any case needs, so each read fits.
        std::wstring back(16, L'#');
        DWORD bytes = static_cast<DWORD>(back.size() * sizeof(wchar_t));
        DWORD type = 0;
        ASSERT_EQ(RegQueryValueExW(key, L"v", nullptr, &type, reinterpret_cast<BYTE*>(back.data()),
                                   &bytes),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        // The byte count covers exactly the expected characters and their NUL.
        ASSERT_EQ(bytes, c.read.size() * sizeof(wchar_t));
        back.resize(bytes / sizeof(wchar_t));
        EXPECT_EQ(back, c.read);
    }
}

// Each bad write fails as a whole, so the existing text of v must be intact afterwards.
TEST_F(Registry, BadValuesAreRefusedAndLeaveTheOldValue) {
    HKEY key = Key(L"Bad");
    ASSERT_EQ(SetText(key, L"v", L"kept"), ERROR_SUCCESS);
    const BYTE bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // One character over the 16383 allowed for value names, which is accepted below.
    const std::wstring longName(16384, L'n');
    // A DWORD must be exactly four bytes with data present, a text size must cover whole wchar_t
    // units, and null data is refused whenever the size is not zero.
    struct Case {
        const char* what;
        const wchar_t* name;
        DWORD type;
        const BYTE* data;
        DWORD size;
    } cases[] = {
        {"short dword", L"v", REG_DWORD, bytes, 3},
        {"long dword", L"v", REG_DWORD, bytes, 8},
        {"odd text size", L"v", REG_SZ, bytes, 6},
        {"null data with a size", L"v", REG_BINARY, nullptr, 4},
        {"null dword", L"v", REG_DWORD, nullptr, 4},
        {"name too long", longName.c_str(), REG_BINARY, bytes, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data, c.size), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(GetText(key, L"v"), L"kept");
    }
    const std::wstring longestName(16383, L'n');
    // An empty REG_NONE value with null data and zero size is valid, as is a name of 16383
    // characters.
    EXPECT_EQ(RegSetValueExW(key, longestName.c_str(), 0, REG_NONE, nullptr, 0), ERROR_SUCCESS);
}

TEST_F(Registry, OverwritingKeepsNameAndPlaceButTakesTheNewType) {
    HKEY key = Key(L"Overwrite");
    ASSERT_EQ(SetText(key, L"First", L"1"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, L"Second", L"2"), ERROR_SUCCESS);
    // Overwriting by another spelling keeps the first name and position 0 but takes the DWORD type
    // and data.
    ASSERT_EQ(SetDword(key, L"FIRST", 42), ERROR_SUCCESS);

    wchar_t name[16];
    DWORD chars = 16, type = 0, number = 0, bytes = sizeof number;
    ASSERT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(&number),
                            &bytes),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, L"First");
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(number, 42u);
    EXPECT_EQ(bytes, 4u);
}

// Subkeys list by folded name in code point order: ä sorts after c, so Ärger comes last; case is
// ignored, so Bb follows b and C follows Bb.
TEST_F(Registry, EnumeratesSubkeysByNameWithoutRegardToCase) {
    HKEY key = Key(L"Enum");
    for (const wchar_t* name : {L"b", L"C", L"a", L"\u00C4rger", L"Bb"}) {
        RegCloseKey(MakeKey(key, name));
    }
    RegCloseKey(MakeKey(key, L"a\\Child"));  // grandchildren are not listed

    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[32];
        DWORD chars = 32;
        FILETIME written{};
        LONG error = RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, &written);
        if (error == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(error, ERROR_SUCCESS);
        // The returned count excludes the NUL.
        EXPECT_EQ(chars, std::wcslen(name));
        // A last-write time is set for every subkey.
        EXPECT_NE(written.dwHighDateTime, 0u);
        names.push_back(name);
        // Stops a runaway loop if no-more-items never comes.
        ASSERT_LT(index, 10u);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"b", L"Bb", L"C", L"\u00C4rger"}));
}

// Name buffer sizes count characters including the NUL: Subkey has 6 and needs 7. On a short
// buffer the count stays as passed and the buffer is untouched; on success it becomes the length
// without the NUL.
TEST_F(Registry, EnumerationNameBuffersFollowTheSizeProtocol) {
    HKEY key = Key(L"Names");
    RegCloseKey(MakeKey(key, L"Subkey"));
    ASSERT_EQ(SetText(key, L"Value", L"data"), ERROR_SUCCESS);

    struct Case {
        DWORD chars;
        LONG expected;
    } cases[] = {{0, ERROR_MORE_DATA},
                 {5, ERROR_MORE_DATA},
                 {6, ERROR_MORE_DATA},
                 {7, ERROR_SUCCESS},
                 {20, ERROR_SUCCESS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        wchar_t name[20];
        std::wmemset(name, L'#', 20);
        DWORD chars = c.chars;
        EXPECT_EQ(RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
                  c.expected);
        EXPECT_EQ(chars, c.expected == ERROR_SUCCESS ? 6u : c.chars);
        if (c.expected == ERROR_SUCCESS) {
            EXPECT_STREQ(name, L"Subkey");
        } else {
            EXPECT_EQ(name[0], L'#');
        }

        chars = c.chars - (c.chars > 0 ? 1 : 0);  // "Value" is one character shorter
        // The data size is reported even without a data buffer: data and its NUL are 5 wchar_t.
        DWORD bytes = 0;
        LONG error = RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, nullptr, &bytes);
        EXPECT_EQ(error, c.expected);
        if (error == ERROR_SUCCESS) {
            EXPECT_STREQ(name, L"Value");
            EXPECT_EQ(chars, 5u);
            EXPECT_EQ(bytes, 5 * sizeof(wchar_t));
        }
    }
    // A null name buffer, or a null count, is refused.
    DWORD chars = 20;
    EXPECT_EQ(RegEnumKeyExW(key, 0, nullptr, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    wchar_t name[20];
    EXPECT_EQ(RegEnumValueW(key, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    // Index 1 is past the single subkey and the single value; 0xFFFFFFFF is just past the end too.
    EXPECT_EQ(RegEnumKeyExW(key, 1, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumValueW(key, 1, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumValueW(key, 0xFFFFFFFF, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

// Values list in the order they were created, not by name, and the default value shows with an
// empty name.
TEST_F(Registry, EnumeratesValuesInCreationOrderWithTheirData) {
    HKEY key = Key(L"Values");
    ASSERT_EQ(SetText(key, L"zeta", L"last name, first made"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, L"Alpha", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, nullptr, L"default"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, L"gone", L"x"), ERROR_SUCCESS);
    // Deleted by another spelling, leaving no gap in the indexes.
    ASSERT_EQ(RegDeleteValueW(key, L"GONE"), ERROR_SUCCESS);

    // Byte sizes include the NUL: the zeta text has 21 characters plus NUL, default has 7 plus
    // NUL, and a DWORD is 4 bytes.
    struct Expected {
        const wchar_t* name;
        DWORD type;
        DWORD bytes;
    } expected[] = {{L"zeta", REG_SZ, 22 * sizeof(wchar_t)},
                    {L"Alpha", REG_DWORD, 4},
                    {L"", REG_SZ, 8 * sizeof(wchar_t)}};
    DWORD index = 0;
    for (const Expected& e : expected) {
        SCOPED_TRACE(index);
        wchar_t name[16];
        BYTE data[128];
        DWORD chars = 16, type = 0, bytes = 2;
        // A short data buffer still names the value and reports the size needed.
        EXPECT_EQ(RegEnumValueW(key, index, name, &chars, nullptr, &type, data, &bytes),
                  ERROR_MORE_DATA);
        EXPECT_STREQ(name, e.name);
        EXPECT_EQ(bytes, e.bytes);
        // Counts are reset because the previous call overwrote them.
        chars = 16;
        bytes = sizeof data;
        ASSERT_EQ(RegEnumValueW(key, index, name, &chars, nullptr, &type, data, &bytes),
                  ERROR_SUCCESS);
        EXPECT_STREQ(name, e.name);
        // chars excludes the NUL, so it is 0 for the default value.
        EXPECT_EQ(chars, std::wcslen(e.name));
        EXPECT_EQ(type, e.type);
        EXPECT_EQ(bytes, e.bytes);
        ++index;
    }
    wchar_t name[16];
    DWORD chars = 16;
    EXPECT_EQ(RegEnumValueW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

// maxSubKey and maxValueName count characters, so the seven accented letters count 7, and
// grandchildren are not counted; maxValue counts bytes.
TEST_F(Registry, QueryInfoKeyCountsAndMeasures) {
    HKEY key = Key(L"Info");
    RegCloseKey(MakeKey(key, L"short"));
    RegCloseKey(MakeKey(key, L"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9"));  // 7 chars
    // A grandchild with a longer name; it raises neither subKeys nor maxSubKey.
    RegCloseKey(MakeKey(key, L"short\\deeper-and-longer-name"));
    ASSERT_EQ(SetText(key, L"v", L"twelve chars"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, L"\u00FC\u00FC\u00FC\u00FC", 1), ERROR_SUCCESS);
    const BYTE blob[40] = {};
    ASSERT_EQ(RegSetValueExW(key, L"b", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);

    DWORD subKeys = 0, maxSubKey = 0, maxClass = 9, values = 0, maxValueName = 0, maxValue = 0,
          security = 9, classChars = 4;
    wchar_t keyClass[4] = {L'#'};
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKeyW(key, keyClass, &classChars, nullptr, &subKeys, &maxSubKey, &maxClass,
                               &values, &maxValueName, &maxValue, &security, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxSubKey, 7u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxValueName, 4u);
    // The test expects the text value, twelve characters plus NUL, to be the largest data.
    EXPECT_EQ(maxValue, 13 * sizeof(wchar_t));
    // Keys have no class: the class buffer gets an empty string and the class and security sizes
    // are 0.
    EXPECT_EQ(classChars, 0u);
    EXPECT_EQ(keyClass[0], L'\0');
    EXPECT_EQ(maxClass, 0u);
    EXPECT_EQ(security, 0u);
    // After 2000 and before 2200, as 100 ns ticks since 1601.
    ULONGLONG ticks = (ULONGLONG{written.dwHighDateTime} << 32) | written.dwLowDateTime;
    EXPECT_GT(ticks, 125911584000000000ull);
    EXPECT_LT(ticks, 189028800000000000ull);

    HKEY empty = Key(L"Empty");
    // Nonzero sentinels show that every count is written, as 0, for an empty key.
    subKeys = values = maxSubKey = maxValue = 9;
    ASSERT_EQ(RegQueryInfoKeyW(empty, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                               &values, nullptr, &maxValue, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys + values + maxSubKey + maxValue, 0u);
}

TEST_F(Registry, KeyWithSubkeysCannotBeDeletedButItsTreeCan) {
    HKEY parent = Key(L"Parent");
    RegCloseKey(MakeKey(parent, L"Child\\Grandchild"));
    ASSERT_EQ(SetText(parent, L"v", L"x"), ERROR_SUCCESS);

    // A key with subkeys cannot be deleted by RegDeleteKeyW, whatever the depth below it.
    EXPECT_EQ(RegDeleteKeyW(m_root, L"Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(parent, L"Child"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(KeyExists(m_root, L"Parent\\Child\\Grandchild"));
    // A multi-level path is accepted, case-blind, and only its last key is deleted.
    EXPECT_EQ(RegDeleteKeyW(parent, L"child\\GRANDCHILD"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(parent, L"Child\\Grandchild"));
    EXPECT_EQ(RegDeleteKeyW(parent, L"Child\\Grandchild"), ERROR_FILE_NOT_FOUND);
    // A null subkey is refused, and an empty subkey on a root will not delete the root.
    EXPECT_EQ(RegDeleteKeyW(parent, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L""), ERROR_ACCESS_DENIED);

    RegCloseKey(MakeKey(parent, L"Child\\Again\\Deeper"));
    EXPECT_EQ(RegDeleteTreeW(m_root, L"Parent"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(m_root, L"Parent"));
    // A second tree delete finds nothing.
    EXPECT_EQ(RegDeleteTreeW(m_root, L"Parent"), ERROR_FILE_NOT_FOUND);

    // Recreating gives a fresh key: nothing of the old tree comes back.
    HKEY again = Key(L"Parent");
    EXPECT_EQ(GetText(again, L"v"), L"<error 2>");
    EXPECT_FALSE(KeyExists(again, L"Child"));
}

TEST_F(Registry, DeleteKeyWithEmptySubKeyDeletesTheHandlesKey) {
    HKEY leaf = Key(L"Leaf");
    // An empty subkey deletes the key the handle refers to; that handle is still closed in
    // TearDown.
    EXPECT_EQ(RegDeleteKeyW(leaf, L""), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(m_root, L"Leaf"));
}

TEST_F(Registry, DeleteTreeWithoutSubKeyEmptiesTheKey) {
    HKEY key = Key(L"Emptied");
    RegCloseKey(MakeKey(key, L"One\\Two"));
    RegCloseKey(MakeKey(key, L"Three"));
    ASSERT_EQ(SetText(key, L"v", L"x"), ERROR_SUCCESS);
    HKEY sibling = Key(L"Sibling");
    ASSERT_EQ(SetText(sibling, L"v", L"stays"), ERROR_SUCCESS);

    // A null subkey removes every subkey and value but keeps the key itself, which stays writable.
    ASSERT_EQ(RegDeleteTreeW(key, nullptr), ERROR_SUCCESS);
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    EXPECT_EQ(SetText(key, L"new", L"still usable"), ERROR_SUCCESS);
    EXPECT_EQ(GetText(sibling, L"v"), L"stays");
}

TEST_F(Registry, HandlesToDeletedKeysAnswerKeyDeleted) {
    HKEY doomed = Key(L"Doomed\\Inner");
    HKEY copy = nullptr;
    // A second handle to the same key, made by opening with a null subkey.
    ASSERT_EQ(OpenKey(doomed, nullptr, &copy), ERROR_SUCCESS);
    ASSERT_EQ(SetText(doomed, L"v", L"x"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeW(m_root, L"Doomed"), ERROR_SUCCESS);

    // Every operation through either handle answers ERROR_KEY_DELETED rather than not found.
    for (HKEY key : {doomed, copy}) {
        wchar_t name[8];
        DWORD chars = 8, bytes = 0;
        HKEY child = nullptr;
        EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, nullptr, &bytes),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(SetText(key, L"v", L"y"), ERROR_KEY_DELETED);
        EXPECT_EQ(RegDeleteValueW(key, L"v"), ERROR_KEY_DELETED);
        EXPECT_EQ(RegCreateKeyExW(key, L"Child", 0, nullptr, 0, 0, nullptr, &child, nullptr),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(OpenKey(key, nullptr, &child), ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &bytes, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(RegDeleteTreeW(key, nullptr), ERROR_KEY_DELETED);
    }
    // A key made again at the same path is another key.
    RegCloseKey(MakeKey(m_root, L"Doomed\\Inner"));
    // The old handle stays tied to the deleted key and does not reach the new one.
    EXPECT_EQ(SetText(doomed, L"v", L"y"), ERROR_KEY_DELETED);
    // Closing a handle to a deleted key still succeeds.
    EXPECT_EQ(RegCloseKey(copy), ERROR_SUCCESS);
}

TEST_F(Registry, UnknownHandlesAreRefusedWithoutHarm) {
    HKEY closed = MakeKey(m_root, L"Closed");
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // Handles the store must not accept: null, one already closed and three other values.
    const HKEY handles[] = {nullptr, closed, reinterpret_cast<HKEY>(0x1234),
                            reinterpret_cast<HKEY>(~std::uintptr_t{0}),
                            reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003))};
    for (HKEY key : handles) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(key));
        wchar_t name[8];
        DWORD chars = 8, bytes = 0;
        // Sentinel that OpenKey must reset to null on failure.
        HKEY child = reinterpret_cast<HKEY>(0x99);
        EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
        EXPECT_EQ(OpenKey(key, L"x", &child), ERROR_INVALID_HANDLE);
        EXPECT_EQ(child, nullptr);
        EXPECT_EQ(RegCreateKeyExW(key, L"x", 0, nullptr, 0, 0, nullptr, &child, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, nullptr, &bytes),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(SetText(key, L"v", L"y"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteValueW(key, L"v"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteKeyW(key, L"x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteTreeW(key, L"x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &bytes, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
    }
}

// Closing a predefined root succeeds and does nothing, even twice, and the root stays usable
// without any open.
TEST_F(Registry, PredefinedRootsNeedNoOpenAndSurviveClosing) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(root));
        EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
        DWORD subKeys = 0;
        EXPECT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
    }
    // The fixture's key exists under HKCU only, so the roots hold separate trees.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Tests"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Tests")) << "the roots are separate";
}

TEST_F(Registry, DeleteValueIgnoresCaseAndReportsMissingValues) {
    HKEY key = Key(L"DeleteValue");
    ASSERT_EQ(SetText(key, L"Name", L"x"), ERROR_SUCCESS);
    // Value names match without case on delete; a second delete reports not found and the value is
    // gone.
    EXPECT_EQ(RegDeleteValueW(key, L"NAME"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, L"name"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetText(key, L"Name"), L"<error 2>");
}

}  // namespace
