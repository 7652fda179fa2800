// The product module (snapvue.so) in a test: registration into the test program's registry
// store, and its own snapshot registry, which is where the handlers it serves look snapshots up
// (a test program that links the product library has a second one of its own).
#pragma once

#include "platform/base/hresult.h"
#include "platform/win/module.h"

namespace snapvue {
class SnapshotRegistry;
}

namespace snapvue::test {

// DllRegisterServer of snapvue.so: its result, or HRESULT_FROM_WIN32 of the load failure, or
// CO_E_ERRORINDLL when the entry point is missing.
HRESULT RegisterProductModule();
// DllUnregisterServer of snapvue.so, with the same failures.
HRESULT UnregisterProductModule();

// Keeps snapvue.so loaded and gives its snapshot registry.
class ProductModule {
public:
    ProductModule();
    ~ProductModule();
    ProductModule(const ProductModule&) = delete;
    ProductModule& operator=(const ProductModule&) = delete;

    // Null when the module or its entry point could not be found.
    SnapshotRegistry* Registry() const { return m_registry; }

private:
    HMODULE m_module = nullptr;
    SnapshotRegistry* m_registry = nullptr;
};

}  // namespace snapvue::test
