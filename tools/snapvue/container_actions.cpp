/*
 * Carries out container actions on a snapshot viewer control. RunActions gets ISnapshotViewer7
 * from the viewer, runs each ContainerAction through RunAction and reports every result to the
 * OutputWriter, while ActionArgumentIsValid checks the same argument shapes beforehand. Arguments
 * are comma-separated, and Split, Number and the Parse helpers turn them into indices, frame
 * names, points and optional parts. Frames are named by dotted keys such as "0.1", where "0" is
 * the top document, reached through the viewer's web browser service. FindFrameKey turns a frame
 * into its key, and DocumentAtKey turns a key back into a document.
 */
#include "tools/snapvue/container_actions.h"

#include <charconv>
#include <optional>

#include "platform/base/utf8.h"
#include "platform/browser/exdisp.h"
#include "platform/com/bstr.h"
#include "platform/com/query_as.h"
#include "platform/com/variant.h"
#include "platform/mshtml/mshtml.h"
#include "platform/urlmon/urlmon.h"
#include "snapvue/snapshot_viewer_interfaces.h"
#include "tools/snapvue/mouse_input.h"

namespace snapvue::tool {
namespace {

// Keeps empty parts and always yields at least one part: "1,,2" gives "1", "" and "2", and ""
// gives a single empty part.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// Accepts only a whole decimal LONG with an optional leading '-'. "12a", "+3", "" and out-of-range
// text all give nullopt.
std::optional<LONG> Number(const std::string& text) {
    LONG value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// SRC,FRAMENAME,FRAMEINDEX
struct FrameArgs {
    LONG sourceIndex = -1;
    std::wstring frameName;
    LONG frameIndex = -1;
};

// Needs exactly three parts, with the first and last being valid numbers; the middle name may be
// empty, as in "4,,0".
std::optional<FrameArgs> ParseFrameArgs(const std::string& text) {
    std::vector<std::string> parts = Split(text);
    if (parts.size() != 3) return std::nullopt;
    auto source = Number(parts[0]);
    auto index = Number(parts[2]);
    if (!source || !index) return std::nullopt;
    return FrameArgs{*source, Utf8ToWide(parts[1]), *index};
}

// "10,20" becomes the point 10,20; anything other than two whole numbers fails.
std::optional<POINT> ParsePoint(const std::string& text) {
    std::vector<std::string> parts = Split(text);
    if (parts.size() != 2) return std::nullopt;
    auto x = Number(parts[0]);
    auto y = Number(parts[1]);
    if (!x || !y) return std::nullopt;
    return POINT{*x, *y};
}

// SRC[,FRAME[,VALUE]]: FRAME empty means the top document, VALUE an option button's value.
struct GenArgs {
    LONG sourceIndex = -1;
    std::optional<std::string> frame;
    std::optional<std::string> value;
};

// "3,,on" gives source 3, no frame (an empty second part is dropped) and value "on". "3" alone
// leaves both unset, while an empty third part is kept as an empty value.
std::optional<GenArgs> ParseGenArgs(const std::string& text) {
    std::vector<std::string> parts = Split(text);
    if (parts.size() > 3) return std::nullopt;
    auto source = Number(parts[0]);
    if (!source) return std::nullopt;
    GenArgs args{*source, std::nullopt, std::nullopt};
    if (parts.size() > 1 && !parts[1].empty()) args.frame = parts[1];
    if (parts.size() > 2) args.value = parts[2];
    return args;
}

// SECTION[,special]
std::pair<std::string, bool> SectionAndFlag(const std::string& text) {
    // The text must be longer than the suffix, so ",special" alone stays a section with no flag,
    // while "Main,special" gives ("Main", true).
    const std::string suffix = ",special";
    if (text.size() > suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        return {text.substr(0, text.size() - suffix.size()), true};
    return {text, false};
}

// The frame key ("0", "0.1", ...) and URL of target among the documents document shows.
bool FindFrameKey(IHTMLDocument2* document, const std::wstring& key, IUnknown* target,
                  std::wstring* foundKey, std::wstring* url) {
    // Compares COM identities through IUnknown; FrameKeyOf passes the target in as IUnknown for
    // the same reason.
    if (QueryAs<IUnknown>(document).Get() == target) {
        Bstr text;
        document->get_URL(text.Out());
        *foundKey = key;
        *url = text.ToWstring();
        return true;
    }
    ComPtr<IHTMLFramesCollection2> frames;
    LONG count = 0;
    // When a document's frame collection can't be read, this branch returns false and the caller
    // simply moves on to its next frame.
    if (FAILED(document->get_frames(frames.GetAddressOf())) || !frames ||
        FAILED(frames->get_length(&count)))
        return false;
    // Searches depth-first: inside frame "0.1", child i is searched as "0.1.i" before child i+1.
    // Items that are not windows with a readable document are skipped.
    for (LONG i = 0; i < count; ++i) {
        Variant index(i);
        Variant item;
        if (FAILED(frames->item(&index, item.Out())) || item.vt != VT_DISPATCH) continue;
        ComPtr<IHTMLWindow2> window = QueryAs<IHTMLWindow2>(item.pdispVal);
        ComPtr<IHTMLDocument2> frame;
        if (!window || FAILED(window->get_document(frame.GetAddressOf())) || !frame) continue;
        if (FindFrameKey(frame.Get(), key + L"." + std::to_wstring(i), target, foundKey, url))
            return true;
    }
    return false;
}

// Reaches the shown document through the viewer's IServiceProvider and the web browser service;
// any failed step yields null.
ComPtr<IHTMLDocument2> TopDocument(IUnknown* viewer) {
    ComPtr<IServiceProvider> services = QueryAs<IServiceProvider>(viewer);
    ComPtr<IWebBrowser2> browser;
    ComPtr<IDispatch> shown;
    if (!services ||
        FAILED(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2,
                                      reinterpret_cast<void**>(browser.GetAddressOf()))) ||
        !browser || FAILED(browser->get_Document(shown.GetAddressOf())) || !shown)
        return nullptr;
    return QueryAs<IHTMLDocument2>(shown.Get());
}

// The document with frame key key ("0", "0.1", ...) below top; null when there is none.
ComPtr<IHTMLDocument2> DocumentAtKey(IHTMLDocument2* top, const std::string& key) {
    // Splits on '.', so "0.2.1" gives "0", "2" and "1". The first part must be "0" (the top), and
    // each further part indexes the frames of the document reached so far.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = key.find('.', start);
        parts.push_back(key.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (parts.empty() || parts[0] != "0") return nullptr;
    ComPtr<IHTMLDocument2> current(top);
    for (size_t i = 1; i < parts.size() && current; ++i) {
        auto index = Number(parts[i]);
        ComPtr<IHTMLFramesCollection2> frames;
        if (!index || FAILED(current->get_frames(frames.GetAddressOf())) || !frames) return nullptr;
        Variant at(*index);
        Variant item;
        if (FAILED(frames->item(&at, item.Out())) || item.vt != VT_DISPATCH) return nullptr;
        ComPtr<IHTMLWindow2> window = QueryAs<IHTMLWindow2>(item.pdispVal);
        ComPtr<IHTMLDocument2> next;
        // Unlike FindFrameKey, any missing step makes the whole lookup null instead of being
        // skipped.
        if (!window || FAILED(window->get_document(next.GetAddressOf()))) return nullptr;
        current = next;
    }
    return current;
}

HRESULT FrameFromPoint(ISnapshotViewer7* viewer, HWND containerWindow, POINT point,
                       OutputWriter& writer) {
    // The point arrives in the container's client coordinates and is converted to screen
    // coordinates for the viewer.
    if (!ClientToScreen(containerWindow, &point)) return E_FAIL;
    Variant frame;
    HRESULT hr = viewer->FrameFromPoint(frame.Out(), point.x, point.y);
    if (FAILED(hr)) return hr;
    if (frame.vt != VT_DISPATCH || frame.pdispVal == nullptr) return E_UNEXPECTED;
    ComPtr<IHTMLDocument2> top = TopDocument(viewer);
    std::wstring key, url;
    // A null top document makes FrameKeyOf return E_POINTER, and a frame not found returns
    // S_FALSE; both are reported here as E_FAIL.
    if (FrameKeyOf(top.Get(), frame.pdispVal, &key, &url) != S_OK) return E_FAIL;
    writer.Frame(key, url);
    // The frame's key and URL are written first, then the viewer's own result is returned.
    return hr;
}

HRESULT RunAction(ISnapshotViewer7* viewer, HWND containerWindow, const ContainerAction& action,
                  OutputWriter& writer) {
    const std::string& name = action.name;
    // Each name maps to one viewer call, and that call's HRESULT is the action's result. Parse
    // failures give E_INVALIDARG, and unknown names fall through to E_NOTIMPL.
    if (name == "highlight") return viewer->Highlight(Bstr(Utf8ToWide(action.argument)).Get());
    if (name == "add-highlight") {
        auto [section, special] = SectionAndFlag(action.argument);
        return viewer->AddHighlight(Bstr(Utf8ToWide(section)).Get(), special ? 1 : 0);
    }
    if (name == "reset-highlight") return viewer->ResetHighlight();
    if (name == "clear") return viewer->Clear();
    if (name == "highlight-args" || name == "flash") {
        auto args = ParseFrameArgs(action.argument);
        if (!args) return E_INVALIDARG;
        Bstr frameName(args->frameName);
        return name == "flash"
                   ? viewer->Flash(args->sourceIndex, frameName.Get(), args->frameIndex)
                   : viewer->HighlightByArgs(args->sourceIndex, frameName.Get(), args->frameIndex);
    }
    if (name == "gen-highlight") {
        auto args = ParseGenArgs(action.argument);
        if (!args) return E_INVALIDARG;
        Variant frame, value;
        // Absent parts stay default Variants rather than empty strings, so "not given" is passed
        // differently from an empty value.
        if (args->frame) frame = Variant(std::wstring_view(Utf8ToWide(*args->frame)));
        if (args->value) value = Variant(std::wstring_view(Utf8ToWide(*args->value)));
        return viewer->GenHighlight(Variant(args->sourceIndex), frame, value);
    }
    if (name == "show-source") {
        // The key is the text before the first comma and the program name is the rest, as in
        // "0.1,notepad"; with no comma, the program string is empty.
        const size_t comma = action.argument.find(',');
        ComPtr<IHTMLDocument2> top = TopDocument(viewer);
        ComPtr<IHTMLDocument2> document =
            top ? DocumentAtKey(top.Get(), action.argument.substr(0, comma)) : nullptr;
        if (!document) return E_INVALIDARG;
        Bstr program(comma == std::string::npos ? std::wstring()
                                                : Utf8ToWide(action.argument.substr(comma + 1)));
        return viewer->ShowSource(Variant(static_cast<IDispatch*>(document.Get())), program.Get());
    }
    if (name == "frame-from-point") {
        auto point = ParsePoint(action.argument);
        if (!point) return E_INVALIDARG;
        return FrameFromPoint(viewer, containerWindow, *point, writer);
    }
    if (IsMouseGesture(name)) {
        auto point = ParsePoint(action.argument);
        if (!point) return E_INVALIDARG;
        return MouseGesture(containerWindow, name, *point);
    }
    return E_NOTIMPL;
}

}  // namespace

// Gives S_OK with the key and URL when target is top or one of its nested frames, S_FALSE when it
// is not found, and E_POINTER for any null argument.
HRESULT FrameKeyOf(IHTMLDocument2* top, IUnknown* target, std::wstring* key, std::wstring* url) {
    if (top == nullptr || target == nullptr || key == nullptr || url == nullptr) return E_POINTER;
    return FindFrameKey(top, L"0", QueryAs<IUnknown>(target).Get(), key, url) ? S_OK : S_FALSE;
}

// Checks only the argument's shape. For "show-source" a leading '0' is enough here; the full key
// is resolved against the live documents when the action runs. Unknown names are invalid.
bool ActionArgumentIsValid(const ContainerAction& action) {
    const std::string& name = action.name;
    if (name == "highlight" || name == "add-highlight") return !action.argument.empty();
    if (name == "reset-highlight" || name == "clear") return action.argument.empty();
    if (name == "highlight-args" || name == "flash")
        return ParseFrameArgs(action.argument).has_value();
    if (name == "show-source") return !action.argument.empty() && action.argument[0] == '0';
    if (name == "gen-highlight") return ParseGenArgs(action.argument).has_value();
    if (name == "frame-from-point" || IsMouseGesture(name))
        return ParsePoint(action.argument).has_value();
    return false;
}

// A viewer without ISnapshotViewer7 still gets one E_NOINTERFACE result per action. Every action
// is run and reported even after a failure, and the result is false if any HRESULT failed; S_FALSE
// counts as success.
bool RunActions(IUnknown* viewer, HWND containerWindow, const std::vector<ContainerAction>& actions,
                OutputWriter& writer) {
    ComPtr<ISnapshotViewer7> control = QueryAs<ISnapshotViewer7>(viewer);
    bool allSucceeded = true;
    for (const ContainerAction& action : actions) {
        const HRESULT hr =
            control ? RunAction(control.Get(), containerWindow, action, writer) : E_NOINTERFACE;
        writer.Action(action.name, hr);
        if (FAILED(hr)) allSucceeded = false;
    }
    return allSucceeded;
}

}  // namespace snapvue::tool
