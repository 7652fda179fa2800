/*
 * Compares two interface pointers by the IUnknown pointers QueryInterface returns for them; two
 * nulls match, a single null never does, and a failed query counts as different.
 */
#include "platform/com/comptr.h"

namespace snapvue {

bool IsSameObject(IUnknown* a, IUnknown* b) {
    if (a == nullptr || b == nullptr) return a == b;
    ComPtr<IUnknown> identityA, identityB;
    if (FAILED(
            a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identityA.GetAddressOf()))) ||
        FAILED(
            b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identityB.GetAddressOf())))) {
        return false;
    }
    return identityA.Get() == identityB.Get();
}

}  // namespace snapvue
