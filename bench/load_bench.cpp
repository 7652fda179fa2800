// A whole load of a snapshot, LoadFromInf to the container's OnLoadComplete, through the real
// modules registered into a registry store of the benchmark's own, beside a plain file:
// navigation of the same pages through the platform's browser, pumped until the top's
// DocumentComplete. Two snapshots: the shipped showcase sample and a generated frameset of 100
// frames. The load's overhead over the plain navigation is the difference of the two. Also the
// resident memory while snapshots and viewers come and go (below).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/base/utf8.h"
#include "platform/browser/web_browser.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registration.h"
#include "platform/win/message_queue.h"
#include "platform/win/thread.h"
#include "platform/win/wait.h"
#include "snapvue/class_ids.h"
#include "snapvue/snapshot_viewer_interfaces.h"
#include "support/bench_environment.h"
#include "support/bench_sinks.h"

namespace fs = std::filesystem;

namespace {

using snapvue::ComPtr;

constexpr ULONGLONG kSafetyMs = 60000;
constexpr int kFrames = 100;

fs::path g_showcase;  // a copy of samples/showcase
fs::path g_frames;    // the generated frameset snapshot

// Dispatches messages until done() holds; false after the safety time-out.
bool PumpUntil(const std::function<bool()>& done) {
    const ULONGLONG deadline = GetTickCount64() + kSafetyMs;
    while (!done()) {
        if (GetTickCount64() > deadline) return false;
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            continue;
        }
        DispatchMessageW(&msg);
    }
    return true;
}

class BenchSite : public snapvue::ComBase<IOleClientSite> {
public:
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
};

// The container's events: counts OnLoadComplete.
class LoadEvents : public snapvue::ComBase<ISSVUserEvents> {
public:
    HRESULT STDMETHODCALLTYPE OnRightClick(SSVObjTypes, VARIANT, LONG*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLeftClick(SSVObjTypes, VARIANT, LONG*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDblClick(SSVObjTypes, VARIANT, LONG*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnMouseOver(SSVObjTypes, VARIANT, LONG*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLoadComplete(BSTR) override {
        ++completes;
        return S_OK;
    }
    int completes = 0;
};

void LoadSnapshot(benchmark::State& state, const fs::path& folder, const wchar_t* section,
                  const wchar_t* file) {
    auto viewer = snapvue::CreateByProgId<ISnapshotViewer7>(kSnapshotViewerVersionIndependentProgId,
                                                            CLSCTX_INPROC_SERVER);
    ComPtr<IOleObject> object;
    if (viewer) {
        viewer->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(object.GetAddressOf()));
    }
    auto site = snapvue::MakeComObject<BenchSite>();
    auto events = snapvue::MakeComObject<LoadEvents>();
    if (!object || FAILED(object->SetClientSite(site.Get())) ||
        FAILED(viewer->Advise(events.Get()))) {
        state.SkipWithError("the viewer cannot be created and sited");
        return;
    }
    snapvue::Bstr name(section), description(file);
    snapvue::Bstr path{std::wstring_view{snapvue::Utf8ToWide(folder.string())}};
    for (auto _ : state) {
        const int target = events->completes + 1;
        if (viewer->LoadFromInf(name.Get(), description.Get(), path.Get()) != S_OK) {
            state.SkipWithError("the snapshot did not load");
            break;
        }
        if (!PumpUntil([&] { return events->completes >= target; })) {
            state.SkipWithError("no OnLoadComplete");
            break;
        }
    }
    object->SetClientSite(nullptr);
    object->Close(0);
}

void NavigatePlainFile(benchmark::State& state, const fs::path& page) {
    ComPtr<IWebBrowser2> browser;
    if (FAILED(snapvue::CreateWebBrowser(IID_IWebBrowser2,
                                         reinterpret_cast<void**>(browser.GetAddressOf())))) {
        state.SkipWithError("no browser");
        return;
    }
    ComPtr<IUnknown> identity;
    browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.GetAddressOf()));
    auto sink = snapvue::MakeComObject<snapvue::bench::CompletionSink>(identity.Get());
    ComPtr<IConnectionPointContainer> container;
    browser->QueryInterface(IID_IConnectionPointContainer,
                            reinterpret_cast<void**>(container.GetAddressOf()));
    ComPtr<IConnectionPoint> point;
    container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.GetAddressOf());
    DWORD cookie = 0;
    point->Advise(static_cast<DWebBrowserEvents2*>(sink.Get()), &cookie);
    snapvue::Bstr url{std::wstring_view{L"file://" + snapvue::Utf8ToWide(page.string())}};
    for (auto _ : state) {
        const int target = sink->completes + 1;
        browser->Navigate(url.Get(), nullptr, nullptr, nullptr, nullptr);
        if (!PumpUntil([&] { return sink->completes >= target; })) {
            state.SkipWithError("no DocumentComplete");
            break;
        }
    }
    point->Unadvise(cookie);
    browser->Stop();
}

