// The style sheet every document starts from: the rendering rules of HTML for the elements and
// presentational attributes the layout engine understands. THEAD and TFOOT are plain row groups
// in source order: the engine lays out no header or footer groups (their cells would collapse).
#pragma once

namespace snapvue::html {

const char* DefaultStyleSheet();

}  // namespace snapvue::html
