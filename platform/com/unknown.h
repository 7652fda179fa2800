// IUnknown and the compile-time identity of interfaces.
//
// Every interface is declared as a struct of pure virtual members followed by
// SNAPVUE_INTERFACE_ID(Interface, BaseInterface, {guid}), which defines IID_Interface and lets
// snapvue::uuidof<Interface>() and the QueryInterface helper walk from an interface to its bases.
#pragma once

#include <type_traits>

#include "platform/base/guid.h"

// The macro declares two functions found by argument-dependent lookup, so interfaces may be
// declared in any namespace, an anonymous one included.
#define SNAPVUE_INTERFACE_ID(Interface, Base, ...)                         \
    inline constexpr IID IID_##Interface = __VA_ARGS__;                    \
    [[maybe_unused]] constexpr const IID& SnapvueInterfaceId(Interface*) { \
        return IID_##Interface;                                            \
    }                                                                      \
    [[maybe_unused]] constexpr Base* SnapvueInterfaceBase(Interface*) {    \
        return nullptr;                                                    \
    }

namespace snapvue {

template <class Interface>
constexpr const IID& uuidof() {
    return SnapvueInterfaceId(static_cast<Interface*>(nullptr));
}

// The interface Interface derives from; void for IUnknown.
template <class Interface>
using BaseInterfaceOf =
    std::remove_pointer_t<decltype(SnapvueInterfaceBase(static_cast<Interface*>(nullptr)))>;

}  // namespace snapvue

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

SNAPVUE_INTERFACE_ID(IUnknown, void, {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}})
