/*
 * Implements the credentials control, a dialog window whose two edits mirror the UserName and
 * Password values in the options object; Options fetches that object through the site once and
 * caches it. DoVerb creates the window, and the dialog procedure binds it to the object during
 * WM_INITDIALOG. GetText fills the edits from the stored values, and SetText reads them back,
 * returns them and stores them. Typing fires the change event, and the Advanced button runs the
 * advanced dialog modally with the same options object.
 */
#include "ui/authentication_info.h"

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/user/property_page.h"
#include "platform/win/module.h"
#include "ui/advanced_auth_dialog.h"

namespace snapvue {
namespace {

constexpr HRESULT OLEOBJ_S_INVALIDVERB = ::MakeHresult(0x00040180);

// The buffer holds the length plus the terminator and is cut back to the count GetWindowTextW
// copied, so "abc" gives a 4-character buffer trimmed to 3, and an empty edit gives "".
std::wstring ItemText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

}  // namespace

AuthenticationInfo::AuthenticationInfo()
    : m_points(std::make_unique<ConnectionPointSet>(
          static_cast<IConnectionPointContainer*>(this),
          std::initializer_list<IID>{DIID__IAuthenticationInfoEvents})) {}

AuthenticationInfo::~AuthenticationInfo() {
    if (m_window != nullptr && IsWindow(m_window)) DestroyWindow(m_window);
}

// The result is cached after the first lookup, and nothing is looked up without a site; while
// m_options stays empty, a later call asks again.
ISettingsProvider* AuthenticationInfo::Options() {
    if (m_options || !m_site) return m_options.Get();
    ComPtr<IOleItemContainer> container;
    if (FAILED(m_site->QueryInterface(IID_IOleItemContainer,
                                      reinterpret_cast<void**>(container.GetAddressOf())))) {
        return nullptr;
    }
    std::wstring name = kOptionsObjectName;
    // The name is copied into a writable string because GetObject takes a non-const item name.
    container->GetObject(name.data(), BINDSPEED_INDEFINITE, nullptr, IID_ISettingsProvider,
                         reinterpret_cast<void**>(m_options.GetAddressOf()));
    return m_options.Get();
}

HRESULT AuthenticationInfo::GetText() {
    ISettingsProvider* options = Options();
    if (options == nullptr || m_window == nullptr) return E_FAIL;
    Variant userName, password;
    HRESULT hr = ReadOption(options, kOptionsSection, L"UserName", &userName);
    if (FAILED(hr)) return hr;
    hr = ReadOption(options, kOptionsSection, L"Password", &password);
    if (FAILED(hr)) return hr;
    // Values that are not strings show as an empty edit.
    auto text = [](const Variant& value) {
        return value.vt == VT_BSTR ? BstrToWstring(value.bstrVal) : std::wstring();
    };
    SetDlgItemTextW(m_window, kAuthUserNameEdit, text(userName).c_str());
    SetDlgItemTextW(m_window, kAuthPasswordEdit, text(password).c_str());
    return S_OK;
}

// Both outputs are nulled first, so after any later failure the caller holds nothing to free.
HRESULT AuthenticationInfo::SetText(BSTR* bstrUsername, BSTR* bstrPasswd) {
    if (bstrUsername == nullptr || bstrPasswd == nullptr) return E_POINTER;
    *bstrUsername = nullptr;
    *bstrPasswd = nullptr;
    if (m_window == nullptr) return E_FAIL;
    std::wstring userName = ItemText(m_window, kAuthUserNameEdit);
    std::wstring password = ItemText(m_window, kAuthPasswordEdit);
    *bstrUsername = SysAllocStringLen(userName.data(), static_cast<UINT>(userName.size()));
    *bstrPasswd = SysAllocStringLen(password.data(), static_cast<UINT>(password.size()));
    // If either allocation fails, both strings are freed (SysFreeString accepts null) and nothing
    // is stored.
    if (*bstrUsername == nullptr || *bstrPasswd == nullptr) {
        SysFreeString(*bstrUsername);
        SysFreeString(*bstrPasswd);
        *bstrUsername = nullptr;
        *bstrPasswd = nullptr;
        return E_OUTOFMEMORY;
    }
    // Write results are ignored, and the call still succeeds without an options object; the caller
    // gets the texts either way.
    if (ISettingsProvider* options = Options()) {
        WriteOption(options, kOptionsSection, L"UserName", userName);
        WriteOption(options, kOptionsSection, L"Password", password);
    }
    return S_OK;
}

HRESULT AuthenticationInfo::ChangeReadOnly(BOOL bReadOnly) {
    // Only -1 (VARIANT_TRUE) counts as read-only, while TRUE (1) makes the controls editable. In
    // read-only mode the labels and the Advanced button are disabled, and the edits stay enabled
    // but refuse typing.
    const bool readOnly = bReadOnly == -1;
    if (m_window == nullptr) return E_FAIL;
    for (int id : {kAuthUserNameLabel, kAuthPasswordLabel, kAuthAdvancedButton}) {
        HWND control = GetDlgItem(m_window, id);
        if (control == nullptr) return E_FAIL;
        EnableWindow(control, readOnly ? FALSE : TRUE);
    }
    // EM_SETREADONLY returns zero when it fails, which ends the call with E_FAIL; controls handled
    // earlier keep their new state.
    for (int id : {kAuthUserNameEdit, kAuthPasswordEdit}) {
        HWND control = GetDlgItem(m_window, id);
        if (control == nullptr) return E_FAIL;
        if (SendMessageW(control, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0) == 0) return E_FAIL;
    }
    return S_OK;
}

HRESULT AuthenticationInfo::SetClientSite(IOleClientSite* pClientSite) {
    m_site = pClientSite;
    return S_OK;
}

// The caller receives its own reference; with no site, the output is null and the result is still
// S_OK.
HRESULT AuthenticationInfo::GetClientSite(IOleClientSite** ppClientSite) {
    if (ppClientSite == nullptr) return E_POINTER;
    *ppClientSite = m_site.Get();
    if (*ppClientSite != nullptr) (*ppClientSite)->AddRef();
    return S_OK;
}

HRESULT AuthenticationInfo::Close(DWORD) {
    if (m_window != nullptr && IsWindow(m_window)) DestroyWindow(m_window);
    m_window = nullptr;
    return S_OK;
}

HRESULT AuthenticationInfo::DoVerb(LONG iVerb, LPMSG, IOleClientSite*, LONG, HWND hwndParent,
                                   LPCRECT lprcPosRect) {
    if (iVerb != OLEIVERB_INPLACEACTIVATE && iVerb != OLEIVERB_SHOW && iVerb != OLEIVERB_PRIMARY) {
        return OLEOBJ_S_INVALIDVERB;
    }
    if (m_window == nullptr) {
        // A new window looks the options object up again.
        m_options.Reset();
        // CreateDialogParamW runs WM_INITDIALOG before it returns, and DialogProc stores the
        // window in m_window there, so the move and the show below use m_window.
        HWND window = CreateDialogParamW(ThisModule(), L"AUTHENTICATIONINFO", hwndParent,
                                         &DialogProc, reinterpret_cast<LPARAM>(this));
        if (window == nullptr) return E_FAIL;
    }
    if (lprcPosRect != nullptr) {
        MoveWindow(m_window, lprcPosRect->left, lprcPosRect->top,
                   lprcPosRect->right - lprcPosRect->left, lprcPosRect->bottom - lprcPosRect->top,
                   TRUE);
    }
    ShowWindow(m_window, SW_SHOW);
    return S_OK;
}

HRESULT AuthenticationInfo::GetWindow(HWND* phwnd) {
    if (phwnd == nullptr) return E_POINTER;
    *phwnd = m_window;
    return m_window != nullptr ? S_OK : E_FAIL;
}

// Enumeration is not offered; clients reach the event source through FindConnectionPoint.
HRESULT AuthenticationInfo::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    if (ppEnum != nullptr) *ppEnum = nullptr;
    return E_NOTIMPL;
}

