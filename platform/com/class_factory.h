// IClassFactory, a factory template for ComBase classes, and the class table a module uses to
// implement its entry points:
//
//   const snapvue::ClassTableEntry kClasses[] = {snapvue::ClassEntry<Counter>(CLSID_Counter)};
//   extern "C" SNAPVUE_EXPORT HRESULT DllGetClassObject(REFCLSID c, REFIID i, LPVOID* out) {
//       return snapvue::GetClassObjectFromTable(kClasses, c, i, out);
//   }
//   extern "C" SNAPVUE_EXPORT HRESULT DllCanUnloadNow() { return snapvue::CanUnloadModuleNow(); }
//
// Everything here is inline or a template on purpose: it must compile into the module that uses
// it, so that the module lock count it reads is that module's own.
#pragma once

#include <new>
#include <span>

#include "platform/com/object.h"

// Entry points of in-process modules are the only symbols a module exports.
#define SNAPVUE_EXPORT __attribute__((visibility("default")))

struct IClassFactory : IUnknown {
    // E_POINTER for a null object; CLASS_E_NOAGGREGATION when outer is given (and no class here
    // supports aggregation); E_OUTOFMEMORY; otherwise the new object's QueryInterface result.
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid,
                                                     void** object) = 0;
    // TRUE adds a lock on the module, FALSE removes one; calls must balance.
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;
};
using LPCLASSFACTORY = IClassFactory*;

SNAPVUE_INTERFACE_ID(IClassFactory, IUnknown,
                     {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}})

// The entry points every in-process module exports (defined by the module).
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using LPFNCANUNLOADNOW = HRESULT (*)();
extern "C" SNAPVUE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object);
extern "C" SNAPVUE_EXPORT HRESULT DllCanUnloadNow();

namespace snapvue {

// Creates a new T (a default-constructible ComBase class) per request. The factory itself, like
// every object, holds a module lock while it lives.
template <class T>
class ClassFactory : public ComBase<IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        try {
            ComPtr<T> instance = MakeComObject<T>();
            if (!instance) return E_OUTOFMEMORY;
            return instance->QueryInterface(riid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            LockModule();
        } else {
            UnlockModule();
        }
        return S_OK;
    }
};

// One class a module serves: its CLSID, a function creating its factory and the number of its
// registry script (resource "REGISTRY" #n; 0 when the module registers it otherwise).
struct ClassTableEntry {
    const CLSID* clsid;
    HRESULT (*createFactory)(REFIID riid, void** object);
    WORD registryScript = 0;
};

template <class T>
HRESULT CreateClassFactory(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    ComPtr<ClassFactory<T>> factory = MakeComObject<ClassFactory<T>>();
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, object);
}

template <class T>
constexpr ClassTableEntry ClassEntry(const CLSID& clsid, WORD registryScript = 0) {
    return ClassTableEntry{&clsid, &CreateClassFactory<T>, registryScript};
}

// DllGetClassObject over a table: E_POINTER for a null out-parameter,
// CLASS_E_CLASSNOTAVAILABLE for a CLSID the table does not hold, otherwise the factory's
// QueryInterface result (E_NOINTERFACE for an interface the factory lacks).
inline HRESULT GetClassObjectFromTable(std::span<const ClassTableEntry> table, REFCLSID clsid,
                                       REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    for (const ClassTableEntry& entry : table) {
        if (IsEqualCLSID(*entry.clsid, clsid)) return entry.createFactory(riid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// DllCanUnloadNow: S_OK when no object and no LockServer lock of this binary is alive.
__attribute__((visibility("hidden"))) inline HRESULT CanUnloadModuleNow() {
    return ModuleIsLocked() ? S_FALSE : S_OK;
}

}  // namespace snapvue
