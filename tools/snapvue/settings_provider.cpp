/*
 * Keeps named settings in memory as Variants in a case-insensitive map and serves them through
 * GetValue and SetValue. SetValue also notifies the sinks connected to the ISettingsProviderEvents
 * connection point. Define seeds values from text: decimal integers that fit in LONG become
 * numbers, and anything else stays a string.
 */
#include "tools/snapvue/settings_provider.h"

#include <algorithm>
#include <cwctype>
#include <limits>
#include <new>

#include "platform/com/bstr.h"

namespace snapvue::tool {

// "-2147483648" is negative with a limit of 2147483648, fits, and becomes LONG's minimum.
// "2147483648" passes the limit of 2147483647 and stays text, as do "", "-", "+5" and "1.5".
// Checking after each digit keeps long long from overflowing.
Variant TypedSettingValue(std::wstring_view text) {
    std::wstring_view digits = text;
    bool negative = !digits.empty() && digits.front() == L'-';
    if (negative) digits.remove_prefix(1);
    bool numeric = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                  [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    if (numeric) {
        long long value = 0;
        const long long limit = negative ? -static_cast<long long>(std::numeric_limits<LONG>::min())
                                         : std::numeric_limits<LONG>::max();
        for (wchar_t c : digits) {
            value = value * 10 + (c - L'0');
            if (value > limit) {
                numeric = false;
                break;
            }
        }
        if (numeric) return Variant(static_cast<LONG>(negative ? -value : value));
    }
    return Variant(text);
}

// Characters are compared after towlower, so names such as "Runs" and "RUNS" address the same
// entry.
bool SettingsProvider::NoCaseLess::operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](wchar_t x, wchar_t y) { return std::towlower(x) < std::towlower(y); });
}

SettingsProvider::SettingsProvider() : m_points(this, {IID_ISettingsProviderEvents}) {}

void SettingsProvider::Define(std::wstring_view name, std::wstring_view text) {
    m_values[std::wstring(name)] = TypedSettingValue(text);
}

// The scope argument and the trailing LONGs are ignored. value is cleared before the name is
// checked, so on E_INVALIDARG or on E_FAIL for an unknown name the caller gets back a cleared
// VARIANT.
HRESULT SettingsProvider::GetValue(BSTR, BSTR name, VARIANT* value, LONG, LONG) {
    if (value == nullptr) return E_POINTER;
    VariantClear(value);
    if (name == nullptr) return E_INVALIDARG;
    try {
        auto found = m_values.find(BstrToWstring(name));
        if (found == m_values.end()) return E_FAIL;
        return VariantCopy(value, &found->second);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// An empty name is rejected. The argument is copied before anything is stored, so a failed
// VariantCopy leaves the map unchanged. The event fires only after the store, with dispatch id 1
// and no arguments.
HRESULT SettingsProvider::SetValue(BSTR, BSTR name, VARIANT value, LONG, LONG, LONG, LONG, LONG) {
    if (name == nullptr || SysStringLen(name) == 0) return E_INVALIDARG;
    try {
        Variant copy;
        HRESULT hr = VariantCopy(&copy, &value);
        if (FAILED(hr)) return hr;
        m_values[BstrToWstring(name)] = std::move(copy);
        // Any call on the event interface means "settings changed"; a sink's failure is its own.
        m_points.Fire(IID_ISettingsProviderEvents, 1, {});
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Connection points cannot be enumerated here; clients reach the single event interface through
// FindConnectionPoint.
HRESULT SettingsProvider::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = nullptr;
    return E_NOTIMPL;
}

HRESULT SettingsProvider::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    return m_points.FindConnectionPoint(riid, ppCP);
}

}  // namespace snapvue::tool
