// Counted self-registration of a server, with this test programme's own resources as the server:
// scripts #201 (first class), #202 (second class), #203 (broken), #204 (no InprocServer32) and
// its TYPELIB #1 (TestTypes 2.1, locale 0).
#include "platform/com/server_registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/com/typelib.h"
#include "platform/registry/reg_key.h"
#include "platform/win/module.h"
#include "tests/support/registry_probe.h"

namespace {

using snapvue::test::RefCount;

constexpr CLSID kFirst = {
    0x7C1B02F1, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0xF1}};
constexpr CLSID kSecond = {
    0x7C1B02F2, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0xF2}};
constexpr CLSID kBroken = {
    0x7C1B02F3, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0xF3}};
constexpr CLSID kNoServer = {
    0x7C1B02F4, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0xF4}};
// The type library's registration count is read from this key.
constexpr const wchar_t* kLibraryKey = L"TypeLib\\{7C1B02F0-3F2A-4E55-A110-5356434F4DF0}";
constexpr const wchar_t* kLibraryCountKey =
    L"TypeLib\\{7C1B02F0-3F2A-4E55-A110-5356434F4DF0}\\2.1\\0\\Win32";

// The classes only need a CLSID and a script here; they are never created.
HRESULT NoFactory(REFIID, void**) {
    return E_NOTIMPL;
}

// Each entry pairs a class ID with a factory and the resource ID of that class's registry script.
const snapvue::ClassTableEntry kClasses[] = {{&kFirst, &NoFactory, 201},
                                             {&kSecond, &NoFactory, 202}};

// A class's registration count is read from its InprocServer32 key.
std::wstring ServerKey(REFCLSID clsid) {
    return L"CLSID\\" + snapvue::FormatGuid(clsid) + L"\\InprocServer32";
}

bool KeyExists(const std::wstring& key) {
    return snapvue::test::KeyExists(HKEY_CLASSES_ROOT, key);
}

TEST(ServerRegistration, RelativeModulePathCutsAtTheLastSeparator) {
    struct Case {
        const wchar_t* path;
        const wchar_t* expected;
    } cases[] = {
        {L"/usr/lib/snapvue/snapvue.so", L"snapvue.so"},
        {L"C:\\Program Files\\Snapvue\\snapvue.dll", L"snapvue.dll"},
        {L"dir/sub\\mixed.so", L"mixed.so"},
        {L"snapvue.so", L"snapvue.so"},  // no separator: the whole path
        {L"folder/", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.path));
        // Either separator counts, whichever comes last; a trailing separator leaves an empty
        // name.
        EXPECT_EQ(snapvue::RelativeModulePath(c.path), c.expected);
    }
}

TEST(ServerRegistration, CountAdjustment) {
    enum class Start { Missing, Dword, ShortBinary, Text };
    struct Case {
        const char* label;
        Start start;
        DWORD value;
        bool registering;
        DWORD expectedCount;
        long expectedStored;  // as RefCount() reads it afterwards
    } cases[] = {
        {"first registration", Start::Missing, 0, true, 1, 1},
        {"further registration", Start::Dword, 4, true, 5, 5},
        {"a value of the wrong size counts as 0", Start::ShortBinary, 0, true, 1, 1},
        {"a text counts as 0", Start::Text, 0, true, 1, 1},
        {"shared: one less", Start::Dword, 3, false, 2, 2},
        {"last: the value goes", Start::Dword, 1, false, 0, 0},
        {"none: nothing written", Start::Missing, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        snapvue::RegKey key;
        ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, L"Counted"), ERROR_SUCCESS);
        // The same key serves every case, so any value left by the previous case is removed first.
        key.DeleteValue(L"RefCount");
        if (c.start == Start::Dword) {
            ASSERT_EQ(key.SetDword(L"RefCount", c.value), ERROR_SUCCESS);
        }
        if (c.start == Start::Text) {
            ASSERT_EQ(key.SetString(L"RefCount", L"7"), ERROR_SUCCESS);
        }
        if (c.start == Start::ShortBinary) {
            const BYTE two[2] = {9, 0};
            // Two bytes are too few for a DWORD, so this value counts as 0, like the text.
            ASSERT_EQ(RegSetValueExW(key.Get(), L"RefCount", 0, REG_BINARY, two, 2), ERROR_SUCCESS);
        }
        // 99 shows that count is written in every case, including when nothing is stored.
        DWORD count = 99;
        // Registering adds one to the stored count and unregistering subtracts one, so 4 becomes 5
        // and 3 becomes 2. From 1, unregistering yields 0 and the value is removed; with no value,
        // nothing is written.
        EXPECT_EQ(snapvue::AdjustRegistrationCount(key.Get(), c.registering, &count), S_OK);
        EXPECT_EQ(count, c.expectedCount);
        EXPECT_EQ(RefCount(L"Counted"), c.expectedStored);
    }
}

