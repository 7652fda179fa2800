// ViewerSettings against an in-memory settings object: the numbered properties, the
// download-control word, loading and saving settings, and the settings-root forwarding.
#include "viewer/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "viewer/settings_timing.h"

namespace {

using snapvue::ComPtr;
using snapvue::Variant;

// An IRegObject keeping its values in a map and recording what it is asked.
class FakeSettings final : public snapvue::DispatchImpl<IRegObject> {
public:
    // Tests ViewerSettings against FakeSettings, an in-memory IRegObject that keeps written values
    // in a map, logs each SetValue and SetRegSource call, and can be told to fail writes or source
    // changes. ViewerSettings holds the flag props in a download-control word plus separate
    // fields. SetProp changes that word only after the matching value is persisted, LoadSettings
    // applies only the named values of the right type, and SaveSetting writes one flag value or
    // all six. The timing values live outside any instance, so SetUp and TearDown reset them
    // around every test. The fixture attaches its fake before each test, and detached instances
    // cover the paths with no settings object.
    HRESULT STDMETHODCALLTYPE SetRegSource(VARIANT source, BSTR root) override {
        sources.emplace_back(source);
        roots.push_back(snapvue::BstrToWstring(root));
        return sourceResult;
    }
    // The write is logged before failWrites is checked, so a failing write still counts. Only
    // successful writes reach values, which GetValueByName reads back.
    HRESULT STDMETHODCALLTYPE SetValue(BSTR Name, VARIANT val, LONG bReadOnly) override {
        writes.push_back({snapvue::BstrToWstring(Name), Variant(val), bReadOnly});
        if (failWrites) return E_FAIL;
        values[snapvue::BstrToWstring(Name)] = Variant(val);
        return S_OK;
    }
    // A missing name fails with E_FAIL and leaves val untouched. A found value is copied with its
    // stored type, so a test can plant a string where a number is expected.
    HRESULT STDMETHODCALLTYPE GetValueByName(BSTR Name, VARIANT* val) override {
        auto found = values.find(snapvue::BstrToWstring(Name));
        if (found == values.end()) return E_FAIL;
        return VariantCopy(val, &found->second);
    }
    HRESULT STDMETHODCALLTYPE GetValueInRoot(BSTR, BSTR, VARIANT*) override { return E_FAIL; }

    struct Write {
        std::wstring name;
        Variant value;
        LONG readOnly;
    };
    // Tests fill this directly to stand for what LoadSettings will find.
    std::map<std::wstring, Variant> values;
    std::vector<Write> writes;
    std::vector<Variant> sources;
    std::vector<std::wstring> roots;
    // When set, every SetValue fails after it has been logged.
    bool failWrites = false;
    // Returned by SetRegSource after the call has been logged.
    HRESULT sourceResult = S_OK;
};

// Short names for the three variant kinds the tables use: VT_BOOL, VT_I4 and VT_BSTR.
Variant Bool(bool value) {
    return Variant(value);
}
Variant I4(LONG value) {
    return Variant(value);
}
Variant Text(const wchar_t* text) {
    return Variant(text);
}

class ViewerSettingsTest : public testing::Test {
protected:
    // Resets the timing values before attaching the fake, so values loaded by an earlier test do
    // not carry over.
    void SetUp() override {
        snapvue::ResetTimingSettings();
        m_fake = snapvue::MakeComObject<FakeSettings>();
        ASSERT_TRUE(m_fake);
        m_settings.SetSettingsObject(m_fake.Get());
    }
    void TearDown() override { snapvue::ResetTimingSettings(); }

    // Starts at -7, so a GetProp that writes nothing shows up as -7.
    LONG Prop(LONG prop) {
        LONG value = -7;
        EXPECT_EQ(m_settings.GetProp(prop, &value), S_OK) << "prop " << prop;
        return value;
    }

