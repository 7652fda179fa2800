// The credential prompt: a small modal dialog (text 207, user name 130, password 131, the box
// "save" 208, OK, Cancel, Help) that runs on a thread of its own, owned by the browser's
// window, while the asking thread keeps dispatching its own window messages.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace snapvue {

inline constexpr int kPromptSaveBox = 208;

struct CredentialPromptResult {
    int button = 2;  // IDOK (1) or IDCANCEL (2)
    std::wstring userName;
    std::wstring password;  // never traced
    bool save = false;
};

// Shows the prompt and waits for it, pumping the caller's messages. With saveAllowed false the
// save box is cleared and disabled, else checked. Cancel (button 2) when the thread or the
// dialog cannot be made.
CredentialPromptResult RunCredentialPrompt(HWND owner, bool saveAllowed);

}  // namespace snapvue
