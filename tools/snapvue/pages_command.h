// `snapvue pages`: opens one of the viewer's property pages on a new viewer, through the page
// protocol, as a host's property frame does; changes its controls as a person would, applies
// it when asked, and prints the page (password edits masked).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace snapvue::tool {

// Parses the arguments after `pages` and runs; exit codes: 0 done, 1 a failure, 2 bad options.
int RunPagesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string PagesUsage();

}  // namespace snapvue::tool
