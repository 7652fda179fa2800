// ViewerSettings: the settings side of the viewer control. It owns the viewer's numbered
// properties (SSVProps) and the download-control word, loads them and the other settings from
// the viewer's settings object (IRegObject) and writes the flag properties back to it.
// Apartment-threaded like its viewer: every call comes from the viewer's thread.
#pragma once

#include <functional>
#include <string>

#include "platform/com/bstr.h"
#include "snapvue/reg_object_interfaces.h"
#include "snapvue/ssv_props.h"

namespace snapvue {

class ViewerSettings {
public:
    ViewerSettings();
    ViewerSettings(const ViewerSettings&) = delete;
    ViewerSettings& operator=(const ViewerSettings&) = delete;

    // The settings object (a reference is held; null leaves the viewer without one).
    void SetSettingsObject(IRegObject* settings);
    IRegObject* SettingsObject() const { return m_settings.Get(); }
    // GetRegObj: the settings object with a reference added, or null; S_OK. E_POINTER for null.
    HRESULT GetRegObj(IRegObject** out) const;

    // Numbered properties. Unknown numbers give E_FAIL; a null out-pointer E_POINTER; a
    // mistyped variant E_INVALIDARG. A failed setter leaves every value unchanged.
    // SetProp stores and then persists (SaveSetting); its result is the save's.
    HRESULT SetProp(LONG prop, LONG val);
    HRESULT GetProp(LONG prop, LONG* val) const;
    HRESULT SetPropSV(LONG prop, const VARIANT& val);
    // *val must be initialised; it is cleared first.
    HRESULT GetPropSV(LONG prop, VARIANT* val) const;

    // Reads every setting from the settings object. E_FAIL without one, or when one of the first
    // six values ("LoadActiveX" ... "AutoScriptsRun") is missing or not VT_I4 (the reading goes
    // on); the others fail silently.
    HRESULT LoadSettings();
    // Writes a flag property (0..4), the script mode (9), or all six (-1) as VT_I4 through
    // IRegObject::SetValue. E_FAIL without a settings object or when a write fails (with -1 the
    // other writes still happen); other numbers write nothing (S_OK).
    HRESULT SaveSetting(LONG prop);
    // E_FAIL without a settings object; else IRegObject::SetRegSource's result.
    HRESULT SetSettingsRegRoot(BSTR regRoot);
    HRESULT SetSettingsRegRoot(const VARIANT& regRoot, BSTR path);
    // "UsingAbsoluteFrames" read as a non-zero VT_I4 (false without a settings object).
    bool UsingAbsoluteFrames() const;

    DWORD DownloadControl() const { return m_downloadControl; }
    // The whole word, as a description load adjusts it (not persisted).
    void SetDownloadControl(DWORD flags) { m_downloadControl = flags; }
    LONG AutoScriptsRun() const { return m_autoScriptsRun; }
    const std::wstring& UserNameValue() const { return m_userName; }
    // Never traced or logged.
    const std::wstring& PasswordValue() const { return m_password; }
    LONG PersistUserPassword() const { return m_persistUserPassword; }
    bool ExtraFunctionalityDisabled() const { return m_disableExtraFunctionality; }
    // "AllFramesSaved": the default for each load and the current load's value.
    LONG AllFramesSavedDefault() const { return m_allFramesSavedDefault; }
    LONG AllFramesSaved() const { return m_allFramesSaved; }
    void SetAllFramesSaved(LONG value) { m_allFramesSaved = value; }
    const std::wstring& IgnoreDivById() const { return m_ignoreDivById; }
    LONG MouseHookMode() const { return m_mouseHookMode; }
    // The hook owner reports an installed hook (kMouseHookInstalled) or its removal.
    void SetMouseHookMode(LONG mode) { m_mouseHookMode = mode; }
    // Called by LoadSettings to remove an installed mouse hook when hooking is switched off.
    void SetMouseHookRemover(std::function<void()> remover) {
        m_removeMouseHook = std::move(remover);
    }

private:
    HRESULT ApplyFlag(LONG prop, LONG val);
    HRESULT ReadI4(const wchar_t* name, LONG* value) const;

    ComPtr<IRegObject> m_settings;
    DWORD m_downloadControl = kInitialDownloadControl;
    LONG m_autoScriptsRun = kAutoScriptsForStaticSave;
    std::wstring m_userName;
    std::wstring m_password;
    LONG m_persistUserPassword = 0;
    bool m_disableExtraFunctionality = false;
    LONG m_allFramesSavedDefault = 1;
    LONG m_allFramesSaved = 1;
    std::wstring m_ignoreDivById;
    LONG m_mouseHookMode = kMouseHookInitial;
    std::function<void()> m_removeMouseHook;
};

}  // namespace snapvue
