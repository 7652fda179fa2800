// The container's settings provider as the viewer's settings object uses it: late bound by
// name, the value returned through a by-reference VARIANT, changes told through its connection
// point.
#include "tools/snapvue/settings_provider.h"

#include <gtest/gtest.h>

#include "platform/base/utf8.h"
#include "platform/com/bstr.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::Variant;
using snapvue::tool::SettingsProvider;

// GetValue(root, name, [in, out] value, 0, 0) through IDispatch, as the settings object calls it.
HRESULT LateBoundGet(IDispatch* provider, const wchar_t* name, Variant* value) {
    // The caller's Variant is wrapped as VT_BYREF|VT_VARIANT, so the provider writes its answer
    // through pvarVal into value, which must outlive the call.
    Variant out;
    out.vt = VT_BYREF | VT_VARIANT;
    out.pvarVal = value;
    // The arguments, in order: an empty root, the name, the by-reference value, and two zero
    // LONGs.
    return snapvue::InvokeByName(
        provider, L"GetValue", DISPATCH_METHOD,
        {Variant(L""), Variant(name), out, Variant(LONG{0}), Variant(LONG{0})});
}

// Only Invoke does anything: it counts every call, whatever the DISPID or the arguments.
class ChangeSink final : public snapvue::ComBase<ISettingsProviderEvents> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        ++changes;
        return S_OK;
    }
    int changes = 0;
};

// Text becomes VT_I4 only when it is decimal digits with at most one leading minus and fits in 32
// signed bits; "2147483648" is one past the largest such value. A plus sign, a space, an empty
// string, a lone minus and letters all stay as a BSTR of the same text.
TEST(SettingsProvider, ValuesAreTypedFromTheirText) {
    struct Case {
        const wchar_t* text;
        VARTYPE vt;
        LONG number;
    } cases[] = {
        {L"0", VT_I4, 0},
        {L"42", VT_I4, 42},
        {L"-7", VT_I4, -7},
        {L"007", VT_I4, 7},
        {L"2147483647", VT_I4, 2147483647},
        {L"-2147483648", VT_I4, -2147483647 - 1},
        {L"2147483648", VT_BSTR, 0},  // beyond 32 bits: text
        {L"-", VT_BSTR, 0},
        {L"", VT_BSTR, 0},
        {L"12a", VT_BSTR, 0},
        {L"+5", VT_BSTR, 0},
        {L" 5", VT_BSTR, 0},
        {L"--5", VT_BSTR, 0},
        {L"C:\\snaps", VT_BSTR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.text));
        Variant value = snapvue::tool::TypedSettingValue(c.text);
        ASSERT_EQ(value.vt, c.vt);
        if (c.vt == VT_I4) {
            EXPECT_EQ(value.lVal, c.number);
        } else {
            // The BSTR keeps the text exactly as it was given, including the empty string.
            EXPECT_EQ(snapvue::BstrToWstring(value.bstrVal), c.text);
        }
    }
}

TEST(SettingsProvider, LateBoundGetValueAnswersTypedValuesAndFailsUnknownNames) {
    ComPtr<SettingsProvider> provider = snapvue::MakeComObject<SettingsProvider>();
    provider->Define(L"AllFramesSaved", L"0");
    provider->Define(L"Timeout", L"-15");
    provider->Define(L"HelpPath", L"/usr/share/help");
    // Defining Timeout a second time replaces -15 with 30, which the Timeout case then expects.
    provider->Define(L"Timeout", L"30");  // a later value replaces the earlier one
    // The provider also serves a connection point, so the cast picks the IDispatch that comes
    // through ISettingsProvider.
    ComPtr<IDispatch> dispatch(static_cast<ISettingsProvider*>(provider.Get()));

    struct Case {
        const wchar_t* name;
        HRESULT hr;
        VARTYPE vt;
        LONG number;
        const wchar_t* text;
    } cases[] = {
        {L"AllFramesSaved", S_OK, VT_I4, 0, nullptr},
        {L"allframessaved", S_OK, VT_I4, 0, nullptr},  // names ignore case
        {L"Timeout", S_OK, VT_I4, 30, nullptr},
        {L"HelpPath", S_OK, VT_BSTR, 0, L"/usr/share/help"},
        {L"Missing", E_FAIL, VT_EMPTY, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.name));
        // Each case starts with the text "stale"; a failed lookup therefore shows that GetValue
        // leaves the value VT_EMPTY instead of keeping the old contents.
        Variant value(L"stale");
        EXPECT_EQ(LateBoundGet(dispatch.Get(), c.name, &value), c.hr);
        ASSERT_EQ(value.vt, c.vt);
        if (c.vt == VT_I4) {
            EXPECT_EQ(value.lVal, c.number);
        } else if (c.vt == VT_BSTR) {
            EXPECT_EQ(snapvue::BstrToWstring(value.bstrVal), c.text);
        }
    }
    Bstr root(L""), name(L"Timeout");
    // A direct call with no place to put the value is refused with E_POINTER.
    EXPECT_EQ(provider->GetValue(root.Get(), name.Get(), nullptr, 0, 0), E_POINTER);
}

TEST(SettingsProvider, SetValueStoresAndTellsTheListeners) {
    ComPtr<SettingsProvider> provider = snapvue::MakeComObject<SettingsProvider>();
    ComPtr<IDispatch> dispatch(static_cast<ISettingsProvider*>(provider.Get()));
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(provider->FindConnectionPoint(IID_ISettingsProviderEvents, point.GetAddressOf()),
              S_OK);
    ComPtr<ChangeSink> sink = snapvue::MakeComObject<ChangeSink>();
    // Advise hands back the cookie that Unadvise needs at the end.
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);

    // SetValue(root, name, value, bReadOnly, 1, 0, 3, 0), late bound.
    EXPECT_EQ(snapvue::InvokeByName(
                  dispatch.Get(), L"SetValue", DISPATCH_METHOD,
                  {Variant(L""), Variant(L"webOffLine"), Variant(LONG{1}), Variant(LONG{0}),
                   Variant(LONG{1}), Variant(LONG{0}), Variant(LONG{3}), Variant(LONG{0})}),
              S_OK);
    // One successful SetValue gives the sink exactly one notification.
    EXPECT_EQ(sink->changes, 1);
    Variant value;
    // The name was stored as "webOffLine" and is found in upper case, and the value comes back
    // typed as VT_I4.
    EXPECT_EQ(LateBoundGet(dispatch.Get(), L"WEBOFFLINE", &value), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 1);

    // A nameless value is refused, stores nothing and tells nobody.
    Bstr root(L""), empty(L"");
    // An empty name gives E_INVALIDARG, and the unchanged count shows that no listener was told.
    EXPECT_EQ(provider->SetValue(root.Get(), empty.Get(), Variant(LONG{2}), 0, 1, 0, 3, 0),
              E_INVALIDARG);
    EXPECT_EQ(sink->changes, 1);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

}  // namespace
