// Markup of a tree in the engine's own style: upper-case tag names, attribute values quoted only
// when they need it, no end tag for void elements. Parsing the output gives the same tree back
// (for trees the parser built), so serialising again gives the same text.
#pragma once

#include <string>

#include "platform/mshtml/node.h"

namespace snapvue::html {

// The node and everything below it (a text node gives its escaped text).
std::wstring SerializeOuter(const Node& node);
// Everything below the node.
std::wstring SerializeInner(const Node& node);
// A whole document: doctype, comments and the root element.
std::wstring SerializeDocument(const Node& document);

}  // namespace snapvue::html
