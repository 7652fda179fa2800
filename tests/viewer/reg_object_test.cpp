// RegObject: registry mode under the settings key path, provider mode against a recording
// provider, OnChangeSettings reaching listening viewers, and creation by ProgID.
#include "viewer/reg_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/variant.h"
#include "platform/registry/reg_key.h"
#include "snapvue/class_ids.h"
#include "tests/support/product_module.h"
#include "viewer/settings.h"
#include "viewer/settings_events_sink.h"

// The provider's table (global: looked up through its interface's namespace).
inline constexpr snapvue::DispMemberInfo kProviderMembers[] = {
    snapvue::DispMember::Method<&ISettingsProvider::GetValue>(
        L"GetValue", 1, {L"root", L"name", L"value", L"reserved1", L"reserved2"}),
    snapvue::DispMember::Method<&ISettingsProvider::SetValue>(
        L"SetValue", 2,
        {L"root", L"name", L"value", L"bReadOnly", L"kind", L"flags", L"scope", L"reserved"}),
};
// Exercises the settings object in its two modes. In registry mode, values are read and written
// under a key path, with the current user first and the machine used only when no user key exists.
// In provider mode, each read and write goes late-bound through a provider reached only by
// IDispatch, and the table here gives that provider's GetValue and SetValue their names and
// DISPIDs 1 and 2. FakeProvider records every call and can fire its change event, while listeners
// hooked up through SettingsEventsSink either count OnChangeSettings or reload on it. SetUp clears
// the registry state before each registry test, and the module tests register and unregister the
// product module around each test.
inline constexpr snapvue::DispInterfaceInfo kProviderInfo =
    snapvue::MakeDispInterface<ISettingsProvider>(L"ISettingsProvider", kProviderMembers);
SNAPVUE_DISPATCH_INFO(ISettingsProvider, kProviderInfo)

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::Variant;

// A settings provider reached only through IDispatch; it records every call it receives.
class FakeProvider final
    : public snapvue::DispatchImpl<ISettingsProvider,
                                   snapvue::ComBase<ISettingsProvider, IConnectionPointContainer>> {
public:
    // m_points serves a single connection point, for ISettingsProviderEvents. Listeners() counts
    // the sinks advised there, which is how tests see whether a settings object is listening to
    // this provider.
    FakeProvider() : m_points(this, {IID_ISettingsProviderEvents}) {}

    // One recorded call. op is "get" or "set", and value stays empty for a get. numbers holds the
    // trailing LONG arguments in order: two for a get, five for a set.
    struct Call {
        std::wstring op, root, name;
        Variant value;
        std::vector<LONG> numbers;
    };

    // The call is recorded before result is checked, so a failing provider still shows every
    // attempt. On success the answer is root and name joined by a slash, so root "Viewer" and name
    // "LoadImages" give "Viewer/LoadImages". This lets a test see which root reached the provider.
    HRESULT STDMETHODCALLTYPE GetValue(BSTR root, BSTR name, VARIANT* value, LONG reserved1,
                                       LONG reserved2) override {
        calls.push_back({L"get",
                         snapvue::BstrToWstring(root),
                         snapvue::BstrToWstring(name),
                         Variant(),
                         {reserved1, reserved2}});
        if (FAILED(result)) return result;
        Variant answer(snapvue::BstrToWstring(root) + L"/" + snapvue::BstrToWstring(name));
        VariantClear(value);
        return VariantCopy(value, &answer);
    }
    // Records the value and all five numbers, then returns result without storing anything, so a
    // later GetValue never reflects what was set.
    HRESULT STDMETHODCALLTYPE SetValue(BSTR root, BSTR name, VARIANT value, LONG bReadOnly,
                                       LONG kind, LONG flags, LONG scope, LONG reserved) override {
        calls.push_back({L"set",
                         snapvue::BstrToWstring(root),
                         snapvue::BstrToWstring(name),
                         Variant(value),
                         {bReadOnly, kind, flags, scope, reserved}});
        return result;
    }
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override {
        return E_NOTIMPL;
    }
    // Finding the provider-events point here is what lets a settings object advise on this
    // provider. Tests check that Listeners() reads 1 while an object uses this provider and 0
    // after it leaves.
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        return m_points.FindConnectionPoint(riid, ppCP);
    }

    // Fires member 1 with no arguments at every sink advised on the provider-events point. The
    // tests expect each settings object listening here to pass it on to its own listeners as
    // OnChangeSettings.
    void NotifyChange() { m_points.Fire(IID_ISettingsProviderEvents, 1, {}); }
    // Find is asked only for the one IID given to the constructor.
    std::size_t Listeners() const {
        return m_points.Find(IID_ISettingsProviderEvents)->SinkCount();
    }

    // Calls are kept in arrival order, and tests index into the vector to check that order.
    std::vector<Call> calls;
    // Both methods return this after recording the call. A failure set here makes GetValue return
    // before it touches the out-variant.
    HRESULT result = S_OK;

