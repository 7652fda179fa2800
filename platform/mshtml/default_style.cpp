/*
 * Holds the engine's base style sheet as one raw string literal, which DefaultStyleSheet returns
 * as a pointer. The rules set display types, margins, fonts, list markers, table borders, form
 * controls and the default sizes of embedded objects, in pixels or ems. A string literal has
 * static storage duration, so the pointer stays valid for the whole program, and callers must
 * neither free it nor write through it.
 */
#include "platform/mshtml/default_style.h"

namespace snapvue::html {

// Each call returns the same text. The literal begins with a newline, which CSS treats as
// whitespace.
const char* DefaultStyleSheet() {
    // Where selectors carry equal weight, the later rule wins. The table[border="0"] cell rules
    // come after the table[border] ones with the same selector shape, so border="0" turns the
    // inset 1px cell borders off again. These cell borders reach only cells that are direct
    // children of rows directly under the table or one of its three row groups. Nested lists lose
    // their vertical margins, and bullets step from disc to circle to square by depth.
    // input[type=hidden] is not displayed, and button-like inputs switch to an outset border with
    // auto width.
    return R"css(
html { display: block; }
head, script, style, title, meta, link, base, noscript, template, area, param, datalist,
noframes, rp, map { display: none; }
address, blockquote, center, dialog, div, figure, figcaption, footer, form, header, hr, legend,
listing, main, p, plaintext, pre, xmp, article, aside, h1, h2, h3, h4, h5, h6, hgroup, nav,
section, dir, dd, dl, dt, menu, ol, ul, fieldset, details, summary, optgroup, frameset,
frame { display: block; }
li { display: list-item; }
br { display: block; }
body { display: block; margin: 8px; }

p, blockquote, figure, listing, plaintext, pre, xmp, dl { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
address, i, cite, em, var, dfn { font-style: italic; }
center { text-align: center; }
dd { margin-left: 40px; }
dir, menu, ol, ul { margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ol ol, ol ul, ul ol, ul ul, ol menu, ul menu, menu ol, menu ul, menu menu { margin-top: 0;
margin-bottom: 0; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; }
ol ol ul, ol ul ul, ul ol ul, ul ul ul { list-style-type: square; }

h1 { margin-top: 0.67em; margin-bottom: 0.67em; font-size: 2em; font-weight: bold; }
h2 { margin-top: 0.83em; margin-bottom: 0.83em; font-size: 1.5em; font-weight: bold; }
h3 { margin-top: 1em; margin-bottom: 1em; font-size: 1.17em; font-weight: bold; }
h4 { margin-top: 1.33em; margin-bottom: 1.33em; font-size: 1em; font-weight: bold; }
h5 { margin-top: 1.67em; margin-bottom: 1.67em; font-size: 0.83em; font-weight: bold; }
h6 { margin-top: 2.33em; margin-bottom: 2.33em; font-size: 0.67em; font-weight: bold; }

b, strong { font-weight: bold; }
listing, plaintext, pre, xmp, code, kbd, samp, tt { font-family: monospace; }
pre, listing, xmp, plaintext { white-space: pre; }
nobr { white-space: nowrap; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: smaller; }
big { font-size: larger; }
sub { vertical-align: sub; font-size: smaller; }
sup { vertical-align: super; font-size: smaller; }
a:link, a:visited, a { color: #0000ee; text-decoration: underline; cursor: pointer; }
mark { background-color: yellow; color: black; }

table { display: table; border-collapse: separate; border-spacing: 2px; box-sizing: border-box;
text-indent: 0; }
caption { display: table-caption; text-align: center; }
colgroup { display: table-column-group; }
col { display: table-column; }
thead { display: table-row-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-row-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; font-weight: bold; }
table, td, th { border-color: gray; }
table[border] { border-style: outset; }
thead, tbody, tfoot, tr { border-color: inherit; }
table[border] > tr > td, table[border] > tr > th, table[border] > thead > tr > td,
table[border] > thead > tr > th, table[border] > tbody > tr > td, table[border] > tbody > tr > th,
table[border] > tfoot > tr > td, table[border] > tfoot > tr > th { border-width: 1px;
border-style: inset; }
table[border="0"] > tr > td, table[border="0"] > tr > th, table[border="0"] > thead > tr > td,
table[border="0"] > thead > tr > th, table[border="0"] > tbody > tr > td,
table[border="0"] > tbody > tr > th, table[border="0"] > tfoot > tr > td,
table[border="0"] > tfoot > tr > th { border-width: 0; border-style: none; }

hr { color: gray; border-style: inset; border-width: 1px; margin: 0.5em auto; height: 0; }
fieldset { margin-left: 2px; margin-right: 2px; border: 2px groove #c0c0c0;
padding: 0.35em 0.75em 0.625em; }
legend { padding-left: 2px; padding-right: 2px; }

img { display: inline-block; }
iframe { display: inline-block; border: 2px inset #c0c0c0; width: 300px; height: 150px; }
embed, object, applet { display: inline-block; width: 150px; height: 150px; }
input, select, button, textarea { display: inline-block; font-family: sans-serif;
font-size: 13.33px; border: 2px inset #c0c0c0; background-color: white; }
input { width: 150px; height: 18px; padding: 1px 2px; }
input[type=checkbox], input[type=radio] { width: 13px; height: 13px; margin: 3px 3px 3px 4px;
padding: 0; border-width: 1px; }
input[type=hidden] { display: none; }
input[type=submit], input[type=button], input[type=reset], button { border: 2px outset #c0c0c0;
background-color: #e0e0e0; padding: 1px 6px; width: auto; }
select { height: 19px; padding: 0 2px; }
textarea { width: 160px; height: 32px; padding: 2px; white-space: pre-wrap; }
)css";
}

}  // namespace snapvue::html
