// The showcase sample keeps its promises: every saved file named in the description exists,
// the frames and images of its pages resolve to addresses the description maps to saved files,
// and each object section's SourceIndex lands on the element it names.
#include <gtest/gtest.h>

#include <cwctype>
#include <fstream>
#include <map>
#include <string>

#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/wininet/wininet.h"
#include "tests/platform/browser/browser_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::Variant;

using Section = std::map<std::string, std::string>;  // lower-case key -> value

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::filesystem::path ShowcaseFolder() {
    return snapvue::test::FixturePath("../../samples/showcase").lexically_normal();
}

// The sections of a profile file (names and keys in lower case, the first duplicate wins).
std::map<std::string, Section> ReadProfile(const std::filesystem::path& file) {
    // Lines that come before any header are filed under the empty section name, since current
    // starts out empty; a line without '=' is ignored, and neither key nor value is trimmed, so
    // "total = 3" is stored under the key "total " rather than "total".
    std::map<std::string, Section> sections;
    std::ifstream in(file);
    std::string line, current;
    while (std::getline(in, line)) {
        // Dropping a trailing '\r' lets files with CRLF line ends parse the same as LF files;
        // without it every value would end in '\r' and the string comparisons below would fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // The name is the text between '[' and the first ']', lowered, so "[ShowCase]" becomes
            // "showcase"; with no ']' the npos - 1 length makes substr take the rest of the line.
            current = Lower(line.substr(1, line.find(']') - 1));
            continue;
        }
        size_t equals = line.find('=');
        if (equals != std::string::npos) {
            // emplace leaves an existing key untouched, which is how the first of two duplicate
            // keys wins; only the key is lowered and the value keeps its case.
            sections[current].emplace(Lower(line.substr(0, equals)), line.substr(equals + 1));
        }
    }
    return sections;
}

// Resolves a possibly relative address against the page's recorded address with WinINet; any
// failure, including a result longer than the 2048-character buffer, yields an empty string.
std::wstring Combine(const std::wstring& base, const std::wstring& relative) {
    wchar_t buffer[2048];
    DWORD length = 2048;
    if (!InternetCombineUrlW(base.c_str(), relative.c_str(), buffer, &length, 0)) return L"";
    // On success length holds the number of characters written, so the string is built from
    // exactly those characters.
    return std::wstring(buffer, length);
}

std::wstring Attribute(IHTMLElement* element, const wchar_t* name) {
    Bstr attribute(name);
    Variant value;
    // Flag 2 asks for the attribute as written in the source, so a src stays relative and must be
    // resolved with Combine before it can be matched against a recorded address; a missing
    // attribute or a value that is not a BSTR gives an empty string.
    if (FAILED(element->getAttribute(attribute.Get(), 2, &value)) || value.vt != VT_BSTR) {
        return L"";
    }
    return snapvue::BstrToWstring(value.bstrVal);
}

// With a tag, the document's whole collection is narrowed through tags(), which hands back an
// IDispatch that must be queried for the collection interface; with a null tag the whole
// collection is used as is.
std::vector<ComPtr<IHTMLElement>> Elements(IHTMLDocument2* document, const wchar_t* tag) {
    std::vector<ComPtr<IHTMLElement>> elements;
    ComPtr<IHTMLElementCollection> all;
    if (FAILED(document->get_all(all.GetAddressOf()))) return elements;
    ComPtr<IDispatch> tagged;
    ComPtr<IHTMLElementCollection> collection;
    if (tag != nullptr) {
        if (FAILED(all->tags(Variant(tag), tagged.GetAddressOf())) || !tagged) return elements;
        tagged->QueryInterface(IID_IHTMLElementCollection,
                               reinterpret_cast<void**>(collection.GetAddressOf()));
    } else {
        collection = all;
    }
    LONG length = 0;
    // If the query for the collection interface failed, collection stays null and the result is
    // empty.
    if (!collection || FAILED(collection->get_length(&length))) return elements;
    for (LONG i = 0; i < length; ++i) {
        ComPtr<IDispatch> item;
        ComPtr<IHTMLElement> element;
        if (SUCCEEDED(collection->item(Variant(i), Variant(), item.GetAddressOf())) && item) {
            item->QueryInterface(IID_IHTMLElement,
                                 reinterpret_cast<void**>(element.GetAddressOf()));
        }
        // A null entry is still pushed when an item cannot be fetched or queried, so positions in
        // the vector match positions in the collection, which the SourceIndex test relies on.
        elements.push_back(element);
    }
    return elements;
}

