// The style sheet every document starts from: the rendering rules of HTML for the elements and
// presentational attributes the layout engine understands.
#pragma once

namespace snapvue::html {

const char* DefaultStyleSheet();

}  // namespace snapvue::html
