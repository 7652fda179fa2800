/*
 * A modal dialog that hosts a web browser control next to an address edit and Go, Close and Help
 * buttons. ShowAdvancedAuthentication keeps the AdvancedDialogState on its stack and passes its
 * address through WM_INITDIALOG into DWLP_USER; earlier messages find no state, so handlers test
 * for null. At start the controls' sizes are recorded, the browser created, a start address chosen
 * from the options and the controls laid out. Go writes the typed address back to the options as
 * AuthenticationUrl and navigates; every navigation is recorded for
 * AdvancedAuthenticationNavigations. ReadOption and WriteOption wrap ISettingsProvider's GetValue
 * and SetValue with BSTR arguments.
 */
#include "ui/advanced_auth_dialog.h"

#include <cwctype>
#include <new>

#include "host/help.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/win/module.h"
#include "ui/advanced_auth_layout.h"

namespace snapvue {
namespace {

// options may be null; browser and web are either both set or both null; sizes holds each
// control's recorded size by id, for layout and the minimum track size.
struct AdvancedDialogState {
    ComPtr<ISettingsProvider> options;
    ComPtr<IUnknown> browser;
    ComPtr<IWebBrowser2> web;
    ControlSizes sizes;
    std::vector<std::wstring> navigations;
};

AdvancedDialogState* StateOf(HWND dialog) {
    return reinterpret_cast<AdvancedDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Without a browser nothing is recorded; otherwise the address is recorded before the call, so a
// failed or blank navigation is still listed.
void Navigate(AdvancedDialogState* state, const std::wstring& address) {
    if (!state->web) return;
    state->navigations.push_back(address);
    Bstr url(address);
    Variant empty;
    // The four optional arguments are passed as empty variants, and the navigation's result is not
    // checked.
    state->web->Navigate(url.Get(), &empty, &empty, &empty, &empty);
}

// Controls missing from the dialog are skipped.
void LayOut(HWND dialog, AdvancedDialogState* state, int width, int height) {
    for (const auto& [id, rect] : LayOutAdvancedAuthentication(width, height, state->sizes)) {
        HWND control = GetDlgItem(dialog, id);
        if (control == nullptr) continue;
        MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   TRUE);
        if (id == kAuthBrowser && state->browser) {
            ComPtr<IOleObject> object;
            if (SUCCEEDED(state->browser->QueryInterface(
                    IID_IOleObject, reinterpret_cast<void**>(object.GetAddressOf())))) {
                // The browser object's rectangle is relative to its control window, so it fills
                // it: a control at 10,40 to 610,440 gives 0,0 to 600,400.
                RECT inside{0, 0, rect.right - rect.left, rect.bottom - rect.top};
                object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, control, &inside);
            }
        }
    }
}

// Called before the first layout, so the sizes are those of the dialog template; an id without a
// control gets no entry.
void RecordSizes(HWND dialog, AdvancedDialogState* state) {
    for (int id : {kAuthInstruction, kAuthFrame, kAuthBrowser, kAuthAddressLabel, kAuthAddressEdit,
                   kAuthGo, kAuthClose, kAuthHelp}) {
        RECT rect{};
        if (GetWindowRect(GetDlgItem(dialog, id), &rect)) {
            state->sizes[id] = SIZE{rect.right - rect.left, rect.bottom - rect.top};
        }
    }
}

void CreateBrowser(HWND dialog, AdvancedDialogState* state) {
    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(state->browser.GetAddressOf())))) {
        return;
    }
    if (FAILED(state->browser->QueryInterface(
            IID_IWebBrowser2, reinterpret_cast<void**>(state->web.GetAddressOf())))) {
        // Without IWebBrowser2 the object is dropped, so the rest of the dialog sees no browser at
        // all.
        state->browser.Reset();
        return;
    }
    (void)dialog;
}

void OpenStartAddress(HWND dialog, AdvancedDialogState* state) {
    if (!state->web || !state->options) return;
    ISettingsProvider* options = state->options.Get();
    Variant address;
    bool usedDefault = false;
    // AuthenticationUrl is used when it is a non-blank string; a failed read, a non-string or a
    // blank one falls back to the start address.
    HRESULT hr = ReadOption(options, kOptionsSection, L"AuthenticationUrl", &address);
    if (FAILED(hr) || address.vt != VT_BSTR || IsBlank(address)) {
        // Releases whatever the failed or blank read left behind before the variant is filled
        // again.
        VariantClear(&address);
        ReadOption(options, kStartAddressSection, kStartAddressName, &address);
        usedDefault = true;
    }
    // If the fallback read also fails, the variant stays empty and the edit is left untouched.
    if (address.vt != VT_BSTR || address.bstrVal == nullptr) return;
    std::wstring text = BstrToWstring(address.bstrVal);
    SetDlgItemTextW(dialog, kAuthAddressEdit, text.c_str());
    if (!IsBlank(text)) {
        // A fallback address is written back as AuthenticationUrl, so the next opening reads it
        // directly.
        if (usedDefault) WriteOption(options, kOptionsSection, L"AuthenticationUrl", text);
        Navigate(state, text);
        return;
    }
    // Reached only when the chosen address is blank; the edit still shows that blank text.
    Variant initial;
    // A blank initial address is not opened: there would be nothing to show.
    if (SUCCEEDED(ReadOption(options, kOptionsSection, L"AuthInitUrl", &initial)) &&
        initial.vt == VT_BSTR && !IsBlank(initial)) {
        Navigate(state, BstrToWstring(initial.bstrVal));
    }
}

std::wstring ItemText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    int length = GetWindowTextLengthW(control);
    // One more character for the terminator that GetWindowTextW writes; a length of 0 gives a
    // buffer of one.
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    // Resizing to the copied count drops the terminator and shortens the text if the control now
    // holds less.
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

