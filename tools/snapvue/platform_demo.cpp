/*
 * Runs three self-checks of the platform layer and prints each one. The first counts runs in a
 * registry value and reads it back under a differently cased name. The second calls a small
 * dual-interface COM object late-bound, by name. The third has a worker thread send messages to a
 * hidden window while the main thread waits pumping messages. Each step reports its failures
 * through Check and returns false, and RunPlatformDemo runs every step even after an earlier one
 * fails.
 */
#include "tools/snapvue/platform_demo.h"

#include <cstdio>
#include <string>

#include "host/message_wait.h"
#include "platform/com/com.h"
#include "platform/com/utf8.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/store.h"
#include "platform/win/windows.h"

namespace snapvue::tool {
namespace {

// A small dual interface, called late-bound as a script or test tool would.
struct IDemoCounter : IDispatch {
    // Exposed with dispatch id 1 and one parameter, "amount", in kDemoCounterMembers.
    virtual HRESULT STDMETHODCALLTYPE Add(LONG amount) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Total(LONG* total) = 0;
};
SNAPVUE_INTERFACE_ID(IDemoCounter, IDispatch,
                     {0x5D0E0001, 0x7A2B, 0x4C11, {0x9E, 0x01, 0x53, 0x4E, 0x41, 0x50, 0x00, 0x01}})

inline constexpr snapvue::DispMemberInfo kDemoCounterMembers[] = {
    snapvue::DispMember::Method<&IDemoCounter::Add>(L"Add", 1, {L"amount"}, L"Adds to the total."),
    snapvue::DispMember::PropertyGet<&IDemoCounter::get_Total>(L"Total", 2, {}, L"The total."),
};
// The name and dispatch-id table for IDemoCounter's members (Add as method 1, Total as property
// get 2) that AutomationStep calls by name.
inline constexpr snapvue::DispInterfaceInfo kDemoCounterInfo =
    snapvue::MakeDispInterface<IDemoCounter>(L"IDemoCounter", kDemoCounterMembers, L"A counter");
SNAPVUE_DISPATCH_INFO(IDemoCounter, kDemoCounterInfo)

class DemoCounter : public DispatchImpl<IDemoCounter> {
public:
    HRESULT STDMETHODCALLTYPE Add(LONG amount) override {
        m_total += amount;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Total(LONG* total) override {
        if (total == nullptr) return E_POINTER;
        *total = m_total;
        return S_OK;
    }

private:
    LONG m_total = 0;
};

// Returns ok unchanged so it can wrap a condition inside an if; it prints a FAILED line only when
// ok is false.
bool Check(bool ok, const char* what) {
    if (!ok) std::printf("  FAILED: %s\n", what);
    return ok;
}

bool RegistryStep() {
    std::printf("1. Registry (store %s)\n", RegistryStorePath().c_str());
    RegKey key;
    if (!Check(key.Create(HKEY_CURRENT_USER, L"Software\\Snapvue\\Demo") == ERROR_SUCCESS,
               "create HKCU\\Software\\Snapvue\\Demo")) {
        return false;
    }
    DWORD runs = 0;
    // The result is ignored: the value is missing on the first run, and runs starts at 0 for that
    // case, so the first run writes 1.
    key.QueryDword(L"Runs", runs);  // missing on the first run
    ++runs;
    if (!Check(key.SetDword(L"Runs", runs) == ERROR_SUCCESS, "write Runs")) return false;
    DWORD readBack = 0;
    // Reads "RUNS" after writing "Runs"; the check passes only if value names match without regard
    // to case and the stored number comes back.
    if (!Check(key.QueryDword(L"RUNS", readBack) == ERROR_SUCCESS && readBack == runs,
               "read RUNS back without regard to case")) {
        return false;
    }
    std::printf("   HKCU\\Software\\Snapvue\\Demo  Runs = %u (kept across runs of the demo)\n",
                readBack);
    return true;
}

bool AutomationStep() {
    std::printf("2. COM automation: a dual interface called late-bound by name\n");
    ComPtr<DemoCounter> counter = MakeComObject<DemoCounter>();
    ComPtr<IDispatch> dispatch;
    if (!Check(counter && SUCCEEDED(counter.As(&dispatch)), "create the counter")) return false;
    // The method is asked for as "add" in lower case and then given the string "2". The step
    // expects the name lookup to ignore case and the string to be coerced to LONG, so the total is
    // 40 + 2 = 42.
    bool ok =
        SUCCEEDED(InvokeByName(dispatch.Get(), L"add", DISPATCH_METHOD, {Variant(LONG{40})})) &&
        SUCCEEDED(InvokeByName(dispatch.Get(), L"Add", DISPATCH_METHOD, {Variant(L"2")}));
    Variant total;
    ok = ok && SUCCEEDED(InvokeByName(dispatch.Get(), L"Total", DISPATCH_PROPERTYGET, {}, &total));
    // The total must come back as a VT_I4 holding exactly 42; any other type or value fails the
    // step.
    if (!Check(ok && total.vt == VT_I4 && total.lVal == 42, "Add(40), Add(\"2\"), Total")) {
        return false;
    }
    std::printf("   Add(40); Add(\"2\") coerced to a number; Total = %d\n", total.lVal);
    return true;
}

// The watchdog's way of talking to a viewer: messages sent from a worker thread with a
// time-out, answered while the user-interface thread waits pumping messages.
constexpr UINT kAskStatus = WM_USER + 1000;

LRESULT CALLBACK StatusWindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    // Every kAskStatus message is answered with 2, the value the worker counts as an answer.
    if (message == kAskStatus) return 2;  // "loading complete"
    return DefWindowProcW(window, message, w, l);
}

// window is set by aggregate initialisation in MessageStep; answered is read there after the wait.
struct WorkerArgs {
    HWND window;
    int answered = 0;
};

// Each of the three sends waits up to 2000 ms and aborts early if the window's thread is judged
// hung. status starts at 1, so a send counts only when it succeeds and the reply is 2.
DWORD WINAPI AskStatusThrice(LPVOID parameter) {
    auto* args = static_cast<WorkerArgs*>(parameter);
    for (int i = 0; i < 3; ++i) {
        DWORD_PTR status = 1;
        if (SendMessageTimeoutW(args->window, kAskStatus, 0, 0, SMTO_ABORTIFHUNG, 2000, &status) &&
            status == 2) {
            ++args->answered;
        }
    }
    return 0;
}

// The window is message-only (HWND_MESSAGE) and belongs to this thread, so the worker's sends are
// handled only while this thread pumps. WaitPumpingMessages dispatches them while it waits up to
// 10000 ms for the thread handle. The result of RegisterClassExW is not checked; CreateWindowExW's
// result is.
bool MessageStep() {
    std::printf("3. Threads and messages: a worker asks the UI thread, which waits pumping\n");
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &StatusWindowProcedure;
    windowClass.lpszClassName = L"SnapvueDemoStatus";
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, L"SnapvueDemoStatus", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, nullptr, nullptr);
    if (!Check(window != nullptr, "create the hidden window")) return false;
    WorkerArgs args{window};
    HANDLE worker = CreateThread(nullptr, 0, &AskStatusThrice, &args, 0, nullptr);
    DWORD result = worker != nullptr ? WaitPumpingMessages(1, &worker, 10000, QS_ALLINPUT, nullptr)
                                     : WAIT_FAILED;
    if (worker != nullptr) CloseHandle(worker);
    DestroyWindow(window);
    // The step passes only when the single thread handle was signalled (WAIT_OBJECT_0) and all
    // three sends were answered.
    if (!Check(result == WAIT_OBJECT_0 && args.answered == 3, "three answered sends")) return false;
    std::printf("   3 of 3 sent messages answered during WaitPumpingMessages\n");
    return true;
}

}  // namespace

int RunPlatformDemo() {
    std::printf(
        "Snapvue platform demonstration. The viewer control is not built yet; this shows\n"
        "the platform layer and host utilities it will stand on.\n\n");
    bool ok = RegistryStep();
    // Each step is called before `&& ok`, so an earlier failure does not short-circuit the later
    // steps.
    ok = AutomationStep() && ok;
    ok = MessageStep() && ok;
    std::printf("\n%s\n", ok ? "Every step worked." : "Some steps failed.");
    return ok ? 0 : 1;
}

}  // namespace snapvue::tool
