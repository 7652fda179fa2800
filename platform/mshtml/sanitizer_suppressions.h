// Sanitizer suppressions for the libraries under the layout. fontconfig keeps its configuration
// and caches for the life of the process and never frees them; pango initialises fontconfig on
// a thread of its own, with atomics the thread checker cannot see (its reports stop inside
// those uninstrumented libraries). A program built with a sanitizer expands
// SNAPVUE_SANITIZER_SUPPRESSIONS() once, in its main file.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SNAPVUE_SANITIZER_SUPPRESSIONS()                                                \
    extern "C" const char* __lsan_default_suppressions() {                              \
        return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\n" \
               "leak:libgdk_pixbuf-2.0.so\n";                                           \
    }
#elif defined(__SANITIZE_THREAD__)
#define SNAPVUE_SANITIZER_SUPPRESSIONS()                                                \
    extern "C" const char* __tsan_default_suppressions() {                              \
        return "race:libfontconfig.so\nrace:libpango-1.0.so\nrace:libpangoft2-1.0.so\n" \
               "race:libpangocairo-1.0.so\nrace:libcairo.so\nrace:libglib-2.0.so\n"     \
               "race:libgobject-2.0.so\n";                                              \
    }
#else
#define SNAPVUE_SANITIZER_SUPPRESSIONS()
#endif
