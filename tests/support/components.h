// Registration of the components module (snapvue_components.so) for tests that create its
// classes by ProgID: loads the module, runs one of its registration entry points into the
// test program's registry store, and frees it again.
#pragma once

#include "platform/base/hresult.h"

namespace snapvue::test {

// DllRegisterServer of snapvue_components.so: its result, or HRESULT_FROM_WIN32 of the load
// failure, or CO_E_ERRORINDLL when the entry point is missing.
HRESULT RegisterComponents();
// DllUnregisterServer of snapvue_components.so, with the same failures.
HRESULT UnregisterComponents();

}  // namespace snapvue::test
