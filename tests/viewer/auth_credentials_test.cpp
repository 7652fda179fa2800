// The viewer's answer to the browser's request for credentials: cache, the two stores, the
// prompt and its don't-ask-again rule, and the prompt itself on a thread of its own while the
// asking thread keeps handling its messages.
#include <gtest/gtest.h>

#include "platform/com/memory.h"
#include "platform/user/dialog.h"
#include "platform/win/module.h"
#include "platform/win/thread.h"
#include "tests/ui/ui_fakes.h"
#include "viewer/auth_credentials.h"
#include "viewer/snapshot_viewer.h"

namespace {

using snapvue::ComPtr;
using uitest::FakeRegObject;
using uitest::FakeSupplier;
using uitest::Variant;

// settings starts null, so a test that leaves it null gives the authenticator no settings store.
// properties is always a FakeSupplier, and the prompt has no owner window.
class Host final : public snapvue::AuthenticateHost {
public:
    IRegObject* CredentialSettings() override { return settings.Get(); }
    ISupplyProps* CredentialProperties() override { return properties.Get(); }
    HWND CredentialPromptOwner() override { return nullptr; }
    ComPtr<FakeRegObject> settings;
    ComPtr<FakeSupplier> properties = snapvue::MakeComObject<FakeSupplier>();
};

// The prompt's answers and what it was told, for one test at a time.
struct PromptScript {
    int calls = 0;
    bool saveAllowed = false;
    snapvue::CredentialPromptResult answer;
};
// The prompt is handed over as a plain function pointer with no context, so its script lives in a
// global. SetUp and each loop case reset it.
PromptScript g_prompt;

snapvue::CredentialPromptResult ScriptedPrompt(HWND, bool saveAllowed) {
    ++g_prompt.calls;
    g_prompt.saveAllowed = saveAllowed;
    return g_prompt.answer;
}

struct Answer {
    HRESULT hr;
    std::wstring user;
    std::wstring password;
    HWND window;
};

// Strings returned by Authenticate are copied and then released with CoTaskMemFree, which accepts
// null. The authenticator must therefore allocate them with the COM task allocator.
Answer Ask(IAuthenticate* authenticate) {
    HWND window = nullptr;
    LPWSTR user = nullptr, password = nullptr;
    Answer answer{authenticate->Authenticate(&window, &user, &password), L"", L"", window};
    if (user) answer.user = user;
    if (password) answer.password = password;
    CoTaskMemFree(user);
    CoTaskMemFree(password);
    return answer;
}

class CredentialsTest : public testing::Test {
protected:
    void SetUp() override {
        g_prompt = PromptScript{};
        m_auth = snapvue::MakeComObject<snapvue::ViewerAuthenticate>(&m_host, &ScriptedPrompt);
    }
    Host m_host;
    ComPtr<snapvue::ViewerAuthenticate> m_auth;
};

TEST_F(CredentialsTest, StoredSettingsAnswerWithoutAPrompt) {
    m_host.settings = snapvue::MakeComObject<FakeRegObject>();
    m_host.settings->values[L"UserName"] = Variant(L"bob");
    m_host.settings->values[L"Password"] = Variant(L"pw");
    Answer answer = Ask(m_auth.Get());
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.user, L"bob");
    EXPECT_EQ(answer.password, L"pw");
    // A window of -1, cast to HWND, is what a successful answer hands back.
    EXPECT_EQ(answer.window, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)));
    // Cached: a change of the store is not seen until the next load.
    m_host.settings->values[L"UserName"] = Variant(L"other");
    EXPECT_EQ(Ask(m_auth.Get()).user, L"bob");
    m_auth->Forget();
    EXPECT_EQ(Ask(m_auth.Get()).user, L"other");
    EXPECT_EQ(g_prompt.calls, 0);
    // Null out-parameters are rejected before any store or prompt is consulted.
    EXPECT_EQ(m_auth->Authenticate(nullptr, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(CredentialsTest, ACancelledPromptIsNotShownAgainUntilTheNextLoad) {
    // A scripted button 2 makes the answer E_ACCESSDENIED. The second Ask gets the same result
    // from the cache without a second prompt, as the call count of 1 shows.
    g_prompt.answer.button = 2;
    EXPECT_EQ(Ask(m_auth.Get()).hr, E_ACCESSDENIED);
    EXPECT_EQ(Ask(m_auth.Get()).hr, E_ACCESSDENIED);
    EXPECT_EQ(g_prompt.calls, 1);
    m_auth->Forget();
    // Fields are button, userName, password and save. With save false the properties receive no
    // writes.
    g_prompt.answer = {1, L"amy", L"typed", false};
    Answer answer = Ask(m_auth.Get());
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.user, L"amy");
    EXPECT_EQ(g_prompt.calls, 2);
    EXPECT_TRUE(m_host.properties->writes.empty());  // not asked to save
}

TEST_F(CredentialsTest, SavingFollowsTheStoreAndItsReadOnlyFlag) {
    struct Case {
        const char* name;
        bool settingsStore;
        const wchar_t* isReadOnly;  // "IsReadOnly" in the empty root, or none
        LONG persist;               // PersistUserPassowrd of the properties
        bool saveAllowed;
    } cases[] = {
        {"settings store", true, nullptr, 0, true},
        {"read-only settings", true, L"1", 0, false},
        {"properties that persist", false, nullptr, 1, true},
        {"properties that do not persist", false, nullptr, 0, false},
    };
    // All cases share the fixture's m_auth. Forget drops its cache, so each case reads the freshly
    // made host objects.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_prompt = PromptScript{};
        g_prompt.answer = {1, L"u", L"p", true};
        m_host.settings = snapvue::MakeComObject<FakeRegObject>();
        m_host.properties = snapvue::MakeComObject<FakeSupplier>();
        if (c.settingsStore) {
            // Holding UserName and Password, even empty, makes the settings object the store.
            // Otherwise the properties are used, as the expectations below check.
            m_host.settings->values[L"UserName"] = Variant(L"");
            m_host.settings->values[L"Password"] = Variant(L"");
        }
        // Only the presence of isReadOnly matters here; the stored value is LONG 1 under root ""
        // (key "|IsReadOnly").
        if (c.isReadOnly) m_host.settings->inRoot[L"|IsReadOnly"] = Variant(LONG{1});
        m_host.properties->values[UserName] = Variant(L"");
        m_host.properties->values[Password] = Variant(L"");
        m_host.properties->values[PersistUserPassowrd] = Variant(c.persist != 0);
        m_auth->Forget();
        EXPECT_EQ(Ask(m_auth.Get()).hr, S_OK);
        EXPECT_EQ(g_prompt.saveAllowed, c.saveAllowed);
        // The prompt's box says save; where it goes follows the store.
        if (c.settingsStore) {
            ASSERT_EQ(m_host.settings->writes.size(), 2u);
            EXPECT_EQ(m_host.settings->writes[0].name, L"UserName");
            EXPECT_EQ(m_host.settings->writes[1].name, L"Password");
            // The password is written with readOnly 0.
            EXPECT_EQ(m_host.settings->writes[1].readOnly, 0);
        } else {
            ASSERT_EQ(m_host.properties->writes.size(), 2u);
            EXPECT_EQ(m_host.properties->writes[0].first, UserName);
            EXPECT_EQ(m_host.properties->writes[1].first, Password);
        }
    }
}