    ComPtr<FakeSettings> m_fake;
    snapvue::ViewerSettings m_settings;
};

TEST_F(ViewerSettingsTest, FreshSettingsHaveTheDefaults) {
    snapvue::ViewerSettings fresh;
    // A fresh instance reports its defaults without any settings object.
    EXPECT_EQ(fresh.DownloadControl(), 0x710u);
    const LONG expected[] = {0, 1, 1, 0, 0};  // offline, images, scripts, Java, ActiveX
    for (LONG prop = 0; prop < 5; ++prop) {
        LONG value = -7;
        EXPECT_EQ(fresh.GetProp(prop, &value), S_OK);
        EXPECT_EQ(value, expected[prop]) << "prop " << prop;
    }
    Variant mode;
    EXPECT_EQ(fresh.GetPropSV(webAutoRunScripts, mode.Out()), S_OK);
    EXPECT_EQ(mode.vt, VT_I4);
    EXPECT_EQ(mode.lVal, 1);
    EXPECT_EQ(fresh.AllFramesSavedDefault(), 1);
    EXPECT_EQ(fresh.MouseHookMode(), snapvue::kMouseHookInitial);
    EXPECT_FALSE(fresh.ExtraFunctionalityDisabled());
    EXPECT_EQ(snapvue::LoadingTimeoutMs(), 30000);
    EXPECT_EQ(snapvue::CheckRatioMs(), 800);
    EXPECT_EQ(snapvue::FrameUninitializedThreshold(), 30);
    EXPECT_EQ(snapvue::ReplaceAttemptsTolerance(), 2);
    // With no settings object, GetRegObj succeeds and hands back null.
    ComPtr<IRegObject> none;
    EXPECT_EQ(fresh.GetRegObj(none.GetAddressOf()), S_OK);
    EXPECT_FALSE(none);
}

TEST_F(ViewerSettingsTest, SetPropDrivesItsBitsAndPersistsTheProperty) {
    struct Case {
        LONG prop;
        LONG val;
        DWORD word;     // the download-control word afterwards
        LONG readBack;  // GetProp afterwards
        const wchar_t* saved;
    } cases[] = {
        {webOffLine, 1, 0x80000710, 1, L"WorkOffline"},
        {webOffLine, 0, 0x710, 0, L"WorkOffline"},
        {webLoadImages, 0, 0x700, 0, L"LoadImages"},
        {webLoadImages, 5, 0x710, 1, L"LoadImages"},
        {webScripts, 0, 0x790, 0, L"RunScripts"},
        {webScripts, 1, 0x710, 1, L"RunScripts"},
        {webJavaApplets, 1, 0x610, 1, L"LoadJavaApplets"},
        {webJavaApplets, 0, 0x710, 0, L"LoadJavaApplets"},
        {webActiveXControls, -1, 0x110, 1, L"LoadActiveX"},
        {webActiveXControls, 0, 0x710, 0, L"LoadActiveX"},
    };
    // Each row starts from the previous row's state, and each pair of rows leaves the word at
    // 0x710 again. Images off takes 0x710 to 0x700, and on again restores it. ActiveX -1 gives
    // 0x110 and reads back as 1, because any non-zero value counts as on.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "prop " << c.prop << " val " << c.val);
        m_fake->writes.clear();
        EXPECT_EQ(m_settings.SetProp(c.prop, c.val), S_OK);
        EXPECT_EQ(m_settings.DownloadControl(), c.word);
        EXPECT_EQ(Prop(c.prop), c.readBack);
        // Exactly one write per SetProp, with the normalized 0 or 1 and bReadOnly 1.
        ASSERT_EQ(m_fake->writes.size(), 1u);
        EXPECT_EQ(m_fake->writes[0].name, c.saved);
        EXPECT_EQ(m_fake->writes[0].value.vt, VT_I4);
        EXPECT_EQ(m_fake->writes[0].value.lVal, c.readBack);
        EXPECT_EQ(m_fake->writes[0].readOnly, 1);
    }
}

