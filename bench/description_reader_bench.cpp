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
#include "viewer/description_reader.h"

namespace {

namespace fs = std::filesystem;

// Settings of a fresh viewer; navigation succeeds without a browser.
class BenchHost : public snapvue::DescriptionReaderHost {
public:
    LONG AllFramesSavedSetting() override { return 1; }
    LONG AutoScriptsRunMode() override { return 1; }
    HRESULT GetProp(LONG, LONG* value) override {
        *value = 0;
        return S_OK;
    }
    DWORD DownloadControlFlags() override { return m_flags; }
    void SetDownloadControlFlags(DWORD flags) override { m_flags = flags; }
    HRESULT Navigate(const std::wstring& url) override {
        benchmark::DoNotOptimize(url.data());
        return S_OK;
    }

private:
    DWORD m_flags = 0x710;
};

fs::path g_folder;

// A description of count frame pages in g_folder, named after its size.
std::wstring WriteDescription(long count) {
    std::string name = "Snap" + std::to_string(count);
    std::ofstream out(g_folder / (name + ".inf"), std::ios::binary | std::ios::trunc);
    out << "[" << name << "]\r\nTotal=" << count << "\r\nAllFramesSaved=1\r\n";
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
    if (!profile || !paths) {
        state.SkipWithError("the components module is not registered");
        return;
    }
    snapvue::SnapshotRegistry registry;
    snapvue::SnapshotLoadState loadState;
    BenchHost host;
    snapvue::DescriptionReader reader(profile.Get(), paths.Get(), host, registry);
    snapvue::Bstr section(name);
    snapvue::Bstr file(name + L".inf");
    snapvue::Bstr folder(snapvue::Utf8ToWide(g_folder.string()));
    for (auto _ : state) {
        HRESULT hr = reader.Read(section.Get(), file.Get(), folder.Get(), loadState);
        if (hr != S_OK) {
            state.SkipWithError("the description did not load");
            break;
        }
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
    const std::string tag = "snapvue-bench-descriptions-" + std::to_string(getpid());
    g_folder = fs::temp_directory_path() / tag;
    fs::create_directories(g_folder);
    const fs::path store = fs::temp_directory_path() / (tag + ".db");
    setenv("SNAPVUE_REGISTRY", store.c_str(), 1);

    int status = 0;
    {
        snapvue::ComInitializer com;
        if (FAILED(snapvue::RegisterServerModule(L"snapvue_components.so"))) {
            fprintf(stderr, "cannot register snapvue_components.so\n");
            status = 1;
        } else {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
    }
    std::error_code ignored;
    fs::remove_all(g_folder, ignored);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(store.string() + suffix, ignored);
    return status;
}