// Each test reads the profile fresh in SetUp and loads saved files into browsers that TearDown
// closes.
class ShowcaseSample : public testing::Test {
protected:
    void SetUp() override {
        // The ASSERT in SetUp stops the test before any COM call is made when COM could not be
        // initialized.
        ASSERT_EQ(m_com.Result(), S_OK);
        m_profile = ReadProfile(ShowcaseFolder() / "showcase.inf");
        ASSERT_TRUE(m_profile.count("showcase")) << ShowcaseFolder();
        m_snapshot = m_profile["showcase"];
        // std::stoi throws on a missing or non-numeric total, which fails the test instead of
        // leaving a count of zero.
        m_total = std::stoi(m_snapshot["total"]);
    }
    void TearDown() override {
        // Each browser that Show created is closed without saving, so no browser object outlives
        // its test.
        for (ComPtr<IWebBrowser2>& browser : m_browsers) {
            ComPtr<IOleObject> object;
            browser->QueryInterface(IID_IOleObject,
                                    reinterpret_cast<void**>(object.GetAddressOf()));
            if (object) object->Close(OLECLOSE_NOSAVE);
        }
    }

    // Builds a numbered key such as "filename" + 3 = "filename3"; the name must be lower case
    // because ReadProfile lowered every key, and operator[] gives an empty string for a key that
    // is absent.
    std::string Key(const char* name, int n) { return m_snapshot[name + std::to_string(n)]; }

    // The saved file n shown in a browser of its own.
    ComPtr<IHTMLDocument2> Show(int n) {
        // EXPECT rather than ASSERT is used here because ASSERT cannot return a value from a
        // non-void function; on failure a null document is returned and callers ASSERT on it.
        ComPtr<IWebBrowser2> browser;
        EXPECT_EQ(snapvue::CreateWebBrowser(IID_IWebBrowser2,
                                            reinterpret_cast<void**>(browser.GetAddressOf())),
                  S_OK);
        if (!browser) return nullptr;
        m_browsers.push_back(browser);
        // The browser is pointed straight at the saved file on disk; n is 1-based, as in the
        // profile's keys.
        Bstr url(snapvue::Utf8ToWide((ShowcaseFolder() / Key("filename", n)).string()).c_str());
        EXPECT_EQ(browser->Navigate(url.Get(), nullptr, nullptr, nullptr, nullptr), S_OK);
        // Messages are pumped until the page reports READYSTATE_COMPLETE, so the document and its
        // element collections are complete before they are read.
        EXPECT_TRUE(browsertest::PumpUntil([&] {
            READYSTATE state = READYSTATE_UNINITIALIZED;
            browser->get_ReadyState(&state);
            return state == READYSTATE_COMPLETE;
        }));
        ComPtr<IDispatch> shown;
        ComPtr<IHTMLDocument2> document;
        // get_Document can leave shown null, in which case a null document is returned.
        browser->get_Document(shown.GetAddressOf());
        if (shown) {
            shown->QueryInterface(IID_IHTMLDocument2,
                                  reinterpret_cast<void**>(document.GetAddressOf()));
        }
        return document;
    }

    // The number of the saved file recorded from url; 0 when none was.
    int FileOfUrl(const std::wstring& url) {
        // A linear search over 1..total by exact string equality, so the first recorded file with
        // that address wins.
        for (int n = 1; n <= m_total; ++n) {
            if (snapvue::Utf8ToWide(Key("url", n)) == url) return n;
        }
        return 0;
    }

    // Declared first so COM is set up before, and torn down after, every COM pointer member, since
    // members are destroyed in reverse order.
    snapvue::ComInitializer m_com;
    std::map<std::string, Section> m_profile;
    Section m_snapshot;
    int m_total = 0;
    std::vector<ComPtr<IWebBrowser2>> m_browsers;
};

