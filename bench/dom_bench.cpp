// The HTML engine's cost of parsing and indexing pages, and of the placeholder pass that
// replaces every OBJECT from the last to the first. Both must grow linearly with the page.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/variant.h"
#include "platform/mshtml/document.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::Variant;

// A page of about `elements` elements: sections of a DIV holding a P with a B inside.
std::string NestedPage(int64_t elements) {
    std::string page = "<html><head><title>bench</title></head><body>";
    // Each section adds three elements (DIV, P, B), so the loop stops once fewer than three
    // remain: 1000 elements give 333 sections at i = 0, 3, ... 996, i.e. 999 elements plus the
    // HTML, HEAD, TITLE and BODY.
    for (int64_t i = 0; i + 3 <= elements; i += 3) {
        page += "<div class=row id=r" + std::to_string(i) + "><p>text <b>bold</b> more</p></div>\n";
    }
    return page + "</body></html>";
}

// Each item is a P, an OBJECT and a PARAM inside the OBJECT, so the element count grows with three
// per object.
std::string ObjectPage(int64_t objects) {
    std::string page = "<html><body>";
    for (int64_t i = 0; i < objects; ++i) {
        page += "<p>item " + std::to_string(i) +
                "</p><object classid=clsid:x width=10 height=10>"
                "<param name=a value=b></object>\n";
    }
    return page + "</body></html>";
}

void ParseAndIndex(benchmark::State& state) {
    const std::string page = NestedPage(state.range(0));
    // Parsing sits inside the timed loop; only the page text is built once.
    for (auto _ : state) {
        ComPtr<IHTMLDocument2> document;
        if (FAILED(snapvue::html::CreateHtmlDocument(page, L"http://bench/",
                                                     document.GetAddressOf()))) {
            state.SkipWithError("parse failed");
            break;
        }
        ComPtr<IHTMLElementCollection> all;
        // Taking the last item of document.all and its sourceIndex reaches the end of the element
        // list, so the figure covers indexing as well as parsing.
        document->get_all(all.GetAddressOf());
        LONG length = 0;
        all->get_length(&length);
        ComPtr<IDispatch> last;
        // Index length - 1 is the last element; the empty Variant fills the optional second
        // argument.
        all->item(Variant(length - 1), Variant(), last.GetAddressOf());
        ComPtr<IHTMLElement> element;
        last.As(&element);
        LONG index = 0;
        element->get_sourceIndex(&index);
        benchmark::DoNotOptimize(index);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ParseAndIndex)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void ReplaceObjectsLastToFirst(benchmark::State& state) {
    const std::string page = ObjectPage(state.range(0));
    const Bstr placeholder(
        L"<IMG  name=\"TERVANE_FICTION_OBJ\" src=\"res://x/ACX_BG\" height=10 "
        L"width=10  >");
    for (auto _ : state) {
        // Parsing and fetching the collection are untimed, since each iteration needs a document
        // whose objects have not yet been replaced.
        state.PauseTiming();
        ComPtr<IHTMLDocument2> document;
        snapvue::html::CreateHtmlDocument(page, L"http://bench/", document.GetAddressOf());
        ComPtr<IHTMLElementCollection> all;
        document->get_all(all.GetAddressOf());
        state.ResumeTiming();

        ComPtr<IDispatch> found;
        // tags("OBJECT") narrows document.all to the objects alone.
        all->tags(Variant(L"OBJECT"), found.GetAddressOf());
        ComPtr<IHTMLElementCollection> objects;
        found.As(&objects);
        LONG length = 0;
        objects->get_length(&length);
        // Walking from the last index down keeps every lower index pointing at an unreplaced
        // OBJECT even if the collection shrinks as each one becomes an IMG; a forward walk over a
        // shrinking collection would skip items.
        for (LONG i = length - 1; i >= 0; --i) {
            ComPtr<IDispatch> item;
            objects->item(Variant(i), Variant(), item.GetAddressOf());
            ComPtr<IHTMLElement> element;
            item.As(&element);
            element->put_outerHTML(placeholder.Get());
        }
        // Starts at -1 and reads document.all's length after the replacements; DoNotOptimize keeps
        // the read.
        LONG remaining = -1;
        all->get_length(&remaining);
        benchmark::DoNotOptimize(remaining);
    }
    state.SetComplexityN(state.range(0));
}
// Arguments double from 1250 to 10000, so a linear cost doubles from one argument to the next.
BENCHMARK(ReplaceObjectsLastToFirst)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
