/*
 * Turns raw document bytes into UTF-8, along with the code page used and how it was chosen.
 * DecodeDocumentBytes checks for a byte-order mark first. Without a given code page it then asks
 * SniffMetaCharset, which scans the first kPrescanLimit bytes for META tags using ReadAttributes
 * and, for the http-equiv form, CharsetFromContentType. Every path ends in Convert, which fills a
 * local result and moves it into *out only after the conversion succeeds. Matching uses lowercase
 * copies, while returned values keep the bytes' own case.
 */
#include "platform/mshtml/decode.h"

#include <cctype>
#include <new>
#include <vector>

#include "platform/mlang/codepage.h"

namespace snapvue::html {
namespace {

constexpr std::size_t kPrescanLimit = 1024;

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Expects a lowercase prefix and an at within text; only the text side is lowered before
// comparing.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[at + i]) != prefix[i]) return false;
    }
    return true;
}

std::string ToLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = Lower(c);
    return lower;
}

// The charset named in a Content-Type value ("text/html; charset=Shift_JIS").
std::string CharsetFromContentType(std::string_view content) {
    // Searching a lowered copy finds the word in any case, but the value is cut from content, so
    // "text/html; Charset=Shift_JIS" yields "Shift_JIS" as written.
    std::string lower = ToLower(content);
    std::size_t at = lower.find("charset");
    while (at != std::string::npos) {
        std::size_t i = at + 7;
        while (i < lower.size() && IsSpace(lower[i])) ++i;
        // When "charset" is not followed by '=' (as in "charsets"), it is passed over and the
        // search resumes seven bytes later.
        if (i < lower.size() && lower[i] == '=') {
            ++i;
            while (i < lower.size() && IsSpace(lower[i])) ++i;
            char quote = 0;
            if (i < lower.size() && (lower[i] == '"' || lower[i] == '\'')) quote = lower[i++];
            std::size_t start = i;
            // A quoted value runs to its closing quote, and a bare value stops at whitespace or
            // ';'. For charset='utf-8' the quote is ' and the result is utf-8.
            while (i < lower.size() && lower[i] != quote &&
                   (quote != 0 || (!IsSpace(lower[i]) && lower[i] != ';'))) {
                ++i;
            }
            return std::string(content.substr(start, i - start));
        }
        at = lower.find("charset", at + 7);
    }
    return {};
}

struct Attribute {
    std::string name;
    std::string value;
};

// Reads the attributes of a tag starting at pos (just after the tag name) up to '>'.
std::vector<Attribute> ReadAttributes(std::string_view text, std::size_t* pos) {
    std::vector<Attribute> attributes;
    std::size_t i = *pos;
    while (i < text.size()) {
        while (i < text.size() && (IsSpace(text[i]) || text[i] == '/')) ++i;
        if (i >= text.size() || text[i] == '>') break;
        std::size_t nameStart = i;
        // A '/' inside a name ends it, so "a/b" reads as two attributes, and the skipping loop
        // above consumes the slash between them.
        while (i < text.size() && !IsSpace(text[i]) && text[i] != '=' && text[i] != '>' &&
               (text[i] != '/' || i == nameStart)) {
            ++i;
        }
        Attribute attribute{ToLower(text.substr(nameStart, i - nameStart)), {}};
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && IsSpace(text[i])) ++i;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                char quote = text[i++];
                std::size_t start = i;
                while (i < text.size() && text[i] != quote) ++i;
                attribute.value = std::string(text.substr(start, i - start));
                if (i < text.size()) ++i;
            } else {
                std::size_t start = i;
                while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') ++i;
                attribute.value = std::string(text.substr(start, i - start));
            }
        }
        attributes.push_back(std::move(attribute));
    }
    *pos = i;
    return attributes;
}

HRESULT Convert(std::string_view bytes, UINT codePage, EncodingSource source,
                DecodedDocument* out) {
    DecodedDocument result;
    result.codePage = codePage;
    result.source = source;
    HRESULT hr = ConvertCodePageToUtf8(codePage, bytes, &result.utf8);
    if (FAILED(hr)) return hr;
    *out = std::move(result);
    return S_OK;
}

