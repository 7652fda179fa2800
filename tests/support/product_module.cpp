/*
 * Registers snapvue.so by name. While a ProductModule lives, it keeps the module loaded so that
 * the registry pointer from the module's exported accessor stays usable.
 */
#include "tests/support/product_module.h"

#include "platform/com/class_registration.h"

namespace snapvue::test {
namespace {

constexpr const wchar_t* kProductModule = L"snapvue.so";

}  // namespace

HRESULT RegisterProductModule() {
    return RegisterServerModule(kProductModule);
}

HRESULT UnregisterProductModule() {
    return UnregisterServerModule(kProductModule);
}

ProductModule::ProductModule() : m_module(LoadLibraryW(kProductModule)) {
    if (m_module == nullptr) return;
    using Accessor = SnapshotRegistry* (*)();
    auto accessor = reinterpret_cast<Accessor>(GetProcAddress(m_module, "SnapvueSnapshotRegistry"));
    // A missing export leaves the registry null, but the module stays loaded until destruction.
    if (accessor != nullptr) m_registry = accessor();
}

ProductModule::~ProductModule() {
    if (m_module != nullptr) FreeLibrary(m_module);
}

}  // namespace snapvue::test
