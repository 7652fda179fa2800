// The per-resource styles of an XML snapshot. The CSS text of a document's resource reaches the
// document through a companion STYLE element added at the end of its HEAD (at the start of its
// BODY when it has no HEAD), so the page's own markup is left as it was saved.
#pragma once

#include <map>
#include <string>

#include "platform/mshtml/mshtml.h"

namespace snapvue {

// Adds <STYLE>css</STYLE> to document. "</" inside css is written "<\/", so the text cannot end
// the element early. E_POINTER for a null document; S_FALSE when the document has neither HEAD
// nor BODY; the engine's failure otherwise.
HRESULT ApplyResourceStyle(IHTMLDocument2* document, const std::wstring& css);

// Looks the document's URL (without its content type) up in styles and applies what it finds.
// S_FALSE when there is no entry; otherwise as ApplyResourceStyle.
HRESULT ApplyResourceStyles(IHTMLDocument2* document,
                            const std::map<std::wstring, std::wstring>& styles);

}  // namespace snapvue
