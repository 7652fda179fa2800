// Serving a saved page through the protocol handler (worker thread, path utility component,
// buffer, Read) beside a plain read of the same file; serving one small file out of snapshots
// of 10, 1,000 and 10,000 files (the time per request must not grow with the snapshot); and the
// rate of converting windows-1252 and windows-932 text to UTF-8 through the multi-language
// object.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "platform/com/class_registration.h"
#include "platform/mlang/multi_language.h"
#include "platform/win/module.h"
#include "protocol/htlfp_url.h"
#include "protocol/mlfp_handler.h"
#include "snapshot/snapshot_registry.h"
#include "support/bench_environment.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kPageBytes = 10 * 1024 * 1024;
fs::path g_folder;
fs::path g_page;
std::wstring g_url;

class WaitingSink : public snapvue::ComBase<IInternetProtocolSink> {
public:
    HRESULT STDMETHODCALLTYPE Switch(PROTOCOLDATA*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReportProgress(ULONG, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ReportData(DWORD, ULONG, ULONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ReportResult(HRESULT, DWORD code, LPCWSTR) override {
        std::lock_guard lock(m_mutex);
        m_error = code;
        m_done = true;
        m_changed.notify_all();
        return S_OK;
    }
    DWORD Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_done; });
        return m_error;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    DWORD m_error = 0;
};

void BM_ServePageThroughHandler(benchmark::State& state) {
    std::vector<char> chunk(64 * 1024);
    for (auto _ : state) {
        auto handler = snapvue::MakeComObject<snapvue::MLFPHandler>();
        auto sink = snapvue::MakeComObject<WaitingSink>();
        handler->Start(g_url.c_str(), sink.Get(), nullptr, 0, 0);
        if (sink->Wait() != 200) {
            state.SkipWithError("the handler did not serve the page");
            break;
        }
        size_t total = 0;
        ULONG got = 0;
        while (handler->Read(chunk.data(), static_cast<ULONG>(chunk.size()), &got) == S_OK) {
            total += got;
        }
        handler->Terminate(0);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPageBytes);
}
BENCHMARK(BM_ServePageThroughHandler)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainReadOfThePage(benchmark::State& state) {
    std::vector<char> block(kPageBytes);
    for (auto _ : state) {
        FILE* file = std::fopen(g_page.c_str(), "rb");
        size_t total = file != nullptr ? std::fread(block.data(), 1, block.size(), file) : 0;
        if (file != nullptr) std::fclose(file);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPageBytes);
}
BENCHMARK(BM_PlainReadOfThePage)->Unit(benchmark::kMillisecond)->UseRealTime();

// What any server that fills a buffer first and then hands it out in chunks must do at least: a
// plain read into a fresh buffer and one copy out of it. The handler's figure is set beside this.
void BM_PlainReadThenCopyOut(benchmark::State& state) {
    std::vector<char> chunk(64 * 1024);
    for (auto _ : state) {
        std::unique_ptr<char[]> block(new char[kPageBytes]);
        FILE* file = std::fopen(g_page.c_str(), "rb");
        size_t total = file != nullptr ? std::fread(block.get(), 1, kPageBytes, file) : 0;
        if (file != nullptr) std::fclose(file);
        for (size_t at = 0; at < total; at += chunk.size()) {
            std::memcpy(chunk.data(), block.get() + at, std::min(chunk.size(), total - at));
        }
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPageBytes);
}
BENCHMARK(BM_PlainReadThenCopyOut)->Unit(benchmark::kMillisecond)->UseRealTime();

// One request as the browser makes it: a fresh handler, Start, the worker's result, Read until
// the end, Terminate. The bytes served, or 0 when the request failed.
size_t ServeOnce(snapvue::SnapshotRegistry& registry, const std::wstring& url,
                 std::vector<char>& chunk) {
    auto handler = snapvue::MakeComObject<snapvue::MLFPHandler>(registry);
    auto sink = snapvue::MakeComObject<WaitingSink>();
    if (handler->Start(url.c_str(), sink.Get(), nullptr, 0, 0) != E_PENDING) return 0;
    if (sink->Wait() != 200) return 0;
    size_t total = 0;
    ULONG got = 0;
    while (handler->Read(chunk.data(), static_cast<ULONG>(chunk.size()), &got) == S_OK) {
        total += got;
    }
    handler->Terminate(0);
    return total;
}

// A snapshot of n files of which only the one asked for exists on disk; it is the last entry of
// the table, so that a search through the table would pass every other entry first.
void BM_ServeOneFileOutOfSnapshot(benchmark::State& state) {
    const int64_t files = state.range(0);
    const fs::path folder = g_folder / ("snapshot" + std::to_string(files));
    fs::create_directories(folder);
    const std::string body(4096, 'x');
    snapvue::SnapshotRegistry registry;
    snapvue::SnapshotFileTablePtr table(new snapvue::SnapshotFileTable);
    std::wstring url;
    for (int64_t i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "page%06lld.htm", static_cast<long long>(i));
        const std::wstring path = snapvue::Utf8ToWide((folder / name).string());
        const std::wstring address = L"http://bench.test/" + snapvue::Utf8ToWide(name);
        table->Set(address, snapvue::SnapshotFileEntry{path, L"", 0});
        if (i + 1 == files) {
            std::ofstream(folder / name, std::ios::binary) << body;
            url = snapvue::BuildHtlfpUrl(L"Kestrin1", path, address, L"");
        }
    }
    registry.Publish(L"Kestrin1", table.Get());
    std::vector<char> chunk(64 * 1024);
    for (auto _ : state) {
        if (ServeOnce(registry, url, chunk) != body.size()) {
            state.SkipWithError("the handler did not serve the file");
            break;
        }
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_ServeOneFileOutOfSnapshot)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Converts a megabyte of text written in the code page to UTF-8.
void ConvertText(benchmark::State& state, DWORD codePage, const std::string& sample) {
    std::string text;
    while (text.size() < 1024 * 1024) text += sample;
    std::vector<BYTE> out(6 * text.size() + 3);
    snapvue::ComPtr<IMultiLanguage> language;
    snapvue::CreateMultiLanguage(language.GetAddressOf());
    for (auto _ : state) {
        DWORD mode = 0;
        UINT source = static_cast<UINT>(text.size());
        UINT size = static_cast<UINT>(out.size());
        HRESULT hr =
            language->ConvertString(&mode, codePage, 65001, reinterpret_cast<BYTE*>(text.data()),
                                    &source, out.data(), &size);
        if (hr != S_OK) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_ConvertWindows1252(benchmark::State& state) {
    ConvertText(state, 1252,
                "<p>Caf\xE9 cr\xE8"
                "me br\xFB"
                "l\xE9"
                "e \x80 5,00 \x96 na\xEF"
                "ve</p>\n");
}
BENCHMARK(BM_ConvertWindows1252)->Unit(benchmark::kMillisecond);

void BM_ConvertWindows932(benchmark::State& state) {
    ConvertText(state, 932,
                "<p>\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67</p>\n");
}
BENCHMARK(BM_ConvertWindows932)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    snapvue::bench::BenchEnvironment environment("handler");
    g_folder = environment.Folder();
    g_page = g_folder / "page.htm";
    {
        std::ofstream out(g_page, std::ios::binary);
        const std::string line = "<p>A line of a large saved page, served byte for byte.</p>\n";
        for (size_t written = 0; written < kPageBytes; written += line.size()) {
            out.write(line.data(),
                      static_cast<std::streamsize>(std::min(line.size(), kPageBytes - written)));
        }
    }
    const std::wstring path = snapvue::Utf8ToWide(g_page.string());
    snapvue::SnapshotFileTablePtr table(new snapvue::SnapshotFileTable);
    table->Set(L"http://bench.test/page.htm", snapvue::SnapshotFileEntry{path, L"", 0});
    const std::wstring key = snapvue::ProcessSnapshotRegistry().NewKey();
    snapvue::ProcessSnapshotRegistry().Publish(key, table.Get());
    g_url = snapvue::BuildHtlfpUrl(key, path, L"http://bench.test/page.htm", L"");
    const int status = snapvue::bench::RunBenchmarks(argc, argv, {L"snapvue_components.so"});
    snapvue::ProcessSnapshotRegistry().Remove(key);
    return status;
}
