// The WebBrowser control as a creatable class: CoCreateInstance(CLSID_WebBrowser) once
// RegisterBrowserClasses has written the class into the registry. The class lives in the
// platform library; the module "browser.so" (next to it) only hands out its class object.
#pragma once

#include "platform/browser/exdisp.h"
#include "platform/com/class_factory.h"

namespace snapvue {

// The file name of the module serving the browser class.
inline constexpr wchar_t kBrowserModuleName[] = L"browser.so";

// Writes HKCR\CLSID\{CLSID_WebBrowser} and HKCR\CLSID\{CLSID_HtmlBehaviorFactory} (the engine's
// behaviour factory, served by the same module) with InprocServer32 = kBrowserModuleName
// (ThreadingModel "Apartment"). Returns the Win32 error of the first write that failed.
LONG RegisterBrowserClasses();
// Removes those keys; ERROR_SUCCESS also when it was not there.
LONG UnregisterBrowserClasses();
// The class object for clsid (what the module's DllGetClassObject hands out):
// CLASS_E_CLASSNOTAVAILABLE for other classes, E_POINTER for a null object.
HRESULT GetBrowserClassObject(REFCLSID clsid, REFIID riid, void** object);

}  // namespace snapvue
