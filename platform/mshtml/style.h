// The inline style of an element: a view of its STYLE attribute as CSS declarations. Reading a
// property looks it up in the attribute; writing one rewrites the attribute in the engine's
// form ("DISPLAY: none; CURSOR: wait"). Properties the engine does not model are kept as
// written.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/mshtml/dispatch_tables.h"

namespace snapvue::html {

class Element;

// CSS declarations in order; names in lower case.
class CssDeclarations {
public:
    // Reads "name: value; ..." leniently: declarations without a colon or a name are dropped;
    // semicolons inside quotes or parentheses do not split.
    static CssDeclarations Parse(std::wstring_view text);

    // The value of a property, empty when it is missing.
    std::wstring Get(std::wstring_view name) const;
    // Sets a property (an empty value removes it); a new property goes to the end.
    void Set(std::wstring_view name, std::wstring_view value);
    // "NAME: value; NAME: value" (empty when there are none).
    std::wstring Text() const;

private:
    std::vector<std::pair<std::wstring, std::wstring>> m_items;
};

class Style final : public DispatchImpl<IHTMLStyle> {
public:
    // The element keeps a pointer to its one live style object and hands it out again.
    explicit Style(Element* element);

    HRESULT STDMETHODCALLTYPE put_display(BSTR v) override { return Put(L"display", v); }
    HRESULT STDMETHODCALLTYPE get_display(BSTR* p) override { return Get(L"display", p); }
    HRESULT STDMETHODCALLTYPE put_cursor(BSTR v) override { return Put(L"cursor", v); }
    HRESULT STDMETHODCALLTYPE get_cursor(BSTR* p) override { return Get(L"cursor", p); }
    // Replaces every declaration; an empty text removes the STYLE attribute.
    HRESULT STDMETHODCALLTYPE put_cssText(BSTR v) override;
    HRESULT STDMETHODCALLTYPE get_cssText(BSTR* p) override;

private:
    ~Style() override;
    HRESULT Put(std::wstring_view name, BSTR value);
    HRESULT Get(std::wstring_view name, BSTR* p);
    CssDeclarations Current() const;

    Element* m_element;
    ComPtr<IHTMLElement> m_hold;  // keeps the element alive while the style is
};

}  // namespace snapvue::html
