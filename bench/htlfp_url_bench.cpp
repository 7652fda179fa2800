// Cost of building and taking apart htlfp URLs, which happens for every request and link.
#include <benchmark/benchmark.h>

#include <string>

#include "protocol/htlfp_url.h"

namespace {

void BM_BuildHtlfpUrl(benchmark::State& state) {
    // The captured URL holds an escaped space, a query and a fragment, so the builder handles
    // every part of an address.
    const std::wstring captured =
        L"http://www.example.com/catalog/items%20list/page.htm?id=42&sort=name#section";
    for (auto _ : state) {
        std::wstring url = snapvue::BuildHtlfpUrl(L"Kestrin12", L"C:\\Snapshots\\S1\\f1.htm",
                                                  captured, L"text/html");
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_BuildHtlfpUrl);

void BM_GetHtlfpFileName(benchmark::State& state) {
    // The file path contains a '#' and a space, characters that carry meaning inside a URL, so
    // taking the name back out has to handle them.
    const std::wstring url = snapvue::BuildHtlfpUrl(
        L"Kestrin12", L"C:\\Snapshots\\S1\\f#1 page.htm",
        L"http://www.example.com/catalog/items%20list/page.htm?id=42", L"text/html");
    for (auto _ : state) {
        // The URL is built once outside the loop, so only the extraction is timed.
        std::wstring file = snapvue::GetHtlfpFileName(url, false);
        benchmark::DoNotOptimize(file);
    }
}
BENCHMARK(BM_GetHtlfpFileName);

}  // namespace
