// The standard controls of dialogs, headless: "Edit", "Button", "ComboBox" and "Static" window
// classes with the messages and notifications dialogs use. They are registered for every
// instance the first time a dialog is created (or by RegisterStandardControls).
//
// Edit: WM_SETTEXT stores the text and notifies the parent with WM_COMMAND(EN_CHANGE);
// EM_SETREADONLY sets or clears ES_READONLY. A password edit (ES_PASSWORD) keeps its real text;
// whoever shows it masks it (MaskedText). Button: BM_GETCHECK/BM_SETCHECK keep the state of
// check boxes (BST_INDETERMINATE only for three-state styles); a click (BM_CLICK) toggles
// auto styles (three-state: unchecked -> checked -> indeterminate -> unchecked) and notifies
// WM_COMMAND(BN_CLICKED). ComboBox: a list of strings with a selection (CB_ERR when none);
// CB_SETCURSEL does not notify, the user's choice (SelectByUser) notifies CBN_SELCHANGE.
#pragma once

#include <string>

#include "platform/win/window.h"

inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;

inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD CBN_SELCHANGE = 1;

inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr LRESULT CB_ERR = -1;

inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
inline constexpr WPARAM BST_INDETERMINATE = 2;

inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_3STATE = 0x5;
inline constexpr DWORD BS_AUTO3STATE = 0x6;
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x3;
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_ICON = 0x3;
inline constexpr DWORD SS_ETCHEDFRAME = 0x12;
inline constexpr DWORD SS_TYPEMASK = 0x1F;

inline constexpr const wchar_t* WC_EDITW = L"Edit";
inline constexpr const wchar_t* WC_BUTTONW = L"Button";
inline constexpr const wchar_t* WC_COMBOBOXW = L"ComboBox";
inline constexpr const wchar_t* WC_STATICW = L"Static";

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

namespace snapvue {

// Registers the four classes once per process (safe from any thread). FALSE when a
// registration fails.
BOOL RegisterStandardControls();

// What a person's actions do, for containers that drive dialogs without a screen. Each fails
// (FALSE, nothing changed) for a control that is disabled or hidden, as a person could not reach
// it; TypeText also for a read-only edit, SelectByUser for an index outside the list.
BOOL TypeText(HWND edit, const std::wstring& text);
BOOL ClickByUser(HWND button);
BOOL SelectByUser(HWND comboBox, int index);
// Drags the window's border to width x height: the window is asked for its tracking limits
// (WM_GETMINMAXINFO) and the size kept within them. FALSE for a window that is not resizable
// (WS_THICKFRAME) or not a window.
BOOL ResizeByUser(HWND window, int width, int height);

// The control's text as it may be shown: a password edit's text as one '*' per character.
std::wstring MaskedText(HWND control);

// The kind of a standard control: "edit", "password", "button", "checkbox", "combobox",
// "static", "picture", "frame"; the class name for others.
std::wstring ControlKind(HWND control);

}  // namespace snapvue
