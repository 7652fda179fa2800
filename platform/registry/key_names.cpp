/*
 * Implements case folding of names with ICU and splitting of subkey paths; names are compared by
 * their folded UTF-8 form.
 */
#include "platform/registry/key_names.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace snapvue::registry {

std::string FoldName(std::wstring_view name) {
    std::u32string scalars;
    scalars.reserve(name.size());
    for (wchar_t c : name) {
        auto code = static_cast<char32_t>(c);
        // Surrogate code units and values above U+10FFFF become U+FFFD. Each wchar_t is taken as
        // one code point, so a UTF-16 surrogate pair folds as two U+FFFD.
        bool scalar = code < 0xD800 || (code > 0xDFFF && code <= 0x10FFFF);
        scalars += scalar ? code : U'\uFFFD';
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF32(
        reinterpret_cast<const UChar32*>(scalars.data()), static_cast<int32_t>(scalars.size()));
    text.foldCase(U_FOLD_CASE_DEFAULT);
    std::string folded;
    text.toUTF8String(folded);
    return folded;
}

// Segments point into path's storage and are valid only while that text lives.
bool SplitKeyPath(std::wstring_view path, std::vector<std::wstring_view>& segments) {
    segments.clear();
    if (path.empty()) return true;
    if (path.front() == L'\\') return false;
    // "a\" gives ["a"], but "a\\" still ends in "\" after this and fails on its empty last name.
    if (path.back() == L'\\') path.remove_suffix(1);
    std::vector<std::wstring_view> found;
    while (true) {
        std::size_t end = path.find(L'\\');
        std::wstring_view name = path.substr(0, end);
        if (name.empty() || name.size() > kMaxKeyNameChars) return false;
        found.push_back(name);
        if (end == std::wstring_view::npos) break;
        path.remove_prefix(end + 1);
    }
    // Names are collected in found and moved in only on success, so segments is empty after any
    // failure.
    segments = std::move(found);
    return true;
}

}  // namespace snapvue::registry
