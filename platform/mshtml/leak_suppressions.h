// Leak-checker suppressions for the libraries under the layout: fontconfig keeps its
// configuration and caches for the life of the process and never frees them. A program built
// with AddressSanitizer expands SNAPVUE_LEAK_SUPPRESSIONS() once, in its main file.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SNAPVUE_LEAK_SUPPRESSIONS()                                                     \
    extern "C" const char* __lsan_default_suppressions() {                              \
        return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\n" \
               "leak:libgdk_pixbuf-2.0.so\n";                                           \
    }
#else
#define SNAPVUE_LEAK_SUPPRESSIONS()
#endif
