// snapvue: the command-line container of the viewer.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tools/snapvue/load_command.h"
#include "tools/snapvue/platform_demo.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: snapvue demo    run the demonstration of what is built so far\n"
                 "       snapvue load (--inf FILE [--section NAME] [--path DIR] |\n"
                 "                     --file FILE --url URL)\n"
                 "                    [--setting NAME=VALUE]... [--timeout-ms N] [--json] "
                 "[--dump]\n"
                 "                       load a snapshot into the viewer and wait for it "
                 "(load --help)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    if (std::strcmp(argv[1], "demo") == 0) return snapvue::tool::RunPlatformDemo();
    if (std::strcmp(argv[1], "load") == 0) {
        return snapvue::tool::RunLoadCommand(std::vector<std::string>(argv + 2, argv + argc),
                                             std::cout, std::cerr);
    }
    return Usage();
}
