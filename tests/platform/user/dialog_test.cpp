// Dialogs made from template resources: their controls, the messages a dialog procedure sees,
// what a person's actions do to the standard controls, modal loops on the calling thread and on
// a thread of their own, and string tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/user/dialog.h"
#include "platform/user/dialog_template.h"
#include "platform/user/property_page.h"
#include "platform/win/module.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"
#include "platform/win/wait.h"

namespace {

using snapvue::ThisModule;

// One call the recording procedure kept: the message and both parameters exactly as received. For
// WM_COMMAND, tests read the notification code from HIWORD(wParam), the control id from
// LOWORD(wParam) and the control handle from lParam.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What the recording dialog procedure saw, on this thread.
thread_local std::vector<Seen> t_seen;
// Each thread has its own copy. ModalOnThread can therefore set 7 on its worker without touching
// the main thread's value. A test must set it before the OK click arrives, because RecordingProc
// reads it at that moment.
thread_local INT_PTR t_endWith = 0;  // EndDialog result on IDOK

// Records only WM_INITDIALOG and WM_COMMAND, in arrival order. It ends the dialog with t_endWith
// when OK is clicked. It returns TRUE for those two messages and FALSE for every other, so other
// messages get the dialog manager's default handling.
INT_PTR RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG || message == WM_COMMAND) {
        t_seen.push_back({message, wParam, lParam});
    }
    // Only a BN_CLICKED from IDOK ends the dialog; EN_CHANGE, CBN_SELCHANGE and clicks on other
    // buttons are just recorded.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
        EndDialog(dialog, t_endWith);
    }
    return message == WM_INITDIALOG || message == WM_COMMAND ? TRUE : FALSE;
}

// Keeps the recorded WM_COMMAND entries whose notification code matches, in the order they
// arrived. For example, after one SetDlgItemTextW and one TypeText, Commands(EN_CHANGE) holds two
// entries.
std::vector<Seen> Commands(WORD code) {
    std::vector<Seen> commands;
    for (const Seen& seen : t_seen) {
        if (seen.message == WM_COMMAND && HIWORD(seen.wParam) == code) commands.push_back(seen);
    }
    return commands;
}

// The zero-filled buffer makes a failed read come back as an empty string. Longer texts are cut to
// 255 characters plus the terminator.
std::wstring Text(HWND hwnd) {
    wchar_t buffer[256] = {};
    GetWindowTextW(hwnd, buffer, 256);
    return buffer;
}

// Every test gets a fresh modeless dialog built from the "TEST" template, with 1234 as its init
// value and an empty t_seen.
class DialogTest : public testing::Test {
protected:
    void SetUp() override {
        // Cleared before the dialog is created, so the WM_INITDIALOG of this dialog is t_seen[0].
        t_seen.clear();
        m_dialog = CreateDialogParamW(ThisModule(), L"TEST", nullptr, &RecordingProc, 1234);
        ASSERT_NE(m_dialog, nullptr);
    }
    void TearDown() override {
        // IsWindow guards teardown, so it does nothing if the dialog is already gone.
        if (IsWindow(m_dialog)) DestroyWindow(m_dialog);
    }
    HWND Item(int id) { return GetDlgItem(m_dialog, id); }

    HWND m_dialog = nullptr;
};

