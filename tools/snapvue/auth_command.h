// `snapvue auth`: the authentication control in the container's window, over the host options
// the container keeps in the registry store; shows its fields (the password masked), changes them
// as a person would, stores them, switches them read-only, and opens the advanced
// authentication dialog, which it prints and drives before closing it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace snapvue::tool {

// Exit codes: 0 done, 1 a failure, 2 bad options.
int RunAuthCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string AuthUsage();

}  // namespace snapvue::tool
