// The module's self-registration: the class scripts, the registration counts, the type library,
// and activation through what was registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "platform/com/registrar.h"
#include "platform/com/typelib.h"
#include "platform/registry/reg_key.h"
#include "server/class_table.h"
#include "tests/server/class_registrations.h"
#include "tests/support/product_module.h"
#include "tests/support/registry_probe.h"

namespace {

using snapvue::test::RefCount;

using snapvue::test::KeyExists;

using snapvue::ComPtr;
using snapvue::test::ExpectedClass;
using snapvue::test::ExpectedValue;

// The type library's registration key; its RefCount value counts registrations. The 1033 locale is
// 0x409, the locale LoadRegTypeLib and GetTypeInfo use below.
constexpr const wchar_t* kTypeLibCountKey =
    L"TypeLib\\{7C1B0200-3F2A-4E55-A110-5356434F4D20}\\1.0\\1033\\Win32";

// The per-class key that holds the class's RefCount value (AClassRegisteredWithoutACountGoesAtOnce
// deletes it there).
std::wstring ServerKey(REFCLSID clsid) {
    return L"CLSID\\" + snapvue::FormatGuid(clsid) + L"\\InprocServer32";
}

// Registry names compare without regard to case, so both lists are lowercased before they are
// sorted and compared.
std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Returns the direct subkey names of key, lowercased and sorted so the comparison does not depend
// on enumeration order or case; a missing key gives an empty list.
std::vector<std::wstring> SubKeys(HKEY root, const std::wstring& key) {
    std::vector<std::wstring> names;
    snapvue::RegKey opened;
    if (opened.Open(root, key.c_str()) != ERROR_SUCCESS) return names;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // Reset on each pass because RegEnumKeyExW replaces it with the length of the name it
        // read.
        DWORD chars = 256;
        if (RegEnumKeyExW(opened.Get(), i, name, &chars, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            // The loop ends at the first result that is not ERROR_SUCCESS, normally when the index
            // passes the last subkey.
            break;
        }
        names.push_back(Lower(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Checks every value the class registers and the exact subkeys of its CLSID key.
void ExpectRegistered(const ExpectedClass& c) {
    SCOPED_TRACE(snapvue::WideToUtf8(c.description));
    for (const ExpectedValue& v : snapvue::test::ExpectedValues(c)) {
        SCOPED_TRACE(snapvue::WideToUtf8(v.key));
        snapvue::RegKey key;
        // ASSERT inside a void helper ends only this helper; the calling test goes on.
        ASSERT_EQ(key.Open(v.inMachine ? HKEY_LOCAL_MACHINE : HKEY_CLASSES_ROOT, v.key.c_str()),
                  ERROR_SUCCESS);
        std::wstring text;
        LONG error = key.QueryString(v.name, text);
        if (v.value) {
            EXPECT_EQ(error, ERROR_SUCCESS);
            EXPECT_EQ(text, *v.value);
        } else {
            // A nullopt value means the key must exist but have no default value, which
            // QueryString reports as ERROR_FILE_NOT_FOUND.
            EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
        }
    }
    std::vector<std::wstring> expected;
    for (const std::wstring& name : snapvue::test::ExpectedClassSubKeys(c)) {
        expected.push_back(Lower(name));
    }
    std::sort(expected.begin(), expected.end());
    // The exact list: an extra or missing direct subkey fails. Nested entries such as MiscStatus\1
    // are left out of the expected list by ExpectedClassSubKeys.
    EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT, L"CLSID\\" + snapvue::FormatGuid(*c.clsid)), expected);
}

// The class is gone only when both ProgID keys and the whole CLSID key are removed, not just
// emptied.
void ExpectGone(const ExpectedClass& c) {
    SCOPED_TRACE(snapvue::WideToUtf8(c.description));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, c.progId));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, c.independentProgId));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + snapvue::FormatGuid(*c.clsid)));
}

const ExpectedClass& Expected(const snapvue::ClassTableEntry& entry) {
    const ExpectedClass* found = snapvue::test::FindExpectedClass(*entry.clsid);
    EXPECT_NE(found, nullptr);
    return *found;
}

// Loads the module so tests can call its exports and run the registrar scripts stored in it.
class RegistrationTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        m_module = LoadLibraryW(L"snapvue.so");
        ASSERT_NE(m_module, nullptr);
    }
    // Leaves the store as it was, also when the test programme runs every test in one process.
    void TearDown() override {
        // A test may register twice, so TearDown unregisters until the type library count reaches
        // zero. The limit of 4 rounds stops a count that never falls from looping forever.
        for (int i = 0; i < 4 && RefCount(kTypeLibCountKey) > 0; ++i) {
            snapvue::test::UnregisterProductModule();
        }
        if (m_module != nullptr) FreeLibrary(m_module);
    }

    snapvue::ComInitializer m_com;
    HMODULE m_module = nullptr;
};