class ServerRegistrationTest : public testing::Test {
protected:
    void TearDown() override {
        // Unregisters while the library count stays positive, so a failed test leaves nothing
        // behind; at most four passes keep the loop finite if the count stops falling.
        for (int i = 0; i < 4 && RefCount(kLibraryCountKey) > 0; ++i) {
            snapvue::UnregisterServer(nullptr, kClasses);
        }
    }
};

TEST_F(ServerRegistrationTest, RegisterTwiceUnregisterTwice) {
    ASSERT_EQ(snapvue::RegisterServer(nullptr, kClasses), S_OK);
    EXPECT_EQ(RefCount(ServerKey(kFirst)), 1);
    EXPECT_EQ(RefCount(ServerKey(kSecond)), 1);
    EXPECT_EQ(RefCount(kLibraryCountKey), 1);
    ASSERT_EQ(snapvue::RegisterServer(nullptr, kClasses), S_OK);
    EXPECT_EQ(RefCount(ServerKey(kFirst)), 2);
    EXPECT_EQ(RefCount(kLibraryCountKey), 2);

    // S_FALSE: the counts dropped from 2 to 1, but other registrations remain, so every key is
    // kept.
    EXPECT_EQ(snapvue::UnregisterServer(nullptr, kClasses), S_FALSE);
    EXPECT_EQ(RefCount(ServerKey(kFirst)), 1);
    EXPECT_EQ(RefCount(ServerKey(kSecond)), 1);
    EXPECT_EQ(RefCount(kLibraryCountKey), 1);
    EXPECT_TRUE(KeyExists(L"Test.First.1"));

    // The last unregistration removes the class keys, the ProgID and the library key.
    EXPECT_EQ(snapvue::UnregisterServer(nullptr, kClasses), S_OK);
    EXPECT_FALSE(KeyExists(L"CLSID\\" + snapvue::FormatGuid(kFirst)));
    EXPECT_FALSE(KeyExists(L"CLSID\\" + snapvue::FormatGuid(kSecond)));
    EXPECT_FALSE(KeyExists(L"Test.First.1"));
    EXPECT_FALSE(KeyExists(kLibraryKey));
    // The shared CLSID parent stays while its class subkeys go.
    EXPECT_TRUE(KeyExists(L"CLSID"));

    // Nothing registered: stops at the library's count key.
    EXPECT_EQ(snapvue::UnregisterServer(nullptr, kClasses), E_FAIL);
}

