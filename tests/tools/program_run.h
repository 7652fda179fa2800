// Runs a program as a child process and collects what it did: its exit code or the signal that
// ended it, its standard output and error, and how long it ran. A child that outlives its limit
// is killed, so a hang fails the test instead of stopping it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace containertest {

struct ProgramRun {
    bool started = false;
    bool exited = false;  // ended through exit (exitCode holds its code)
    int exitCode = -1;
    int signal = 0;       // the signal that ended it, 0 when it exited
    bool killed = false;  // killed by us at the limit
    std::string out;
    std::string err;
    std::chrono::milliseconds elapsed{0};
};

// Starts program with args (no shell), standard input from /dev/null and the environment of
// this process, and waits for it for at most limit.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      std::chrono::milliseconds limit);

}  // namespace containertest
