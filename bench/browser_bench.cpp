// A whole navigation of the browser: a file: frameset of N frames, pumped until the top's
// DocumentComplete. The cost must grow linearly with the number of frames.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/utf8.h"
#include "platform/browser/web_browser.h"
#include "platform/com/bstr.h"
#include "platform/win/message_queue.h"
#include "platform/win/wait.h"
#include "support/bench_environment.h"
#include "support/bench_sinks.h"

namespace fs = std::filesystem;

namespace {

using snapvue::ComPtr;

// Root folder for the generated framesets; main assigns it from the bench environment before
// RunBenchmarks, and WriteFrameset relies on it being set.
fs::path g_folder;

// frames.htm with n FRAME elements, each showing a small page of its own.
fs::path WriteFrameset(int64_t n) {
    // Each frame count gets its own subfolder, e.g. n = 25 writes into g_folder/25, so the runs
    // for 25, 50 and 100 frames never overwrite each other's pages.
    fs::path folder = g_folder / std::to_string(n);
    fs::create_directories(folder);
    std::ofstream top(folder / "frames.htm");
    top << "<html><frameset rows='*'>\n";
    for (int64_t i = 0; i < n; ++i) {
        std::string name = std::to_string(i);
        // Prefixes 'f' and appends ".htm": for i = 7 the name is "f7.htm", the same name the
        // frame's src gets on the next line.
        name.insert(0, 1, 'f');
        name.append(".htm");
        top << "<frame name=f" << i << " src='" << name << "'>\n";
        // The temporary stream writes and closes each frame page at once, so every page is on disk
        // before any navigation starts.
        std::ofstream(folder / name)
            << "<html><body><p>frame " << i << "</p><a href='x.htm'>link</a></body></html>\n";
    }
    top << "</frameset></html>\n";
    return folder / "frames.htm";
}

void NavigateFrameset(benchmark::State& state) {
    // The pages are written once, before the timed loop; each iteration measures only the
    // navigation and the pumping.
    const fs::path page = WriteFrameset(state.range(0));
    ComPtr<IWebBrowser2> browser;
    if (FAILED(snapvue::CreateWebBrowser(IID_IWebBrowser2,
                                         reinterpret_cast<void**>(browser.GetAddressOf())))) {
        state.SkipWithError("no browser");
        return;
    }
    // CompletionSink receives the browser's IUnknown, the pointer that identifies one COM object
    // whatever interface it is reached through.
    ComPtr<IUnknown> identity;
    browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.GetAddressOf()));
    auto sink = snapvue::MakeComObject<snapvue::bench::CompletionSink>(identity.Get());
    ComPtr<IConnectionPointContainer> container;
    browser->QueryInterface(IID_IConnectionPointContainer,
                            reinterpret_cast<void**>(container.GetAddressOf()));
    ComPtr<IConnectionPoint> point;
    container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.GetAddressOf());
    DWORD cookie = 0;
    // The sink is connected before the first Navigate so that no completion is missed; the cookie
    // is kept for Unadvise.
    point->Advise(static_cast<DWebBrowserEvents2*>(sink.Get()), &cookie);
    snapvue::Bstr url{std::wstring_view{snapvue::Utf8ToWide(page.string())}};

    for (auto _ : state) {
        // One past the count seen so far, so each iteration waits for its own completion: with 3
        // completes counted, the loop runs until completes reaches 4.
        int target = sink->completes + 1;
        browser->Navigate(url.Get(), nullptr, nullptr, nullptr, nullptr);
        while (sink->completes < target) {
            MSG msg;
            // Events are delivered through dispatched messages, so this thread must pump its
            // queue; when the queue is empty it sleeps up to 100 ms or until input arrives instead
            // of spinning.
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
                continue;
            }
            DispatchMessageW(&msg);
        }
    }
    point->Unadvise(cookie);
    browser->Stop();
    // N is the frame count, so Complexity(oN) fits the time per navigation against the number of
    // frames.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(NavigateFrameset)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    snapvue::bench::BenchEnvironment environment("browser");
    g_folder = environment.Folder();
    // The empty list asks RunBenchmarks to register no component modules for this benchmark.
    return snapvue::bench::RunBenchmarks(argc, argv, {});
}
