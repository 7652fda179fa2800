// Helpers of the HTML engine tests: documents from markup, and short readers of elements and
// collections.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/variant.h"
#include "platform/mshtml/document.h"

namespace snapvue::test {

using html::Document;

// Parses markup into a document at url; a creation failure is recorded as a test failure and the
// returned pointer is checked by the caller.
inline ComPtr<IHTMLDocument2> LoadHtml(const std::string& markup,
                                       const std::wstring& url = L"http://host/page.html") {
    ComPtr<IHTMLDocument2> document;
    EXPECT_EQ(S_OK, html::CreateHtmlDocument(markup, url, document.GetAddressOf()));
    return document;
}

inline ComPtr<IHTMLElementCollection> All(IHTMLDocument2* document) {
    ComPtr<IHTMLElementCollection> all;
    EXPECT_EQ(S_OK, document->get_all(all.GetAddressOf()));
    return all;
}

// Filters collection by tag name; returns null when tags yields no object, so callers can test the
// result before using it.
inline ComPtr<IHTMLElementCollection> Tags(IHTMLElementCollection* collection, const wchar_t* tag) {
    ComPtr<IDispatch> result;
    EXPECT_EQ(S_OK, collection->tags(Variant(tag), result.GetAddressOf()));
    ComPtr<IHTMLElementCollection> tags;
    if (result) {
        EXPECT_EQ(S_OK, result.As(&tags));
    }
    return tags;
}

inline LONG Length(IHTMLElementCollection* collection) {
    // -1 stays when get_length fails, so a failure cannot pass as an empty collection.
    LONG length = -1;
    EXPECT_EQ(S_OK, collection->get_length(&length));
    return length;
}

// The item at index as an element (null when there is none).
inline ComPtr<IHTMLElement> ItemAt(IHTMLElementCollection* collection, LONG index) {
    ComPtr<IDispatch> item;
    EXPECT_EQ(S_OK, collection->item(Variant(index), Variant(), item.GetAddressOf()));
    ComPtr<IHTMLElement> element;
    if (item) {
        EXPECT_EQ(S_OK, item.As(&element));
    }
    return element;
}

// The first element whose id is id.
inline ComPtr<IHTMLElement> ById(IHTMLDocument2* document, const wchar_t* id) {
    ComPtr<IDispatch> item;
    // Passing 0 as the second index picks the first of several elements sharing the id, so a
    // single element comes back rather than a collection.
    EXPECT_EQ(S_OK, All(document)->item(Variant(id), Variant(LONG{0}), item.GetAddressOf()));
    ComPtr<IHTMLElement> element;
    if (item) {
        EXPECT_EQ(S_OK, item.As(&element));
    }
    return element;
}

inline std::wstring TagName(IHTMLElement* element) {
    Bstr name;
    EXPECT_EQ(S_OK, element->get_tagName(name.Out()));
    return name.ToWstring();
}

inline std::wstring OuterHtml(IHTMLElement* element) {
    Bstr text;
    EXPECT_EQ(S_OK, element->get_outerHTML(text.Out()));
    return text.ToWstring();
}

inline std::wstring InnerHtml(IHTMLElement* element) {
    Bstr text;
    EXPECT_EQ(S_OK, element->get_innerHTML(text.Out()));
    return text.ToWstring();
}

inline LONG SourceIndex(IHTMLElement* element) {
    // -2 lies outside every valid index and apart from -1, so an unwritten value fails any
    // comparison.
    LONG index = -2;
    EXPECT_EQ(S_OK, element->get_sourceIndex(&index));
    return index;
}

// The tag names of a collection, in its order, joined by blanks.
inline std::wstring TagList(IHTMLElementCollection* collection) {
    std::wstring list;
    LONG length = Length(collection);
    for (LONG i = 0; i < length; ++i) {
        ComPtr<IHTMLElement> element = ItemAt(collection, i);
        // A missing item stops the walk and marks the gap, so a collection of a DIV then nothing
        // reads "DIV <null>".
        if (!element) return list + L" <null>";
        if (!list.empty()) list += L' ';
        list += TagName(element.Get());
    }
    return list;
}

// Every element of all reports its own position as its source index.
inline void ExpectSourceIndexesMatch(IHTMLDocument2* document) {
    ComPtr<IHTMLElementCollection> all = All(document);
    LONG length = Length(all.Get());
    for (LONG i = 0; i < length; ++i) {
        ComPtr<IHTMLElement> element = ItemAt(all.Get(), i);
        ASSERT_TRUE(element) << "no element at " << i;
        ASSERT_EQ(i, SourceIndex(element.Get())) << "at " << i;
    }
    // One past the end must give no element, so the collection holds nothing beyond its reported
    // length.
    EXPECT_FALSE(ItemAt(all.Get(), length));
}

// Converts through UTF-8 so wide text can join std::string expectations and failure messages.
inline std::string Narrow(const std::wstring& text) {
    return WideToUtf8(text);
}

}  // namespace snapvue::test
