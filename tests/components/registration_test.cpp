// The module's entry points, through the registry and the module loader as the product meets
// them.
#include <string>

#include <gtest/gtest.h>

#include "components/component_classes.h"
#include "platform/base/utf8.h"
#include "platform/registry/reg_key.h"
#include "platform/win/module.h"
#include "tests/components/components_fixture.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::components::kComponentClasses;

// Reads a value under HKEY_CLASSES_ROOT. A null name means the key's default value. The two
// distinct markers show in a failed expectation whether the key or the value was missing.
std::wstring DefaultValue(const std::wstring& subKey, const wchar_t* name = nullptr) {
    snapvue::RegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, subKey.c_str()) != ERROR_SUCCESS) return L"<no key>";
    std::wstring value;
    if (key.QueryString(name, value) != ERROR_SUCCESS) return L"<no value>";
    return value;
}

bool KeyExists(const std::wstring& subKey) {
    snapvue::RegKey key;
    return key.Open(HKEY_CLASSES_ROOT, subKey.c_str()) == ERROR_SUCCESS;
}

// These tests read the registry without registering first, so they rely on ComponentsTest leaving
// every class registered.
class RegistrationTest : public snapvue::test::ComponentsTest {};

// For every class table entry, checks both directions of the mapping. The ProgId key names the
// description and the CLSID, and the CLSID key names the description, the module with the
// Apartment threading model, and the ProgId again.
TEST_F(RegistrationTest, RegisterServerWritesEveryClass) {
    for (const auto& entry : kComponentClasses) {
        SCOPED_TRACE(snapvue::WideToUtf8(entry.progId));
        const std::wstring clsid = snapvue::FormatGuid(*entry.clsid);
        const std::wstring classKey = L"CLSID\\" + clsid;
        EXPECT_EQ(DefaultValue(entry.progId), entry.description);
        EXPECT_EQ(DefaultValue(std::wstring(entry.progId) + L"\\CLSID"), clsid);
        EXPECT_EQ(DefaultValue(classKey), entry.description);
        EXPECT_EQ(DefaultValue(classKey + L"\\InprocServer32"), L"snapvue_components.so");
        EXPECT_EQ(DefaultValue(classKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
        EXPECT_EQ(DefaultValue(classKey + L"\\ProgID"), entry.progId);
    }
}

TEST_F(RegistrationTest, ClassesAreCreatedByProgIdWithTheirInterfaces) {
    struct Case {
        const wchar_t* progId;
        // Holds two slots. A class with one interface pads with nullptr, which the loop skips.
        const IID* iids[2];
    } cases[] = {
        {kProfileReaderProgId, {&IID_IProfileReader, nullptr}},
        {kPathUtilityProgId, {&IID_IPathUtility, &IID_IFilePreparer}},
        {kFileMapperProgId, {&IID_IFileMapper, nullptr}},
        {kDownloaderProviderProgId, {&IID_IDownloaderProvider, nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.progId));
        // Creation goes through the ProgId, so it also proves that the ProgId-to-CLSID lookup
        // works.
        ComPtr<IUnknown> object = Create<IUnknown>(c.progId);
        ASSERT_TRUE(object);
        for (const IID* iid : c.iids) {
            if (iid == nullptr) continue;
            ComPtr<IUnknown> asked;
            EXPECT_EQ(object->QueryInterface(*iid, reinterpret_cast<void**>(asked.GetAddressOf())),
                      S_OK);
            // Each interface must lead back to the same object identity.
            EXPECT_TRUE(snapvue::IsSameObject(asked.Get(), object.Get()));
        }
        ComPtr<IUnknown> other;
        // No class listed here answers for IID_IDownloader.
        EXPECT_EQ(
            object->QueryInterface(IID_IDownloader, reinterpret_cast<void**>(other.GetAddressOf())),
            E_NOINTERFACE);
    }
}

// After unregistering, ProgId lookup fails with CO_E_CLASSSTRING and creation by CLSID fails with
// REGDB_E_CLASSNOTREG. The shared CLSID root must survive.
TEST_F(RegistrationTest, UnregisterServerRemovesTheKeys) {
    ASSERT_EQ(snapvue::test::UnregisterComponents(), S_OK);
    for (const auto& entry : kComponentClasses) {
        SCOPED_TRACE(snapvue::WideToUtf8(entry.progId));
        EXPECT_FALSE(KeyExists(entry.progId));
        EXPECT_FALSE(KeyExists(L"CLSID\\" + snapvue::FormatGuid(*entry.clsid)));
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(entry.progId, &clsid), CO_E_CLASSSTRING);
        ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(*entry.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(object.GetAddressOf())),
                  REGDB_E_CLASSNOTREG);
    }
    // Only the module's own keys go.
    EXPECT_TRUE(KeyExists(L"CLSID"));
    // Unregistering twice is fine; registering again restores everything.
    EXPECT_EQ(snapvue::test::UnregisterComponents(), S_OK);
    // Registration is restored and asserted, and creating an object proves that it took effect, so
    // the registry is left as the fixture set it up.
    ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
    EXPECT_TRUE(Create<IProfileReader>(kProfileReaderProgId));
}

TEST_F(RegistrationTest, EntryPointsServeTheClassTableAndTrackLiveObjects) {
    // Loads the module directly and calls its exports, bypassing the registry.
    HMODULE module = LoadLibraryW(L"snapvue_components.so");
    ASSERT_NE(module, nullptr);
    auto getClassObject =
        reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    auto canUnloadNow =
        reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(canUnloadNow, nullptr);

    ComPtr<IClassFactory> factory;
    // A CLSID absent from the class table.
    constexpr CLSID kUnknownClass = {0x7C1B01FF, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(getClassObject(kUnknownClass, IID_IClassFactory,
                             reinterpret_cast<void**>(factory.GetAddressOf())),
              CLASS_E_CLASSNOTAVAILABLE);
    // The refused request leaves nothing live, so the module may unload.
    EXPECT_EQ(canUnloadNow(), S_OK);
    {
        ComPtr<IProfileReader> reader;
        ASSERT_EQ(getClassObject(CLSID_VirtualPrivateProfileFunc, IID_IClassFactory,
                                 reinterpret_cast<void**>(factory.GetAddressOf())),
                  S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IProfileReader,
                                          reinterpret_cast<void**>(reader.GetAddressOf())),
                  S_OK);
        // The factory is released first, so the S_FALSE that follows is caused by the live reader
        // alone.
        factory.Reset();
        EXPECT_EQ(canUnloadNow(), S_FALSE);
    }
    // Once the reader leaves scope, no object remains, and unloading is allowed again.
    EXPECT_EQ(canUnloadNow(), S_OK);
    EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
