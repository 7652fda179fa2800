// Reading snapshot descriptions of growing size through the real file components (created by
// ProgID from the components module, registered into a registry store of the benchmark's own).
// The time per load should grow linearly with the number of files.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registration.h"
#include "platform/win/module.h"
#include "support/bench_environment.h"
#include "support/bench_sinks.h"
#include "viewer/description_reader.h"

namespace {

namespace fs = std::filesystem;

// Folder that holds the generated descriptions; main assigns it before RunBenchmarks.
fs::path g_folder;

// A description of count frame pages in g_folder, named after its size.
std::wstring WriteDescription(long count) {
    // Section and file are named after the count: count 100 gives section [Snap100] in
    // Snap100.inf, so each size has a file of its own.
    std::string name = "Snap" + std::to_string(count);
    // Binary mode keeps the hand-written \r\n line ends unchanged, and trunc replaces a file left
    // by an earlier run.
    std::ofstream out(g_folder / (name + ".inf"), std::ios::binary | std::ios::trunc);
    out << "[" << name << "]\r\nTotal=" << count << "\r\nAllFramesSaved=1\r\n";
    // Entries are numbered 1 to count, each with FileName, URL, FrameName and BaseURL keys; frame
    // names repeat every 16 entries, so frame 17 is named frame1 again.
    for (long i = 1; i <= count; ++i) {
        out << "FileName" << i << "=" << name << "_files/page" << i << ".htm\r\n"
            << "URL" << i << "=http://bench.example/" << name << "/page" << i << ".html\r\n"
            << "FrameName" << i << "=frame" << (i % 16) << "\r\n"
            << "BaseURL" << i << "=http://bench.example/" << name << "/\r\n";
    }
    return snapvue::Utf8ToWide(name);
}

void BM_ReadDescription(benchmark::State& state) {
    const long count = static_cast<long>(state.range(0));
    const std::wstring name = WriteDescription(count);
    auto profile =
        snapvue::CreateByProgId<IProfileReader>(kProfileReaderProgId, CLSCTX_INPROC_SERVER);
    auto paths = snapvue::CreateByProgId<IPathUtility>(kPathUtilityProgId, CLSCTX_INPROC_SERVER);
    // A null pointer from either ProgID lookup means the components module is not registered, and
    // the benchmark is skipped rather than run.
    if (!profile || !paths) {
        state.SkipWithError("the components module is not registered");
        return;
    }
    snapvue::SnapshotRegistry registry;
    snapvue::SnapshotLoadState loadState;
    snapvue::bench::LoaderHost host;
    // The reader is given the two components, the host and the registry, all of which live on this
    // stack frame until after the loop.
    snapvue::DescriptionReader reader(profile.Get(), paths.Get(), host, registry);
    snapvue::Bstr section(name);
    snapvue::Bstr file(name + L".inf");
    snapvue::Bstr folder(snapvue::Utf8ToWide(g_folder.string()));
    // The same loadState is passed to Read on every iteration; any result other than S_OK, S_FALSE
    // included, stops the benchmark.
    for (auto _ : state) {
        HRESULT hr = reader.Read(section.Get(), file.Get(), folder.Get(), loadState);
        if (hr != S_OK) {
            state.SkipWithError("the description did not load");
            break;
        }
        // Reading the map's size keeps the compiler from treating the load as unused work.
        benchmark::DoNotOptimize(loadState.fileToUrl.size());
    }
    state.SetComplexityN(count);
    state.counters["files"] = static_cast<double>(count);
}
BENCHMARK(BM_ReadDescription)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    snapvue::bench::BenchEnvironment environment("descriptions");
    g_folder = environment.Folder();
    // snapvue_components.so is registered here so that the two ProgIDs resolve.
    return snapvue::bench::RunBenchmarks(argc, argv, {L"snapvue_components.so"});
}
