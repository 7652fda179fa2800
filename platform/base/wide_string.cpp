/*
 * Compares, trims and changes case one wchar_t at a time through the C library's towlower,
 * towupper and iswspace, whose results follow the current C locale. Trimming returns views into
 * the argument, so its storage must outlive the result.
 */
#include "platform/base/wide_string.h"

#include <cwctype>

namespace snapvue {
namespace {

bool SameIgnoringCase(wchar_t a, wchar_t b) {
    return std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
}

}  // namespace

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameIgnoringCase(a[i], b[i])) return false;
    }
    return true;
}

bool EqualsIgnoringCase(const wchar_t* a, const wchar_t* b) {
    // Two nulls are unequal too, so a missing string never matches.
    if (a == nullptr || b == nullptr) return false;
    return EqualsIgnoringCase(std::wstring_view(a), std::wstring_view(b));
}

bool StartsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix) {
    // The length test runs first, so substr never goes out of range and a longer prefix gives
    // false.
    return text.size() >= prefix.size() &&
           EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoringCase(std::wstring_view text, std::wstring_view suffix) {
    return text.size() >= suffix.size() &&
           EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

std::wstring_view TrimWhitespace(std::wstring_view text) {
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

std::wstring_view TrimCharacters(std::wstring_view text, std::wstring_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    // Example: TrimCharacters(L"--a-b--", L"-") finds first = 2 and last = 4 and returns L"a-b";
    // with empty blanks the text comes back whole.
    if (first == std::wstring_view::npos) return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::wstring ToLower(std::wstring_view text) {
    std::wstring result(text);
    for (wchar_t& c : result) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return result;
}

std::wstring ToUpper(std::wstring_view text) {
    std::wstring result(text);
    for (wchar_t& c : result) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return result;
}

}  // namespace snapvue
