/*
 * Tests the serializer that turns a parsed document back into markup, together with the parser
 * paths it depends on. Documents load through LoadHtml, and the serializer is reached through the
 * engine-side Document behind the COM pointer. The checks cover the engine's own markup style,
 * stable round trips of fixture pages, fragment setters that parse in the context of their
 * element, and malformed or random input that must still give a tree with consistent source
 * indexes.
 */
#include "platform/mshtml/serializer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/mshtml/document.h"
#include "tests/platform/mshtml/html_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace snapvue::test;
using snapvue::Bstr;
using snapvue::ComPtr;

// Reads a fixture page as raw bytes; a file that cannot be opened is reported with its name.
std::string ReadFixture(const std::string& name) {
    std::ifstream file(FixturePath("pages/" + name), std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Serializes the whole document to wide text through the engine object behind the COM interface.
std::wstring Serialize(IHTMLDocument2* document) {
    return snapvue::html::SerializeDocument(*Document::FromInterface(document));
}

// Parse, serialise, parse again: the second serialisation equals the first.
void ExpectStableRoundTrip(const std::string& bytes) {
    // The first serialisation already carries the engine's normalisations, so a second one equal
    // to it shows that serialising and reparsing reach a fixed point; comparing tag lists checks
    // the tree shape as well.
    auto first = LoadHtml(bytes);
    ASSERT_TRUE(first);
    std::wstring once = Serialize(first.Get());
    // A byte-order mark makes the text read as UTF-8 whatever its META says.
    auto second = LoadHtml("\xEF\xBB\xBF" + snapvue::WideToUtf8(once));
    ASSERT_TRUE(second);
    EXPECT_EQ(Narrow(once), Narrow(Serialize(second.Get())));
    EXPECT_EQ(TagList(All(first.Get()).Get()), TagList(All(second.Get()).Get()));
}

TEST(SerializerTest, EngineStyleMarkup) {
    struct Case {
        const char* body;
        const wchar_t* inner;
    } cases[] = {
        {"<p class=a id='x y'>t</p>", L"<P class=a id=\"x y\">t</P>"},
        {"<img src=\"a.gif\" alt=\"\"><br>", L"<IMG src=a.gif alt=\"\"><BR>"},
        {"<a href=\"a?b=1&amp;c=&quot;2&quot;\">1 &lt; 2 &amp; 3&nbsp;4</a>",
         L"<A href=\"a?b=1&amp;c=&quot;2&quot;\">1 &lt; 2 &amp; 3&nbsp;4</A>"},
        {"<script>if (a < b && c) x();</script>", L"<SCRIPT>if (a < b && c) x();</SCRIPT>"},
        {"<style>p > b {}</style>", L"<STYLE>p > b {}</STYLE>"},
        {"<!--note--><span></span>", L"<!--note--><SPAN></SPAN>"},
        {"<pre>\n\nx</pre>", L"<PRE>\n\nx</PRE>"},
        {"<textarea>\nline</textarea>", L"<TEXTAREA>line</TEXTAREA>"},
        {"<foo-bar data-X=1>c</foo-bar>", L"<FOO-BAR data-x=1>c</FOO-BAR>"},
        {"<table><tr><td>1</td></tr></table>",
         L"<TABLE><TBODY><TR><TD>1</TD></TR></TBODY></TABLE>"},
    };
    // Each body is parsed inside BODY and its innerHTML compared. Tag names come back upper case
    // and attribute names lower case, with quotes only where a value needs them. Script and style
    // text stays unescaped, an implied TBODY appears, and the newline right after TEXTAREA's start
    // tag is dropped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto document = LoadHtml(std::string("<body>") + c.body + "</body>");
        ComPtr<IHTMLElement> body;
        ASSERT_EQ(S_OK, document->get_body(body.GetAddressOf()));
        EXPECT_EQ(Narrow(c.inner), Narrow(InnerHtml(body.Get())));
    }
}

TEST(SerializerTest, FixturePagesRoundTripStably) {
    for (const char* name : {"frameset.html", "objects.html", "malformed.html", "shift_jis.html"}) {
        SCOPED_TRACE(name);
        // The fixtures cover frames, embedded objects, broken markup and a page that is not in
        // UTF-8.
        ExpectStableRoundTrip(ReadFixture(name));
    }
}

TEST(SerializerTest, OuterHtmlOfTheRootReparsesToTheSameTree) {
    auto document = LoadHtml(ReadFixture("objects.html"));
    ComPtr<IHTMLDocument3> document3;
    ASSERT_EQ(S_OK, document.As(&document3));
    ComPtr<IHTMLElement> root;
    ASSERT_EQ(S_OK, document3->get_documentElement(root.GetAddressOf()));
    std::wstring markup = OuterHtml(root.Get());
    // The fixture has a standards-mode doctype; keep it so the parser mode stays the same.
    auto again = LoadHtml("<!DOCTYPE html>" + snapvue::WideToUtf8(markup));
    ComPtr<IHTMLDocument3> again3;
    ASSERT_EQ(S_OK, again.As(&again3));
    ComPtr<IHTMLElement> againRoot;
    ASSERT_EQ(S_OK, again3->get_documentElement(againRoot.GetAddressOf()));
    // Markup taken from the root's outerHTML, parsed again, serialises to the same text.
    EXPECT_EQ(Narrow(markup), Narrow(OuterHtml(againRoot.Get())));
}

TEST(SerializerTest, FragmentSettersParseInTheirContext) {
    struct Case {
        const char* page;
        const wchar_t* id;
        const wchar_t* member;  // innerHTML, outerHTML or an insertAdjacentHTML position
        const wchar_t* markup;
        const wchar_t* order;
    } cases[] = {
        {"<table><tr id=r><td>a</td></tr></table>", L"r", L"innerHTML", L"<td>x</td><td>y</td>",
         L"TABLE TBODY TR TD TD"},
        {"<table><tr id=r><td id=c>a</td></tr></table>", L"c", L"outerHTML",
         L"<td>1</td><td>2</td><td>3</td>", L"TABLE TBODY TR TD TD TD"},
        {"<table><tr id=r><td>a</td></tr></table>", L"r", L"afterEnd", L"<tr><td>b</td></tr>",
         L"TABLE TBODY TR TD TR TD"},
        {"<frameset id=f><frame src=a></frameset>", L"f", L"innerHTML",
         L"<frame src=b><frameset><frame src=c></frameset>", L"FRAMESET FRAME FRAMESET FRAME"},
        {"<frameset id=f><frame id=a src=a></frameset>", L"a", L"outerHTML",
         L"<frame src=x><frame src=y>", L"FRAMESET FRAME FRAME"},
        {"<frameset id=f><frame src=a></frameset>", L"f", L"beforeEnd", L"<frame src=d>",
         L"FRAMESET FRAME FRAME"},
        {"<body><noscript id=n><p>on</p><img src=x></noscript>", L"n", L"innerHTML", L"",
         L"NOSCRIPT"},
        {"<body><noscript id=n><p>on</p></noscript>", L"n", L"innerHTML", L"<b>off</b>",
         L"NOSCRIPT B"},
        {"<body><noscript id=n><p>on</p></noscript>", L"n", L"outerHTML", L"<div>gone</div>",
         L"DIV"},
        {"<select id=s><option>a</select>", L"s", L"innerHTML", L"<option>x<option>y",
         L"SELECT OPTION OPTION"},
        {"<ul id=u><li>a</ul>", L"u", L"afterBegin", L"<li>first", L"UL LI LI"},
        // A stray </body> is ignored in any context (and once aborted the parser library).
        {"<body><div id=d>a</div>", L"d", L"innerHTML", L"<p>x</body><b>y</b><!--c-->", L"DIV P B"},
        {"<body><div id=d>a</div>", L"d", L"innerHTML",
         L"<svg><head><title><table><table></body><i>", L"DIV SVG TITLE"},
        {"<body><p id=p>a</p>", L"p", L"afterEnd", L"<svg><head><title><table><table></body>",
         L"P SVG TITLE"},
        {"<table><tr><td id=c>a</td></tr></table>", L"c", L"innerHTML", L"<i>x</body>y</i>",
         L"TABLE TBODY TR TD I"},
        {"<body><svg id=s><g/></svg>", L"s", L"innerHTML", L"<circle/></body><rect/>",
         L"SVG CIRCLE RECT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + Narrow(c.member) + " " + Narrow(c.markup));
        auto document = LoadHtml(c.page);
        auto element = ById(document.Get(), c.id);
        ASSERT_TRUE(element);
        // member picks the setter: innerHTML, outerHTML, or otherwise an insertAdjacentHTML
        // position passed through unchanged.
        std::wstring member = c.member;
        Bstr markup(c.markup);
        if (member == L"innerHTML") {
            ASSERT_EQ(S_OK, element->put_innerHTML(markup.Get()));
        } else if (member == L"outerHTML") {
            ASSERT_EQ(S_OK, element->put_outerHTML(markup.Get()));
        } else {
            ASSERT_EQ(S_OK, element->insertAdjacentHTML(Bstr(c.member).Get(), markup.Get()));
        }
        std::wstring order = TagList(All(document.Get()).Get());
        // Skip HTML HEAD BODY (and a frameset page's HTML HEAD).
        std::wstring prefix =
            order.find(L"BODY") != std::wstring::npos ? L"HTML HEAD BODY " : L"HTML HEAD ";
        ASSERT_EQ(0u, order.find(prefix)) << Narrow(order);
        EXPECT_EQ(Narrow(c.order), Narrow(order.substr(prefix.size())));
        // Source indexes are checked again after the edit.
        ExpectSourceIndexesMatch(document.Get());
    }
}

TEST(SerializerTest, MalformedMarkupParsesIntoATree) {
    const char* cases[] = {
        "",
        "<",
        "</",
        "<<<>>>",
        "<html><html><body><body>",
        "</body></html><p>after",
        "<table><table><tr><tr><td><td>",
        "<frameset><body><p>both</frameset>",
        "<noscript><noscript><p></noscript>",
        "<div",
        "<a href=\"unterminated>text",
        "<!DOCTYPE><!DOCTYPE html><!---->",
        "<svg><math><foreignObject><table><td>x</svg>",
        "<template><td>x</template><p>",
        "<p>\xFF\xFE\xC3(\xED\xA0\x80 invalid utf-8",
        "&#0;&#xD800;&#1114112;&#",
        "<select><script>x</script><textarea></select>",
        "<plaintext><p>all text",
    };
    // Each input, the empty one included, must yield a document whose first element is HTML, with
    // consistent source indexes and a non-empty serialisation.
    for (const char* markup : cases) {
        SCOPED_TRACE(markup);
        auto document = LoadHtml(markup);
        ASSERT_TRUE(document);
        auto all = All(document.Get());
        ASSERT_GE(Length(all.Get()), 1);
        EXPECT_EQ(L"HTML", TagName(ItemAt(all.Get(), 0).Get()));
        ExpectSourceIndexesMatch(document.Get());
        EXPECT_FALSE(Serialize(document.Get()).empty());
    }
}

TEST(SerializerTest, ArbitraryBytesDoNotCrash) {
    // A fixed seed gives every round the same bytes on each run, so a failure repeats.
    std::mt19937 random(20240613);
    const std::string alphabet = "<>/=\"' abcdiv tablerframesetnoscript!-&#;\n\x80\xC3\xFF";
    // Lengths run from 0 to 399. Even rounds draw any byte value; odd rounds draw from markup
    // characters, tag-name letters and a few non-ASCII bytes, which reach tags and entities more
    // often.
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        size_t length = random() % 400;
        for (size_t i = 0; i < length; ++i) {
            bytes.push_back(round % 2 == 0 ? static_cast<char>(random() % 256)
                                           : alphabet[random() % alphabet.size()]);
        }
        SCOPED_TRACE(round);
        auto document = LoadHtml(bytes);
        ASSERT_TRUE(document);
        ExpectSourceIndexesMatch(document.Get());
        // The body (or frameset) takes any markup as its content.
        ComPtr<IHTMLElement> body;
        ASSERT_EQ(S_OK, document->get_body(body.GetAddressOf()));
        // get_body can return no element, and then only the parse is checked; otherwise the same
        // bytes, decoded as UTF-8, become the body's innerHTML.
        if (body) {
            EXPECT_EQ(S_OK, body->put_innerHTML(Bstr(snapvue::Utf8ToWide(bytes)).Get()));
            ExpectSourceIndexesMatch(document.Get());
        }
    }
}

}  // namespace
