// Registry reads and writes against a store of the benchmark's own, and the cross-thread message
// round trip that the watchdog of every viewer makes twice a check.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/registry/reg_key.h"
#include "platform/win/windows.h"
#include "support/bench_environment.h"

namespace {

// The key sits five levels below the root, so each Open in the query loop resolves the whole
// nested path.
constexpr const wchar_t* kDeepKey = L"Software\\Snapvue\\Bench\\Level4\\Level5";

void BM_RegistryQueryDword(benchmark::State& state) {
    snapvue::RegKey key;
    // Created and written once before timing, so the loop measures only opening the key and
    // reading the value.
    key.Create(HKEY_CURRENT_USER, kDeepKey);
    key.SetDword(L"LoadingTimeout", 30000);
    for (auto _ : state) {
        // A fresh key on each pass puts the open itself inside the timed work.
        snapvue::RegKey reopened;
        DWORD value = 0;
        reopened.Open(HKEY_CURRENT_USER, kDeepKey);
        // The name differs in case from the one written above, and no result is checked; value
        // stays 0 if the lookup fails.
        reopened.QueryDword(L"loadingtimeout", value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_RegistryQueryDword);

void BM_RegistrySetDword(benchmark::State& state) {
    snapvue::RegKey key;
    key.Create(HKEY_CURRENT_USER, kDeepKey);
    DWORD value = 0;
    // Pre-incrementing stores a different number on every write.
    for (auto _ : state) key.SetDword(L"Counter", ++value);
}
BENCHMARK(BM_RegistrySetDword);

LRESULT CALLBACK Answer(HWND window, UINT message, WPARAM w, LPARAM l) {
    // The benchmark's own message is answered at once with 2; anything else goes to the default
    // procedure.
    if (message == WM_USER + 1000) return 2;
    return DefWindowProcW(window, message, w, l);
}

// The worker sends; this thread pumps, as the viewer's thread does.
void BM_SendMessageTimeoutAcrossThreads(benchmark::State& state) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Answer;
    windowClass.lpszClassName = L"SnapvueBenchAnswer";
    RegisterClassExW(&windowClass);
    // HWND_MESSAGE makes a message-only window: nothing is shown, but it still receives sent
    // messages.
    HWND window = CreateWindowExW(0, L"SnapvueBenchAnswer", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, nullptr, nullptr);
    // Manual-reset and initially clear; it stays signalled after the sender sets it, so each pass
    // must reset it.
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread sender;
    for (auto _ : state) {
        state.PauseTiming();
        ResetEvent(stop);
        state.ResumeTiming();
        // Thread start and join fall inside the timed region along with the round trip.
        sender = std::thread([&] {
            DWORD_PTR result = 0;
            // A message sent from another thread waits until this window's thread pumps; 2000 ms
            // caps that wait.
            SendMessageTimeoutW(window, WM_USER + 1000, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
            SetEvent(stop);
        });
        // Returns WAIT_OBJECT_0 only once the sender has set stop; any other return means input is
        // queued, and PeekMessageW delivers the pending sent message.
        while (MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        }
        // Joined before the next pass reassigns sender, because assigning to a joinable
        // std::thread terminates the program.
        sender.join();
    }
    CloseHandle(stop);
    DestroyWindow(window);
}
BENCHMARK(BM_SendMessageTimeoutAcrossThreads)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Points the registry at the benchmark's own store before any key is created; no modules are
    // registered.
    snapvue::bench::BenchEnvironment environment("registry");
    return snapvue::bench::RunBenchmarks(argc, argv, {});
}