TEST_F(ShowcaseSample, SavedFilesExistAndPagesReferToThem) {
    // With a total of zero every loop below would pass without checking anything.
    ASSERT_GT(m_total, 0);
    for (int n = 1; n <= m_total; ++n) {
        SCOPED_TRACE(Key("filename", n));
        EXPECT_TRUE(std::filesystem::is_regular_file(ShowcaseFolder() / Key("filename", n)));
        EXPECT_FALSE(Key("url", n).empty());
    }
    // The FRAME nav resolves to the saved file recorded for its name; main names a page that
    // was never saved (the viewer puts the file saved for main there), index + "f" + frame
    // number, as frames are matched by name.
    ComPtr<IHTMLDocument2> top = Show(1);
    ASSERT_TRUE(top);
    // The first saved file is taken to be the frameset page, and it must hold exactly two FRAME
    // elements.
    std::vector<ComPtr<IHTMLElement>> frames = Elements(top.Get(), L"FRAME");
    ASSERT_EQ(frames.size(), 2u);
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(frames[i]);
        std::wstring name = Attribute(frames[i].Get(), L"name");
        SCOPED_TRACE(snapvue::WideToUtf8(name));
        // Each frame's literal src is resolved against the frameset's recorded address and looked
        // up among the recorded addresses.
        int n = FileOfUrl(
            Combine(snapvue::Utf8ToWide(Key("url", 1)), Attribute(frames[i].Get(), L"src")));
        if (name == L"main") {
            EXPECT_EQ(n, 0);
        } else {
            ASSERT_NE(n, 0);
            EXPECT_EQ(snapvue::Utf8ToWide(Key("framename", n)), name);
        }
        // Unlike FileOfUrl this loop has no early exit, so the last file recorded under the
        // frame's name wins.
        int saved = 0;
        for (int k = 1; k <= m_total; ++k) {
            if (snapvue::Utf8ToWide(Key("framename", k)) == name) saved = k;
        }
        ASSERT_NE(saved, 0);
        // The expected name follows the frame's position: the second FRAME (i = 1) must be saved
        // as "indexf1.htm".
        EXPECT_EQ(Key("filename", saved), "indexf" + std::to_string(i) + ".htm");
    }
    // Every image of every page is a saved file too.
    int images = 0;
    for (int n = 1; n <= m_total; ++n) {
        // Only saved files ending in ".htm" are loaded as pages; other saved files are not scanned
        // for images.
        if (!Key("filename", n).ends_with(".htm")) continue;
        ComPtr<IHTMLDocument2> page = Show(n);
        ASSERT_TRUE(page);
        for (const ComPtr<IHTMLElement>& image : Elements(page.Get(), L"IMG")) {
            ASSERT_TRUE(image);
            std::wstring src = Attribute(image.Get(), L"src");
            SCOPED_TRACE(snapvue::WideToUtf8(src));
            // An image's src is resolved against the address recorded for the page that holds it,
            // not against the frameset's.
            EXPECT_NE(FileOfUrl(Combine(snapvue::Utf8ToWide(Key("url", n)), src)), 0);
            ++images;
        }
    }
    // The count covers every IMG across all loaded pages, so one extra or missing image anywhere
    // fails here.
    EXPECT_EQ(images, 2);
}

TEST_F(ShowcaseSample, ObjectSectionsLandOnTheElementsTheyName) {
    struct Case {
        const char* section;
        const wchar_t* id;  // null: the frame itself (SourceIndex -1)
        const wchar_t* tag;
    } cases[] = {
        {"BuyButton", L"buy", L"INPUT"},
        {"TeapotImage", L"teapot-image", L"IMG"},
        {"StockChartApplet", L"stock-chart", L"APPLET"},
        {"TourVideoObject", L"tour-video", L"OBJECT"},
        {"LargeSizeRadio", L"size-large", L"INPUT"},
        {"Logo", L"logo", L"IMG"},
        {"OffersLink", L"offers", L"A"},
        {"NavigationFrame", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // Section names are lowered before lookup because ReadProfile stored them in lower case.
        ASSERT_TRUE(m_profile.count(Lower(c.section)));
        Section& section = m_profile[Lower(c.section)];
        int sourceIndex = std::stoi(section["sourceindex"]);
        // Every object section is expected to sit in frameset index 0.
        EXPECT_EQ(section["framesetindex"], "0");
        int n = 0;
        // The loop stops at the first saved file whose frame name matches the section's
        // framesetname exactly, as raw UTF-8 text.
        for (int i = 1; i <= m_total && n == 0; ++i) {
            if (Key("framename", i) == section["framesetname"]) n = i;
        }
        ASSERT_NE(n, 0) << "no saved file for frame " << section["framesetname"];
        // For the frame itself only the SourceIndex of -1 is checked, and no page is loaded.
        if (c.id == nullptr) {
            EXPECT_EQ(sourceIndex, -1);
            continue;
        }
        ComPtr<IHTMLDocument2> page = Show(n);
        ASSERT_TRUE(page);
        // SourceIndex is read as a position in the page's whole element collection in source
        // order, which is why Elements keeps null entries in place.
        std::vector<ComPtr<IHTMLElement>> all = Elements(page.Get(), nullptr);
        std::string where = "not found";
        // The position of the element bearing the id is searched for only so a failure can say
        // where it really is; if several share the id, the last one is reported.
        for (size_t i = 0; i < all.size(); ++i) {
            Bstr id;
            if (all[i] && SUCCEEDED(all[i]->get_id(id.Out())) && id.ToWstring() == c.id) {
                where = "at " + std::to_string(i);
            }
        }
        // Both bounds are checked before all[sourceIndex] is used.
        ASSERT_GE(sourceIndex, 0);
        ASSERT_LT(static_cast<size_t>(sourceIndex), all.size()) << "the element is " << where;
        Bstr id, tag;
        all[sourceIndex]->get_id(id.Out());
        all[sourceIndex]->get_tagName(tag.Out());
        EXPECT_EQ(id.ToWstring(), c.id) << "the element is " << where;
        // The tag is compared with the spelling given in the case table.
        EXPECT_EQ(tag.ToWstring(), c.tag);
    }
}

}  // namespace
