/*
 * Copies a style sheet's text one character at a time. Comments and ordinary strings pass through
 * unchanged. Only url(...) addresses and the string after @import are rewritten through the
 * caller's resolver. One flag, importing, carries state from the @import keyword to the first
 * string or url(...) after it, and any other non-space character in between clears it.
 */
#include "platform/browser/style_sheet_addresses.h"

#include <cctype>

#include "platform/base/utf8.h"

namespace snapvue {
namespace {

// CSS whitespace; a vertical tab is not among these characters.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Precondition: at is at most text.size() and word is lower case, since only the text side is
// folded.
bool StartsWithIgnoringCase(std::string_view text, size_t at, std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    }
    return true;
}

// The end of a string starting with its quote at `at` (one past the closing quote, or the end
// of the text); its value, escapes of the quote and of backslashes undone, goes to value.
size_t ReadString(std::string_view text, size_t at, std::string* value) {
    const char quote = text[at];
    size_t i = at + 1;
    while (i < text.size() && text[i] != quote) {
        // A backslash takes the next character as it stands, so \" inside "..." does not end the
        // string; a lone backslash at the very end is kept.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        if (value != nullptr) value->push_back(text[i]);
        ++i;
    }
    // An unterminated string runs to the end, and text.size() is returned.
    return i < text.size() ? i + 1 : i;
}

std::string Quoted(const std::string& address) {
    std::string out = "\"";
    for (char c : address) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n' || c == '\r') {
            // A newline cannot stand in a CSS string, so it becomes the escape \a followed by the
            // space that ends the escape; a CR is written the same way.
            out += "\\a ";
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string ResolveStyleSheetAddresses(
    std::string_view text, const std::function<std::wstring(const std::wstring&)>& resolve) {
    // Either way the address is requoted, so 'a.css' comes out as "a.css".
    auto rewrite = [&](const std::string& address) {
        std::wstring resolved = resolve(Utf8ToWide(address));
        return Quoted(resolved.empty() ? address : WideToUtf8(resolved));
    };
    std::string out;
    out.reserve(text.size() + 64);
    bool importing = false;  // after "@import", before its address
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // An unclosed comment runs to the end of the text and is copied whole.
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            end = end == std::string_view::npos ? text.size() : end + 2;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == '"' || c == '\'') {
            std::string value;
            size_t end = ReadString(text, i, &value);
            // Only the first string after @import counts as its address; later strings are copied.
            if (importing) {
                out += rewrite(value);
                importing = false;
            } else {
                out.append(text.substr(i, end - i));
            }
            i = end;
            continue;
        }
        // Example: in "@import 'x.css'" the character at i + 7 is a space, so this matches, while
        // "@imports" does not.
        if (c == '@' && StartsWithIgnoringCase(text, i + 1, "import") &&
            (i + 7 >= text.size() || !IsNameChar(text[i + 7]))) {
            importing = true;
            out.append(text.substr(i, 7));
            i += 7;
            continue;
        }
        // The check on the previous character keeps names such as myurl( from being taken for
        // url(.
        if ((c == 'u' || c == 'U') && StartsWithIgnoringCase(text, i, "url(") &&
            (i == 0 || !IsNameChar(text[i - 1]))) {
            size_t j = i + 4;
            while (j < text.size() && IsSpace(text[j])) ++j;
            std::string address;
            size_t end = j;
            // After a quoted address, spaces may stand before the closing parenthesis.
            if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
                end = ReadString(text, j, &address);
                while (end < text.size() && IsSpace(text[end])) ++end;
            } else {
                while (end < text.size() && text[end] != ')') ++end;
                address = std::string(text.substr(j, end - j));
                while (!address.empty() && IsSpace(address.back())) address.pop_back();
            }
            // Example: "url(a.png" with no ')' ends the scan, and everything from the u onward is
            // output unchanged.
            if (end >= text.size() || text[end] != ')') {
                // Not closed: copied as it stands.
                out.append(text.substr(i));
                break;
            }
            out += "url(";
            // An empty address stays an empty string and never reaches the resolver.
            out += address.empty() ? std::string("\"\"") : rewrite(address);
            out += ')';
            i = end + 1;
            // url(...) also ends a pending @import, as in @import url(x.css).
            importing = false;
            continue;
        }
        if (importing && !IsSpace(c)) importing = false;
        out += c;
        ++i;
    }
    return out;
}

}  // namespace snapvue
