#include "tests/support/components.h"

#include "platform/win/module.h"

namespace snapvue::test {
namespace {

HRESULT CallEntryPoint(const char* name) {
    HMODULE module = LoadLibraryW(L"snapvue_components.so");
    if (module == nullptr) return HRESULT_FROM_WIN32(static_cast<LONG>(GetLastError()));
    using EntryPoint = HRESULT (*)();
    auto entry = reinterpret_cast<EntryPoint>(GetProcAddress(module, name));
    HRESULT hr = entry != nullptr ? entry() : CO_E_ERRORINDLL;
    FreeLibrary(module);
    return hr;
}

}  // namespace

HRESULT RegisterComponents() {
    return CallEntryPoint("DllRegisterServer");
}

HRESULT UnregisterComponents() {
    return CallEntryPoint("DllUnregisterServer");
}

}  // namespace snapvue::test
