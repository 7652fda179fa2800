// `snapvue load`: loads a snapshot into the viewer control and reports what happens.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/snapvue/load_options.h"
#include "tools/snapvue/output_writer.h"

namespace snapvue::tool {

// Exit codes of `snapvue load`.
inline constexpr int kExitLoaded = 0;    // OnLoadComplete arrived (and --dump worked)
inline constexpr int kExitFailed = 1;    // creation, siting, settings, the load or the dump failed
inline constexpr int kExitUsage = 2;     // the options do not make sense
inline constexpr int kExitTimedOut = 3;  // no OnLoadComplete within --timeout-ms

// Runs one load with parsed options, writing through writer. Enters the calling thread into a
// single-threaded apartment for the run (a thread already in one stays in it) and releases the
// viewer before leaving it.
int RunLoad(const LoadOptions& options, OutputWriter& writer);

// The whole command over the arguments after `load`: --help prints the usage to out (exit 0),
// bad options print the complaint and the usage to err (kExitUsage); otherwise RunLoad with a
// text or JSON writer on out and err.
int RunLoadCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace snapvue::tool
