// snapvue: the command-line container of the viewer. Until the viewer exists it runs a smaller
// demonstration of the platform underneath it.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/guid.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: snapvue demo\n");
    return 2;
}

int Demo() {
    std::printf("Snapvue platform demonstration (the viewer itself is not built yet).\n");
    GUID guid{};
    const wchar_t* text = L"{0123ABCD-4567-89EF-0123-456789ABCDEF}";
    if (FAILED(CLSIDFromString(text, &guid))) return 1;
    std::printf("GUID round trip: %ls -> %ls\n", text, snapvue::FormatGuid(guid).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    if (std::strcmp(argv[1], "demo") == 0) return Demo();
    return Usage();
}
