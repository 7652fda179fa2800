/*
 * Shows the credential dialog on a worker thread and passes its answer back through a PromptCall
 * on the asking thread's stack. RunCredentialPrompt starts the thread, then waits for it while
 * pumping its own messages, and returns the result. PromptProc fills that result from the controls
 * when OK or Cancel is clicked.
 */
#include "viewer/auth_prompt.h"

#include "host/help.h"
#include "host/message_wait.h"
#include "platform/user/dialog.h"
#include "platform/win/handle.h"
#include "platform/win/module.h"
#include "platform/win/thread.h"
#include "platform/win/wait.h"

namespace snapvue {
namespace {

// Shared by the asking thread and the prompt thread; the asking thread reads result only after the
// prompt thread has ended.
struct PromptCall {
    HWND owner = nullptr;
    bool saveAllowed = false;
    CredentialPromptResult result;
};

std::wstring ItemText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    int length = GetWindowTextLengthW(control);
    // Leaves room for the terminator GetWindowTextW writes, then cuts the string to the count it
    // returns: a length of 5 allocates 6 and keeps 5.
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

INT_PTR PromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores the pointer, so messages that arrive earlier see no
    // PromptCall.
    auto* call = reinterpret_cast<PromptCall*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            call = reinterpret_cast<PromptCall*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            CheckDlgButton(dialog, kPromptSaveBox, call->saveAllowed ? BST_CHECKED : BST_UNCHECKED);
            EnableWindow(GetDlgItem(dialog, kPromptSaveBox), call->saveAllowed ? TRUE : FALSE);
            return TRUE;
        case WM_COMMAND: {
            int id = LOWORD(wParam);
            // Only button clicks are handled; notifications from the edit boxes fall through.
            if (call == nullptr || HIWORD(wParam) != BN_CLICKED) return FALSE;
            if (id == IDOK || id == IDCANCEL) {
                // The fields are read on Cancel too; callers use them only when button is IDOK.
                call->result.userName = ItemText(dialog, 130);
                call->result.password = ItemText(dialog, 131);
                call->result.save = IsDlgButtonChecked(dialog, kPromptSaveBox) == BST_CHECKED;
                call->result.button = id;
                EndDialog(dialog, id);
                return TRUE;
            }
            if (id == IDHELP) {
                ShowHelp(nullptr, L"Und_ShotPane_Popup_Dialog.htm", nullptr);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

DWORD WINAPI PromptThread(LPVOID parameter) {
    auto* call = static_cast<PromptCall*>(parameter);
    INT_PTR shown = DialogBoxParamW(ThisModule(), L"CREDENTIALPROMPT", call->owner, &PromptProc,
                                    reinterpret_cast<LPARAM>(call));
    // DialogBoxParamW returns -1 when the dialog cannot be created; Cancel, the result's default,
    // is then set explicitly.
    if (shown == -1) call->result.button = IDCANCEL;
    return 0;
}

}  // namespace

CredentialPromptResult RunCredentialPrompt(HWND owner, bool saveAllowed) {
    PromptCall call;
    call.owner = owner;
    call.saveAllowed = saveAllowed;
    HANDLE thread = CreateThread(nullptr, 0, &PromptThread, &call, 0, nullptr);
    if (thread == nullptr) return CredentialPromptResult{};
    // Ends when the thread does; on WM_QUIT (posted again for the outer loop) the rest of the
    // wait does not pump, since the prompt needs nothing from this thread.
    WaitPumpingMessages(1, &thread, INFINITE, QS_ALLINPUT, nullptr);
    // Waits again because the pumped wait can return early, for example on WM_QUIT, and call lives
    // on this stack while the thread still uses it.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return call.result;
}

}  // namespace snapvue
