#include "platform/browser/browser_class.h"

#include "platform/browser/web_browser.h"
#include "platform/com/class_registration.h"

namespace snapvue {

LONG RegisterBrowserClasses() {
    return RegisterInprocClass(CLSID_WebBrowser, L"WebBrowser", kBrowserModuleName, L"Apartment");
}

LONG UnregisterBrowserClasses() {
    return UnregisterInprocClass(CLSID_WebBrowser);
}

HRESULT GetBrowserClassObject(REFCLSID clsid, REFIID riid, void** object) {
    static const ClassTableEntry kClasses[] = {
        ClassEntry<WebBrowser>(CLSID_WebBrowser),
    };
    return GetClassObjectFromTable(kClasses, clsid, riid, object);
}

}  // namespace snapvue