private:
    snapvue::ConnectionPointSet m_points;
};

// An IDispatch that is not a provider.
class PlainDispatch final : public snapvue::ComBase<IDispatch> {
public:
    // Supports only IDispatch, so it is a dispatch source that is not a settings provider, and
    // each of its members returns E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
};

// A viewer's listener: counts the OnChangeSettings it hears.
struct CountingListener : snapvue::SettingsChangeListener {
    // Only counts, so a test can check how many notifications one SetRegSource call or one
    // provider event produced.
    HRESULT OnChangeSettings() override {
        ++changes;
        return S_OK;
    }
    int changes = 0;
};

// A viewer's listener that reloads its settings, as the viewer does.
struct ReloadingListener : snapvue::SettingsChangeListener {
    // Reloads through its own ViewerSettings, which must be given the settings object first. The
    // reload's HRESULT becomes the event's result.
    HRESULT OnChangeSettings() override { return settings.LoadSettings(); }
    snapvue::ViewerSettings settings;
};

// Creates the key path if it is missing and writes a REG_DWORD. An ASSERT inside a void helper
// ends only the helper, so the calling test carries on after a failed write.
void WriteDword(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value) {
    snapvue::RegKey opened;
    ASSERT_EQ(opened.Create(root, key.c_str()), ERROR_SUCCESS);
    ASSERT_EQ(opened.SetDword(name, value), ERROR_SUCCESS);
}

// Same as WriteDword but writes a REG_SZ. Tests use it to plant values of the wrong type and the
// installed-root string.
void WriteString(HKEY root, const std::wstring& key, const wchar_t* name,
                 const std::wstring& value) {
    snapvue::RegKey opened;
    ASSERT_EQ(opened.Create(root, key.c_str()), ERROR_SUCCESS);
    ASSERT_EQ(opened.SetString(name, value), ERROR_SUCCESS);
}

class RegObjectTest : public testing::Test {
protected:
    // Removes the installed-root key and both test trees so each test starts with no registry
    // state. Return codes are ignored, so a tree that is not there is fine.
    void SetUp() override {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, snapvue::kOrbelApplicationKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\SettingsTest");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\SettingsTest");
    }

    // A RegObject in registry mode with path as its registry path.
    ComPtr<snapvue::RegObject> MakeAt(const std::wstring& path) {
        // ASSERT cannot be used in a function that returns a value, so failures here are EXPECTs
        // and a null object is returned as it is.
        ComPtr<snapvue::RegObject> object = snapvue::MakeComObject<snapvue::RegObject>();
        EXPECT_TRUE(object);
        if (object) {
            // A string source selects registry mode with that string as the key path, and no root
            // is passed.
            EXPECT_EQ(object->SetRegSource(Variant(path), nullptr), S_OK);
        }
        return object;
    }

    // The sink keeps the listener pointer it was made with, so tests disconnect each sink before
    // its listener goes out of scope.
    ComPtr<snapvue::SettingsEventsSink> Listen(IRegObject* object,
                                               snapvue::SettingsChangeListener* listener) {
        ComPtr<snapvue::SettingsEventsSink> sink =
            snapvue::MakeComObject<snapvue::SettingsEventsSink>(listener);
        EXPECT_EQ(sink->Connect(object), S_OK);
        return sink;
    }

    // This is the installed root "SOFTWARE\\SettingsTest" plus the fixed suffix. An object made
    // from the installed root and one given m_path therefore address the same key.
    const std::wstring m_path = L"SOFTWARE\\SettingsTest\\VekTest\\SnapShot";
};

