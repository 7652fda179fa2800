/*
 * Supplies the user name and password the hosted browser asks for. Authenticate checks its
 * out-pointers, has ObtainCredentials fill the cache and hands back task-memory copies.
 * ObtainCredentials tries the cache, then the host's settings object, then its property source,
 * and last the prompt. When the user asks to save, the prompt's answer is written back to
 * whichever store was read. A cancelled prompt sets a flag that keeps later requests from
 * prompting until Forget clears it.
 */
#include "viewer/auth_credentials.h"

#include <new>

#include "platform/com/bstr.h"
#include "platform/com/memory.h"
#include "platform/com/variant.h"
#include "platform/user/dialog.h"

namespace snapvue {
namespace {

// Truth of a stored flag: a VT_BSTR is true unless it is null, empty or exactly "0", so "1" and
// "yes" both count, and any variant type other than these three is false.
bool NonZero(const VARIANT& value) {
    switch (value.vt) {
        case VT_I4:
            return value.lVal != 0;
        case VT_BOOL:
            return value.boolVal != VARIANT_FALSE;
        case VT_BSTR:
            return value.bstrVal != nullptr && value.bstrVal[0] != L'\0' &&
                   std::wstring_view(value.bstrVal) != L"0";
        default:
            return false;
    }
}

// Only a VT_BSTR value counts; a value of another type gives E_FAIL, so the caller treats the
// store as not holding the string.
HRESULT ReadString(IRegObject* settings, const wchar_t* name, std::wstring* out) {
    Bstr valueName(name);
    Variant value;
    HRESULT hr = settings->GetValueByName(valueName.Get(), &value);
    if (FAILED(hr)) return hr;
    if (value.vt != VT_BSTR) return E_FAIL;
    *out = BstrToWstring(value.bstrVal);
    return S_OK;
}

LPWSTR TaskCopy(const std::wstring& text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy == nullptr) return nullptr;
    text.copy(copy, text.size());
    copy[text.size()] = L'\0';
    return copy;
}

}  // namespace

void ViewerAuthenticate::Forget() {
    m_userName.clear();
    m_password.clear();
    m_dontAskAgain = false;
}

bool ViewerAuthenticate::ObtainCredentials() {
    // One cached value alone is enough; the stores are not read again until Forget empties the
    // cache.
    if (!m_userName.empty() || !m_password.empty()) return true;
    if (m_host == nullptr) return false;
    IRegObject* settings = m_host->CredentialSettings();
    ISupplyProps* properties = m_host->CredentialProperties();
    std::wstring userName;
    // The settings object is the store only when it holds a readable "UserName" string; otherwise
    // the properties are used even when a settings object exists.
    const bool settingsStore =
        settings != nullptr && SUCCEEDED(ReadString(settings, L"UserName", &userName));
    bool saveAllowed = false;
    if (settingsStore) {
        Bstr root(L""), name(L"IsReadOnly");
        Variant readOnly;
        // Saving is allowed unless IsReadOnly can be read and is non-zero, so a failed read leaves
        // saving allowed.
        saveAllowed = !(SUCCEEDED(settings->GetValueInRoot(root.Get(), name.Get(), &readOnly)) &&
                        NonZero(readOnly));
        std::wstring password;
        // The cache is filled only when both strings read; a user name without a password is
        // dropped.
        if (SUCCEEDED(ReadString(settings, L"Password", &password))) {
            m_userName = std::move(userName);
            m_password = std::move(password);
        }
    } else if (properties != nullptr) {
        Variant user, password, persist;
        if (SUCCEEDED(properties->GetPropSV(UserName, &user)) &&
            SUCCEEDED(properties->GetPropSV(Password, &password)) && user.vt == VT_BSTR &&
            password.vt == VT_BSTR) {
            m_userName = BstrToWstring(user.bstrVal);
            m_password = BstrToWstring(password.bstrVal);
        }
        saveAllowed =
            SUCCEEDED(properties->GetPropSV(PersistUserPassowrd, &persist)) && NonZero(persist);
    }
    // Stored values that are both empty count as none, so the prompt follows.
    if (!m_userName.empty() || !m_password.empty()) return true;
    if (m_dontAskAgain) return false;

    CredentialPromptResult answer = m_prompt(m_host->CredentialPromptOwner(), saveAllowed);
    // Any answer other than OK ends this request, including the Cancel returned when the prompt
    // could not be shown, and no prompt is shown again until Forget.
    if (answer.button != IDOK) {
        m_dontAskAgain = true;
        return false;
    }
    m_userName = answer.userName;
    m_password = answer.password;
    // m_host is tested again because the prompt pumps this thread's messages, so Detach can run
    // while it is open.
    if (answer.save && m_host != nullptr) {
        if (settingsStore) {
            Bstr userKey(L"UserName"), passwordKey(L"Password");
            settings->SetValue(userKey.Get(), Variant(std::wstring_view(m_userName)), 0);
            settings->SetValue(passwordKey.Get(), Variant(std::wstring_view(m_password)), 0);
        } else if (properties != nullptr) {
            properties->SetPropSV(UserName, Variant(std::wstring_view(m_userName)));
            properties->SetPropSV(Password, Variant(std::wstring_view(m_password)));
        }
    }
    return true;
}

HRESULT ViewerAuthenticate::Authenticate(HWND* phwnd, LPWSTR* pszUsername, LPWSTR* pszPassword) {
    if (phwnd == nullptr || pszUsername == nullptr || pszPassword == nullptr) return E_INVALIDARG;
    *pszUsername = nullptr;
    *pszPassword = nullptr;
    // Holds a reference to this object across the prompt, whose message pumping can let the viewer
    // release its own.
    ComPtr<IAuthenticate> keep(this);
    try {
        // Allocation failures in the string work come back as E_OUTOFMEMORY instead of leaving
        // through the COM method.
        if (!ObtainCredentials()) return E_ACCESSDENIED;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    LPWSTR user = TaskCopy(m_userName);
    LPWSTR password = TaskCopy(m_password);
    // If either copy fails, both are freed (CoTaskMemFree accepts null), so no out-pointer is left
    // holding memory.
    if (user == nullptr || password == nullptr) {
        CoTaskMemFree(user);
        CoTaskMemFree(password);
        return E_OUTOFMEMORY;
    }
    *phwnd = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
    *pszUsername = user;
    *pszPassword = password;
    return S_OK;
}

}  // namespace snapvue
