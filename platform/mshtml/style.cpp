/*
 * Parses inline CSS declaration text into an ordered list of lower-cased names with their values,
 * and exposes an element's style attribute through Style. Style keeps no declarations of its own:
 * every read parses the current style attribute. Every write parses it, changes one entry or all
 * of them, and stores the result back as normalised text, removing the attribute when nothing is
 * left. Running out of memory during these steps becomes E_OUTOFMEMORY instead of an exception.
 */
#include "platform/mshtml/style.h"

#include <cwctype>
#include <new>

#include "platform/base/wide_string.h"
#include "platform/mshtml/element.h"

namespace snapvue::html {
namespace {}  // namespace

CssDeclarations CssDeclarations::Parse(std::wstring_view text) {
    CssDeclarations result;
    std::size_t start = 0;
    wchar_t quote = 0;
    int depth = 0;
    // Runs one step past the end so the last declaration is flushed even without a trailing
    // semicolon.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size()) {
            wchar_t c = text[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
                continue;
            }
            if (c == L'"' || c == L'\'') {
                quote = c;
                continue;
            }
            // Semicolons inside quotes or parentheses do not split, so background: url(a;b) stays
            // one declaration; an unmatched ) is ignored and an unclosed quote swallows the rest
            // of the text.
            if (c == L'(') ++depth;
            if (c == L')' && depth > 0) --depth;
            if (c != L';' || depth > 0) continue;
        }
        std::wstring_view declaration = text.substr(start, i - start);
        start = i + 1;
        // Split at the first colon only, so a: b:c gives name a and value b:c; text without a
        // colon is dropped.
        std::size_t colon = declaration.find(L':');
        if (colon == std::wstring_view::npos) continue;
        std::wstring_view name = TrimWhitespace(declaration.substr(0, colon));
        std::wstring_view value = TrimWhitespace(declaration.substr(colon + 1));
        if (name.empty()) continue;
        // An empty value removes the name through Set, and a repeated name overwrites the earlier
        // value in its first position.
        result.Set(name, value);
    }
    return result;
}

std::wstring CssDeclarations::Get(std::wstring_view name) const {
    std::wstring key = ToLower(name);
    for (const auto& [itemName, value] : m_items) {
        if (itemName == key) return value;
    }
    return {};
}

void CssDeclarations::Set(std::wstring_view name, std::wstring_view value) {
    // Names compare lower-cased, so COLOR and color are the same entry.
    std::wstring key = ToLower(name);
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->first != key) continue;
        if (value.empty()) {
            m_items.erase(it);
        } else {
            it->second = std::wstring(value);
        }
        return;
    }
    // New names go at the end, keeping the order of the text; an empty value for an absent name
    // adds nothing.
    if (!value.empty()) m_items.emplace_back(std::move(key), std::wstring(value));
}

std::wstring CssDeclarations::Text() const {
    std::wstring text;
    for (const auto& [name, value] : m_items) {
        if (!text.empty()) text += L"; ";
        // Names come out upper-case and values as stored, so color:red;width:5px reads back as
        // COLOR: red; WIDTH: 5px.
        text += ToUpper(name);
        text += L": ";
        text += value;
    }
    return text;
}

Style::Style(Element* element) : m_element(element), m_hold(static_cast<IHTMLElement*>(element)) {}

Style::~Style() {
    // Tells the owning element that this style is going away.
    m_element->DetachStyle(this);
}

CssDeclarations Style::Current() const {
    const std::wstring* text = m_element->FindAttribute(L"style");
    return text != nullptr ? CssDeclarations::Parse(*text) : CssDeclarations();
}

HRESULT Style::Put(std::wstring_view name, BSTR value) {
    try {
        CssDeclarations declarations = Current();
        // The new value is trimmed, so a value of only whitespace removes the declaration.
        declarations.Set(name, TrimWhitespace(BstrView(value)));
        std::wstring text = declarations.Text();
        // An empty result removes the attribute rather than leaving an empty style attribute.
        if (text.empty()) {
            m_element->RemoveAttribute(L"style");
        } else {
            m_element->SetAttribute(L"style", std::move(text));
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Style::Get(std::wstring_view name, BSTR* p) {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    // With p cleared above, the caller holds null if allocation throws; an absent name gives an
    // empty string, and Detach hands the string to the caller.
    try {
        Bstr value(std::wstring_view(Current().Get(name)));
        *p = value.Detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Style::put_cssText(BSTR v) {
    try {
        // The whole text is replaced by its normalised form: declarations without a colon or a
        // name are dropped, names are upper-cased and separators are rewritten.
        std::wstring text = CssDeclarations::Parse(BstrView(v)).Text();
        if (text.empty()) {
            m_element->RemoveAttribute(L"style");
        } else {
            m_element->SetAttribute(L"style", std::move(text));
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Style::get_cssText(BSTR* p) {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    try {
        Bstr value(std::wstring_view(Current().Text()));
        *p = value.Detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue::html
