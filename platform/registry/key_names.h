// Names and paths of registry keys and values: case folding for comparison and splitting of
// "\"-separated subkey paths. Internal to the registry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace snapvue::registry {

// Longest key name (one path segment) and value name, in characters.
inline constexpr std::size_t kMaxKeyNameChars = 255;
inline constexpr std::size_t kMaxValueNameChars = 16383;

// The UTF-8 form of name under full Unicode case folding ("Straße" and "STRASSE" fold alike).
// Code points that are not Unicode scalar values fold as U+FFFD.
std::string FoldName(std::wstring_view name);

// Splits a subkey path into its names. Returns false (and leaves segments empty) when a name
// is empty (a leading "\" or "\\" inside) or longer than kMaxKeyNameChars. One trailing "\" is
// tolerated; an empty path gives no segments.
bool SplitKeyPath(std::wstring_view path, std::vector<std::wstring_view>& segments);

}  // namespace snapvue::registry