TEST_F(ServerRegistrationTest, AFailingClassStopsRegistration) {
    struct Case {
        const char* label;
        CLSID failing;
        WORD script;
        HRESULT expected;
    } cases[] = {
        {"broken script", kBroken, 203, DISP_E_EXCEPTION},
        {"no InprocServer32 key", kNoServer, 204, E_FAIL},
        {"missing script", kBroken, 299, HRESULT_FROM_WIN32(1814)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const snapvue::ClassTableEntry classes[] = {{&kFirst, &NoFactory, 201},
                                                    {&c.failing, &NoFactory, c.script},
                                                    {&kSecond, &NoFactory, 202}};
        // The failing class's own error is returned as it is: a script error, E_FAIL when
        // InprocServer32 is absent, or the resource lookup error.
        EXPECT_EQ(snapvue::RegisterServer(nullptr, classes), c.expected);
        EXPECT_EQ(RefCount(ServerKey(kFirst)), 1);    // before the failure: registered
        EXPECT_EQ(RefCount(ServerKey(kSecond)), -1);  // after it: not
        EXPECT_FALSE(KeyExists(kLibraryKey));         // and no type library
        // Unregisters kFirst, so the next case starts again from no registration.
        ASSERT_EQ(snapvue::UpdateClassRegistry(nullptr, classes[0], false), S_OK);
        EXPECT_FALSE(KeyExists(L"CLSID\\" + snapvue::FormatGuid(kFirst)));
        // Deletes whatever CLSID key the failing script left for kNoServer, so each case starts
        // from the same state.
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + snapvue::FormatGuid(kNoServer)).c_str());
        RegDeleteKeyW(HKEY_CLASSES_ROOT, (L"CLSID\\" + snapvue::FormatGuid(kNoServer)).c_str());
    }
}

// The type library's registration is tried a second time after a wait; the second result
// stands.
struct RetryProbe {
    static inline int calls = 0;
    static inline int failures = 0;  // how many calls fail
    static inline std::vector<DWORD> waits;

    static HRESULT Register(ITypeLib* library, LPCOLESTR path, LPCOLESTR helpDir) {
        // The first `failures` calls fail with TYPE_E_REGISTRYACCESS; later calls register for
        // real.
        if (calls++ < failures) return TYPE_E_REGISTRYACCESS;
        return RegisterTypeLib(library, path, helpDir);
    }
    // Records each wait instead of sleeping, so the test runs without delay and can check the
    // duration.
    static void Wait(DWORD milliseconds) { waits.push_back(milliseconds); }
};

TEST_F(ServerRegistrationTest, TypeLibraryRegistrationIsRetriedOnce) {
    struct Case {
        int failures;
        HRESULT expected;
        int calls;
        std::vector<DWORD> waits;
    } cases[] = {
        {0, S_OK, 1, {}},
        {1, S_OK, 2, {172}},
        {2, TYPE_E_REGISTRYACCESS, 2, {172}},
    };
    // The hooks stand in for the library registration call and for the wait between attempts.
    const snapvue::ServerRegistrationHooks hooks{&RetryProbe::Register, &RetryProbe::Wait};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        RetryProbe::calls = 0;
        RetryProbe::failures = c.failures;
        RetryProbe::waits.clear();
        // With two failures the second result stands, so the error comes back after two calls and
        // one 172 ms wait; no third attempt is made.
        EXPECT_EQ(snapvue::RegisterServer(nullptr, kClasses, hooks), c.expected);
        EXPECT_EQ(RetryProbe::calls, c.calls);
        EXPECT_EQ(RetryProbe::waits, c.waits);
        // When registration failed, the library has no count key, which reads as -1.
        EXPECT_EQ(RefCount(kLibraryCountKey), c.expected == S_OK ? 1 : -1);
        // Classes were registered either way; clean up for the next case.
        for (const snapvue::ClassTableEntry& entry : kClasses) {
            snapvue::UpdateClassRegistry(nullptr, entry, false);
        }
        // Removes the library registration with the version, locale and platform of
        // kLibraryCountKey.
        UnRegisterTypeLib(
            {0x7C1B02F0, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0xF0}}, 2, 1, 0,
            SYS_WIN32);
    }
}

TEST_F(ServerRegistrationTest, UnregistrationStopsWhenTheLibraryCannotBeLoaded) {
    ASSERT_EQ(snapvue::RegisterServer(nullptr, kClasses), S_OK);
    // A second module used in place of the test programme; its type library cannot be loaded.
    HMODULE plain = LoadLibraryW(L"plainmodule.so");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(snapvue::UnregisterServer(plain, kClasses), TYPE_E_CANTLOADLIBRARY);
    FreeLibrary(plain);
    // The counts are unchanged, so the failure stopped unregistration before these counts were
    // lowered.
    EXPECT_EQ(RefCount(ServerKey(kFirst)), 1);
    EXPECT_EQ(RefCount(kLibraryCountKey), 1);
}

}  // namespace
