/*
 * Turns a line-based text template into a DialogTemplate. Each line is split into words; the first
 * significant line must be "dialog width height title [flags]" and each later one "kind id x y
 * width height text [flags]". The kind picks a window class and base style from Kinds, numbers go
 * through ParseInt and flags through ApplyFlag. The first error stops parsing and is reported as
 * "line N: why".
 */
#include "platform/user/dialog_template.h"

#include <cstdlib>
#include <map>

#include "platform/base/utf8.h"
#include "platform/user/controls.h"

namespace snapvue {
namespace {

// Window class and base style of one control kind; every control also gets WS_CHILD and
// WS_VISIBLE.
struct Kind {
    const wchar_t* className;
    DWORD style;
};

// Built once on first use. "checkbox" is an automatic three-state box, "autocheckbox" a two-state
// one, and "host" a static that clips its children.
const std::map<std::string, Kind, std::less<>>& Kinds() {
    static const std::map<std::string, Kind, std::less<>> kinds = {
        {"edit", {WC_EDITW, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER}},
        {"button", {WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP}},
        {"defbutton", {WC_BUTTONW, BS_DEFPUSHBUTTON | WS_TABSTOP}},
        {"checkbox", {WC_BUTTONW, BS_AUTO3STATE | WS_TABSTOP}},
        {"autocheckbox", {WC_BUTTONW, BS_AUTOCHECKBOX | WS_TABSTOP}},
        {"combobox", {WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL}},
        {"static", {WC_STATICW, SS_LEFT}},
        {"picture", {WC_STATICW, SS_ICON}},
        {"frame", {WC_STATICW, SS_ETCHEDFRAME}},
        {"host", {WC_STATICW, SS_LEFT | WS_CLIPCHILDREN}},
    };
    return kinds;
}

// Splits a line into words; a quoted word keeps its spaces and its escapes are undone.
bool SplitWords(std::string_view line, std::vector<std::string>* words, std::string* error) {
    // Spaces, tabs and carriage returns separate words. A quote opens a quoted word only at the
    // start of a word, and inside it a backslash escapes the next character (n gives a newline).
    // Example: "a b"c yields the words a b and c, and "" yields an empty word.
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r') {
            ++at;
            continue;
        }
        std::string word;
        if (line[at] == '"') {
            ++at;
            bool closed = false;
            while (at < line.size()) {
                char c = line[at++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && at < line.size()) {
                    char next = line[at++];
                    word += next == 'n' ? '\n' : next;
                    continue;
                }
                word += c;
            }
            // A line that ends inside quotes fails the whole template.
            if (!closed) {
                *error = "unterminated text";
                return false;
            }
        } else {
            while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') {
                word += line[at++];
            }
        }
        words->push_back(std::move(word));
    }
    return true;
}

// The whole word must be a decimal within -100000..100000: "12" gives 12, while "12px" and
// "200000" fail.
bool ParseInt(const std::string& word, int* value) {
    if (word.empty()) return false;
    char* end = nullptr;
    long parsed = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || parsed < -100000 || parsed > 100000) return false;
    *value = static_cast<int>(parsed);
    return true;
}

// Control flags. "hidden" removes the WS_VISIBLE every control starts with; any other word is
// rejected.
bool ApplyFlag(const std::string& flag, DWORD* style) {
    if (flag == "password")
        *style |= ES_PASSWORD;
    else if (flag == "readonly")
        *style |= ES_READONLY;
    else if (flag == "multiline")
        *style |= ES_MULTILINE;
    else if (flag == "hidden")
        *style &= ~WS_VISIBLE;
    else if (flag == "disabled")
        *style |= WS_DISABLED;
    else
        return false;
    return true;
}

}  // namespace

std::optional<DialogTemplate> ParseDialogTemplate(std::string_view text, std::string* error) {
    DialogTemplate result;
    bool haveDialog = false;
    int lineNumber = 0;
    std::string complaint;
    // Line numbers count blank and comment lines too. With a null error, the failure shows only as
    // an empty result.
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
        return std::nullopt;
    };
    while (!text.empty()) {
        ++lineNumber;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::vector<std::string> words;
        if (!SplitWords(line, &words, &complaint)) return fail(complaint);
        // Blank lines, and lines whose first word starts with '#', are skipped both before and
        // after the dialog line.
        if (words.empty() || words[0][0] == '#') continue;
        if (!haveDialog) {
            if (words[0] != "dialog" || words.size() < 4) return fail("expected the dialog line");
            if (!ParseInt(words[1], &result.width) || !ParseInt(words[2], &result.height)) {
                return fail("bad dialog size");
            }
            result.title = Utf8ToWide(words[3]);
            // The default is a visible captioned popup. "child" swaps popup and caption for
            // WS_CHILD, and flags may come in any order.
            result.style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_POPUP;
            for (size_t i = 4; i < words.size(); ++i) {
                if (words[i] == "child")
                    result.style = (result.style & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD;
                else if (words[i] == "resizable")
                    result.style |= WS_THICKFRAME;
                else if (words[i] == "hidden")
                    result.style &= ~WS_VISIBLE;
                else
                    return fail("unknown dialog flag " + words[i]);
            }
            haveDialog = true;
            continue;
        }
        auto kind = Kinds().find(words[0]);
        if (kind == Kinds().end()) return fail("unknown control kind " + words[0]);
        // Control lines need all six fields after the kind; the text may be an empty quoted word.
        if (words.size() < 7) return fail("expected id, x, y, width, height and text");
        DialogItemTemplate item;
        item.className = kind->second.className;
        item.style = kind->second.style | WS_CHILD | WS_VISIBLE;
        if (!ParseInt(words[1], &item.id) || !ParseInt(words[2], &item.x) ||
            !ParseInt(words[3], &item.y) || !ParseInt(words[4], &item.width) ||
            !ParseInt(words[5], &item.height) || item.width < 0 || item.height < 0) {
            return fail("bad number");
        }
        item.text = Utf8ToWide(words[6]);
        for (size_t i = 7; i < words.size(); ++i) {
            if (!ApplyFlag(words[i], &item.style)) return fail("unknown flag " + words[i]);
        }
        result.items.push_back(std::move(item));
    }
    // Text with no significant line, including empty text, fails here.
    if (!haveDialog) return fail("no dialog line");
    return result;
}

}  // namespace snapvue