// Each served class must appear in the family table, carry the same script number, and come in the
// same relative order. Position is the entry's index in ExpectedClasses, so for instance an entry
// at index 3 followed by one at index 1 fails because 1 is not greater than 3. Classes may be
// skipped.
TEST_F(RegistrationTest, TheClassTableFollowsTheFamilyOrderWithItsScripts) {
    int previous = -1;
    for (const snapvue::ClassTableEntry& entry : snapvue::kServerClasses) {
        const ExpectedClass& c = Expected(entry);
        EXPECT_EQ(entry.registryScript, c.script);
        const int position = static_cast<int>(&c - snapvue::test::ExpectedClasses().data());
        EXPECT_GT(position, previous) << "out of order: " << snapvue::WideToUtf8(c.description);
        previous = position;
    }
}

// Every script, also of classes that are not served yet, writes exactly its keys and values and
// removes them again.
TEST_F(RegistrationTest, EachScriptWritesItsClassKeys) {
    // RELATIVE_PATH in the scripts becomes "snapvue.so", the InprocServer32 default value that
    // ExpectedValues requires.
    const snapvue::RegistrarReplacements replacements = {{L"RELATIVE_PATH", L"snapvue.so"}};
    for (const ExpectedClass& c : snapvue::test::ExpectedClasses()) {
        SCOPED_TRACE(c.script);
        // The last argument chooses registering (true) or unregistering (false, as below).
        ASSERT_EQ(snapvue::RunRegistrarResource(m_module, c.script, replacements, true), S_OK);
        ExpectRegistered(c);
        // ForceRemove keys are recreated: a value added to one of them does not survive.
        if (!c.extraSubKeys.empty() && c.extraSubKeys[0].first == L"Programmable") {
            const std::wstring programmable =
                L"CLSID\\" + snapvue::FormatGuid(*c.clsid) + L"\\Programmable";
            snapvue::RegKey key;
            ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, programmable.c_str()), ERROR_SUCCESS);
            ASSERT_EQ(key.SetString(L"Stale", L"x"), ERROR_SUCCESS);
            key.Close();
            ASSERT_EQ(snapvue::RunRegistrarResource(m_module, c.script, replacements, true), S_OK);
            ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, programmable.c_str()), ERROR_SUCCESS);
            std::wstring stale;
            EXPECT_EQ(key.QueryString(L"Stale", stale), ERROR_FILE_NOT_FOUND);
        }
        ASSERT_EQ(snapvue::RunRegistrarResource(m_module, c.script, replacements, false), S_OK);
        ExpectGone(c);
        // Removal must stop at the class's own key and leave the shared CLSID root.
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    }
    // Only the MLFPHandler script writes under HKLM; after it ran both ways, its HTLFP key is gone
    // but the Handler key above it stays.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\PROTOCOLS\\Handler\\HTLFP"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\PROTOCOLS\\Handler"));
}

// Two registrations raise every server key's count and the type library's count to 2. One
// unregistration lowers them to 1 and leaves every value in place; only the second removes the
// classes, the type library and IRegObject's Interface key, while the HKLM keys above HTLFP stay.
TEST_F(RegistrationTest, CountsKeepASharedRegistrationUntilTheLastUnregistration) {
    ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
    ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
    for (const snapvue::ClassTableEntry& entry : snapvue::kServerClasses) {
        EXPECT_EQ(RefCount(ServerKey(*entry.clsid)), 2);
    }
    EXPECT_EQ(RefCount(kTypeLibCountKey), 2);

    ASSERT_EQ(snapvue::test::UnregisterProductModule(), S_OK);
    for (const snapvue::ClassTableEntry& entry : snapvue::kServerClasses) {
        EXPECT_EQ(RefCount(ServerKey(*entry.clsid)), 1);
        ExpectRegistered(Expected(entry));
    }
    EXPECT_EQ(RefCount(kTypeLibCountKey), 1);
    // Registered again after the class scripts ran: the library's keys are complete.
    ComPtr<ITypeLib> library;
    // Succeeds only if the library's keys are complete after the partial unregistration.
    EXPECT_EQ(LoadRegTypeLib(LIBID_SnapvueTypes, 1, 0, 0x409, library.GetAddressOf()), S_OK);

    ASSERT_EQ(snapvue::test::UnregisterProductModule(), S_OK);
    for (const snapvue::ClassTableEntry& entry : snapvue::kServerClasses) {
        ExpectGone(Expected(entry));
    }
    EXPECT_FALSE(
        KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + snapvue::FormatGuid(LIBID_SnapvueTypes)));
    EXPECT_FALSE(
        KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + snapvue::FormatGuid(IID_IRegObject)));
    const wchar_t* kept[] = {L"SOFTWARE", L"SOFTWARE\\Classes", L"SOFTWARE\\Classes\\PROTOCOLS",
                             L"SOFTWARE\\Classes\\PROTOCOLS\\Handler"};
    for (const wchar_t* key : kept) {
        SCOPED_TRACE(snapvue::WideToUtf8(key));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, key));
    }
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\PROTOCOLS\\Handler\\HTLFP"));

    // Nothing left to remove is not a failure.
    EXPECT_EQ(snapvue::test::UnregisterProductModule(), S_OK);
}

