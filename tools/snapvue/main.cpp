// snapvue: the command-line container of the viewer.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/mshtml/sanitizer_suppressions.h"
#include "tools/snapvue/auth_command.h"
#include "tools/snapvue/load_command.h"
#include "tools/snapvue/pages_command.h"
#include "tools/snapvue/registration_commands.h"

namespace {

// Printed to stdout for asked-for help and to stderr with exit status 2 when the command is
// missing or unknown, so a script can tell a usage error from a command's own failure.
constexpr const char* kUsage =
    "usage: snapvue load (--inf FILE [--section NAME] [--path DIR] | --file FILE --url URL)\n"
    "                    [--setting NAME=VALUE]... [--timeout-ms N] [--json] [--dump]\n"
    "                          load a snapshot into the viewer and wait for it (load --help)\n"
    "       snapvue pages [--page SSVPropPage|UserPwdPP] [--set ID=VALUE]... [--apply] [--json]\n"
    "                          open a property page on a viewer (pages --help)\n"
    "       snapvue auth [--set ID=VALUE]... [--store] [--advanced] [--json]\n"
    "                          the authentication control and dialog (auth --help)\n"
    "       snapvue register        register the modules\n"
    "       snapvue unregister      unregister the modules\n"
    "       snapvue reg query KEY   show a registry key's values and subkeys\n"
    "       snapvue --help          this text\n";

}  // namespace

SNAPVUE_SANITIZER_SUPPRESSIONS()

int main(int argc, char** argv) {
    // No command at all is a usage error: the text goes to stderr and the status is 2, the same as
    // for an unknown command.
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* command = argv[1];
    // Help asked for in any of three spellings is not an error, so it goes to stdout with status
    // 0.
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 ||
        std::strcmp(command, "help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::strcmp(command, "load") == 0) {
        // Each subcommand gets only what follows its name, argv[2] up to argc, and its return
        // value becomes the exit status; for `snapvue load --json --dump` it receives {"--json",
        // "--dump"}.
        return snapvue::tool::RunLoadCommand(std::vector<std::string>(argv + 2, argv + argc),
                                             std::cout, std::cerr);
    }
    if (std::strcmp(command, "pages") == 0) {
        return snapvue::tool::RunPagesCommand(std::vector<std::string>(argv + 2, argv + argc),
                                              std::cout, std::cerr);
    }
    if (std::strcmp(command, "auth") == 0) {
        return snapvue::tool::RunAuthCommand(std::vector<std::string>(argv + 2, argv + argc),
                                             std::cout, std::cerr);
    }
    // register and unregister read no further arguments, so any extra ones are ignored; the bool
    // chooses between registering (true) and unregistering (false).
    if (std::strcmp(command, "register") == 0) {
        return snapvue::tool::RunRegistration(true, std::cout, std::cerr);
    }
    if (std::strcmp(command, "unregister") == 0) {
        return snapvue::tool::RunRegistration(false, std::cout, std::cerr);
    }
    if (std::strcmp(command, "reg") == 0) {
        // reg receives the rest of the line, so `snapvue reg query KEY` passes {"query", "KEY"}.
        return snapvue::tool::RunReg(std::vector<std::string>(argv + 2, argv + argc), std::cout,
                                     std::cerr);
    }
    // Any other first argument is named on stderr before the usage text, and the status is 2.
    std::fprintf(stderr, "snapvue: unknown command '%s'\n", command);
    std::fputs(kUsage, stderr);
    return 2;
}