TEST_F(RegObjectTest, RegistryPathComesFromTheInstalledRoot) {
    // After SetUp no root value exists, so the path is empty and both the read and the write give
    // E_FAIL.
    ComPtr<snapvue::RegObject> none = snapvue::MakeComObject<snapvue::RegObject>();
    EXPECT_EQ(none->RegistryPath(), L"");
    Variant read;
    Bstr name(L"LoadImages");
    EXPECT_EQ(none->GetValueByName(name.Get(), read.Out()), E_FAIL);
    EXPECT_EQ(none->SetValue(name.Get(), Variant(LONG{1}), 0), E_FAIL);

    // The root is written before the second object is made, and that object's path comes out as
    // the root with the fixed suffix, equal to m_path.
    WriteString(HKEY_LOCAL_MACHINE, snapvue::kOrbelApplicationKey, snapvue::kDefaultRootValueName,
                L"SOFTWARE\\SettingsTest");
    ComPtr<snapvue::RegObject> installed = snapvue::MakeComObject<snapvue::RegObject>();
    EXPECT_EQ(installed->RegistryPath(), m_path);

    // A root that does not fit the 260-byte buffer is not read.
    WriteString(HKEY_LOCAL_MACHINE, snapvue::kOrbelApplicationKey, snapvue::kDefaultRootValueName,
                std::wstring(200, L'x'));
    // 200 wide characters plus the terminator need 402 bytes, more than 260, so the path comes
    // back empty rather than cut short.
    EXPECT_EQ(snapvue::DefaultSettingsPath(), L"");
    // A DWORD stored under the root's value name is not a string, so it gives no path either.
    WriteDword(HKEY_LOCAL_MACHINE, snapvue::kOrbelApplicationKey, snapvue::kDefaultRootValueName,
               5);
    EXPECT_EQ(snapvue::DefaultSettingsPath(), L"");
}