// A template is a "dialog" line with two numbers, a quoted title and flags, then one line per
// control: kind, id, four numbers, quoted text and flags. Lines beginning with # are skipped, so
// two items result. In quoted text, \" becomes a quote and \n a newline.
TEST(DialogTemplate, ParsesControlsAndRejectsMalformedLines) {
    std::string error;
    auto parsed = snapvue::ParseDialogTemplate(
        "# comment\ndialog 10 20 \"T \\\"x\\\"\\n2\" resizable\n"
        "edit 5 1 2 3 4 \"a b\" password readonly\ncheckbox 6 0 0 1 1 \"\" hidden disabled\n",
        &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->title, L"T \"x\"\n2");
    EXPECT_NE(parsed->style & WS_THICKFRAME, 0u);
    ASSERT_EQ(parsed->items.size(), 2u);
    EXPECT_EQ(parsed->items[0].className, L"Edit");
    EXPECT_EQ(parsed->items[0].text, L"a b");
    EXPECT_EQ(parsed->items[0].style & (ES_PASSWORD | ES_READONLY), ES_PASSWORD | ES_READONLY);
    // The "checkbox" kind becomes an auto three-state button. "hidden" leaves WS_VISIBLE off and
    // "disabled" sets WS_DISABLED.
    EXPECT_EQ(parsed->items[1].style & BS_TYPEMASK, BS_AUTO3STATE);
    EXPECT_EQ(parsed->items[1].style & WS_VISIBLE, 0u);
    EXPECT_NE(parsed->items[1].style & WS_DISABLED, 0u);

    // Each case pairs a malformed text with a phrase its error must contain. find is used, so the
    // message may carry more detail around the phrase.
    struct Case {
        const char* text;
        const char* complaint;
    } cases[] = {
        {"", "no dialog line"},
        {"edit 1 0 0 1 1 \"\"", "expected the dialog line"},
        {"dialog 1 1 \"x\"\nslider 1 0 0 1 1 \"\"", "unknown control kind"},
        {"dialog 1 1 \"x\"\nedit 1 0 0 1 1", "expected id"},
        {"dialog 1 1 \"x\"\nedit one 0 0 1 1 \"\"", "bad number"},
        {"dialog 1 1 \"x\"\nedit 1 0 0 -1 1 \"\"", "bad number"},
        {"dialog 1 1 \"x\nedit 1 0 0 1 1 \"\"", "unterminated"},
        {"dialog 1 1 \"x\"\nedit 1 0 0 1 1 \"\" shiny", "unknown flag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared each time, so a message left by an earlier case cannot satisfy this case's find.
        error.clear();
        EXPECT_FALSE(snapvue::ParseDialogTemplate(c.text, &error));
        EXPECT_NE(error.find(c.complaint), std::string::npos) << error;
    }
}

// Checks the dialog built from the TEST resource: its title, eight controls with their texts,
// kinds, enabled and visible states, and the combobox width.
TEST_F(DialogTest, CreatesTheTemplateControlsBeforeInitDialog) {
    EXPECT_EQ(Text(m_dialog), L"Test dialog");
    ASSERT_EQ(snapvue::DialogControls(m_dialog).size(), 8u);
    EXPECT_EQ(Text(Item(10)), L"start");
    EXPECT_EQ(Text(Item(40)), L"Hidden \"label\"\nsecond line");
    EXPECT_EQ(snapvue::ControlKind(Item(11)), L"password");
    EXPECT_EQ(snapvue::ControlKind(Item(20)), L"checkbox");
    EXPECT_EQ(snapvue::ControlKind(Item(30)), L"combobox");
    EXPECT_EQ(snapvue::ControlKind(Item(1)), L"button");
    EXPECT_FALSE(IsWindowEnabled(Item(2)));
    EXPECT_FALSE(GetWindowLongW(Item(40), GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(IsWindowVisible(m_dialog));
    // No control in the template has id 99.
    EXPECT_EQ(GetDlgItem(m_dialog, 99), nullptr);
    RECT rect{};
    GetWindowRect(Item(30), &rect);
    // GetWindowRect gives screen coordinates, but the width taken from them does not depend on
    // where the dialog sits.
    EXPECT_EQ(rect.right - rect.left, 200);

    // The first thing the procedure hears is WM_INITDIALOG with the caller's value and the
    // first control; creating the edits with their texts notified nothing.
    ASSERT_FALSE(t_seen.empty());
    EXPECT_EQ(t_seen[0].message, static_cast<UINT>(WM_INITDIALOG));
    EXPECT_EQ(t_seen[0].lParam, 1234);
    EXPECT_EQ(reinterpret_cast<HWND>(t_seen[0].wParam), Item(10));
    // A count of one shows the edits' initial texts raised no EN_CHANGE.
    EXPECT_EQ(t_seen.size(), 1u);
}

// Setting text from code and simulated typing each raise one EN_CHANGE, giving two after "one" and
// "secret". A read-only or disabled edit refuses typing and raises nothing, so the count reaches
// only 3, from "two".
TEST_F(DialogTest, EditsNotifyEachChangeAndReadOnlyEditsRefuseTyping) {
    ASSERT_TRUE(SetDlgItemTextW(m_dialog, 10, L"one"));
    ASSERT_TRUE(snapvue::TypeText(Item(11), L"secret"));
    auto changes = Commands(EN_CHANGE);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(LOWORD(changes[0].wParam), 10);
    EXPECT_EQ(reinterpret_cast<HWND>(changes[1].lParam), Item(11));
    // The password edit shows one asterisk per character (6 for "secret"), while GetDlgItemTextW
    // still returns the real text. An ordinary edit shows its text as is.
    EXPECT_EQ(snapvue::MaskedText(Item(11)), L"******");
    EXPECT_EQ(snapvue::MaskedText(Item(10)), L"one");
    wchar_t buffer[16] = {};
    // The count returned leaves out the terminator.
    EXPECT_EQ(GetDlgItemTextW(m_dialog, 11, buffer, 16), 6u);
    EXPECT_EQ(std::wstring(buffer), L"secret");

    EXPECT_TRUE(SendMessageW(Item(10), EM_SETREADONLY, TRUE, 0));
    EXPECT_FALSE(snapvue::TypeText(Item(10), L"two"));
    EXPECT_TRUE(SendMessageW(Item(10), EM_SETREADONLY, FALSE, 0));
    EXPECT_TRUE(snapvue::TypeText(Item(10), L"two"));
    // A disabled edit also refuses typing, so the text stays "two".
    EnableWindow(Item(10), FALSE);
    EXPECT_FALSE(snapvue::TypeText(Item(10), L"three"));
    EXPECT_EQ(Text(Item(10)), L"two");
    EXPECT_EQ(Commands(EN_CHANGE).size(), 3u);
}

// Each user click moves the three-state box (id 20) from unchecked to checked, to indeterminate,
// then back to unchecked. The two-state box (id 21) reads BST_INDETERMINATE as checked, so one
// click unchecks it. That makes 3 + 1 = 4 BN_CLICKED; CheckDlgButton adds none. Clicks on the
// disabled or hidden button fail and add none.
TEST_F(DialogTest, ClicksCycleCheckBoxesAndNotify) {
    HWND three = Item(20);
    const WPARAM cycle[] = {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED};
    for (WPARAM expected : cycle) {
        ASSERT_TRUE(snapvue::ClickByUser(three));
        EXPECT_EQ(IsDlgButtonChecked(m_dialog, 20), expected);
    }
    CheckDlgButton(m_dialog, 21, BST_INDETERMINATE);  // two states only
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, 21), BST_CHECKED);
    ASSERT_TRUE(snapvue::ClickByUser(Item(21)));
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, 21), BST_UNCHECKED);
    EXPECT_EQ(Commands(BN_CLICKED).size(), 4u);
    EXPECT_FALSE(snapvue::ClickByUser(Item(2)));   // disabled
    EXPECT_FALSE(snapvue::ClickByUser(Item(40)));  // hidden
    EXPECT_EQ(Commands(BN_CLICKED).size(), 4u);
}

