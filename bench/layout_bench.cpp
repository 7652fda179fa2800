// The cost of laying pages out (parse included, since the flow engine parses the page again)
// with the flow engine and with the written-down rules it replaced, and of painting one
// 1024 x 768 viewport. Run with --benchmark_filter to pick one engine.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <string>

#include "platform/com/comptr.h"
#include "platform/mshtml/document.h"
#include "platform/mshtml/document_view.h"

namespace {

using snapvue::ComPtr;
using snapvue::html::Document;
using snapvue::html::DocumentView;
using snapvue::html::LayoutEngine;

// About `elements` elements: sections of a DIV holding a P with text and a B.
std::string NestedPage(int64_t elements) {
    std::string page = "<html><head><title>bench</title></head><body>";
    for (int64_t i = 0; i + 3 <= elements; i += 3) {
        page += "<div class=row id=r" + std::to_string(i) + "><p>text number " + std::to_string(i) +
                " <b>bold</b> more words here</p></div>\n";
    }
    return page + "</body></html>";
}

// A table of `rows` rows of three cells.
std::string TablePage(int64_t rows) {
    std::string page = "<html><body><table border=1>";
    for (int64_t i = 0; i < rows; ++i) {
        page += "<tr><td>row " + std::to_string(i) + "</td><td>second cell</td><td>" +
                std::to_string(i * 7) + "</td></tr>\n";
    }
    return page + "</table></body></html>";
}

ComPtr<IHTMLDocument2> Parse(const std::string& page) {
    ComPtr<IHTMLDocument2> document;
    snapvue::html::CreateHtmlDocument(page, L"http://bench/", document.GetAddressOf());
    return document;
}

// Parses the page and reads one geometry member, which lays the whole page out.
void ParseAndLayOut(benchmark::State& state, const std::string& page, LayoutEngine engine) {
    for (auto _ : state) {
        ComPtr<IHTMLDocument2> document = Parse(page);
        if (!document) {
            state.SkipWithError("parse failed");
            break;
        }
        DocumentView& view = Document::FromInterface(document.Get())->View();
        view.SetLayoutEngine(engine);
        view.SetViewportSize(1024, 768);
        benchmark::DoNotOptimize(view.ScrollExtent());
    }
    state.SetComplexityN(state.range(0));
}

void PageFlow(benchmark::State& state) {
    ParseAndLayOut(state, NestedPage(state.range(0)), LayoutEngine::Flow);
}
void PageRules(benchmark::State& state) {
    ParseAndLayOut(state, NestedPage(state.range(0)), LayoutEngine::Rules);
}
void TableFlow(benchmark::State& state) {
    ParseAndLayOut(state, TablePage(state.range(0)), LayoutEngine::Flow);
}
void TableRules(benchmark::State& state) {
    ParseAndLayOut(state, TablePage(state.range(0)), LayoutEngine::Rules);
}

BENCHMARK(PageFlow)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(PageRules)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(TableFlow)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(TableRules)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity();

// Painting the first viewport of the largest page, laid out once beforehand.
void PaintViewport(benchmark::State& state) {
    ComPtr<IHTMLDocument2> document = Parse(NestedPage(50000));
    DocumentView& view = Document::FromInterface(document.Get())->View();
    view.SetViewportSize(1024, 768);
    view.ScrollExtent();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
    for (auto _ : state) {
        cairo_t* cairo = cairo_create(surface);
        view.Paint(cairo, 0, 0);
        cairo_destroy(cairo);
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(PaintViewport)->Unit(benchmark::kMillisecond);

}  // namespace
