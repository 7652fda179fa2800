/*
 * Checks ResolveStyleSheetAddresses on CSS text. Each url(...) and @import address goes through
 * the resolver and is written back as a double-quoted string. Comments, other strings, names that
 * merely end in "url", and unfinished constructs are copied unchanged.
 */
#include "platform/browser/style_sheet_addresses.h"

#include <gtest/gtest.h>

namespace {

// Resolves by putting the sheet's folder in front; "keep" answers nothing (kept as written).
std::wstring FromSheet(const std::wstring& address) {
    // An empty answer means keep the address; the cases show it is still written back quoted.
    if (address == L"keep") return {};
    // An address with a colon counts as absolute, so a data: URL comes back unchanged.
    if (address.find(L':') != std::wstring::npos) return address;
    return L"tp://site/css/" + address;
}

TEST(StyleSheetAddresses, AddressesCountFromTheSheetAndNothingElseChanges) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a { background: url(x.png) }", "a { background: url(\"tp://site/css/x.png\") }"},
        {"a{background:URL( 'x y.png' ) red}", "a{background:url(\"tp://site/css/x y.png\") red}"},
        {"a { b: url(\"q\\\"uote.png\") }", "a { b: url(\"tp://site/css/q\\\"uote.png\") }"},
        {"@import \"more.css\";", "@import \"tp://site/css/more.css\";"},
        {"@import 'more.css' screen;", "@import \"tp://site/css/more.css\" screen;"},
        {"@import url(more.css);", "@import url(\"tp://site/css/more.css\");"},
        {"a { b: url(data:image/png;base64,AAAA) }",
         "a { b: url(\"data:image/png;base64,AAAA\") }"},
        {"a { b: url(keep) }", "a { b: url(\"keep\") }"},
        // Comments, other strings and look-alike names stay as they are.
        {"/* url(x.png) */ a { content: \"url(y)\"; c: myurl(z) }",
         "/* url(x.png) */ a { content: \"url(y)\"; c: myurl(z) }"},
        {"a { content: 'x' } b { background: url(y.gif) }",
         "a { content: 'x' } b { background: url(\"tp://site/css/y.gif\") }"},
        // Unfinished text is copied.
        {"a { b: url(x.png", "a { b: url(x.png"},
        {"/* open", "/* open"},
        {"", ""},
    };
    // URL( matches in any case and is written back lower case. Blanks inside the parentheses go,
    // single quotes become double, and an escaped quote stays escaped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(snapvue::ResolveStyleSheetAddresses(c.text, FromSheet), c.expected);
    }
}

}  // namespace