TEST_F(ViewerSettingsTest, UnsupportedPropsFailAndChangeNothing) {
    // Text props, the script mode and numbers outside the table are not handled by SetProp or
    // GetProp. Each fails with E_FAIL and leaves the out value at -7.
    for (LONG prop : {LONG{UserName}, LONG{Password}, LONG{PersistUserPassowrd},
                      LONG{webAutoRunScripts}, LONG{10}, LONG{-1}}) {
        SCOPED_TRACE(prop);
        EXPECT_EQ(m_settings.SetProp(prop, 1), E_FAIL);
        LONG value = -7;
        EXPECT_EQ(m_settings.GetProp(prop, &value), E_FAIL);
        EXPECT_EQ(value, -7);
    }
    EXPECT_EQ(m_settings.DownloadControl(), 0x710u);
    EXPECT_TRUE(m_fake->writes.empty());
    // A null out pointer gives E_POINTER even for a supported prop.
    EXPECT_EQ(m_settings.GetProp(webScripts, nullptr), E_POINTER);
}

TEST_F(ViewerSettingsTest, DisableExtraFunctionalityIsSetOnlyAndNeverSaved) {
    // This prop lives only in memory. SetProp takes it without a write, GetProp and GetPropSV
    // refuse to read it, and SetPropSV with a boolean clears it.
    EXPECT_EQ(m_settings.SetProp(DisableExtraFunctionality, 1), S_OK);
    EXPECT_TRUE(m_settings.ExtraFunctionalityDisabled());
    EXPECT_TRUE(m_fake->writes.empty());
    LONG value = -7;
    EXPECT_EQ(m_settings.GetProp(DisableExtraFunctionality, &value), E_FAIL);
    Variant read;
    EXPECT_EQ(m_settings.GetPropSV(DisableExtraFunctionality, read.Out()), E_FAIL);
    EXPECT_EQ(m_settings.SetPropSV(DisableExtraFunctionality, Bool(false)), S_OK);
    EXPECT_FALSE(m_settings.ExtraFunctionalityDisabled());
}

TEST_F(ViewerSettingsTest, SetPropThatCannotBePersistedKeepsTheOldValue) {
    // With writes failing, SetProp returns E_FAIL and the word keeps 0x710, so memory does not get
    // ahead of what was stored.
    m_fake->failWrites = true;
    EXPECT_EQ(m_settings.SetProp(webLoadImages, 0), E_FAIL);
    EXPECT_EQ(m_settings.DownloadControl(), 0x710u);

    // A detached instance fails the same way because it has nowhere to persist the value.
    snapvue::ViewerSettings detached;
    EXPECT_EQ(detached.SetProp(webScripts, 0), E_FAIL);
    EXPECT_EQ(detached.DownloadControl(), 0x710u);
}

TEST_F(ViewerSettingsTest, SetPropSVChecksTheVariantType) {
    struct Case {
        LONG prop;
        Variant value;
        HRESULT expected;
    } cases[] = {
        {UserName, I4(1), E_INVALIDARG},
        {UserName, Bool(true), E_INVALIDARG},
        {Password, I4(3), E_INVALIDARG},
        {PersistUserPassowrd, I4(1), E_INVALIDARG},
        {PersistUserPassowrd, Text(L"yes"), E_INVALIDARG},
        {webAutoRunScripts, Bool(true), E_INVALIDARG},
        {webAutoRunScripts, I4(3), E_INVALIDARG},
        {webAutoRunScripts, I4(-2), E_INVALIDARG},
        {webLoadImages, I4(0), E_INVALIDARG},
        {webScripts, Text(L"0"), E_INVALIDARG},
        {DisableExtraFunctionality, I4(1), E_INVALIDARG},
        {10, I4(1), E_INVALIDARG},
        {10, Bool(true), E_FAIL},
        {-1, Bool(true), E_FAIL},
    };
    // Valid text is set first so the checks below can show that rejected calls left it unchanged.
    ASSERT_EQ(m_settings.SetPropSV(UserName, Text(L"alice")), S_OK);
    ASSERT_EQ(m_settings.SetPropSV(Password, Text(L"secret")), S_OK);
    // Text props need VT_BSTR, the persist choice and the flags need VT_BOOL, and the script mode
    // needs a VT_I4 where 3 and -2 fall outside the range that holds -1 and 2. A wrong type gives
    // E_INVALIDARG. For an unknown prop number the type is checked first: VT_I4 gives
    // E_INVALIDARG, but VT_BOOL reaches the lookup and gives E_FAIL.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "prop " << c.prop << " vt " << c.value.vt);
        EXPECT_EQ(m_settings.SetPropSV(c.prop, c.value), c.expected);
    }
    EXPECT_EQ(m_settings.DownloadControl(), 0x710u);
    EXPECT_EQ(m_settings.UserNameValue(), L"alice");
    EXPECT_EQ(m_settings.PasswordValue(), L"secret");
    EXPECT_EQ(m_settings.PersistUserPassword(), 0);
    EXPECT_EQ(m_settings.AutoScriptsRun(), 1);
    // Rejected calls and text props wrote nothing.
    EXPECT_TRUE(m_fake->writes.empty());
}

