// The platform's default URL security manager (CLSID_InternetSecurityManager).
//
// Zones (MapUrlToZone): file: and res: URLs are URLZONE_LOCAL_MACHINE; URLs with a host are
// URLZONE_INTRANET when the host has no dot ("intranet", "localhost") and URLZONE_INTERNET
// otherwise; every other URL (about:, mailto:, unknown schemes) is URLZONE_INTERNET.
//
// Policies (ProcessUrlAction): URLZONE_UNTRUSTED disallows everything; other zones allow every
// action except these, which are disallowed:
//   URLACTION_ACTIVEX_OVERRIDE_* (scripting or initialising controls not marked safe) outside
//   URLZONE_LOCAL_MACHINE, and URLACTION_DOWNLOAD_* in URLZONE_INTERNET.
// The result is S_OK for URLPOLICY_ALLOW and S_FALSE for URLPOLICY_DISALLOW; the policy is
// stored when pPolicy is given with cbPolicy >= 4. Java actions are answered with the same
// allow/disallow values.
//
// Security identifiers (GetSecurityId): the bytes of "<scheme>:<host>" (lower case, UTF-8;
// "file:" for file: URLs, "<scheme>:" for URLs without a host), followed by the zone as a 32-bit
// little-endian number.
//
// A site (SetSecuritySite) that offers IServiceProvider is asked once for
// SID_SInternetSecurityManager; that custom manager is asked first by MapUrlToZone,
// GetSecurityId, ProcessUrlAction and QueryCustomPolicy, and the defaults above answer only when
// it returns INET_E_DEFAULT_ACTION. QueryCustomPolicy knows no policy of its own:
// HRESULT_FROM_WIN32(ERROR_NOT_FOUND). SetZoneMapping and GetZoneMappings: E_NOTIMPL.
//
// Errors: E_INVALIDARG for a null or empty URL; E_INVALIDARG for null out-parameters;
// E_NOT_SUFFICIENT_BUFFER when *pcbSecurityId is too small (it then holds the size needed).
//
// Creating it: CoInternetCreateSecurityManager, or CoCreateInstance once RegisterUrlmonClasses
// has written its class into the registry (the class is served by the module "urlmon.so", which
// lives next to the platform library).
#pragma once

#include "platform/urlmon/urlmon.h"

// A new default security manager. pSP (may be null) is handed to SetSecuritySite when it offers
// IInternetSecurityMgrSite. E_POINTER for a null out-parameter, E_OUTOFMEMORY.
HRESULT CoInternetCreateSecurityManager(IServiceProvider* pSP, IInternetSecurityManager** ppSM,
                                        DWORD dwReserved);

namespace snapvue {

// The file name of the module serving the platform's URL moniker classes.
inline constexpr wchar_t kUrlmonModuleName[] = L"urlmon.so";

// Writes HKCR\CLSID\{CLSID_InternetSecurityManager} with InprocServer32 = kUrlmonModuleName
// (ThreadingModel "Both"). Returns the Win32 error of the first write that failed.
LONG RegisterUrlmonClasses();
// Removes that key; ERROR_SUCCESS also when it was not there.
LONG UnregisterUrlmonClasses();

// The class object for clsid (what the module's DllGetClassObject hands out):
// CLASS_E_CLASSNOTAVAILABLE for other classes, E_POINTER for a null object.
HRESULT GetUrlmonClassObject(REFCLSID clsid, REFIID riid, void** object);

}  // namespace snapvue
