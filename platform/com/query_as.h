// QueryAs<I>(object): a reference to object's interface I, or null when object is null or does
// not have it — for code that asks many objects for optional interfaces.
#pragma once

#include "platform/com/comptr.h"

namespace snapvue {

template <class I>
ComPtr<I> QueryAs(IUnknown* object) {
    ComPtr<I> result;
    if (object != nullptr) {
        object->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(result.GetAddressOf()));
    }
    return result;
}

}  // namespace snapvue
