// snapvue: the command-line container of the viewer.
#include <cstdio>
#include <cstring>

#include "tools/snapvue/platform_demo.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: snapvue demo    run the demonstration of what is built so far\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    if (std::strcmp(argv[1], "demo") == 0) return snapvue::tool::RunPlatformDemo();
    return Usage();
}