TEST_F(ViewerSettingsTest, SetPropSVAndGetPropSVRoundTrip) {
    ASSERT_EQ(m_settings.SetPropSV(UserName, Text(L"bob")), S_OK);
    ASSERT_EQ(m_settings.SetPropSV(Password, Text(L"")), S_OK);
    Variant persist;
    // VARIANT_TRUE is set by hand rather than through Bool().
    persist.vt = VT_BOOL;
    persist.boolVal = VARIANT_TRUE;
    ASSERT_EQ(m_settings.SetPropSV(PersistUserPassowrd, persist), S_OK);
    EXPECT_EQ(m_settings.PersistUserPassword(), -1);  // sign-extended VARIANT_TRUE
    ASSERT_EQ(m_settings.SetPropSV(webLoadImages, Bool(false)), S_OK);
    ASSERT_EQ(m_settings.SetPropSV(webJavaApplets, Bool(true)), S_OK);

    struct Case {
        LONG prop;
        VARTYPE vt;
        LONG number;  // lVal or boolVal
        const wchar_t* text;
    } cases[] = {
        {UserName, VT_BSTR, 0, L"bob"},
        {Password, VT_BSTR, 0, L""},
        {PersistUserPassowrd, VT_BOOL, VARIANT_TRUE, nullptr},
        {webLoadImages, VT_BOOL, VARIANT_FALSE, nullptr},
        {webJavaApplets, VT_BOOL, VARIANT_TRUE, nullptr},
        {webScripts, VT_BOOL, VARIANT_TRUE, nullptr},
        {webOffLine, VT_BOOL, VARIANT_FALSE, nullptr},
        {webAutoRunScripts, VT_I4, 1, nullptr},
    };
    // GetPropSV returns text props as VT_BSTR, flags and the persist choice as VT_BOOL, and the
    // script mode as VT_I4. webScripts and webOffLine still hold their defaults.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prop);
        Variant read;
        ASSERT_EQ(m_settings.GetPropSV(c.prop, read.Out()), S_OK);
        ASSERT_EQ(read.vt, c.vt);
        if (c.vt == VT_BSTR) {
            ASSERT_NE(read.bstrVal, nullptr);
            EXPECT_EQ(snapvue::BstrToWstring(read.bstrVal), c.text);
        } else if (c.vt == VT_BOOL) {
            EXPECT_EQ(read.boolVal, static_cast<VARIANT_BOOL>(c.number));
        } else {
            EXPECT_EQ(read.lVal, c.number);
        }
    }
    // An unknown prop fails, and a null out pointer gives E_POINTER.
    EXPECT_EQ(m_settings.GetPropSV(10, persist.Out()), E_FAIL);
    EXPECT_EQ(m_settings.GetPropSV(UserName, nullptr), E_POINTER);
}