// A server key without a RefCount value makes unregistration remove that class at once, although
// it was registered twice; the other classes only drop from 2 to 1.
TEST_F(RegistrationTest, AClassRegisteredWithoutACountGoesAtOnce) {
    ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
    ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
    // As an older build without counts would have left it.
    const snapvue::ClassTableEntry& first = snapvue::kServerClasses[0];
    {
        snapvue::RegKey key;
        ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, ServerKey(*first.clsid).c_str()), ERROR_SUCCESS);
        ASSERT_EQ(key.DeleteValue(L"RefCount"), ERROR_SUCCESS);
    }
    ASSERT_EQ(snapvue::test::UnregisterProductModule(), S_OK);
    ExpectGone(Expected(first));
    for (const snapvue::ClassTableEntry& entry : snapvue::kServerClasses) {
        // Skips the class whose count was deleted, since it is already gone.
        if (&entry == &first) continue;
        EXPECT_EQ(RefCount(ServerKey(*entry.clsid)), 1);
    }
}

TEST_F(RegistrationTest, UnregisteringWhatWasNeverRegisteredAnswersOk) {
    EXPECT_EQ(snapvue::test::UnregisterProductModule(), S_OK);
    EXPECT_FALSE(
        KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + snapvue::FormatGuid(LIBID_SnapvueTypes)));
}

// Both ProgIDs of each served class must resolve to its CLSID and create an object that answers
// the class's default interface. DllCanUnloadNow answers S_FALSE while that object lives and S_OK
// after Reset, so no other object of the module may be alive during the loop.
TEST_F(RegistrationTest, RegisteredClassesAreCreatedByProgIdAndKeepTheModuleLoaded) {
    ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
    auto canUnload =
        reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(m_module, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    for (const snapvue::ClassTableEntry& entry : snapvue::kServerClasses) {
        const ExpectedClass& c = Expected(entry);
        SCOPED_TRACE(snapvue::WideToUtf8(c.description));
        const wchar_t* progIds[] = {c.progId, c.independentProgId};
        for (const wchar_t* progId : progIds) {
            CLSID clsid{};
            ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
            EXPECT_TRUE(IsEqualCLSID(clsid, *c.clsid));
            ComPtr<IUnknown> object;
            ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, *c.defaultInterface,
                                       reinterpret_cast<void**>(object.GetAddressOf())),
                      S_OK);
            EXPECT_EQ(canUnload(), S_FALSE);
            object.Reset();
            EXPECT_EQ(canUnload(), S_OK);
        }
    }
}

TEST_F(RegistrationTest, RegObjectDescribesItselfThroughTheRegisteredTypeLibrary) {
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_RegObject, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(dispatch.GetAddressOf())),
              S_OK);
    // The object reports exactly one type info, taken from the registered library.
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0x409, info.GetAddressOf()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualIID(attr->guid, IID_IRegObject));
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    // The interface must be a dual dispinterface with the IRegObject IID, so both the type info
    // and the object can map names to DISPIDs.
    EXPECT_NE(attr->wTypeFlags & TYPEFLAG_FDUAL, 0);
    info->ReleaseTypeAttr(attr);
    for (const snapvue::DispMemberInfo& member : kRegObjectMembers) {
        SCOPED_TRACE(snapvue::WideToUtf8(member.name));
        // GetIDsOfNames takes a non-const name array, so the constant name is cast; the name is
        // only read.
        LPOLESTR name = const_cast<LPOLESTR>(member.name);
        MEMBERID fromInfo = MEMBERID_NIL;
        DISPID fromObject = DISPID_UNKNOWN;
        EXPECT_EQ(info->GetIDsOfNames(&name, 1, &fromInfo), S_OK);
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &fromObject), S_OK);
        EXPECT_EQ(fromInfo, member.dispid);
        // The DISPID from the type info and the one from the object must both equal the table's
        // value.
        EXPECT_EQ(fromObject, member.dispid);
    }

    ASSERT_EQ(snapvue::test::UnregisterProductModule(), S_OK);
    EXPECT_FALSE(
        KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + snapvue::FormatGuid(LIBID_SnapvueTypes)));
    EXPECT_FALSE(
        KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + snapvue::FormatGuid(IID_IRegObject)));
    info.Reset();
    // The same object that gave a type info earlier now answers TYPE_E_LIBNOTREGISTERED, because
    // the library's keys are gone and the previous info was released.
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0x409, info.GetAddressOf()), TYPE_E_LIBNOTREGISTERED);
}

}  // namespace
