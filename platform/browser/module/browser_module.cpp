// browser.so: the module through which CoCreateInstance reaches the platform's WebBrowser
// control. The class lives in the platform library; this module only hands out its class object,
// so it holds no state and may be unloaded at any time.
#include "platform/browser/browser_class.h"

extern "C" SNAPVUE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    return snapvue::GetBrowserClassObject(clsid, riid, object);
}

extern "C" SNAPVUE_EXPORT HRESULT DllCanUnloadNow() {
    return S_OK;
}

extern "C" SNAPVUE_EXPORT HRESULT DllRegisterServer() {
    return HRESULT_FROM_WIN32(snapvue::RegisterBrowserClasses());
}

extern "C" SNAPVUE_EXPORT HRESULT DllUnregisterServer() {
    return HRESULT_FROM_WIN32(snapvue::UnregisterBrowserClasses());
}