TEST_F(ViewerSettingsTest, ScriptModeIsSavedAndFollowsTheScriptFlagWhenUnset) {
    m_fake->failWrites = true;  // the mode holds even when it cannot be saved
    // The call succeeds and the mode is kept even though the write fails. Because the mode is -1
    // and scripts are on, the value written is the derived 0.
    ASSERT_EQ(m_settings.SetPropSV(webAutoRunScripts, I4(-1)), S_OK);
    ASSERT_EQ(m_fake->writes.size(), 1u);
    EXPECT_EQ(m_fake->writes[0].name, L"AutoScriptsRun");
    EXPECT_EQ(m_fake->writes[0].value.lVal, 0);  // scripts on: "always"
    m_fake->failWrites = false;

    // While the mode is -1, GetPropSV derives it from the script flag, and turning scripts off
    // gives 2.
    ASSERT_EQ(m_settings.SetProp(webScripts, 0), S_OK);
    EXPECT_EQ(m_settings.DownloadControl() & DLCTL_NO_SCRIPTS, DLCTL_NO_SCRIPTS);
    Variant mode;
    ASSERT_EQ(m_settings.GetPropSV(webAutoRunScripts, mode.Out()), S_OK);
    EXPECT_EQ(mode.lVal, 2);

    ASSERT_EQ(m_settings.SetPropSV(webAutoRunScripts, I4(2)), S_OK);
    ASSERT_EQ(m_settings.SetProp(webScripts, 1), S_OK);
    ASSERT_EQ(m_settings.GetPropSV(webAutoRunScripts, mode.Out()), S_OK);
    EXPECT_EQ(mode.lVal, 2);  // a stored mode does not follow the flag
}

TEST_F(ViewerSettingsTest, LoadSettingsWithoutSettingsObjectFails) {
    // Without a settings object, loading, saving and both SetSettingsRegRoot forms fail with
    // E_FAIL, and UsingAbsoluteFrames answers false.
    snapvue::ViewerSettings detached;
    EXPECT_EQ(detached.LoadSettings(), E_FAIL);
    EXPECT_EQ(detached.SaveSetting(-1), E_FAIL);
    EXPECT_EQ(detached.SetSettingsRegRoot(nullptr), E_FAIL);
    EXPECT_EQ(detached.SetSettingsRegRoot(Text(L"x"), nullptr), E_FAIL);
    EXPECT_FALSE(detached.UsingAbsoluteFrames());
}

TEST_F(ViewerSettingsTest, LoadSettingsAppliesEveryValue) {
    m_fake->values = {
        {L"LoadActiveX", I4(1)},
        {L"LoadJavaApplets", I4(1)},
        {L"LoadImages", I4(0)},
        {L"RunScripts", I4(0)},
        {L"WorkOffline", I4(1)},
        {L"AutoScriptsRun", I4(2)},
        {L"LoadingTimeout", I4(5000)},
        {L"CheckRatio", I4(100)},
        {L"FrameUninitializedThreshold", I4(7)},
        {L"ReplaceAttemptsTollerance", I4(4)},
        {L"UseMouseHooking", I4(1)},
        {L"AllFramesSaved", I4(0)},
        {L"IgnoreDIVByID", Text(L"banner")},
    };
    // S_OK needs every expected value present with the right type. UseMouseHooking 1 moves the
    // hook mode to requested, and IgnoreDIVByID is taken as a string.
    EXPECT_EQ(m_settings.LoadSettings(), S_OK);
    EXPECT_EQ(m_settings.DownloadControl(), 0x80000080u);
    EXPECT_EQ(m_settings.AutoScriptsRun(), 2);
    EXPECT_EQ(snapvue::LoadingTimeoutMs(), 5000);
    EXPECT_EQ(snapvue::CheckRatioMs(), 100);
    EXPECT_EQ(snapvue::FrameUninitializedThreshold(), 7);
    EXPECT_EQ(snapvue::ReplaceAttemptsTolerance(), 4);
    EXPECT_EQ(m_settings.MouseHookMode(), snapvue::kMouseHookRequested);
    EXPECT_EQ(m_settings.AllFramesSavedDefault(), 0);
    EXPECT_EQ(m_settings.AllFramesSaved(), 0);
    EXPECT_EQ(m_settings.IgnoreDivById(), L"banner");
    // The 0x80000080 above comes only from the planted flags, replacing the 0x710 default.
    EXPECT_TRUE(m_fake->writes.empty());  // loading never writes back
}