TEST_F(RegObjectTest, SetValueWritesUnderTheCurrentUser) {
    ComPtr<snapvue::RegObject> object = MakeAt(m_path);
    struct Case {
        const wchar_t* name;
        Variant value;
        HRESULT expected;
    } cases[] = {
        {L"LoadImages", Variant(LONG{0}), S_OK}, {L"UserName", Variant(L"alice"), S_OK},
        {L"Flag", Variant(true), E_FAIL},        {L"Ratio", Variant(1.5), E_FAIL},
        {L"Nothing", Variant(), E_FAIL},
    };
    // Only VT_I4 and VT_BSTR values are written. A boolean, a double and an empty variant each
    // give E_FAIL.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bstr name(c.name);
        EXPECT_EQ(object->SetValue(name.Get(), c.value, 1), c.expected);
    }
    // Every write lands under HKEY_CURRENT_USER at the object's path.
    snapvue::RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, m_path.c_str()), ERROR_SUCCESS);
    // Starts at 7 so a read that leaves number alone cannot pass as 0.
    DWORD number = 7;
    EXPECT_EQ(key.QueryDword(L"LoadImages", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 0u);
    // Null data pointers ask only for the type and size. The five-character name is stored as six
    // wide characters, 12 bytes.
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(key.Get(), L"UserName", nullptr, &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, 6 * sizeof(wchar_t));  // with its terminating null
    // The rejected boolean left no value behind.
    EXPECT_NE(RegQueryValueExW(key.Get(), L"Flag", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    snapvue::RegKey machine;
    // No machine key exists: SetUp deleted it and SetValue did not create it.
    EXPECT_NE(machine.Open(HKEY_LOCAL_MACHINE, m_path.c_str()), ERROR_SUCCESS);
}

TEST_F(RegObjectTest, GetValueByNameReadsNumbersOnly) {
    ComPtr<snapvue::RegObject> object = MakeAt(m_path);
    WriteDword(HKEY_CURRENT_USER, m_path, L"LoadImages", 0);
    // 0xFFFFFFFF comes back as VT_I4 -1 because the DWORD bits are taken as a signed LONG.
    WriteDword(HKEY_CURRENT_USER, m_path, L"Big", 0xFFFFFFFF);
    WriteString(HKEY_CURRENT_USER, m_path, L"Short", L"1");  // 4 bytes with its null
    WriteString(HKEY_CURRENT_USER, m_path, L"Long", L"banner");
    // A REG_SZ is refused whether or not it would fit in a DWORD, and a missing value fails the
    // same way. On any failure the out-variant stays VT_EMPTY.
    struct Case {
        const wchar_t* name;
        HRESULT expected;
        LONG value;
    } cases[] = {
        {L"LoadImages", S_OK, 0}, {L"Big", S_OK, -1},      {L"Short", E_FAIL, 0},
        {L"Long", E_FAIL, 0},     {L"Missing", E_FAIL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bstr name(c.name);
        Variant read;
        EXPECT_EQ(object->GetValueByName(name.Get(), read.Out()), c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(read.vt, VT_I4);
            EXPECT_EQ(read.lVal, c.value);
        } else {
            EXPECT_EQ(read.vt, VT_EMPTY);
        }
    }
    Bstr name(L"LoadImages");
    // A null out pointer gives E_POINTER, which is checked apart from a missing value.
    EXPECT_EQ(object->GetValueByName(name.Get(), nullptr), E_POINTER);
    Variant read;
    // In registry mode GetValueInRoot fails even for a name that exists.
    EXPECT_EQ(object->GetValueInRoot(nullptr, name.Get(), read.Out()), E_FAIL);
}

TEST_F(RegObjectTest, ReadingFallsBackToTheMachineOnlyWithoutAUserKey) {
    ComPtr<snapvue::RegObject> object = MakeAt(m_path);
    // Only machine values exist, so there is no user key and reads fall back to the machine.
    WriteDword(HKEY_LOCAL_MACHINE, m_path, L"CheckRatio", 250);
    WriteDword(HKEY_LOCAL_MACHINE, m_path, L"LoadingTimeout", 9000);
    Bstr ratio(L"CheckRatio");
    Variant read;
    EXPECT_EQ(object->GetValueByName(ratio.Get(), read.Out()), S_OK);
    EXPECT_EQ(read.lVal, 250);

    // Creating the user key ends the fallback for every name, including names only the machine
    // holds, as LoadingTimeout shows below.
    WriteDword(HKEY_CURRENT_USER, m_path, L"CheckRatio", 500);
    EXPECT_EQ(object->GetValueByName(ratio.Get(), read.Out()), S_OK);
    EXPECT_EQ(read.lVal, 500);
    Bstr timeout(L"LoadingTimeout");
    EXPECT_EQ(object->GetValueByName(timeout.Get(), read.Out()), E_FAIL);
}

TEST_F(RegObjectTest, ViewerLoadsItsSettingsFromTheInstalledRoot) {
    // With the installed root in place, the object from CreateRegObject uses m_path without any
    // SetRegSource call.
    WriteString(HKEY_LOCAL_MACHINE, snapvue::kOrbelApplicationKey, snapvue::kDefaultRootValueName,
                L"SOFTWARE\\SettingsTest");
    WriteDword(HKEY_CURRENT_USER, m_path, L"LoadImages", 0);
    // Stored as a string, so loading will not apply it.
    WriteString(HKEY_CURRENT_USER, m_path, L"RunScripts", L"0");
    ComPtr<IRegObject> object;
    ASSERT_EQ(snapvue::CreateRegObject(object.GetAddressOf()), S_OK);
    snapvue::ViewerSettings settings;
    settings.SetSettingsObject(object.Get());
    EXPECT_EQ(settings.LoadSettings(), E_FAIL);  // most values are absent
    LONG images = -1, scripts = -1;
    EXPECT_EQ(settings.GetProp(webLoadImages, &images), S_OK);
    EXPECT_EQ(images, 0);
    EXPECT_EQ(settings.GetProp(webScripts, &scripts), S_OK);
    EXPECT_EQ(scripts, 1);  // a string is never read as a setting

    // SetProp persists at once. SaveSetting(-1) then writes all six flag values, including
    // defaults that were never stored before.
    EXPECT_EQ(settings.SetProp(webJavaApplets, 1), S_OK);
    EXPECT_EQ(settings.SaveSetting(-1), S_OK);
    snapvue::RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, m_path.c_str()), ERROR_SUCCESS);
    // LoadActiveX 0, WorkOffline 0 and AutoScriptsRun 1 come from the defaults. RunScripts 1 is
    // the default too, because the string was skipped on load and is now overwritten as a DWORD.
    const struct {
        const wchar_t* name;
        DWORD value;
    } stored[] = {{L"LoadActiveX", 0}, {L"LoadJavaApplets", 1}, {L"LoadImages", 0},
                  {L"RunScripts", 1},  {L"WorkOffline", 0},     {L"AutoScriptsRun", 1}};
    for (const auto& s : stored) {
        DWORD value = 99;
        EXPECT_EQ(key.QueryDword(s.name, value), ERROR_SUCCESS) << s.name;
        EXPECT_EQ(value, s.value) << s.name;
    }
}

TEST_F(RegObjectTest, SettingsRegRootReloadsEveryListeningViewer) {
    // No installed root is written, so the created object has no path until SetSettingsRegRoot
    // gives it one.
    WriteDword(HKEY_CURRENT_USER, m_path, L"LoadImages", 0);
    WriteDword(HKEY_CURRENT_USER, m_path, L"WorkOffline", 1);
    ComPtr<IRegObject> object;
    ASSERT_EQ(snapvue::CreateRegObject(object.GetAddressOf()), S_OK);
    ReloadingListener first, second;
    first.settings.SetSettingsObject(object.Get());
    second.settings.SetSettingsObject(object.Get());
    ComPtr<snapvue::SettingsEventsSink> sink1 = Listen(object.Get(), &first);
    ComPtr<snapvue::SettingsEventsSink> sink2 = Listen(object.Get(), &second);

    Bstr root(m_path.c_str());
    // Only the first viewer sets the root, but the object's change event reloads both viewers, so
    // each one reads the values planted under m_path.
    EXPECT_EQ(first.settings.SetSettingsRegRoot(root.Get()), S_OK);
    for (ReloadingListener* viewer : {&first, &second}) {
        LONG images = -1, offline = -1;
        viewer->settings.GetProp(webLoadImages, &images);
        viewer->settings.GetProp(webOffLine, &offline);
        EXPECT_EQ(images, 0);
        EXPECT_EQ(offline, 1);
    }
    sink1->Disconnect();
    sink2->Disconnect();
}

TEST_F(RegObjectTest, ProviderModeCallsTheProviderLateBound) {
    ComPtr<snapvue::RegObject> object = MakeAt(m_path);
    ComPtr<FakeProvider> provider = snapvue::MakeComObject<FakeProvider>();
    Bstr root(L"Viewer");
    // A dispatch source switches to provider mode. The root is passed to the provider on each
    // call, and the object advises on the provider's events.
    ASSERT_EQ(object->SetRegSource(Variant(static_cast<IDispatch*>(provider.Get())), root.Get()),
              S_OK);
    EXPECT_TRUE(object->HasProvider());
    EXPECT_EQ(provider->Listeners(), 1u);

    Bstr name(L"LoadImages");
    // Provider mode never touches the registry. The provider's VT_BSTR answer is passed back
    // unchanged, whereas registry mode accepts only numbers.
    EXPECT_EQ(object->SetValue(name.Get(), Variant(LONG{0}), 1), S_OK);
    Variant read;
    EXPECT_EQ(object->GetValueByName(name.Get(), read.Out()), S_OK);
    ASSERT_EQ(read.vt, VT_BSTR);
    EXPECT_EQ(snapvue::BstrToWstring(read.bstrVal), L"Viewer/LoadImages");
    // An empty root given to GetValueInRoot is sent on as it is instead of being replaced by the
    // object's own root.
    Bstr otherRoot(L"");
    Bstr readOnly(L"IsReadOnly");
    EXPECT_EQ(object->GetValueInRoot(otherRoot.Get(), readOnly.Get(), read.Out()), S_OK);
    EXPECT_EQ(snapvue::BstrToWstring(read.bstrVal), L"/IsReadOnly");

    // The set is forwarded with bReadOnly 1 followed by 1, 0, 3, 0. The get passes 0, 0 as its two
    // reserved numbers.
    ASSERT_EQ(provider->calls.size(), 3u);
    const FakeProvider::Call& set = provider->calls[0];
    EXPECT_EQ(set.op, L"set");
    EXPECT_EQ(set.root, L"Viewer");
    EXPECT_EQ(set.name, L"LoadImages");
    EXPECT_EQ(set.value.vt, VT_I4);
    EXPECT_EQ(set.value.lVal, 0);
    EXPECT_EQ(set.numbers, (std::vector<LONG>{1, 1, 0, 3, 0}));
    EXPECT_EQ(provider->calls[1].op, L"get");
    EXPECT_EQ(provider->calls[1].root, L"Viewer");
    EXPECT_EQ(provider->calls[1].numbers, (std::vector<LONG>{0, 0}));
    EXPECT_EQ(provider->calls[2].root, L"");

    // The provider's failures come back as they are; nothing is written to the registry.
    provider->result = E_ACCESSDENIED;
    EXPECT_EQ(object->SetValue(name.Get(), Variant(LONG{1}), 0), E_ACCESSDENIED);
    EXPECT_EQ(object->GetValueByName(name.Get(), read.Out()), E_ACCESSDENIED);
    snapvue::RegKey key;
    // The user key was never created, so writes in provider mode went only to the provider.
    EXPECT_NE(key.Open(HKEY_CURRENT_USER, m_path.c_str()), ERROR_SUCCESS);

    // Back to registry mode: the provider hears no more of us.
    EXPECT_EQ(object->SetRegSource(Variant(), nullptr), S_OK);
    // The empty source returned the object to registry mode, unadvised it from the provider and
    // kept the earlier registry path.
    EXPECT_FALSE(object->HasProvider());
    EXPECT_EQ(provider->Listeners(), 0u);
    EXPECT_EQ(object->RegistryPath(), m_path);
    EXPECT_EQ(object->GetValueInRoot(otherRoot.Get(), readOnly.Get(), read.Out()), E_FAIL);
}

TEST_F(RegObjectTest, ViewerSavesThroughAFailingProviderAndTriesEveryValue) {
    ComPtr<snapvue::RegObject> object = MakeAt(m_path);
    ComPtr<FakeProvider> provider = snapvue::MakeComObject<FakeProvider>();
    snapvue::ViewerSettings settings;
    settings.SetSettingsObject(object.Get());
    Bstr root(L"R");
    // ViewerSettings forwards both the source and the root to the object it holds.
    ASSERT_EQ(
        settings.SetSettingsRegRoot(Variant(static_cast<IDispatch*>(provider.Get())), root.Get()),
        S_OK);
    // Every provider call fails from here on. Saving still attempts all six values in order and
    // reports E_FAIL.
    provider->result = E_FAIL;
    EXPECT_EQ(settings.SaveSetting(-1), E_FAIL);
    ASSERT_EQ(provider->calls.size(), 6u);
    EXPECT_EQ(provider->calls[0].name, L"LoadActiveX");
    EXPECT_EQ(provider->calls[5].name, L"AutoScriptsRun");
}

TEST_F(RegObjectTest, SetRegSourceRejectsWhatIsNotASource) {
    ComPtr<snapvue::RegObject> object = MakeAt(m_path);
    CountingListener listener;
    ComPtr<snapvue::SettingsEventsSink> sink = Listen(object.Get(), &listener);
    ComPtr<PlainDispatch> plain = snapvue::MakeComObject<PlainDispatch>();
    struct Case {
        Variant source;
        HRESULT expected;
        int changes;
    } cases[] = {
        {Variant(static_cast<IDispatch*>(plain.Get())), E_FAIL, 0},
        {Variant(LONG{3}), E_FAIL, 0},
        {Variant(true), E_FAIL, 0},
        {Variant(static_cast<IDispatch*>(nullptr)), S_OK, 1},
        {Variant(), S_OK, 0},
    };
    // A non-provider IDispatch, a number and a boolean are refused, while a null IDispatch and an
    // empty variant are accepted. Only the null IDispatch fires a change here. In every case the
    // path stays and no provider is held.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.vt);
        // Reset for each case so the count reflects one SetRegSource call.
        listener.changes = 0;
        EXPECT_EQ(object->SetRegSource(c.source, nullptr), c.expected);
        EXPECT_EQ(listener.changes, c.changes);
        EXPECT_EQ(object->RegistryPath(), m_path);
        EXPECT_FALSE(object->HasProvider());
    }
    sink->Disconnect();
}

