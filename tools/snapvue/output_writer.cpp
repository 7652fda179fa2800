/*
 * Provides two OutputWriter implementations, chosen through MakeTextWriter or MakeJsonWriter.
 * TextWriter prints readable lines to out. JsonWriter prints each event as one compact object per
 * line, with keys in insertion order. Both send errors to err, and JsonWriter also writes an error
 * object to out. Wide text becomes UTF-8 through WideToUtf8, and FormatHresult writes HRESULTs as
 * 0x plus eight hex digits.
 */
#include "tools/snapvue/output_writer.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include <cstdio>

#include "platform/base/utf8.h"
#include "snapvue/loading_status.h"

namespace snapvue::tool {
namespace {

// The whole text as a decimal number.
bool ParseLong(const std::wstring& text, long* value) {
    // from_chars reads only char, so the text is converted first. "12" and "-5" pass; "", " 12"
    // and "12a" fail, and so does a number too large for long.
    const std::string digits = WideToUtf8(text);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *value);
    // Requiring end to reach the last character rejects a valid prefix followed by anything else.
    return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
}

void ErrorLine(std::ostream& err, const std::string& message, HRESULT hr) {
    // Makes a line such as "snapvue: load failed (0x80004005)".
    err << "snapvue: " << message << " (" << FormatHresult(hr) << ")" << std::endl;
}

class TextWriter final : public OutputWriter {
public:
    TextWriter(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    // Text output shows nothing for the load call itself; failures arrive through Error.
    void Load(HRESULT) override {}
    // The three known statuses get words; any other is printed as its number.
    void Status(long status) override {
        switch (status) {
            case LOADSTATUS_ONLOADING:
                m_out << "loading..." << std::endl;
                break;
            case LOADSTATUS_NORESPOND:
                m_out << "status: not responding" << std::endl;
                break;
            case LOADSTATUS_LOADINGCOMPLETE:
                m_out << "status: loading complete" << std::endl;
                break;
            default:
                m_out << "status: " << status << std::endl;
                break;
        }
    }
    void LoadComplete(const std::wstring& infFile) override {
        m_out << "OnLoadComplete: " << WideToUtf8(infFile) << std::endl;
    }
    void Click(const char* event, long objectType, const EventProperties& properties) override {
        // One line per event, for example "onclick: type 2  id=7  tag=DIV", with properties in the
        // order given.
        m_out << event << ": type " << objectType;
        for (const EventProperty& property : properties) {
            m_out << "  " << WideToUtf8(property.name) << "=" << WideToUtf8(property.value);
        }
        m_out << std::endl;
    }
    void Document(const DumpedDocument& document) override {
        m_out << "frame " << WideToUtf8(document.frame) << "  " << WideToUtf8(document.url) << "\n"
              << WideToUtf8(document.html) << std::endl;
    }
    // Elements end with "\n" and the stream is flushed once per document rather than once per
    // element.
    void Layout(const DumpedLayoutDocument& layout) override {
        m_out << "layout " << WideToUtf8(layout.frame) << "\n";
        for (const DumpedLayoutElement& e : layout.elements) {
            m_out << "  " << e.sourceIndex << " " << WideToUtf8(e.tag) << " " << e.x << " " << e.y
                  << " " << e.width << " " << e.height << "\n";
        }
        m_out.flush();
    }
    void Screenshot(const std::wstring& file, int width, int height) override {
        m_out << "screenshot: " << WideToUtf8(file) << " (" << width << "x" << height << ")"
              << std::endl;
    }
    void Action(const std::string& action, HRESULT hr) override {
        m_out << "action " << action << ": " << FormatHresult(hr) << std::endl;
    }
    void Frame(const std::wstring& frame, const std::wstring& url) override {
        m_out << "frame at point: " << WideToUtf8(frame) << "  " << WideToUtf8(url) << std::endl;
    }
    void NavigateError(const std::wstring& url, long status) override {
        m_out << "NavigateError " << status << " " << WideToUtf8(url) << std::endl;
    }
    void Error(const std::string& message, HRESULT hr) override { ErrorLine(m_err, message, hr); }

private:
    std::ostream& m_out;
    std::ostream& m_err;
};

class JsonWriter final : public OutputWriter {
public:
    JsonWriter(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    // Unlike the text form, JSON records the load call's result as an event.
    void Load(HRESULT hr) override { Line({{"event", "load"}, {"hr", FormatHresult(hr)}}); }
    void Status(long status) override { Line({{"event", "status"}, {"status", status}}); }
    void LoadComplete(const std::wstring& infFile) override {
        Line({{"event", "OnLoadComplete"}, {"file", WideToUtf8(infFile)}});
    }
    void Click(const char* event, long objectType, const EventProperties& properties) override {
        // Starts as an object, so an event without properties gives "props": {} rather than null.
        nlohmann::ordered_json props = nlohmann::ordered_json::object();
        for (const EventProperty& property : properties) {
            const std::string name = WideToUtf8(property.name);
            long number = 0;
            // A property flagged as a number becomes a JSON number only when its whole text
            // parses: "42" becomes 42, while "4x" stays the string "4x".
            if (property.number && ParseLong(property.value, &number)) {
                props[name] = number;
            } else {
                props[name] = WideToUtf8(property.value);
            }
        }
        Line({{"event", event}, {"type", objectType}, {"props", props}});
    }
    void Document(const DumpedDocument& document) override {
        Line({{"event", "document"},
              {"frame", WideToUtf8(document.frame)},
              {"url", WideToUtf8(document.url)},
              {"html", WideToUtf8(document.html)}});
    }
    void Layout(const DumpedLayoutDocument& layout) override {
        // Starts as an array, so a document with no elements gives [] rather than null.
        nlohmann::ordered_json elements = nlohmann::ordered_json::array();
        for (const DumpedLayoutElement& e : layout.elements) {
            elements.push_back({{"sourceIndex", e.sourceIndex},
                                {"tag", WideToUtf8(e.tag)},
                                {"x", e.x},
                                {"y", e.y},
                                {"width", e.width},
                                {"height", e.height}});
        }
        Line({{"event", "layout"}, {"frame", WideToUtf8(layout.frame)}, {"elements", elements}});
    }
    void Screenshot(const std::wstring& file, int width, int height) override {
        Line({{"event", "screenshot"},
              {"file", WideToUtf8(file)},
              {"width", width},
              {"height", height}});
    }
    void Action(const std::string& action, HRESULT hr) override {
        Line({{"event", "action"}, {"action", action}, {"hr", FormatHresult(hr)}});
    }
    void Frame(const std::wstring& frame, const std::wstring& url) override {
        Line({{"event", "frame"}, {"frame", WideToUtf8(frame)}, {"url", WideToUtf8(url)}});
    }
    void NavigateError(const std::wstring& url, long status) override {
        Line({{"event", "NavigateError"}, {"url", WideToUtf8(url)}, {"status", status}});
    }
    void Error(const std::string& message, HRESULT hr) override {
        // Written to both streams: a reader of the JSON stream sees the failure in sequence, and a
        // person watching stderr sees the usual line.
        Line({{"event", "error"}, {"message", message}, {"hr", FormatHresult(hr)}});
        ErrorLine(m_err, message, hr);
    }

private:
    // dump(-1) writes no newlines inside the object, so each event takes exactly one line, and
    // endl flushes it at once.
    void Line(const nlohmann::ordered_json& object) {
        // Text that is not UTF-8 is replaced rather than ending the run.
        m_out << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    }

    std::ostream& m_out;
    std::ostream& m_err;
};

}  // namespace

// 16 bytes hold "0x", eight digits and the terminator. The cast to unsigned prints a failure such
// as E_FAIL as 0x80004005 instead of a signed value.
std::string FormatHresult(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(hr));
    return text;
}

// The caller owns the writer; out and err are held by reference and must outlive it.
std::unique_ptr<OutputWriter> MakeTextWriter(std::ostream& out, std::ostream& err) {
    return std::make_unique<TextWriter>(out, err);
}

std::unique_ptr<OutputWriter> MakeJsonWriter(std::ostream& out, std::ostream& err) {
    return std::make_unique<JsonWriter>(out, err);
}

}  // namespace snapvue::tool
