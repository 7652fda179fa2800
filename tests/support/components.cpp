/*
 * Registers and unregisters the components module by file name through the shared server-module
 * registration helpers.
 */
#include "tests/support/components.h"

#include "platform/com/class_registration.h"

namespace snapvue::test {

HRESULT RegisterComponents() {
    return RegisterServerModule(L"snapvue_components.so");
}

HRESULT UnregisterComponents() {
    return UnregisterServerModule(L"snapvue_components.so");
}

}  // namespace snapvue::test