TEST_F(RegObjectTest, ChangesReachEveryListenerUntilItUnadvises) {
    ComPtr<snapvue::RegObject> object = MakeAt(m_path);
    CountingListener first, second;
    ComPtr<snapvue::SettingsEventsSink> sink1 = Listen(object.Get(), &first);
    ComPtr<snapvue::SettingsEventsSink> sink2 = Listen(object.Get(), &second);

    // A new string path fires one change to each listener.
    EXPECT_EQ(object->SetRegSource(Variant(L"SOFTWARE\\SettingsTest\\Other"), nullptr), S_OK);
    EXPECT_EQ(first.changes, 1);
    EXPECT_EQ(second.changes, 1);

    ComPtr<FakeProvider> provider = snapvue::MakeComObject<FakeProvider>();
    // Switching to a provider fires another change.
    ASSERT_EQ(object->SetRegSource(Variant(static_cast<IDispatch*>(provider.Get())), nullptr),
              S_OK);
    EXPECT_EQ(first.changes, 2);
    // A provider event is relayed, so each listener hears it as one more OnChangeSettings.
    provider->NotifyChange();
    EXPECT_EQ(first.changes, 3);
    EXPECT_EQ(second.changes, 3);

    // After Disconnect only the second listener still hears the provider.
    sink1->Disconnect();
    EXPECT_FALSE(sink1->IsConnected());
    provider->NotifyChange();
    EXPECT_EQ(first.changes, 3);
    EXPECT_EQ(second.changes, 4);

    // A second provider replaces the first, which is no longer listened to.
    ComPtr<FakeProvider> next = snapvue::MakeComObject<FakeProvider>();
    // Replacing the provider unadvises the old one, advises the new one and fires a change.
    ASSERT_EQ(object->SetRegSource(Variant(static_cast<IDispatch*>(next.Get())), nullptr), S_OK);
    EXPECT_EQ(provider->Listeners(), 0u);
    EXPECT_EQ(next->Listeners(), 1u);
    EXPECT_EQ(second.changes, 5);
    sink2->Disconnect();

    // The settings object going away stops listening to its provider.
    object.Reset();
    // Once the test releases its reference to the object, the object unadvises from the provider.
    EXPECT_EQ(next->Listeners(), 0u);
}