HRESULT AuthenticationInfo::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    return m_points->FindConnectionPoint(riid, ppCP);
}

void AuthenticationInfo::OnCommand(int id, WORD code) {
    if (code == EN_CHANGE && (id == kAuthUserNameEdit || id == kAuthPasswordEdit)) {
        m_points->Fire(DIID__IAuthenticationInfoEvents, DISPID_OnAuthenticationInfoChanged, {});
    } else if (code == BN_CLICKED && id == kAuthAdvancedButton) {
        // These references keep the control and the options object alive for the whole modal loop,
        // even if the container releases them while the dialog runs.
        ComPtr<IUnknown> keep(Identity());
        ComPtr<ISettingsProvider> options(Options());
        ShowAdvancedAuthentication(GetActiveWindow(), options.Get());
    }
}

INT_PTR AuthenticationInfo::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_INITDIALOG find no pointer and get default handling.
    auto* control = reinterpret_cast<AuthenticationInfo*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == WM_INITDIALOG) {
        control = reinterpret_cast<AuthenticationInfo*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        control->m_window = dialog;
        return TRUE;
    }
    if (control == nullptr) return FALSE;
    if (message == WM_COMMAND) {
        control->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    }
    // Clearing m_window lets a later DoVerb build a fresh window and keeps Close and the
    // destructor from using a dead handle.
    if (message == WM_NCDESTROY) control->m_window = nullptr;
    return FALSE;
}

}  // namespace snapvue
