// Dialogs, headless: windows of the class "#32770" made from a dialog template resource
// (dialog_template.h) with their controls, a dialog procedure, modeless and modal forms, and
// string tables. A modal dialog runs its own message loop on the calling thread until EndDialog;
// a thread of its own may run one the same way. Since no person sits at the screen, a
// process-wide modal-dialog observer (for tests and the command-line container) is called on the
// dialog's thread once a modal dialog has been initialised and shown, and may act on it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/user/controls.h"
#include "platform/win/resource.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

inline const LPCWSTR RT_STRING = MAKEINTRESOURCEW(6);
inline const LPCWSTR RT_DIALOG = MAKEINTRESOURCEW(5);

// Offsets of the dialog's own window data (GetWindowLongPtrW / SetWindowLongPtrW).
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = 8;
inline constexpr int DWLP_USER = 16;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDHELP = 9;

// The dialog class's name.
inline constexpr const wchar_t* kDialogClassName = L"#32770";

// Creates the dialog of the template resource (type RT_DIALOG) of instance: the dialog window
// (a child of parent when the template says "child", else a top-level window owned by parent),
// its controls, then WM_INITDIALOG (wParam: the first control, lParam: initParam) through proc.
// A template that is not hidden is shown afterwards. Null and the last error of FindResourceW,
// ERROR_INVALID_DATA for a malformed template, ERROR_INVALID_PARAMETER for a null proc.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM initParam);
// Creates the dialog, disables its owner (when the owner is a window of the calling thread),
// calls the observer, then runs the dialog's own message loop until EndDialog; destroys it,
// enables the owner again and returns EndDialog's result. -1 when the dialog cannot be made.
// WM_QUIT ends the loop (posted again for the outer loop) with result 0.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM initParam);
// Marks the modal dialog ended with result (the loop ends once the current message is done); a
// modeless dialog is only hidden. FALSE for a window that is not a dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);

// The child control with this id; null (ERROR_CONTROL_ID_NOT_FOUND) when there is none.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// The active window of the calling thread: the newest of its modal dialogs while one runs, else
// the window last made active with SetActiveWindow; may be null.
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);

// Copies string id of the instance's string table (RT_STRING #1: lines "<id>\t<text>", UTF-8,
// \n escapes) into buffer, cut to maxCount - 1 characters; returns the characters copied, 0 when
// there is no such string (ERROR_RESOURCE_NAME_NOT_FOUND) or maxCount < 1.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int maxCount);

namespace snapvue {

// The whole string (empty when there is none).
std::wstring LoadResourceString(HINSTANCE instance, UINT id);

// Called with each modal dialog after WM_INITDIALOG, on the dialog's thread; an empty function
// removes it. Returns the previous observer.
using ModalDialogObserver = std::function<void(HWND)>;
ModalDialogObserver SetModalDialogObserver(ModalDialogObserver observer);

// The first live dialog of the calling thread that is a child of parent, or null.
HWND ChildDialog(HWND parent);

// The dialog's controls in template order.
std::vector<HWND> DialogControls(HWND dialog);

}  // namespace snapvue
