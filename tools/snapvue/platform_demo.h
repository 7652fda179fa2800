// The demonstration `snapvue demo` runs until the viewer exists: what the platform and the host
// utilities do, end to end, in this process.
#pragma once

namespace snapvue::tool {

// Prints each step; returns the process exit code (0 when every step worked).
int RunPlatformDemo();

}  // namespace snapvue::tool