TEST_F(RegObjectTest, DispatchReachesTheMembersByName) {
    ComPtr<snapvue::RegObject> object = MakeAt(m_path);
    WriteDword(HKEY_CURRENT_USER, m_path, L"CheckRatio", 640);
    // The cast picks the IDispatch reached through IRegObject. Its four methods carry DISPIDs 1 to
    // 4.
    IDispatch* dispatch = static_cast<IRegObject*>(object.Get());
    const struct {
        const wchar_t* name;
        DISPID dispid;
    } members[] = {
        {L"SetRegSource", 1}, {L"SetValue", 2}, {L"GetValueByName", 3}, {L"GetValueInRoot", 4}};
    for (const auto& m : members) {
        DISPID dispid = 0;
        EXPECT_EQ(snapvue::GetDispId(dispatch, m.name, &dispid), S_OK) << m.name;
        EXPECT_EQ(dispid, m.dispid) << m.name;
    }
    Variant read;
    // The late-bound read returns the planted 640 as VT_I4.
    EXPECT_EQ(snapvue::InvokeByName(dispatch, L"GetValueByName", DISPATCH_METHOD,
                                    {Variant(L"CheckRatio")}, read.Out()),
              S_OK);
    EXPECT_EQ(read.vt, VT_I4);
    EXPECT_EQ(read.lVal, 640);
    // bReadOnly is optional.
    EXPECT_EQ(snapvue::InvokeByName(dispatch, L"SetValue", DISPATCH_METHOD,
                                    {Variant(L"CheckRatio"), Variant(LONG{320})}),
              S_OK);
    // Reading back 320 shows that the two-argument call reached SetValue and wrote the user key.
    EXPECT_EQ(snapvue::InvokeByName(dispatch, L"GetValueByName", DISPATCH_METHOD,
                                    {Variant(L"CheckRatio")}, read.Out()),
              S_OK);
    EXPECT_EQ(read.lVal, 320);
}