INT_PTR AdvancedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    AdvancedDialogState* state = StateOf(dialog);
    // Registered once; a failed registration gives 0, which the test below never answers.
    static const UINT getControl = RegisterWindowMessageW(L"WM_ATLGETCONTROL");
    if (message == getControl && getControl != 0) {
        // The hosted browser, without an added reference, as a control host answers.
        IUnknown* browser = state != nullptr ? state->browser.Get() : nullptr;
        // A dialog procedure returns a message's result through DWLP_MSGRESULT; before
        // WM_INITDIALOG the answer is null.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(browser));
        return TRUE;
    }
    switch (message) {
        case WM_INITDIALOG: {
            // lParam is the state address passed by ShowAdvancedAuthentication.
            state = reinterpret_cast<AdvancedDialogState*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            // Sizes first, then the browser, which OpenStartAddress needs; the layout comes last
            // so it can in-place activate the browser.
            RecordSizes(dialog, state);
            CreateBrowser(dialog, state);
            OpenStartAddress(dialog, state);
            RECT client{};
            GetClientRect(dialog, &client);
            LayOut(dialog, state, client.right, client.bottom);
            return TRUE;
        }
        case WM_SIZE:
            // LOWORD and HIWORD of lParam are the new client width and height.
            if (state != nullptr) LayOut(dialog, state, LOWORD(lParam), HIWORD(lParam));
            return TRUE;
        case WM_GETMINMAXINFO:
            // This message can arrive before WM_INITDIALOG, hence the null state test.
            if (state != nullptr && lParam != 0) {
                reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize =
                    AdvancedAuthenticationMinimumSize(state->sizes);
            }
            return TRUE;
        case WM_COMMAND: {
            // Only button clicks are handled; other notifications fall to the default processing.
            if (state == nullptr || HIWORD(wParam) != BN_CLICKED) return FALSE;
            switch (LOWORD(wParam)) {
                case kAuthGo: {
                    std::wstring address = ItemText(dialog, kAuthAddressEdit);
                    if (state->options) {
                        // The typed address is stored as it stands, even when blank.
                        WriteOption(state->options.Get(), kOptionsSection, L"AuthenticationUrl",
                                    address);
                    }
                    Navigate(state, address);
                    return TRUE;
                }
                case kAuthClose:
                case IDCANCEL:
                    // Close and IDCANCEL end the dialog with their own id as its result.
                    EndDialog(dialog, LOWORD(wParam));
                    return TRUE;
                case kAuthHelp:
                    ShowHelp(nullptr, L"Use_Advanced_Authentication.htm", nullptr);
                    return TRUE;
                default:
                    return FALSE;
            }
        }
        case WM_DESTROY:
            // The browser is closed while its host window still exists; the state itself ends when
            // ShowAdvancedAuthentication returns.
            if (state != nullptr && state->browser) {
                ComPtr<IOleObject> object;
                if (SUCCEEDED(state->browser->QueryInterface(
                        IID_IOleObject, reinterpret_cast<void**>(object.GetAddressOf())))) {
                    object->Close(OLECLOSE_NOSAVE);
                }
            }
            // FALSE lets the default dialog processing continue.
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

HRESULT ReadOption(ISettingsProvider* options, const wchar_t* section, const wchar_t* name,
                   VARIANT* value) {
    if (options == nullptr || value == nullptr) return E_POINTER;
    Bstr sectionText(section), nameText(name);
    // The provider's own result is returned unchanged; without options or value it is E_POINTER.
    return options->GetValue(sectionText.Get(), nameText.Get(), value, 0, 0);
}

HRESULT WriteOption(ISettingsProvider* options, const wchar_t* section, const wchar_t* name,
                    const std::wstring& value) {
    if (options == nullptr) return E_POINTER;
    Bstr sectionText(section), nameText(name);
    Variant text{std::wstring_view(value)};
    // The value goes as a string variant; the numeric arguments are passed as they stand.
    return options->SetValue(sectionText.Get(), nameText.Get(), text, 0, 1, 0, 3, 0);
}

bool IsBlank(const std::wstring& text) {
    // Empty text counts as blank, as does text of only white space such as L" \t".
    for (wchar_t c : text) {
        if (!std::iswspace(static_cast<wint_t>(c))) return false;
    }
    return true;
}

bool IsBlank(const VARIANT& value) {
    // A variant that is not a non-null BSTR counts as blank.
    return value.vt != VT_BSTR || value.bstrVal == nullptr || IsBlank(BstrToWstring(value.bstrVal));
}

INT_PTR ShowAdvancedAuthentication(HWND owner, ISettingsProvider* options) {
    // The state lives on this stack frame, which outlasts the dialog because DialogBoxParamW
    // returns only after it is destroyed.
    AdvancedDialogState state;
    state.options = options;
    return DialogBoxParamW(ThisModule(), L"ADVANCEDAUTH", owner, &AdvancedProc,
                           reinterpret_cast<LPARAM>(&state));
}

std::vector<std::wstring> AdvancedAuthenticationNavigations(HWND dialog) {
    wchar_t name[16] = {};
    GetClassNameW(dialog, name, 16);
    // The class name and dialog procedure are both checked, so DWLP_USER is read as a state only
    // for this dialog; any other window gives an empty list.
    if (std::wstring_view(name) != kDialogClassName ||
        reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC)) != &AdvancedProc) {
        return {};
    }
    AdvancedDialogState* state = StateOf(dialog);
    // Returns a copy of the recorded addresses, in navigation order.
    return state != nullptr ? state->navigations : std::vector<std::wstring>{};
}

}  // namespace snapvue
