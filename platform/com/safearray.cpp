/*
 * Implements SAFEARRAY creation, element access, locking, copying and destruction on the task
 * allocator. Each array uses two allocations: one block with an ArrayPrefix holding the VARTYPE
 * followed by the SAFEARRAY header and its bounds, and a separate data block. Bounds are stored
 * last dimension first, and BoundOf maps the 1-based dimensions callers use. fFeatures, set from
 * the VARTYPE, decides how elements are copied and released. cLocks counts outstanding locks, and
 * SafeArrayDestroy refuses while any remain.
 */
#include "platform/com/safearray.h"

#include <cstddef>
#include <cstring>

#include "platform/com/dispatch.h"
#include "platform/com/memory.h"

namespace {

// The block in front of every array: keeps the element type and the structure 16-byte aligned.
struct alignas(16) ArrayPrefix {
    // Read back by SafeArrayGetVartype, and by SafeArrayCopy to create a copy of the same type.
    VARTYPE vt;
};

// Byte width of one element; 0 marks a type SafeArrayCreate rejects, such as VT_EMPTY or any value
// not listed here.
ULONG ElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_R8:
        case VT_DATE:
            return 8;
        case VT_BSTR:
            return sizeof(BSTR);
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return sizeof(IUnknown*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

// Every array gets FADF_HAVEVARTYPE; the one extra flag for BSTR, interface or VARIANT elements is
// what KindOf reads later.
USHORT FeaturesOf(VARTYPE vt) {
    USHORT features = FADF_HAVEVARTYPE;
    switch (vt) {
        case VT_BSTR:
            return features | FADF_BSTR;
        case VT_DISPATCH:
            return features | FADF_DISPATCH;
        case VT_UNKNOWN:
            return features | FADF_UNKNOWN;
        case VT_VARIANT:
            return features | FADF_VARIANT;
        default:
            return features;
    }
}

// Size of the header block: the prefix, the SAFEARRAY fields before rgsabound and one
// SAFEARRAYBOUND per dimension, so a 3-dimensional array has room for three bounds.
SIZE_T HeaderBytes(UINT dims) {
    return sizeof(ArrayPrefix) + offsetof(SAFEARRAY, rgsabound) + dims * sizeof(SAFEARRAYBOUND);
}

// Steps back over the prefix to the start of the header allocation, which is where SafeArrayCreate
// placed it.
ArrayPrefix* PrefixOf(SAFEARRAY* psa) {
    return reinterpret_cast<ArrayPrefix*>(psa) - 1;
}

// Bounds in storage order (last dimension first); through a pointer, as cDims may exceed 1.
SAFEARRAYBOUND* Bounds(SAFEARRAY* psa) {
    return psa->rgsabound;
}

// The bound of dimension dim (1-based, declaration order).
SAFEARRAYBOUND& BoundOf(SAFEARRAY* psa, UINT dim) {
    // With cDims 3, dimension 1 is stored at index 2 and dimension 3 at index 0.
    return Bounds(psa)[psa->cDims - dim];
}

// Multiplies every cElements, returning false on SIZE_T overflow; any empty dimension makes the
// count 0.
bool ElementCount(SAFEARRAY* psa, SIZE_T* count) {
    SIZE_T total = 1;
    for (UINT i = 0; i < psa->cDims; ++i) {
        if (__builtin_mul_overflow(total, static_cast<SIZE_T>(Bounds(psa)[i].cElements), &total)) {
            return false;
        }
    }
    *count = total;
    return true;
}

// The element's address, or DISP_E_BADINDEX.
HRESULT ElementAddress(SAFEARRAY* psa, const LONG* indices, void** element) {
    // The first index varies fastest. With dimension 1 holding 3 elements from 0 and dimension 2
    // holding 4 from 1, indices {2, 3} give offset 2 + (3-1)*3 = 8, then scaled by cbElements.
    SIZE_T offset = 0;
    SIZE_T stride = 1;
    for (UINT dim = 1; dim <= psa->cDims; ++dim) {
        const SAFEARRAYBOUND& bound = BoundOf(psa, dim);
        // Subtracting in long long keeps lower bounds near the LONG limits from overflowing before
        // the range check.
        long long index = static_cast<long long>(indices[dim - 1]) - bound.lLbound;
        if (index < 0 || index >= static_cast<long long>(bound.cElements)) return DISP_E_BADINDEX;
        offset += static_cast<SIZE_T>(index) * stride;
        stride *= bound.cElements;
    }
    *element = static_cast<char*>(psa->pvData) + offset * psa->cbElements;
    return S_OK;
}

enum class ElementKind { Plain, String, Interface, Variant };

// The flags are tested in this order; arrays made by SafeArrayCreate carry at most one of them.
ElementKind KindOf(SAFEARRAY* psa) {
    if (psa->fFeatures & FADF_BSTR) return ElementKind::String;
    if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) return ElementKind::Interface;
    if (psa->fFeatures & FADF_VARIANT) return ElementKind::Variant;
    return ElementKind::Plain;
}

// Releases what each slot owns before the data block is freed; null pvData or an overflowing count
// releases nothing, and plain elements need no work.
void ReleaseElements(SAFEARRAY* psa) {
    SIZE_T count = 0;
    if (psa->pvData == nullptr || !ElementCount(psa, &count)) return;
    switch (KindOf(psa)) {
        case ElementKind::String: {
            auto* strings = static_cast<BSTR*>(psa->pvData);
            for (SIZE_T i = 0; i < count; ++i) SysFreeString(strings[i]);
            break;
        }
        case ElementKind::Interface: {
            auto* objects = static_cast<IUnknown**>(psa->pvData);
            for (SIZE_T i = 0; i < count; ++i) {
                if (objects[i] != nullptr) objects[i]->Release();
            }
            break;
        }
        case ElementKind::Variant: {
            auto* variants = static_cast<VARIANT*>(psa->pvData);
            for (SIZE_T i = 0; i < count; ++i) VariantClear(&variants[i]);
            break;
        }
        case ElementKind::Plain:
            break;
    }
}

// Copies one element from source to an uninitialised destination slot.
HRESULT CopyElement(ElementKind kind, ULONG size, const void* source, void* dest) {
    // The result is owned by dest: strings are duplicated by length so embedded nulls survive and
    // null stays null, interfaces gain a reference, and a variant slot is initialised before
    // VariantCopy because it holds garbage.
    switch (kind) {
        case ElementKind::String: {
            BSTR text = *static_cast<const BSTR*>(source);
            BSTR copy = nullptr;
            if (text != nullptr) {
                copy = SysAllocStringLen(text, SysStringLen(text));
                if (copy == nullptr) return E_OUTOFMEMORY;
            }
            *static_cast<BSTR*>(dest) = copy;
            return S_OK;
        }
        case ElementKind::Interface: {
            IUnknown* object = *static_cast<IUnknown* const*>(source);
            if (object != nullptr) object->AddRef();
            *static_cast<IUnknown**>(dest) = object;
            return S_OK;
        }
        case ElementKind::Variant: {
            auto* target = static_cast<VARIANT*>(dest);
            VariantInit(target);
            return VariantCopy(target, static_cast<const VARIANT*>(source));
        }
        case ElementKind::Plain:
            std::memcpy(dest, source, size);
            return S_OK;
    }
    // Reached only when kind holds a value outside the enumeration.
    return E_UNEXPECTED;
}

// Locks the array for the length of one element operation.
class ScopedLock {
public:
    // While a ScopedLock exists, SafeArrayDestroy on the array returns DISP_E_ARRAYISLOCKED
    // instead of freeing it.
    explicit ScopedLock(SAFEARRAY* psa) : m_psa(psa) { ++m_psa->cLocks; }
    ~ScopedLock() { --m_psa->cLocks; }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    SAFEARRAY* m_psa;
};

}  // namespace

