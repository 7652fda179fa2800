#include "tests/support/product_module.h"

namespace snapvue::test {
namespace {

constexpr const wchar_t* kProductModule = L"snapvue.so";

HRESULT CallEntryPoint(const char* name) {
    HMODULE module = LoadLibraryW(kProductModule);
    if (module == nullptr) return HRESULT_FROM_WIN32(static_cast<LONG>(GetLastError()));
    using EntryPoint = HRESULT (*)();
    auto entry = reinterpret_cast<EntryPoint>(GetProcAddress(module, name));
    HRESULT hr = entry != nullptr ? entry() : CO_E_ERRORINDLL;
    FreeLibrary(module);
    return hr;
}

}  // namespace

HRESULT RegisterProductModule() {
    return CallEntryPoint("DllRegisterServer");
}

HRESULT UnregisterProductModule() {
    return CallEntryPoint("DllUnregisterServer");
}

ProductModule::ProductModule() : m_module(LoadLibraryW(kProductModule)) {
    if (m_module == nullptr) return;
    using Accessor = SnapshotRegistry* (*)();
    auto accessor = reinterpret_cast<Accessor>(GetProcAddress(m_module, "SnapvueSnapshotRegistry"));
    if (accessor != nullptr) m_registry = accessor();
}

ProductModule::~ProductModule() {
    if (m_module != nullptr) FreeLibrary(m_module);
}

}  // namespace snapvue::test
