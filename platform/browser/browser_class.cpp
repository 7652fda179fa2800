/*
 * Registers, unregisters and serves the two classes that the browser module hands out, both as
 * apartment-threaded in-process classes under kBrowserModuleName.
 */
#include "platform/browser/browser_class.h"

#include "platform/browser/web_browser.h"
#include "platform/com/class_registration.h"
#include "platform/mshtml/behavior.h"

namespace snapvue {

LONG RegisterBrowserClasses() {
    LONG error =
        RegisterInprocClass(CLSID_WebBrowser, L"WebBrowser", kBrowserModuleName, L"Apartment");
    // Stops at the first failure, so a failed second write can leave CLSID_WebBrowser registered.
    if (error != ERROR_SUCCESS) return error;
    return RegisterInprocClass(CLSID_HtmlBehaviorFactory, L"HTML behaviour factory",
                               kBrowserModuleName, L"Apartment");
}

LONG UnregisterBrowserClasses() {
    LONG error = UnregisterInprocClass(CLSID_WebBrowser);
    LONG behaviors = UnregisterInprocClass(CLSID_HtmlBehaviorFactory);
    // Both removals always run; when both fail, the WebBrowser error is the one returned.
    return error != ERROR_SUCCESS ? error : behaviors;
}

HRESULT GetBrowserClassObject(REFCLSID clsid, REFIID riid, void** object) {
    // Built once on the first call as a static local, then shared by every lookup.
    static const ClassTableEntry kClasses[] = {
        ClassEntry<WebBrowser>(CLSID_WebBrowser),
        ClassEntry<html::BehaviorFactory>(CLSID_HtmlBehaviorFactory),
    };
    return GetClassObjectFromTable(kClasses, clsid, riid, object);
}

}  // namespace snapvue