// Selecting from code never raises CBN_SELCHANGE. An out-of-range CB_SETCURSEL (7 of 3 entries)
// returns CB_ERR and leaves nothing selected. SelectByUser fails on index 3, past the last entry,
// and notifies exactly once for index 2.
TEST_F(DialogTest, ListsNotifyOnlyThePersonsChoice) {
    HWND list = Item(30);
    for (const wchar_t* entry : {L"a", L"b", L"c"}) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    }
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
    // Adding entries selects none of them.
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(list, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageW(list, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_TRUE(Commands(CBN_SELCHANGE).empty());
    EXPECT_TRUE(snapvue::SelectByUser(list, 2));
    EXPECT_FALSE(snapvue::SelectByUser(list, 3));
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Commands(CBN_SELCHANGE).size(), 1u);
    wchar_t entry[4] = {};
    // CB_GETLBTEXT returns the length without the terminator: 1 for "c", which fits the
    // four-character buffer.
    EXPECT_EQ(SendMessageW(list, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(entry)), 1);
    EXPECT_EQ(std::wstring(entry), L"c");
}

// The client area comes out exactly 50 by 40. The CHILD dialog, parented on m_dialog, is what
// ChildDialog finds. Its template is not resizable, so ResizeByUser refuses it.
TEST_F(DialogTest, ResizingKeepsToTheMinimumTrackingSize) {
    // The recording procedure does not answer WM_GETMINMAXINFO: no lower limit.
    EXPECT_TRUE(snapvue::ResizeByUser(m_dialog, 50, 40));
    RECT client{};
    GetClientRect(m_dialog, &client);
    // A client rectangle starts at 0,0, so right and bottom are the width and height.
    EXPECT_EQ(client.right, 50);
    EXPECT_EQ(client.bottom, 40);
    HWND child = CreateDialogParamW(ThisModule(), L"CHILD", m_dialog, &RecordingProc, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(snapvue::ChildDialog(m_dialog), child);
    EXPECT_FALSE(snapvue::ResizeByUser(child, 10, 10));  // not resizable
}

// A missing template name sets ERROR_RESOURCE_NAME_NOT_FOUND. A malformed template and a null
// procedure both give null. The modal form reports a missing template as -1, not as null.
TEST(Dialog, MissingOrMalformedTemplatesMakeNoDialog) {
    EXPECT_EQ(CreateDialogParamW(ThisModule(), L"NONE", nullptr, &RecordingProc, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(CreateDialogParamW(ThisModule(), L"BROKEN", nullptr, &RecordingProc, 0), nullptr);
    EXPECT_EQ(CreateDialogParamW(ThisModule(), L"TEST", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(DialogBoxParamW(ThisModule(), L"NONE", nullptr, &RecordingProc, 0), -1);
}

// DialogBoxParamW disables the owner and calls the observer while the new dialog is active. It
// then runs its own loop until EndDialog, re-enables the owner and destroys the dialog. It returns
// the value RecordingProc passed to EndDialog: 42, from t_endWith.
TEST(Dialog, ModalDialogRunsItsOwnLoopWithTheOwnerDisabled) {
    HWND owner = CreateDialogParamW(ThisModule(), L"TEST", nullptr, &RecordingProc, 0);
    ASSERT_NE(owner, nullptr);
    HWND seenDialog = nullptr;
    bool ownerEnabledMeanwhile = true;
    HWND activeMeanwhile = nullptr;
    // The lambda captures locals by reference. The observer is therefore cleared right after the
    // modal call, before those locals leave scope.
    snapvue::SetModalDialogObserver([&](HWND dialog) {
        seenDialog = dialog;
        ownerEnabledMeanwhile = IsWindowEnabled(owner) != FALSE;
        activeMeanwhile = GetActiveWindow();
        // Posted: the click arrives through the dialog's own loop.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    // RecordingProc reads this when the posted OK click arrives, so it must be set before the
    // modal call starts.
    t_endWith = 42;
    INT_PTR result = DialogBoxParamW(ThisModule(), L"TEST", owner, &RecordingProc, 0);
    snapvue::SetModalDialogObserver(nullptr);
    EXPECT_EQ(result, 42);
    ASSERT_NE(seenDialog, nullptr);
    EXPECT_EQ(activeMeanwhile, seenDialog);
    EXPECT_FALSE(ownerEnabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindow(seenDialog));
    DestroyWindow(owner);
}

// PostQuitMessage inside the modal loop ends it with result 0. The loop posts WM_QUIT again with
// exit code 3, so an outer loop on this thread still sees it.
TEST(Dialog, QuitEndsAModalLoopAndIsPostedAgain) {
    snapvue::SetModalDialogObserver([](HWND) { PostQuitMessage(3); });
    EXPECT_EQ(DialogBoxParamW(ThisModule(), L"TEST", nullptr, &RecordingProc, 0), 0);
    snapvue::SetModalDialogObserver(nullptr);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 3u);
}

// Thread entry for a modal dialog on its own thread. It writes the result through parameter, which
// points at the test's INT_PTR; the test waits for the thread before reading it. t_endWith is set
// here because each thread has its own copy.
DWORD WINAPI ModalOnThread(LPVOID parameter) {
    t_endWith = 7;
    *static_cast<INT_PTR*>(parameter) =
        DialogBoxParamW(ThisModule(), L"TEST", nullptr, &RecordingProc, 0);
    return 0;
}

// The observer installed on the main thread is called on the worker, inside its modal loop, as
// observedOn shows. The ClickByUser on OK there makes RecordingProc end the dialog with 7.
TEST(Dialog, ModalDialogOnAThreadOfItsOwn) {
    DWORD observedOn = 0;
    snapvue::SetModalDialogObserver([&](HWND dialog) {
        observedOn = GetCurrentThreadId();
        EXPECT_TRUE(snapvue::ClickByUser(GetDlgItem(dialog, IDOK)));
    });
    INT_PTR result = 0;
    HANDLE thread = CreateThread(nullptr, 0, &ModalOnThread, &result, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The ten-second bound turns a dialog that never ends into a failure instead of a hang.
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    snapvue::SetModalDialogObserver(nullptr);
    EXPECT_EQ(result, 7);
    EXPECT_NE(observedOn, 0u);
    EXPECT_NE(observedOn, GetCurrentThreadId());
}

// Id 7 holds five characters. A 3-wide buffer gets two of them plus the terminator and returns 2.
// A missing id, or a zero-sized buffer, returns 0. LoadResourceString returns the whole string,
// embedded newline and non-Latin text included.
TEST(StringTable, LoadsCutsAndMisses) {
    wchar_t buffer[8] = {};
    EXPECT_EQ(LoadStringW(ThisModule(), 7, buffer, 8), 5);
    EXPECT_EQ(std::wstring(buffer), L"seven");
    EXPECT_EQ(LoadStringW(ThisModule(), 7, buffer, 3), 2);
    EXPECT_EQ(std::wstring(buffer), L"se");
    EXPECT_EQ(LoadStringW(ThisModule(), 9, buffer, 8), 0);
    EXPECT_EQ(LoadStringW(ThisModule(), 7, buffer, 0), 0);
    EXPECT_EQ(snapvue::LoadResourceString(ThisModule(), 8), L"two\nlines");
    EXPECT_EQ(snapvue::LoadResourceString(ThisModule(), 100), L"中文文本");
}

// A null output gives E_POINTER. Otherwise the list holds one GUID, the one asked for, and the
// caller frees pElems with CoTaskMemFree.
TEST(PropertyPages, SinglePageListOwnsItsElements) {
    EXPECT_EQ(snapvue::GetSinglePage(IID_IPropertyPage, nullptr), E_POINTER);
    CAUUID pages{};
    ASSERT_EQ(snapvue::GetSinglePage(IID_IPropertyPage, &pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u);
    EXPECT_TRUE(IsEqualGUID(pages.pElems[0], IID_IPropertyPage));
    CoTaskMemFree(pages.pElems);
}

}  // namespace
