// What `snapvue load` prints: progress, the viewer's events, the dumped documents and errors,
// either as text lines or as one JSON object per line. Every line is flushed when written, so
// that a reader sees progress while the load runs.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/hresult.h"

namespace snapvue::tool {

// One document of the shown page: its frame key ("0", "0.1", ...), URL and outer HTML.
struct DumpedDocument {
    std::wstring frame;
    std::wstring url;
    std::wstring html;
};

// The rectangles of one document's elements, for --dump-layout.
struct DumpedLayoutElement {
    long sourceIndex = 0;
    std::wstring tag;
    long x = 0, y = 0, width = 0, height = 0;
};
struct DumpedLayoutDocument {
    std::wstring frame;
    std::vector<DumpedLayoutElement> elements;
};

// One property of a click event: its name, its value as text, and whether the value is a number
// (JSON writes it as one).
struct EventProperty {
    std::wstring name;
    std::wstring value;
    bool number = false;
    bool operator==(const EventProperty&) const = default;
};
using EventProperties = std::vector<EventProperty>;

// "0x" and eight lower-case hex digits.
std::string FormatHresult(HRESULT hr);

class OutputWriter {
public:
    virtual ~OutputWriter() = default;

    // The result of the load call.
    virtual void Load(HRESULT hr) = 0;
    // A new loading status (LOADSTATUS value; others are printed as numbers).
    virtual void Status(long status) = 0;
    virtual void LoadComplete(const std::wstring& infFile) = 0;
    // event: "OnLeftClick", "OnRightClick", "OnDblClick" or "OnMouseOver".
    virtual void Click(const char* event, long objectType, const EventProperties& properties) = 0;
    virtual void Document(const DumpedDocument& document) = 0;
    virtual void Layout(const DumpedLayoutDocument& layout) = 0;
    // A picture of the window was written to file.
    virtual void Screenshot(const std::wstring& file, int width, int height) = 0;
    // A container action (--highlight ...) and its result; the name is the option without dashes.
    virtual void Action(const std::string& action, HRESULT hr) = 0;
    // The frame --frame-from-point found: its frame key and URL.
    virtual void Frame(const std::wstring& frame, const std::wstring& url) = 0;
    // A page or frame the browser could not load (its NavigateError): URL and status (404 for a
    // saved file that cannot be served).
    virtual void NavigateError(const std::wstring& url, long status) = 0;
    // A failure that ends the command; hr is printed with it.
    virtual void Error(const std::string& message, HRESULT hr) = 0;
};

// Text lines on out ("loading...", "status: ...", "OnLoadComplete: <file>", "frame 0.1  <url>"
// followed by the HTML, "layout 0.1" followed by "  <sourceIndex> <TAG> x y width height"
// lines, "screenshot: <file> (WxH)", "action highlight: 0x........", "frame at point: 0.1
// <url>", "NavigateError 404 <url>"); errors as "snapvue: <message> (0x........)" on err.
std::unique_ptr<OutputWriter> MakeTextWriter(std::ostream& out, std::ostream& err);
// One JSON object per line on out: {"event":"load","hr":"0x........"}, {"event":"status",
// "status":N}, {"event":"OnLoadComplete","file":"..."}, {"event":"OnLeftClick","type":N,
// "props":{...}}, {"event":"document","frame":"0.1","url":"...","html":"..."},
// {"event":"layout","frame":"0.1","elements":[{"sourceIndex":4,"tag":"H1","x":8,"y":21,
// "width":784,"height":38},...]}, {"event":"screenshot","file":"...","width":W,"height":H},
// {"event":"action","action":"highlight","hr":"0x........"}, {"event":"frame","frame":"0.1",
// "url":"..."}, {"event":"NavigateError","url":"...","status":404} and
// {"event":"error","message":"...","hr":"0x........"}; errors also as text on err.
std::unique_ptr<OutputWriter> MakeJsonWriter(std::ostream& out, std::ostream& err);

}  // namespace snapvue::tool
