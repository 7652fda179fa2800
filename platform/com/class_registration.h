// Registering an in-process class by hand: the CLSID key with its description and
// InprocServer32 (module file name, ThreadingModel). Used by the platform's own small modules.
#pragma once

#include "platform/com/guid.h"

namespace snapvue {

// Writes HKCR\CLSID\{clsid} (default: description) and its InprocServer32 key (default:
// moduleFileName, "ThreadingModel": threadingModel). A Win32 error code; ERROR_NOT_ENOUGH_MEMORY
// when memory runs out.
LONG RegisterInprocClass(REFCLSID clsid, const wchar_t* description, const wchar_t* moduleFileName,
                         const wchar_t* threadingModel);
// Removes HKCR\CLSID\{clsid} with everything below it; ERROR_SUCCESS when it is not there.
LONG UnregisterInprocClass(REFCLSID clsid);

}  // namespace snapvue
