/*
 * Holds the viewer's browsing options as download-control bits plus separate fields, and persists
 * them through an IRegObject settings object. FlagOf maps each flag property to its bits, some of
 * them inverted so that a value of 1 clears a "NO_" bit. SetProp changes the bits and then saves
 * them, undoing the change when the save fails, so flags cannot change before SetSettingsObject
 * supplies the settings object. LoadSettings reads the saved names back, along with timing,
 * hooking, frame and filter options, and tolerates missing values one by one.
 */
#include "viewer/settings.h"

#include <new>

#include "platform/com/variant.h"
#include "viewer/settings_timing.h"

namespace snapvue {
namespace {

// The bits each flag property drives, and whether its value is inverted (a set bit means
// "off").
struct FlagBits {
    DWORD bits;
    bool inverted;
};

// Any property that is not a download-control flag gives false, which ApplyFlag and GetProp turn
// into E_FAIL.
bool FlagOf(LONG prop, FlagBits* flag) {
    switch (prop) {
        case webOffLine:
            *flag = {DLCTL_OFFLINEIFNOTCONNECTED, false};
            return true;
        case webLoadImages:
            *flag = {DLCTL_DLIMAGES, false};
            return true;
        case webScripts:
            *flag = {DLCTL_NO_SCRIPTS, true};
            return true;
        case webJavaApplets:
            *flag = {DLCTL_NO_JAVA, true};
            return true;
        case webActiveXControls:
            *flag = {DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS, true};
            return true;
        default:
            return false;
    }
}

struct SavedSetting {
    LONG prop;
    const wchar_t* name;
};
// In the order SaveSetting(-1) writes them.
constexpr SavedSetting kSavedSettings[] = {
    {webActiveXControls, L"LoadActiveX"}, {webJavaApplets, L"LoadJavaApplets"},
    {webLoadImages, L"LoadImages"},       {webScripts, L"RunScripts"},
    {webOffLine, L"WorkOffline"},         {webAutoRunScripts, L"AutoScriptsRun"},
};

bool IsScriptMode(LONG mode) {
    // Only modes from kAutoScriptsFollowFlag to kAutoScriptsNever, inclusive, are accepted by
    // SetPropSV and LoadSettings.
    return mode >= kAutoScriptsFollowFlag && mode <= kAutoScriptsNever;
}

}  // namespace

ViewerSettings::ViewerSettings() = default;

void ViewerSettings::SetSettingsObject(IRegObject* settings) {
    m_settings = ComPtr<IRegObject>(settings);
}

// Hands out an added reference, or null with S_OK when no settings object was given.
HRESULT ViewerSettings::GetRegObj(IRegObject** out) const {
    if (out == nullptr) return E_POINTER;
    *out = m_settings.Get();
    if (*out != nullptr) (*out)->AddRef();
    return S_OK;
}

HRESULT ViewerSettings::ApplyFlag(LONG prop, LONG val) {
    FlagBits flag{};
    if (!FlagOf(prop, &flag)) return E_FAIL;
    // webScripts is inverted, so val 1 clears DLCTL_NO_SCRIPTS and val 0 sets it. webLoadImages
    // with val 1 sets DLCTL_DLIMAGES.
    bool set = flag.inverted ? val == 0 : val != 0;
    if (set) {
        m_downloadControl |= flag.bits;
    } else {
        m_downloadControl &= ~flag.bits;
    }
    return S_OK;
}

HRESULT ViewerSettings::SetProp(LONG prop, LONG val) {
    // DisableExtraFunctionality lives only in memory: it is neither a download bit nor saved.
    if (prop == DisableExtraFunctionality) {
        m_disableExtraFunctionality = val != 0;
        return S_OK;
    }
    const DWORD before = m_downloadControl;
    HRESULT hr = ApplyFlag(prop, val);
    if (FAILED(hr)) return hr;
    hr = SaveSetting(prop);
    // What could not be persisted is not kept either.
    if (FAILED(hr)) m_downloadControl = before;
    return hr;
}

HRESULT ViewerSettings::GetProp(LONG prop, LONG* val) const {
    FlagBits flag{};
    if (!FlagOf(prop, &flag)) return E_FAIL;
    if (val == nullptr) return E_POINTER;
    bool set = (m_downloadControl & flag.bits) != 0;
    *val = (set != flag.inverted) ? 1 : 0;
    return S_OK;
}

HRESULT ViewerSettings::SetPropSV(LONG prop, const VARIANT& val) {
    try {
        switch (prop) {
            case UserName:
            case Password:
                if (val.vt != VT_BSTR) return E_INVALIDARG;
                (prop == UserName ? m_userName : m_password) = BstrToWstring(val.bstrVal);
                return S_OK;
            case PersistUserPassowrd:
                if (val.vt != VT_BOOL) return E_INVALIDARG;
                m_persistUserPassword = static_cast<LONG>(val.boolVal);  // VARIANT_TRUE becomes -1
                return S_OK;
            case webAutoRunScripts:
                if (val.vt != VT_I4 || !IsScriptMode(val.lVal)) return E_INVALIDARG;
                m_autoScriptsRun = val.lVal;
                SaveSetting(webAutoRunScripts);  // the mode holds even when it cannot be saved
                return S_OK;
            default:
                if (val.vt != VT_BOOL) return E_INVALIDARG;
                // boolVal is VARIANT_TRUE (-1) or VARIANT_FALSE (0). ApplyFlag only tests for
                // zero, so -1 acts as 1.
                return SetProp(prop, val.boolVal);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ViewerSettings::GetPropSV(LONG prop, VARIANT* val) const {
    if (val == nullptr) return E_POINTER;
    VariantClear(val);
    switch (prop) {
        case UserName:
        case Password: {
            const std::wstring& text = prop == UserName ? m_userName : m_password;
            BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            if (copy == nullptr) return E_OUTOFMEMORY;
            val->vt = VT_BSTR;
            val->bstrVal = copy;
            return S_OK;
        }
        case PersistUserPassowrd:
            val->vt = VT_BOOL;
            val->boolVal = m_persistUserPassword != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        case webAutoRunScripts: {
            LONG mode = m_autoScriptsRun;
            // Follow-flag mode is resolved from the scripts flag. Scripts allowed
            // (DLCTL_NO_SCRIPTS clear) gives kAutoScriptsAlways, otherwise kAutoScriptsNever; the
            // unresolved mode is never returned.
            if (mode == kAutoScriptsFollowFlag) {
                LONG scripts = 0;
                if (FAILED(GetProp(webScripts, &scripts))) return E_FAIL;
                mode = scripts != 0 ? kAutoScriptsAlways : kAutoScriptsNever;
            }
            val->vt = VT_I4;
            val->lVal = mode;
            return S_OK;
        }
        default: {
            LONG flag = 0;
            HRESULT hr = GetProp(prop, &flag);
            if (FAILED(hr)) return hr;
            val->vt = VT_BOOL;
            val->boolVal = flag == 1 ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
}

HRESULT ViewerSettings::ReadI4(const wchar_t* name, LONG* value) const {
    // Requires m_settings; every caller checks it first.
    Bstr key(name);
    Variant read;
    HRESULT hr = m_settings->GetValueByName(key.Get(), read.Out());
    if (FAILED(hr)) return hr;
    // A value stored as anything but a 32-bit integer counts as missing.
    if (read.vt != VT_I4) return E_FAIL;
    *value = read.lVal;
    return S_OK;
}

HRESULT ViewerSettings::LoadSettings() {
    if (!m_settings) return E_FAIL;
    try {
        HRESULT result = S_OK;
        static constexpr SavedSetting kFlags[] = {
            {webActiveXControls, L"LoadActiveX"}, {webJavaApplets, L"LoadJavaApplets"},
            {webLoadImages, L"LoadImages"},       {webScripts, L"RunScripts"},
            {webOffLine, L"WorkOffline"},
        };
        LONG value = 0;
        for (const SavedSetting& flag : kFlags) {
            // A missing flag keeps its current bits and marks the result failed, but the remaining
            // reads still run.
            if (SUCCEEDED(ReadI4(flag.name, &value))) {
                // ApplyFlag rather than SetProp, so loading does not write each value straight
                // back.
                ApplyFlag(flag.prop, value);
            } else {
                result = E_FAIL;
            }
        }
        if (SUCCEEDED(ReadI4(L"AutoScriptsRun", &value)) && IsScriptMode(value)) {
            m_autoScriptsRun = value;
        } else {
            result = E_FAIL;
        }

        // A zero or negative period would make the watchdog spin or give up at once.
        if (SUCCEEDED(ReadI4(L"LoadingTimeout", &value)) && value > 0) SetLoadingTimeoutMs(value);
        if (SUCCEEDED(ReadI4(L"CheckRatio", &value)) && value > 0) SetCheckRatioMs(value);
        // A threshold or tolerance of 0 is taken; only negative values are passed over.
        if (SUCCEEDED(ReadI4(L"FrameUninitializedThreshold", &value)) && value >= 0) {
            SetFrameUninitializedThreshold(value);
        }
        if (SUCCEEDED(ReadI4(L"ReplaceAttemptsTollerance", &value)) && value >= 0) {
            SetReplaceAttemptsTolerance(value);
        }

        // Only exactly 1 asks for the hook. A hook already installed stays marked installed
        // instead of being requested again.
        if (SUCCEEDED(ReadI4(L"UseMouseHooking", &value)) && value == 1) {
            if (m_mouseHookMode != kMouseHookInstalled) m_mouseHookMode = kMouseHookRequested;
        } else {
            // Any other value, or none, removes an installed hook through the callback when one is
            // set, then marks hooking off.
            if (m_mouseHookMode == kMouseHookInstalled && m_removeMouseHook) m_removeMouseHook();
            m_mouseHookMode = kMouseHookOff;
        }

        // Only an explicit 0 turns frame saving off, and no later load turns it back on.
        if (SUCCEEDED(ReadI4(L"AllFramesSaved", &value)) && value == 0) {
            m_allFramesSavedDefault = 0;
            m_allFramesSaved = 0;
        }

        Bstr key(L"IgnoreDIVByID");
        Variant text;
        // An empty or non-string value leaves the previous id in place.
        if (SUCCEEDED(m_settings->GetValueByName(key.Get(), text.Out())) && text.vt == VT_BSTR &&
            SysStringLen(text.bstrVal) > 0) {
            m_ignoreDivById = BstrToWstring(text.bstrVal);
        }
        // The optional values never fail the load; only the five flags and the script mode do.
        return result;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ViewerSettings::SaveSetting(LONG prop) {
    if (!m_settings) return E_FAIL;
    try {
        HRESULT result = S_OK;
        for (const SavedSetting& saved : kSavedSettings) {
            // -1 writes every entry in table order. Any other property writes at most its own
            // entry; one not in the table writes nothing and returns S_OK.
            if (prop != -1 && prop != saved.prop) continue;
            Variant value;
            if (saved.prop == webAutoRunScripts) {
                // Saved in resolved form, so follow-flag mode is stored as always or never.
                if (FAILED(GetPropSV(webAutoRunScripts, value.Out()))) {
                    result = E_FAIL;
                    continue;
                }
            } else {
                LONG flag = 0;
                // Every entry other than the script mode is a flag, so GetProp succeeds here.
                GetProp(saved.prop, &flag);
                value = Variant(flag);
            }
            Bstr name(saved.name);
            // A failed write marks the result, but the later entries are still written.
            if (FAILED(m_settings->SetValue(name.Get(), value, 1))) result = E_FAIL;
        }
        return result;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ViewerSettings::SetSettingsRegRoot(BSTR regRoot) {
    if (!m_settings) return E_FAIL;
    try {
        // A string source puts the settings object in registry mode at that path; the empty root
        // goes unused there.
        Variant root(BstrView(regRoot));
        Bstr empty(L"");
        return m_settings->SetRegSource(root, empty.Get());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ViewerSettings::SetSettingsRegRoot(const VARIANT& regRoot, BSTR path) {
    if (!m_settings) return E_FAIL;
    // Passes any variant through, so a dispatch provider with its root, or VT_EMPTY, can be chosen
    // here.
    return m_settings->SetRegSource(regRoot, path);
}

bool ViewerSettings::UsingAbsoluteFrames() const {
    if (!m_settings) return false;
    try {
        LONG value = 0;
        // A missing or non-integer value reads as false.
        return SUCCEEDED(ReadI4(L"UsingAbsoluteFrames", &value)) && value != 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace snapvue