class RegObjectModuleTest : public testing::Test {
protected:
    // COM is initialized before registering. The module is registered before each test and
    // unregistered in TearDown.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
    }
    void TearDown() override { snapvue::test::UnregisterProductModule(); }

    // As a member it lives for the whole fixture and is destroyed after TearDown has run.
    snapvue::ComInitializer m_com;
};

// Reads from HKEY_CLASSES_ROOT, and the table's null names read a key's default value. A missing
// key and a missing value return different markers, so a table row can expect either one.
std::wstring ReadString(const std::wstring& key, const wchar_t* name = nullptr) {
    snapvue::RegKey opened;
    std::wstring value;
    if (opened.Open(HKEY_CLASSES_ROOT, key.c_str()) != ERROR_SUCCESS) return L"<no key>";
    if (opened.QueryString(name, value) != ERROR_SUCCESS) return L"<no value>";
    return value;
}

TEST_F(RegObjectModuleTest, RegistrationWritesBothNameForms) {
    const std::wstring clsid = snapvue::FormatGuid(CLSID_RegObject);
    const std::wstring classKey = L"CLSID\\" + clsid;
    struct Case {
        std::wstring key;
        const wchar_t* name;
        std::wstring expected;
    } cases[] = {
        {classKey, nullptr, L"RegObject Class"},
        {classKey + L"\\ProgID", nullptr, L"Tervane.RegObject.1"},
        {classKey + L"\\VersionIndependentProgID", nullptr, L"Tervane.RegObject"},
        {classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {classKey + L"\\TypeLib", nullptr, snapvue::FormatGuid(LIBID_SnapvueTypes)},
        {classKey + L"\\Programmable", nullptr, L"<no value>"},
        {L"Snapvue.RegObject.1", nullptr, L"RegObject Class"},
        {L"Snapvue.RegObject.1\\CLSID", nullptr, clsid},
        {L"Snapvue.RegObject\\CLSID", nullptr, clsid},
        {L"Snapvue.RegObject\\CurVer", nullptr, L"Snapvue.RegObject.1"},
        {L"Tervane.RegObject.1", nullptr, L"<no key>"},
    };
    // The class key's ProgID entries carry one name prefix, while the ProgID keys written under
    // the classes root use another, and the first prefix has no key of its own. Programmable
    // exists without a default value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ReadString(c.key, c.name), c.expected);
    }
    // Unregistering removes both the class key and the version-independent ProgID key, and
    // TearDown then unregisters once more.
    EXPECT_EQ(snapvue::test::UnregisterProductModule(), S_OK);
    EXPECT_EQ(ReadString(classKey), L"<no key>");
    EXPECT_EQ(ReadString(L"Snapvue.RegObject"), L"<no key>");
}

