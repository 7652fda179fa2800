// Loading a snapshot described by XML metadata: parsing the file into the XML document object
// and reading its resources into a published file table, through the real path utility
// (created by ProgID from the components module, registered into a store of the benchmark's
// own). 1,000 resources is the size that matters; the others show how it grows.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/xml_metadata.h"
#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "platform/com/class_registration.h"
#include "support/bench_environment.h"
#include "support/bench_sinks.h"

namespace {

namespace fs = std::filesystem;

fs::path g_folder;

// XML metadata of count resources (a frameset page and its frames, every optional element).
std::wstring WriteMetadata(long count) {
    fs::path file = g_folder / ("snap" + std::to_string(count) + ".xml");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "<?xml version='1.0' encoding='UTF-8'?>\n<Snapshot>\n"
        << "<WebMetaData StaticSave='1' HasUnknownEncoding='0'/>\n<Resources>\n";
    for (long i = 1; i <= count; ++i) {
        out << "<Resource><FileName>files/page" << i << ".htm</FileName>"
            << "<URL>http://bench.example/page" << i << ".html</URL>"
            << "<FrameDOMHierarchy>0." << (i - 1) << "</FrameDOMHierarchy>"
            << "<BaseURL>http://bench.example/</BaseURL><CodePage>1252</CodePage>"
            << "<Style>body { margin: " << i % 7 << "px }</Style></Resource>\n";
    }
    out << "</Resources>\n</Snapshot>\n";
    return snapvue::Utf8ToWide(file.string());
}

void BM_LoadXmlMetadata(benchmark::State& state) {
    const long count = static_cast<long>(state.range(0));
    const std::wstring file = WriteMetadata(count);
    CLSID clsid{};
    snapvue::ComPtr<IPathUtility> paths;
    if (SUCCEEDED(CLSIDFromProgID(kPathUtilityProgId, &clsid))) {
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPathUtility,
                         reinterpret_cast<void**>(paths.GetAddressOf()));
    }
    if (!paths) {
        state.SkipWithError("the components module is not registered");
        return;
    }
    snapvue::SnapshotRegistry registry;
    snapvue::SnapshotLoadState loadState;
    snapvue::bench::LoaderHost host;
    snapvue::XmlMetadataReader reader(paths.Get(), host, registry, {});
    for (auto _ : state) {
        snapvue::ComPtr<IXmlNode> document;
        HRESULT hr = snapvue::LoadXmlDocument(file.c_str(), document.GetAddressOf(), nullptr);
        if (hr == S_OK) hr = reader.Load(document.Get(), loadState);
        if (hr != S_OK || loadState.fileToUrl.size() != static_cast<size_t>(count)) {
            state.SkipWithError("the metadata did not load");
            break;
        }
        benchmark::DoNotOptimize(loadState.expectedFrameUrls.size());
    }
    state.SetComplexityN(count);
    state.counters["resources"] = static_cast<double>(count);
}
BENCHMARK(BM_LoadXmlMetadata)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    snapvue::bench::BenchEnvironment environment("xml");
    g_folder = environment.Folder();
    return snapvue::bench::RunBenchmarks(argc, argv, {L"snapvue_components.so"});
}