TEST(CredentialPrompt, RunsOnItsOwnThreadWhileTheAskerPumps) {
    snapvue::RegisterStandardControls();
    HWND asker =
        CreateWindowExW(0, L"Static", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(asker, nullptr);
    DWORD promptThread = 0;
    bool saveEnabled = true;
    // The observer runs on the thread showing the dialog. It records that thread and expects
    // control 208 unchecked, and disabled when saving is not allowed. It then fills controls 130
    // and 131 and clicks OK the way a user would.
    snapvue::SetModalDialogObserver([&](HWND dialog) {
        promptThread = GetCurrentThreadId();
        saveEnabled = IsWindowEnabled(GetDlgItem(dialog, 208)) != FALSE;
        EXPECT_EQ(IsDlgButtonChecked(dialog, 208), BST_UNCHECKED);
        // The asking thread handles this while the prompt is open.
        SendMessageW(asker, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"handled"));
        snapvue::TypeText(GetDlgItem(dialog, 130), L"dan");
        snapvue::TypeText(GetDlgItem(dialog, 131), L"pw");
        snapvue::ClickByUser(GetDlgItem(dialog, IDOK));
    });
    snapvue::CredentialPromptResult result = snapvue::RunCredentialPrompt(nullptr, false);
    snapvue::SetModalDialogObserver(nullptr);
    EXPECT_NE(promptThread, 0u);
    EXPECT_NE(promptThread, GetCurrentThreadId());
    EXPECT_FALSE(saveEnabled);
    EXPECT_EQ(result.button, IDOK);
    EXPECT_EQ(result.userName, L"dan");
    EXPECT_EQ(result.password, L"pw");
    EXPECT_FALSE(result.save);
    // The window text shows that the message sent from the prompt's thread was handled by the
    // asking thread.
    wchar_t text[16] = {};
    GetWindowTextW(asker, text, 16);
    EXPECT_EQ(std::wstring(text), L"handled");
    DestroyWindow(asker);

    // With saving allowed, control 208 starts checked, and Cancel returns IDCANCEL.
    snapvue::SetModalDialogObserver([](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(dialog, 208), BST_CHECKED);
        snapvue::ClickByUser(GetDlgItem(dialog, IDCANCEL));
    });
    EXPECT_EQ(snapvue::RunCredentialPrompt(nullptr, true).button, IDCANCEL);
    snapvue::SetModalDialogObserver(nullptr);
}

}  // namespace

namespace {

// The browser finds IAuthenticate through QueryService on the viewer. The answer comes from the
// UserName and Password properties set with SetPropSV.
TEST(ViewerCredentials, TheBrowserReachesThemAsAServiceOfTheViewer) {
    snapvue::ComInitializer com;
    auto viewer = snapvue::MakeComObject<snapvue::SnapshotViewer>();
    ASSERT_EQ(viewer->SetPropSV(UserName, Variant(L"user")), S_OK);
    ASSERT_EQ(viewer->SetPropSV(Password, Variant(L"pw")), S_OK);
    ComPtr<IAuthenticate> authenticate;
    ASSERT_EQ(viewer->QueryService(IID_IAuthenticate, IID_IAuthenticate,
                                   reinterpret_cast<void**>(authenticate.GetAddressOf())),
              S_OK);
    Answer answer = Ask(authenticate.Get());
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.user, L"user");
    EXPECT_EQ(answer.password, L"pw");
}

}  // namespace
