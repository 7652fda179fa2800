// A document laid out by litehtml: our tree is written out as markup (every element tagged with
// its position in source order), parsed by litehtml with the default style sheet, rendered at
// the content width, and each litehtml element's box is mapped back to our element. The parsed
// page stays alive for hit testing and painting until the next layout.
#pragma once

#include <cairo.h>
#include <litehtml/litehtml.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/mshtml/litehtml_container.h"

namespace snapvue::html {

class Document;
class Element;
class Layout;

class LitehtmlPage {
public:
    // Lays out document for a content area of width x height into layout's boxes.
    LitehtmlPage(Layout& layout, Document& document, LONG width, LONG height,
                 const PictureStore* pictures);
    LitehtmlPage(const LitehtmlPage&) = delete;
    LitehtmlPage& operator=(const LitehtmlPage&) = delete;

    // The deepest of our elements drawn at a point of document coordinates; null for none.
    Element* HitTest(LONG x, LONG y) const;
    // Draws the page with the document's origin at (x, y); clip in target coordinates.
    void Paint(cairo_t* cairo, int x, int y, const RECT& clip) const;

    // The markup litehtml parses for a document (exposed for tests and benchmarks).
    static std::string Markup(Document& document, std::vector<Element*>* elements);

private:
    void Map(Layout& layout, const litehtml::element::ptr& element, bool positioned, LONG zIndex);

    std::unique_ptr<LitehtmlContainer> m_container;
    litehtml::document::ptr m_document;
    std::vector<Element*> m_elements;  // by the index written into the markup
    std::unordered_map<const litehtml::element*, Element*> m_ours;
};

}  // namespace snapvue::html
