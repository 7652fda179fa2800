// asmhook.so: the hooking library. SetHook makes a replacement procedure run before every call
// the HTML engine makes through a target code address, with a pointer to the call's argument
// words (word 0 the interface pointer, then the arguments); the replaced operation still runs.
// It works on the engine's hookable call points (platform/mshtml/behavior.h): no machine code is
// patched, so only the engine's own calls through those addresses are seen.
#include "platform/com/class_factory.h"
#include "platform/mshtml/behavior.h"

// TRUE when the pair is now registered (also when it already was). reserved is ignored.
extern "C" SNAPVUE_EXPORT BOOL SetHook(const void* target, snapvue::html::CallHook replacement,
                                       ULONG_PTR /*reserved*/) {
    return SUCCEEDED(snapvue::html::SetCallHook(target, replacement)) ? TRUE : FALSE;
}

// TRUE when the pair was registered and is now removed.
extern "C" SNAPVUE_EXPORT BOOL UnsetHook(const void* target, snapvue::html::CallHook replacement) {
    return snapvue::html::UnsetCallHook(target, replacement) == S_OK ? TRUE : FALSE;
}