TEST_F(ViewerSettingsTest, LoadSettingsReportsMissingOrMistypedFlagsAndGoesOn) {
    struct Case {
        const wchar_t* name;
        bool present;
        Variant value;
        HRESULT expected;
    } cases[] = {
        {L"LoadActiveX", false, Variant(), E_FAIL}, {L"LoadImages", true, Text(L"0"), E_FAIL},
        {L"RunScripts", true, Bool(false), E_FAIL}, {L"AutoScriptsRun", false, Variant(), E_FAIL},
        {L"AutoScriptsRun", true, I4(7), E_FAIL},   {L"LoadingTimeout", false, Variant(), S_OK},
        {L"CheckRatio", true, Text(L"10"), S_OK},   {L"IgnoreDIVByID", false, Variant(), S_OK},
    };
    // Every flag and two timing values are present, and each case then removes or replaces one
    // name.
    const std::map<std::wstring, Variant> complete = {
        {L"LoadActiveX", I4(0)},       {L"LoadJavaApplets", I4(0)}, {L"LoadImages", I4(1)},
        {L"RunScripts", I4(1)},        {L"WorkOffline", I4(0)},     {L"AutoScriptsRun", I4(0)},
        {L"LoadingTimeout", I4(9000)}, {L"CheckRatio", I4(300)},
    };
    // Each case builds a fresh ViewerSettings and resets the timing values, so nothing carries
    // over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " present " << c.present);
        snapvue::ResetTimingSettings();
        snapvue::ViewerSettings settings;
        settings.SetSettingsObject(m_fake.Get());
        m_fake->values = complete;
        if (c.present) {
            m_fake->values[c.name] = c.value;
        } else {
            m_fake->values.erase(c.name);
        }
        m_fake->values[L"WorkOffline"] = I4(1);  // read after every case's key
        // A missing or mistyped flag, or a script mode out of range such as 7, gives E_FAIL. A
        // missing or mistyped timing or IgnoreDIVByID value is just skipped and the result stays
        // S_OK.
        EXPECT_EQ(settings.LoadSettings(), c.expected);
        // WorkOffline is applied in every case, so one bad value does not stop the load.
        EXPECT_EQ(settings.DownloadControl() & DLCTL_OFFLINEIFNOTCONNECTED,
                  DLCTL_OFFLINEIFNOTCONNECTED);
        // A missing LoadingTimeout leaves the reset default of 30000, and a string CheckRatio
        // leaves 800. Otherwise the map's 9000 and 300 apply.
        EXPECT_EQ(snapvue::LoadingTimeoutMs(),
                  c.present || std::wstring(c.name) != L"LoadingTimeout" ? 9000 : 30000);
        EXPECT_EQ(snapvue::CheckRatioMs(), std::wstring(c.name) == L"CheckRatio" ? 800 : 300);
        // A mistyped "LoadImages" is not applied: images stay on.
        EXPECT_EQ(settings.DownloadControl() & DLCTL_DLIMAGES, DLCTL_DLIMAGES);
    }
}

TEST_F(ViewerSettingsTest, BadTimingValuesAreIgnored) {
    // Zero, negative and string timing values are each ignored, leaving the defaults. The E_FAIL
    // comes from the flag values, which are all missing here.
    m_fake->values = {{L"LoadingTimeout", I4(0)},
                      {L"CheckRatio", I4(-5)},
                      {L"FrameUninitializedThreshold", I4(-1)},
                      {L"ReplaceAttemptsTollerance", Text(L"3")}};
    EXPECT_EQ(m_settings.LoadSettings(), E_FAIL);
    EXPECT_EQ(snapvue::LoadingTimeoutMs(), 30000);
    EXPECT_EQ(snapvue::CheckRatioMs(), 800);
    EXPECT_EQ(snapvue::FrameUninitializedThreshold(), 30);
    EXPECT_EQ(snapvue::ReplaceAttemptsTolerance(), 2);
}

