// urlmon.so: the module through which CoCreateInstance reaches the platform's URL moniker
// classes. The classes live in the platform library; this module only hands out their class
// objects, so it holds no state and may be unloaded at any time.
#include "platform/urlmon/security_manager.h"

extern "C" SNAPVUE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    return snapvue::GetUrlmonClassObject(clsid, riid, object);
}

extern "C" SNAPVUE_EXPORT HRESULT DllCanUnloadNow() {
    return S_OK;
}

extern "C" SNAPVUE_EXPORT HRESULT DllRegisterServer() {
    return HRESULT_FROM_WIN32(snapvue::RegisterUrlmonClasses());
}

extern "C" SNAPVUE_EXPORT HRESULT DllUnregisterServer() {
    return HRESULT_FROM_WIN32(snapvue::UnregisterUrlmonClasses());
}