TEST_F(RegObjectModuleTest, CreatedByProgIdAfterRegistration) {
    CLSID clsid{};
    // Resolved through the CLSID value under the version-independent ProgID key.
    ASSERT_EQ(CLSIDFromProgID(L"Snapvue.RegObject", &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_RegObject));
    ComPtr<IRegObject> object;
    // Both in-process and local servers are allowed, and the registration checked above names an
    // in-process server.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                               IID_IRegObject, reinterpret_cast<void**>(object.GetAddressOf())),
              S_OK);
    ASSERT_TRUE(object);
    // The module's object answers its event point, and its registry mode works.
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(object->QueryInterface(IID_IConnectionPointContainer,
                                     reinterpret_cast<void**>(container.GetAddressOf())),
              S_OK);
    ComPtr<IConnectionPoint> point;
    // The events point is found by the event dispinterface's IID.
    EXPECT_EQ(container->FindConnectionPoint(DIID__IRegObjectEvents, point.GetAddressOf()), S_OK);
    Variant path(L"SOFTWARE\\SettingsTest\\Module");
    // A string path makes the write and read below use the user key under it.
    EXPECT_EQ(object->SetRegSource(path, nullptr), S_OK);
    Bstr name(L"LoadImages");
    EXPECT_EQ(object->SetValue(name.Get(), Variant(LONG{0}), 1), S_OK);
    Variant read;
    EXPECT_EQ(object->GetValueByName(name.Get(), read.Out()), S_OK);
    EXPECT_EQ(read.vt, VT_I4);
    EXPECT_EQ(read.lVal, 0);
}

}  // namespace
