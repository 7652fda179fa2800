/*
 * Implements the user name and password page. It takes a settings object from the first viewer
 * object that supplies one and fills the two edits from its UserName and Password values. Later
 * typing counts as dirty, and Apply writes both texts back. A flag read from the settings swaps in
 * a different information text.
 */
#include "ui/user_pwd_page.h"

#include "host/help.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/win/module.h"
#include "snapvue/snapshot_viewer_interfaces.h"

namespace snapvue {
namespace {

// The buffer has room for the terminator and is cut back to the count actually copied, so an empty
// edit gives "".
std::wstring ControlText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

}  // namespace

UserPwdPP::UserPwdPP() : PropertyPageBase({L"USERPWDPP", 124, 125, 126, SIZE{360, 200}}) {}

// TakeSettingsObject is called here so that the settings object is found as soon as objects
// arrive, before any dialog exists.
HRESULT UserPwdPP::SetObjects(ULONG cObjects, IUnknown** ppUnk) {
    HRESULT hr = PropertyPageBase::SetObjects(cObjects, ppUnk);
    if (FAILED(hr)) return hr;
    TakeSettingsObject();
    return S_OK;
}

void UserPwdPP::TakeSettingsObject() {
    // The first settings object found is kept; later object lists do not replace it.
    if (m_settings) return;
    for (const ComPtr<IUnknown>& object : Objects()) {
        ComPtr<ISnapshotViewer5> viewer;
        if (FAILED(object->QueryInterface(IID_ISnapshotViewer5,
                                          reinterpret_cast<void**>(viewer.GetAddressOf())))) {
            continue;
        }
        ComPtr<IRegObject> settings;
        if (SUCCEEDED(viewer->GetRegObj(settings.GetAddressOf())) && settings) {
            m_settings = std::move(settings);
            break;
        }
    }
    if (!m_settings) return;
    Bstr root(L"FennaAppInfo"), name(L"AppName");
    Variant appName;
    // m_stresser is true only when the AppName value under "FennaAppInfo" reads as a string equal
    // to kStresserAppName; any read failure leaves it false.
    m_stresser = SUCCEEDED(m_settings->GetValueInRoot(root.Get(), name.Get(), &appName)) &&
                 appName.vt == VT_BSTR && BstrToWstring(appName.bstrVal) == kStresserAppName;
}

void UserPwdPP::OnInitDialog() {
    HWND dialog = Window();
    // m_filled stays false while the edits are filled, so the EN_CHANGE notifications caused by
    // SetDlgItemTextW do not mark the page dirty.
    m_filled = false;
    TakeSettingsObject();
    HINSTANCE module = ThisModule();
    if (m_stresser) {
        SetDlgItemTextW(dialog, kUserPageInformation, LoadResourceString(module, 128).c_str());
    }
    HWND frame = GetParent(dialog);
    std::wstring caption = LoadResourceString(module, 127);
    if (frame != nullptr) {
        int length = GetWindowTextLengthW(frame);
        std::wstring current(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
        current.resize(static_cast<size_t>(GetWindowTextW(frame, current.data(), length + 1)));
        // The parent frame's caption is rewritten only when it differs from string 127.
        if (current != caption) SetWindowTextW(frame, caption.c_str());
    }
    // A value that cannot be read (nothing stored yet) leaves its edit empty; the page still
    // counts edits, so that first credentials can be entered and applied.
    if (m_settings) {
        const std::pair<const wchar_t*, int> fields[] = {{L"UserName", kUserNameEdit},
                                                         {L"Password", kPasswordEdit}};
        for (const auto& [name, id] : fields) {
            Bstr valueName(name);
            Variant value;
            if (SUCCEEDED(m_settings->GetValueByName(valueName.Get(), &value)) &&
                value.vt == VT_BSTR) {
                SetDlgItemTextW(dialog, id, value.bstrVal != nullptr ? value.bstrVal : L"");
            }
        }
    }
    m_filled = true;
    SetDirty(false);
}

void UserPwdPP::OnCommand(int id, WORD code) {
    if (m_filled && code == EN_CHANGE && (id == kUserNameEdit || id == kPasswordEdit)) {
        SetDirty(true);
    }
}

HRESULT UserPwdPP::Apply() {
    // Without a settings object, Apply fails even for a page that was never shown.
    if (!m_settings) return E_FAIL;
    HWND dialog = Window();
    if (dialog == nullptr) return S_OK;  // never shown: nothing was edited
    Bstr userName(L"UserName"), password(L"Password");
    Variant userText{std::wstring_view(ControlText(dialog, kUserNameEdit))};
    Variant passwordText{std::wstring_view(ControlText(dialog, kPasswordEdit))};
    // Both writes are attempted and their results are ignored; the page then counts as clean.
    m_settings->SetValue(userName.Get(), userText, 0);
    m_settings->SetValue(password.Get(), passwordText, 0);
    SetDirty(false);
    return S_OK;
}

HRESULT UserPwdPP::Help(LPCOLESTR) {
    ShowHelp(nullptr, L"Und_ShotPane_Popup_Dialog.htm", nullptr);
    return S_OK;
}

}  // namespace snapvue