// Returns null for any rejected type, dimension count, bound or size; bounds are given in
// declaration order.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
    ULONG size = ElementSize(vt);
    if (size == 0 || dims == 0 || dims > kMaxSafeArrayDims || bounds == nullptr) return nullptr;
    SIZE_T count = 1;
    for (UINT i = 0; i < dims; ++i) {
        // Each upper bound must fit in a LONG for SafeArrayGetUBound: a lower bound of 0x7FFFFFFF
        // with 2 elements gives 0x80000000 and is refused.
        long long upper = static_cast<long long>(bounds[i].lLbound) + bounds[i].cElements - 1;
        if (upper > 0x7FFFFFFFLL) return nullptr;
        if (__builtin_mul_overflow(count, static_cast<SIZE_T>(bounds[i].cElements), &count)) {
            return nullptr;
        }
    }
    SIZE_T dataBytes = 0;
    if (__builtin_mul_overflow(count, static_cast<SIZE_T>(size), &dataBytes)) return nullptr;
    // Keep well away from sizes the allocator cannot serve without wrapping.
    if (dataBytes > (SIZE_T{1} << 47)) return nullptr;

    void* block = CoTaskMemAlloc(HeaderBytes(dims));
    if (block == nullptr) return nullptr;
    std::memset(block, 0, HeaderBytes(dims));
    auto* prefix = static_cast<ArrayPrefix*>(block);
    prefix->vt = vt;
    auto* psa = reinterpret_cast<SAFEARRAY*>(prefix + 1);
    psa->cDims = static_cast<USHORT>(dims);
    psa->fFeatures = FeaturesOf(vt);
    psa->cbElements = size;
    psa->cLocks = 0;
    // Stores the caller's bounds reversed through BoundOf, so bounds[0] lands in the last slot.
    for (UINT dim = 1; dim <= dims; ++dim) BoundOf(psa, dim) = bounds[dim - 1];
    // A zero-byte request still yields a unique pointer, so an empty array has non-null pvData and
    // a null here means only out of memory.
    psa->pvData = CoTaskMemAlloc(dataBytes);
    if (psa->pvData == nullptr) {
        // The header block is freed through its start, which is the prefix, not psa.
        CoTaskMemFree(block);
        return nullptr;
    }
    // All-zero bytes are VT_EMPTY variants, null strings and null interfaces.
    std::memset(psa->pvData, 0, dataBytes);
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count) {
    // The field order is cElements, then lLbound.
    SAFEARRAYBOUND bound = {count, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

// A null array is a successful no-op; a locked one is left untouched and DISP_E_ARRAYISLOCKED is
// returned.
HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (psa == nullptr) return S_OK;
    if (psa->cLocks != 0) return DISP_E_ARRAYISLOCKED;
    // Elements are released before the data block that holds them, and the header block goes last
    // through PrefixOf since its allocation starts at the prefix.
    ReleaseElements(psa);
    CoTaskMemFree(psa->pvData);
    CoTaskMemFree(PrefixOf(psa));
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
    // A null array reports 0 instead of failing.
    return psa == nullptr ? 0 : psa->cDims;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa == nullptr ? 0 : psa->cbElements;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* lowerBound) {
    if (psa == nullptr || lowerBound == nullptr) return E_INVALIDARG;
    // Dimensions are 1-based in declaration order; 0 or anything past cDims is DISP_E_BADINDEX.
    if (dim == 0 || dim > psa->cDims) return DISP_E_BADINDEX;
    *lowerBound = BoundOf(psa, dim).lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* upperBound) {
    if (psa == nullptr || upperBound == nullptr) return E_INVALIDARG;
    if (dim == 0 || dim > psa->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& bound = BoundOf(psa, dim);
    // An empty dimension reports lower - 1.
    *upperBound = static_cast<LONG>(static_cast<long long>(bound.lLbound) + bound.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt) {
    if (psa == nullptr || vt == nullptr) return E_INVALIDARG;
    *vt = PrefixOf(psa)->vt;
    return S_OK;
}

// Returns a raw address into pvData without a lock or an added reference; it is usable only while
// the array lives.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* indices, void** element) {
    if (psa == nullptr || indices == nullptr || element == nullptr) return E_INVALIDARG;
    return ElementAddress(psa, indices, element);
}

// value receives a copy the caller owns: a new BSTR, an added reference or a VariantCopy result,
// and the lock keeps destroy refused during the copy.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* indices, void* value) {
    if (psa == nullptr || indices == nullptr || value == nullptr) return E_INVALIDARG;
    ScopedLock lock(psa);
    void* element = nullptr;
    HRESULT hr = ElementAddress(psa, indices, &element);
    if (FAILED(hr)) return hr;
    return CopyElement(KindOf(psa), psa->cbElements, element, value);
}

// value points at the data for plain and VARIANT elements, but is the BSTR or interface pointer
// itself for those two kinds.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* indices, void* value) {
    if (psa == nullptr || indices == nullptr) return E_INVALIDARG;
    ElementKind kind = KindOf(psa);
    // Strings and interfaces are passed by value, so null is a legitimate value for them.
    if (value == nullptr && kind != ElementKind::String && kind != ElementKind::Interface) {
        return E_INVALIDARG;
    }
    ScopedLock lock(psa);
    void* element = nullptr;
    HRESULT hr = ElementAddress(psa, indices, &element);
    if (FAILED(hr)) return hr;
    switch (kind) {
        case ElementKind::String: {
            BSTR text = static_cast<BSTR>(value);
            BSTR copy = nullptr;
            if (text != nullptr) {
                // The copy is made before the old string is freed, so out of memory leaves the
                // slot unchanged.
                copy = SysAllocStringLen(text, SysStringLen(text));
                if (copy == nullptr) return E_OUTOFMEMORY;
            }
            BSTR* slot = static_cast<BSTR*>(element);
            SysFreeString(*slot);
            *slot = copy;
            return S_OK;
        }
        case ElementKind::Interface: {
            auto* object = static_cast<IUnknown*>(value);
            // AddRef comes before the old pointer is released, so storing the object a slot
            // already holds cannot drop it to zero references.
            if (object != nullptr) object->AddRef();
            IUnknown** slot = static_cast<IUnknown**>(element);
            IUnknown* old = *slot;
            *slot = object;
            if (old != nullptr) old->Release();
            return S_OK;
        }
        case ElementKind::Variant:
            return VariantCopy(static_cast<VARIANT*>(element), static_cast<VARIANT*>(value));
        case ElementKind::Plain:
            std::memcpy(element, value, psa->cbElements);
            return S_OK;
    }
    return E_UNEXPECTED;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (psa == nullptr) return E_INVALIDARG;
    // The lock count is refused at its maximum so it cannot wrap to zero.
    if (psa->cLocks == 0xFFFFFFFFu) return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (psa == nullptr) return E_INVALIDARG;
    // Unlocking an unlocked array is refused, which keeps cLocks from wrapping.
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

// Each successful call holds a lock until SafeArrayUnaccessData, so destroy is refused while the
// data pointer is in use.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
    if (psa == nullptr || data == nullptr) return E_INVALIDARG;
    HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr)) return hr;
    *data = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    return SafeArrayUnlock(psa);
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** copy) {
    if (copy == nullptr) return E_INVALIDARG;
    *copy = nullptr;
    // A null source gives a null copy and success.
    if (psa == nullptr) return S_OK;
    SAFEARRAYBOUND bounds[kMaxSafeArrayDims];
    if (psa->cDims == 0 || psa->cDims > kMaxSafeArrayDims) return E_INVALIDARG;
    // The stored bounds are turned back into declaration order because SafeArrayCreate expects
    // them that way.
    for (UINT dim = 1; dim <= psa->cDims; ++dim) bounds[dim - 1] = BoundOf(psa, dim);
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(psa, &vt);
    // The copy gets the source's VARTYPE, so element size and kind match and the flat storage
    // order can be copied slot by slot.
    snapvue::SafeArrayPtr result(SafeArrayCreate(vt, psa->cDims, bounds));
    if (!result) return E_OUTOFMEMORY;
    SIZE_T count = 0;
    ElementCount(psa, &count);
    ElementKind kind = KindOf(psa);
    const char* source = static_cast<const char*>(psa->pvData);
    char* dest = static_cast<char*>(result.Get()->pvData);
    for (SIZE_T i = 0; i < count; ++i) {
        // Slots not yet copied are still zero, so a failure here leaves a destroyable array.
        HRESULT hr = CopyElement(kind, psa->cbElements, source + i * psa->cbElements,
                                 dest + i * psa->cbElements);
        if (FAILED(hr)) return hr;
    }
    *copy = result.Detach();
    return S_OK;
}
