// snapvue: the command-line container of the viewer.
#include <cstdio>
#include <cstring>

#include "tools/snapvue/platform_demo.h"
#include "tools/snapvue/registration_commands.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: snapvue demo            run the demonstration of what is built so far\n"
                 "       snapvue register        register the modules\n"
                 "       snapvue unregister      unregister the modules\n"
                 "       snapvue reg query KEY   show a registry key\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    if (std::strcmp(argv[1], "demo") == 0) return snapvue::tool::RunPlatformDemo();
    if (std::strcmp(argv[1], "register") == 0) return snapvue::tool::RunRegistration(true);
    if (std::strcmp(argv[1], "unregister") == 0) return snapvue::tool::RunRegistration(false);
    if (std::strcmp(argv[1], "reg") == 0) return snapvue::tool::RunReg(argc - 2, argv + 2);
    return Usage();
}