TEST_F(ViewerSettingsTest, MouseHookingFollowsTheSetting) {
    struct Case {
        LONG modeBefore;
        bool present;
        LONG value;
        LONG modeAfter;
        int removals;
    } cases[] = {
        {snapvue::kMouseHookInitial, true, 1, snapvue::kMouseHookRequested, 0},
        {snapvue::kMouseHookInstalled, true, 1, snapvue::kMouseHookInstalled, 0},
        {snapvue::kMouseHookOff, true, 1, snapvue::kMouseHookRequested, 0},
        {snapvue::kMouseHookInstalled, true, 0, snapvue::kMouseHookOff, 1},
        {snapvue::kMouseHookInstalled, false, 0, snapvue::kMouseHookOff, 1},
        {snapvue::kMouseHookInstalled, true, 2, snapvue::kMouseHookOff, 1},
        {snapvue::kMouseHookRequested, false, 0, snapvue::kMouseHookOff, 0},
        {snapvue::kMouseHookInitial, true, 0, snapvue::kMouseHookOff, 0},
    };
    // UseMouseHooking 1 requests hooking unless a hook is already installed. Any other value, or
    // none, turns hooking off, and the remover runs only when a hook was installed.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "before " << c.modeBefore << " value " << c.value);
        int removals = 0;
        // The remover is replaced for each case so removals counts only this load.
        m_settings.SetMouseHookRemover([&removals] { ++removals; });
        m_settings.SetMouseHookMode(c.modeBefore);
        m_fake->values.clear();
        if (c.present) m_fake->values[L"UseMouseHooking"] = I4(c.value);
        m_settings.LoadSettings();
        EXPECT_EQ(m_settings.MouseHookMode(), c.modeAfter);
        EXPECT_EQ(removals, c.removals);
    }
}

TEST_F(ViewerSettingsTest, OneWaySettingsAreNotRevertedByLaterLoads) {
    m_fake->values = {{L"AllFramesSaved", I4(0)}, {L"IgnoreDIVByID", Text(L"ads")}};
    // The first load sets AllFramesSaved to 0 and stores the ignored DIV id. Loading 1 or an empty
    // string later does not undo them, and a non-string id is skipped too.
    m_settings.LoadSettings();
    m_fake->values = {{L"AllFramesSaved", I4(1)}, {L"IgnoreDIVByID", Text(L"")}};
    m_settings.LoadSettings();
    EXPECT_EQ(m_settings.AllFramesSavedDefault(), 0);
    EXPECT_EQ(m_settings.IgnoreDivById(), L"ads");
    m_fake->values = {{L"IgnoreDIVByID", I4(5)}};
    m_settings.LoadSettings();
    EXPECT_EQ(m_settings.IgnoreDivById(), L"ads");
}

TEST_F(ViewerSettingsTest, SaveSettingWritesTheNamedValues) {
    // Mode 2 is set first so the saved AutoScriptsRun can be told apart from the default.
    ASSERT_EQ(m_settings.SetPropSV(webAutoRunScripts, I4(2)), S_OK);
    m_fake->writes.clear();
    struct Case {
        LONG prop;
        std::vector<std::wstring> names;
    } cases[] = {
        {webActiveXControls, {L"LoadActiveX"}},
        {webJavaApplets, {L"LoadJavaApplets"}},
        {webLoadImages, {L"LoadImages"}},
        {webScripts, {L"RunScripts"}},
        {webOffLine, {L"WorkOffline"}},
        {webAutoRunScripts, {L"AutoScriptsRun"}},
        {UserName, {}},
        {Password, {}},
        {PersistUserPassowrd, {}},
        {DisableExtraFunctionality, {}},
        {42, {}},
        {-1,
         {L"LoadActiveX", L"LoadJavaApplets", L"LoadImages", L"RunScripts", L"WorkOffline",
          L"AutoScriptsRun"}},
    };
    // Each flag prop writes only its own name. Text props, the in-memory prop and unknown numbers
    // write nothing yet return S_OK, and -1 writes all six names in a fixed order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prop);
        m_fake->writes.clear();
        EXPECT_EQ(m_settings.SaveSetting(c.prop), S_OK);
        ASSERT_EQ(m_fake->writes.size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(m_fake->writes[i].name, c.names[i]);
            EXPECT_EQ(m_fake->writes[i].value.vt, VT_I4);
            EXPECT_EQ(m_fake->writes[i].readOnly, 1);
        }
    }
    // The map now holds the current values: mode 2, images on by default and Java off.
    EXPECT_EQ(m_fake->values[L"AutoScriptsRun"].lVal, 2);
    EXPECT_EQ(m_fake->values[L"LoadImages"].lVal, 1);
    EXPECT_EQ(m_fake->values[L"LoadJavaApplets"].lVal, 0);
}