void BM_LoadShowcase(benchmark::State& state) {
    LoadSnapshot(state, g_showcase, L"Showcase", L"showcase.inf");
}
BENCHMARK(BM_LoadShowcase)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFileShowcase(benchmark::State& state) {
    NavigatePlainFile(state, g_showcase / "index.htm");
}
BENCHMARK(BM_PlainFileShowcase)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFrames100(benchmark::State& state) {
    LoadSnapshot(state, g_frames, L"Frames", L"frames.inf");
}
BENCHMARK(BM_LoadFrames100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFileFrames100(benchmark::State& state) {
    NavigatePlainFile(state, g_frames / "frames.html");
}
BENCHMARK(BM_PlainFileFrames100)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Resident memory while snapshots and viewers come and go --------------------------------
// One sited viewer loads the showcase N times in turn (each load releases the snapshot before
// it), and N viewers are created, sited, loaded once and released in turn. Reported per N (10,
// 100, 1,000): the peak resident size seen after each step, the size at the end and its growth
// over the first step. Flat growth from 100 to 1,000 means nothing is kept per snapshot or per
// viewer.

// The resident size of the process in KiB.
double ResidentKib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// A sited viewer with a container's events, released (unsited first) when it goes.
class Viewer {
public:
    Viewer() {
        viewer = snapvue::CreateByProgId<ISnapshotViewer7>(kSnapshotViewerVersionIndependentProgId,
                                                           CLSCTX_INPROC_SERVER);
        if (viewer) {
            viewer->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(object.GetAddressOf()));
        }
        if (!object || FAILED(object->SetClientSite(site.Get())) ||
            FAILED(viewer->Advise(events.Get()))) {
            viewer.Reset();
        }
    }
    ~Viewer() {
        if (object) {
            object->SetClientSite(nullptr);
            object->Close(0);
        }
    }
    bool LoadShowcase() {
        snapvue::Bstr name(L"Showcase"), file(L"showcase.inf");
        snapvue::Bstr path{std::wstring_view{snapvue::Utf8ToWide(g_showcase.string())}};
        const int target = events->completes + 1;
        return viewer->LoadFromInf(name.Get(), file.Get(), path.Get()) == S_OK &&
               PumpUntil([&] { return events->completes >= target; });
    }

    ComPtr<ISnapshotViewer7> viewer;
    ComPtr<IOleObject> object;
    ComPtr<BenchSite> site = snapvue::MakeComObject<BenchSite>();
    ComPtr<LoadEvents> events = snapvue::MakeComObject<LoadEvents>();
};

// Runs step() N times, sampling the resident size after each, and reports the figures.
void MeasureInTurn(benchmark::State& state, const std::function<bool()>& step) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        double first = 0, peak = 0, last = 0;
        for (int64_t i = 0; i < n; ++i) {
            if (!step()) {
                state.SkipWithError("a load failed");
                return;
            }
            last = ResidentKib();
            if (i == 0) first = last;
            peak = std::max(peak, last);
        }
        state.counters["peak_rss_kib"] = peak;
        state.counters["end_rss_kib"] = last;
        state.counters["growth_kib"] = last - first;
    }
}

void BM_SnapshotsInTurnInOneViewer(benchmark::State& state) {
    Viewer viewer;
    if (!viewer.viewer) {
        state.SkipWithError("the viewer cannot be created and sited");
        return;
    }
    MeasureInTurn(state, [&] { return viewer.LoadShowcase(); });
}
BENCHMARK(BM_SnapshotsInTurnInOneViewer)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_ViewersInTurn(benchmark::State& state) {
    MeasureInTurn(state, [] {
        Viewer viewer;
        return viewer.viewer && viewer.LoadShowcase();
    });
}
BENCHMARK(BM_ViewersInTurn)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The showcase as shipped, plus its frame pages under the names the frameset asks for, so that
// a plain file: navigation shows the same pages the snapshot maps those names to.
bool CopyShowcase(const fs::path& source, const fs::path& target) {
    std::error_code error;
    fs::copy(source, target, fs::copy_options::recursive, error);
    if (error) return false;
    fs::copy_file(target / "indexf0.htm", target / "nav.html", error);
    if (!error) fs::copy_file(target / "indexf1.htm", target / "offers.html", error);
    return !error;
}

// frames.html with kFrames frames of a small page each, saved under the names they were
// captured with, and its description.
void WriteFrames(const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream top(folder / "frames.html");
    std::ofstream inf(folder / "frames.inf", std::ios::binary);
    inf << "[Frames]\r\nTotal=" << kFrames + 1 << "\r\nUseFrameIndex=0\r\nAllFramesSaved=1\r\n"
        << "FileName1=frames.html\r\nURL1=http://bench.example/frames.html\r\n";
    top << "<html><frameset rows='*'>\n";
    for (int i = 1; i <= kFrames; ++i) {
        std::string name = std::to_string(i);
        name.insert(0, 1, 'f');
        name.append(".html");
        top << "<frame name=f" << i << " src='" << name << "'>\n";
        std::ofstream(folder / name)
            << "<html><body><p>frame " << i << "</p><a href='x.html'>link</a></body></html>\n";
        inf << "FileName" << i + 1 << "=" << name << "\r\nURL" << i + 1 << "=http://bench.example/"
            << name << "\r\nFrameName" << i + 1 << "=f" << i << "\r\n";
    }
    top << "</frameset></html>\n";
}

}  // namespace

int main(int argc, char** argv) {
    snapvue::bench::BenchEnvironment environment("load");
    g_showcase = environment.Folder() / "showcase";
    g_frames = environment.Folder() / "frames";
    WriteFrames(g_frames);
    if (!CopyShowcase(fs::path(SNAPVUE_SOURCE_DIR) / "samples" / "showcase", g_showcase)) {
        fprintf(stderr, "cannot copy the showcase sample\n");
        return 1;
    }
    return snapvue::bench::RunBenchmarks(
        argc, argv,
        {L"urlmon.so", L"mlang.so", L"browser.so", L"snapvue_components.so", L"snapvue.so"});
}
