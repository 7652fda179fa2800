// DllRegisterServer and DllUnregisterServer: the classes of the class table by their registry
// scripts, then the type library, with registration counts (platform/com/server_registration.h).
#include <new>

#include "platform/com/server_registration.h"
#include "platform/win/module.h"
#include "server/class_table.h"

// S_OK, or the first failure: of a class script (later classes and the type library are then not
// registered), of the type library's registration (tried twice), or E_FAIL when its count key
// cannot be opened.
extern "C" SNAPVUE_EXPORT HRESULT DllRegisterServer() {
    try {
        return snapvue::RegisterServer(snapvue::ThisModule(), snapvue::kServerClasses);
    } catch (...) {
        return E_FAIL;
    }
}

// Always S_OK: removing what is left of a registration must not fail an uninstall.
extern "C" SNAPVUE_EXPORT HRESULT DllUnregisterServer() {
    try {
        snapvue::UnregisterServer(snapvue::ThisModule(), snapvue::kServerClasses);
    } catch (...) {
    }
    return S_OK;
}
