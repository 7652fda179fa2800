// The viewer's answer to the hosted browser's request for credentials (IAuthenticate): the
// cached user name and password, else the stored ones (the settings object when it holds a
// "UserName" string, else the viewer's own properties), else the credential prompt, unless the
// user cancelled it since the last load. Passwords are never traced.
#pragma once

#include <string>

#include "platform/com/object.h"
#include "platform/urlmon/urlmon.h"
#include "snapvue/snapshot_viewer_interfaces.h"
#include "viewer/auth_prompt.h"

namespace snapvue {

// What only the viewer knows; implemented by the viewer.
class AuthenticateHost {
public:
    virtual IRegObject* CredentialSettings() = 0;
    virtual ISupplyProps* CredentialProperties() = 0;
    // The window the prompt belongs to (the browser's).
    virtual HWND CredentialPromptOwner() = 0;

protected:
    ~AuthenticateHost() = default;
};

class ViewerAuthenticate final : public ComBase<IAuthenticate> {
public:
    using Prompt = CredentialPromptResult (*)(HWND owner, bool saveAllowed);

    // prompt: RunCredentialPrompt unless a test gives another.
    explicit ViewerAuthenticate(AuthenticateHost* host, Prompt prompt = &RunCredentialPrompt)
        : m_host(host), m_prompt(prompt) {}

    // *phwnd = (HWND)-1 (no dialog of the browser's own) and CoTaskMemAlloc copies of the user
    // name and password: S_OK. E_ACCESSDENIED when there are none; E_INVALIDARG for null
    // out-pointers; E_OUTOFMEMORY.
    HRESULT STDMETHODCALLTYPE Authenticate(HWND* phwnd, LPWSTR* pszUsername,
                                           LPWSTR* pszPassword) override;

    // Empties the cache and clears the don't-ask-again flag (each load).
    void Forget();
    // The viewer is going away.
    void Detach() { m_host = nullptr; }

    bool DontAskAgain() const { return m_dontAskAgain; }

private:
    bool ObtainCredentials();

    AuthenticateHost* m_host;
    Prompt m_prompt;
    std::wstring m_userName;
    std::wstring m_password;
    bool m_dontAskAgain = false;
};

}  // namespace snapvue
