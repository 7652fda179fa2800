// The document pass: placeholders for a page of N OBJECT elements (the rewrite itself), and
// the convergence of a frameset of N frames that all first show the wrong saved page (the
// whole load through the viewer, the module's handler and the browser, until the container
// hears OnLoadComplete). Both must grow linearly with N.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/document/document_fakes.h"
#include "document/placeholders.h"
#include "document/rewriting_pass.h"
#include "platform/base/utf8.h"
#include "platform/browser/browser_class.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registration.h"
#include "platform/mshtml/document.h"
#include "platform/win/message_queue.h"
#include "platform/win/wait.h"
#include "snapvue/class_ids.h"
#include "snapvue/snapshot_viewer_interfaces.h"
#include "support/bench_environment.h"

namespace fs = std::filesystem;

namespace {

using snapvue::ComPtr;

// Folder for the generated framesets; main assigns it before RunBenchmarks.
fs::path g_folder;

void PlaceholdersForObjects(benchmark::State& state) {
    // Built once outside the loop; widths cycle through 10 to 99 by i % 90, e.g. i = 95 gives
    // width 15, and every item carries one OBJECT and one NOSCRIPT, so both passes get work in
    // proportion to N.
    std::string page = "<html><body>";
    for (int64_t i = 0; i < state.range(0); ++i) {
        page += "<p>item</p><object classid='clsid:1' width=" + std::to_string(10 + i % 90) +
                " height=20 hspace=2></object><noscript>no scripts</noscript>\n";
    }
    for (auto _ : state) {
        // Both passes change the document, so each iteration parses a fresh one; parsing and
        // wrapping are left out of the timing.
        state.PauseTiming();
        ComPtr<IHTMLDocument2> document;
        snapvue::html::CreateHtmlDocument(page, L"x:", document.GetAddressOf());
        // The passes take a browser rather than a document, so the test fake hands them the
        // freshly parsed document.
        auto browser = snapvue::MakeComObject<documenttest::FakeBrowser>(document);
        state.ResumeTiming();
        // Download-control flags turning off Java, ActiveX controls and scripts; both passes
        // receive the same set.
        const DWORD flags = DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_SCRIPTS;
        // Objects are replaced first and NOSCRIPT content removed second; a result other than S_OK
        // from either stops the benchmark.
        if (snapvue::ReplaceEmbeddedObjects(browser.Get(), flags) != S_OK ||
            snapvue::RemoveNoScriptContent(browser.Get(), flags) != S_OK) {
            state.SkipWithError("the pass failed");
            break;
        }
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(PlaceholdersForObjects)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// ---- Frameset convergence through the viewer --------------------------------------------------

class Site final : public snapvue::ComBase<IOleClientSite> {
public:
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    // A minimal client site: the viewer may call SaveObject, which is not implemented, and
    // ShowObject, which succeeds.
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
};

// Counts OnLoadComplete for the pump loop below; the mouse events are accepted and ignored.
class LoadEvents final : public snapvue::ComBase<ISSVUserEvents> {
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

// A frameset of n frames matched by key, each of whose src names the one wrong page.
fs::path WriteWrongFrameset(int64_t n) {
    // A subfolder per frame count, e.g. frames25, so that different arguments never share files.
    fs::path folder = g_folder / ("frames" + std::to_string(n));
    fs::create_directories(folder);
    std::ofstream inf(folder / "snapshot.inf");
    // Total is n + 2 because index.htm and wrong.htm take entries 1 and 2 and the frames start at
    // 3: for n = 25, Total=27 and the frame entries run from 3 to 27, each with a FrameIndex of
    // 0.i.
    inf << "[Frames]\nTotal=" << n + 2 << "\nUseFrameIndex=1\nAllFramesSaved=1\n"
        << "FileName1=index.htm\nURL1=http://site.example/index.html\n"
        << "FileName2=wrong.htm\nURL2=http://site.example/wrong.html\n";
    std::ofstream top(folder / "index.htm");
    top << "<html><frameset rows='*'>\n";
    for (int64_t i = 0; i < n; ++i) {
        const std::string file = "indexf" + std::to_string(i) + ".htm";
        inf << "FileName" << i + 3 << "=" << file << "\nURL" << i + 3 << "=http://site.example/f"
            << i << ".html\nFrameIndex" << i + 3 << "=0." << i << "\n";
        // Every frame's src is wrong.html, captured as entry 2, instead of the frame's own
        // indexf<i>.htm, so each frame first shows the wrong saved page.
        top << "<frame name=f" << i << " src='wrong.html'>\n";
        std::ofstream(folder / file) << "<html><body><p>frame " << i << "</p></body></html>\n";
    }
    top << "</frameset></html>\n";
    // The single wrong page is written after the loop and shared by all n frames.
    std::ofstream(folder / "wrong.htm") << "<html><body><p>wrong</p></body></html>\n";
    return folder;
}

void ConvergeWrongFrameset(benchmark::State& state) {
    const fs::path folder = WriteWrongFrameset(state.range(0));
    ComPtr<ISnapshotViewer7> viewer;
    // The viewer is created by CLSID, so this benchmark runs only when snapvue.so, passed to
    // RunBenchmarks in main, is registered.
    if (FAILED(CoCreateInstance(CLSID_SnapshotViewer, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ISnapshotViewer7,
                                reinterpret_cast<void**>(viewer.GetAddressOf())))) {
        state.SkipWithError("no viewer");
        return;
    }
    ComPtr<IOleObject> object;
    viewer->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(object.GetAddressOf()));
    auto site = snapvue::MakeComObject<Site>();
    auto events = snapvue::MakeComObject<LoadEvents>();
    // The viewer is sited and advised before any LoadFromInf, because the end of each load is seen
    // only through events->OnLoadComplete.
    if (FAILED(object->SetClientSite(site.Get())) || FAILED(viewer->Advise(events.Get()))) {
        state.SkipWithError("the viewer cannot be sited");
        return;
    }
    snapvue::Bstr section(L"Frames"), file(L"snapshot.inf"),
        path(std::wstring_view(snapvue::Utf8ToWide(folder.string())));
    for (auto _ : state) {
        // One past the completions counted so far, so each iteration waits for the OnLoadComplete
        // of its own load.
        const int target = events->completes + 1;
        if (FAILED(viewer->LoadFromInf(section.Get(), file.Get(), path.Get()))) {
            state.SkipWithError("the load failed");
            break;
        }
        while (events->completes < target) {
            MSG msg;
            // The load advances through dispatched messages; with an empty queue the thread waits
            // up to 100 ms or until input arrives.
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
                continue;
            }
            DispatchMessageW(&msg);
        }
    }
    // Advise(nullptr) detaches the event sink before the site is removed.
    viewer->Advise(nullptr);
    object->SetClientSite(nullptr);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ConvergeWrongFrameset)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    snapvue::bench::BenchEnvironment environment("pass");
    g_folder = environment.Folder();
    // Registration happens before RunBenchmarks; on failure main returns 1 and no benchmark runs.
    if (snapvue::RegisterBrowserClasses() != ERROR_SUCCESS) {
        fprintf(stderr, "cannot register the browser's window classes\n");
        return 1;
    }
    return snapvue::bench::RunBenchmarks(argc, argv, {L"snapvue_components.so", L"snapvue.so"});
}