TEST_F(ViewerSettingsTest, SaveAllWithFailingWritesStillTriesEveryValue) {
    m_fake->failWrites = true;
    // A failure is remembered but does not stop the loop, so all six writes are tried and the
    // result is E_FAIL.
    EXPECT_EQ(m_settings.SaveSetting(-1), E_FAIL);
    EXPECT_EQ(m_fake->writes.size(), 6u);
}

TEST_F(ViewerSettingsTest, SetSettingsRegRootForwardsToTheSettingsObject) {
    snapvue::Bstr root(L"SOFTWARE\\Elsewhere");
    // The BSTR form is forwarded as a VT_BSTR source with no root, which the fake logs as an empty
    // string.
    EXPECT_EQ(m_settings.SetSettingsRegRoot(root.Get()), S_OK);
    ASSERT_EQ(m_fake->sources.size(), 1u);
    EXPECT_EQ(m_fake->sources[0].vt, VT_BSTR);
    EXPECT_EQ(snapvue::BstrToWstring(m_fake->sources[0].bstrVal), L"SOFTWARE\\Elsewhere");
    EXPECT_EQ(m_fake->roots[0], L"");

    ComPtr<FakeSettings> provider = snapvue::MakeComObject<FakeSettings>();
    snapvue::Bstr path(L"Viewer");
    // SetRegSource's failure is returned unchanged, and the call is still logged with the dispatch
    // pointer and the root.
    m_fake->sourceResult = E_FAIL;
    EXPECT_EQ(
        m_settings.SetSettingsRegRoot(Variant(static_cast<IDispatch*>(provider.Get())), path.Get()),
        E_FAIL);
    ASSERT_EQ(m_fake->sources.size(), 2u);
    EXPECT_EQ(m_fake->sources[1].vt, VT_DISPATCH);
    EXPECT_EQ(m_fake->sources[1].pdispVal, static_cast<IDispatch*>(provider.Get()));
    EXPECT_EQ(m_fake->roots[1], L"Viewer");

    ComPtr<IRegObject> held;
    // GetRegObj hands out the attached object itself, and a null out pointer gives E_POINTER.
    EXPECT_EQ(m_settings.GetRegObj(held.GetAddressOf()), S_OK);
    EXPECT_EQ(held.Get(), static_cast<IRegObject*>(m_fake.Get()));
    EXPECT_EQ(m_settings.GetRegObj(nullptr), E_POINTER);
}

TEST_F(ViewerSettingsTest, UsingAbsoluteFramesReadsANonZeroNumber) {
    // An absent value reads false, a string is not treated as a number, and any non-zero VT_I4
    // such as 2 counts as true.
    EXPECT_FALSE(m_settings.UsingAbsoluteFrames());
    m_fake->values[L"UsingAbsoluteFrames"] = Text(L"1");
    EXPECT_FALSE(m_settings.UsingAbsoluteFrames());
    m_fake->values[L"UsingAbsoluteFrames"] = I4(2);
    EXPECT_TRUE(m_settings.UsingAbsoluteFrames());
}

}  // namespace