// A byte-order mark: its code page and length, or 0.
UINT ByteOrderMark(std::string_view bytes, std::size_t* length) {
    // UTF-8 is tested first. FF FE maps to code page 1200 and FE FF to 1201, the UTF-16
    // little-endian and big-endian pages.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        *length = 3;
        return kCodePageUtf8;
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
        *length = 2;
        return 1200;
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
        *length = 2;
        return 1201;
    }
    return 0;
}

}  // namespace

std::string SniffMetaCharset(std::string_view bytes) {
    // A META that starts inside the window but whose attributes run past it is read only up to the
    // window's end.
    std::string_view text = bytes.substr(0, std::min(bytes.size(), kPrescanLimit));
    std::size_t i = 0;
    try {
        while (i < text.size()) {
            if (text[i] != '<') {
                ++i;
                continue;
            }
            if (text.compare(i, 4, "<!--") == 0) {
                std::size_t end = text.find("-->", i + 4);
                // A comment with no end inside the window stops the scan, so a META after it is
                // not found.
                if (end == std::string_view::npos) break;
                i = end + 3;
                continue;
            }
            // The byte after "<meta" must be whitespace or '/'. This rules out names such as
            // <metadata> and a "<meta" cut off at the window's end.
            if (StartsWithNoCase(text, i, "<meta") && i + 5 < text.size() &&
                (IsSpace(text[i + 5]) || text[i + 5] == '/')) {
                std::size_t pos = i + 5;
                bool httpEquivContentType = false;
                std::string charset;
                std::string content;
                for (const Attribute& attribute : ReadAttributes(text, &pos)) {
                    // The first charset attribute wins. For http-equiv the last one decides, and
                    // content keeps its last value.
                    if (attribute.name == "charset" && charset.empty()) {
                        charset = attribute.value;
                    } else if (attribute.name == "http-equiv") {
                        httpEquivContentType = ToLower(attribute.value) == "content-type";
                    } else if (attribute.name == "content") {
                        content = attribute.value;
                    }
                }
                if (charset.empty() && httpEquivContentType) {
                    charset = CharsetFromContentType(content);
                }
                // A label with no known code page is passed over and scanning goes on after this
                // tag, so a later META can still decide.
                if (!charset.empty() && CodePageFromCharset(charset) != 0) return charset;
                i = pos;
                continue;
            }
            ++i;
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    return {};
}

HRESULT DecodeDocumentBytes(std::string_view bytes, DecodedDocument* out) {
    if (out == nullptr) return E_POINTER;
    std::size_t bomLength = 0;
    if (UINT codePage = ByteOrderMark(bytes, &bomLength); codePage != 0) {
        return Convert(bytes.substr(bomLength), codePage, EncodingSource::ByteOrderMark, out);
    }
    std::string label = SniffMetaCharset(bytes);
    if (!label.empty()) {
        UINT codePage = CodePageFromCharset(label);
        if (codePage == 1200 || codePage == 1201) codePage = kCodePageUtf8;
        return Convert(bytes, codePage, EncodingSource::MetaCharset, out);
    }
    return Convert(bytes, kCodePageWindows1252, EncodingSource::Default, out);
}

HRESULT DecodeDocumentBytes(std::string_view bytes, UINT codePage, DecodedDocument* out) {
    if (out == nullptr) return E_POINTER;
    // The given code page is checked even when a byte-order mark would override it, so an
    // unsupported page fails before the mark is looked at.
    if (!IsCodePageSupported(codePage)) return E_INVALIDARG;
    std::size_t bomLength = 0;
    if (UINT bomCodePage = ByteOrderMark(bytes, &bomLength); bomCodePage != 0) {
        return Convert(bytes.substr(bomLength), bomCodePage, EncodingSource::ByteOrderMark, out);
    }
    return Convert(bytes, codePage, EncodingSource::Given, out);
}

}  // namespace snapvue::html
