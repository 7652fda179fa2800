// The laid-out rectangles of the shown documents, for `snapvue load --dump-layout`: per
// document (frame keys as in document_dump.h) every element of its `all` collection, in that
// order, with its source index, tag name and border box in document coordinates
// (getBoundingClientRect relative to the documentElement's, which is the document's origin
// whatever the scroll position and client edge). Elements without a box give 0 0 0 0.
#pragma once

#include "platform/mshtml/mshtml.h"
#include "tools/snapvue/output_writer.h"

namespace snapvue::tool {

// The rectangles of one document into out->elements (the frame key is the caller's). E_POINTER
// for null arguments; the failure of reading the `all` collection or the root element (out
// unchanged then); elements that fail to answer are left out.
HRESULT CollectLayout(IHTMLDocument2* document, DumpedLayoutDocument* out);

}  // namespace snapvue::tool
