// Registering in-process classes: by hand (the CLSID key with its description and InprocServer32),
// as the platform's own small modules do, or by calling a module's own registration entry points.
#pragma once

#include "platform/base/guid.h"

namespace snapvue {

// Writes HKCR\CLSID\{clsid} (default: description) and its InprocServer32 key (default:
// moduleFileName, "ThreadingModel": threadingModel). A Win32 error code; ERROR_NOT_ENOUGH_MEMORY
// when memory runs out.
LONG RegisterInprocClass(REFCLSID clsid, const wchar_t* description, const wchar_t* moduleFileName,
                         const wchar_t* threadingModel);
// Removes HKCR\CLSID\{clsid} with everything below it; ERROR_SUCCESS when it is not there.
LONG UnregisterInprocClass(REFCLSID clsid);

// Loads a module by file name (the module search path applies), calls its DllRegisterServer or
// DllUnregisterServer and frees it again: the entry point's HRESULT, HRESULT_FROM_WIN32 of the
// load error, or CO_E_ERRORINDLL when the module lacks the entry point.
HRESULT RegisterServerModule(const wchar_t* fileName);
HRESULT UnregisterServerModule(const wchar_t* fileName);

}  // namespace snapvue
