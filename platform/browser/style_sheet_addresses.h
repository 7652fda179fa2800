// The addresses in a style sheet's text (url(...) values and @import strings) made absolute,
// so that a sheet loaded from one address can be used by a document at another: relative
// addresses in a sheet count from the sheet, not from the document that links it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace snapvue {

// Returns text with every address inside url(...) and after @import passed through resolve
// (UTF-16 in, UTF-16 out; an empty answer keeps the address as written). Comments and other
// strings are copied untouched; rewritten addresses are written as double-quoted CSS strings.
std::string ResolveStyleSheetAddresses(
    std::string_view text, const std::function<std::wstring(const std::wstring&)>& resolve);

}  // namespace snapvue
