// The adapter from the HTML5 parser (gumbo) to our tree: whole documents and fragments parsed
// in the context of an element, as the markup setters need. Any bytes parse; the parser repairs
// malformed markup and replaces invalid UTF-8.
#pragma once

#include <string_view>
#include <vector>

#include "platform/mshtml/node.h"

namespace snapvue::html {

// Detached nodes produced by a parse; the ones not taken are destroyed with this holder.
class ParsedNodes {
public:
    ParsedNodes() = default;
    ParsedNodes(const ParsedNodes&) = delete;
    ParsedNodes& operator=(const ParsedNodes&) = delete;
    ~ParsedNodes();

    const std::vector<Node*>& Nodes() const { return m_nodes; }
    // Hands every node over to the caller (who links them into a tree).
    std::vector<Node*> Release();

private:
    std::vector<Node*> m_nodes;
    friend void ParseDocument(Document*, std::string_view, ParsedNodes*);
    friend void ParseFragment(Document*, const Element*, std::string_view, ParsedNodes*);
};

// Parses a whole document (doctype, comments and the HTML element) into out, as nodes of
// document. Throws std::bad_alloc when memory runs out (out then holds what was built).
void ParseDocument(Document* document, std::string_view utf8, ParsedNodes* out);

// Parses markup as the content of context (an element of document; its tag chooses the
// parser's mode, so cells parse inside TR, frames inside FRAMESET). Throws std::bad_alloc.
void ParseFragment(Document* document, const Element* context, std::string_view utf8,
                   ParsedNodes* out);

}  // namespace snapvue::html
