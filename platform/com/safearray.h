// SAFEARRAY: the self-describing, bounds-checked array of automation interfaces.
//
// Dimensions are numbered from 1 in the order the caller declares them: bounds[0] given to
// SafeArrayCreate is dimension 1, indices[0] given to Get/PutElement indexes dimension 1, and
// SafeArrayGetLBound(psa, 1, ...) answers for it. Inside the structure the bounds are stored in
// reverse (psa->rgsabound[cDims - 1] is dimension 1), as in the layout automation code expects;
// read them through the functions. Elements are stored with dimension 1 varying fastest. The
// element type is stored in front of the structure (FADF_HAVEVARTYPE).
//
// A SAFEARRAY is not thread-safe; its lock count only guards against destruction while data is
// accessed.
#pragma once

#include <utility>

#include "platform/com/variant.h"

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
using LPSAFEARRAYBOUND = SAFEARRAYBOUND*;

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];  // cDims entries, last dimension first
};
using LPSAFEARRAY = SAFEARRAY*;

inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_EMBEDDED = 0x0004;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;

// Most dimensions an array may have.
inline constexpr UINT kMaxSafeArrayDims = 64;

// A zero-filled array (VT_EMPTY variants, null strings and interfaces). Element types: VT_I1,
// VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_R4, VT_R8, VT_DATE, VT_BOOL,
// VT_ERROR, VT_BSTR, VT_DISPATCH, VT_UNKNOWN, VT_VARIANT. Null for another type, dims of 0 or
// above kMaxSafeArrayDims, null bounds, an upper bound beyond LONG's range, a total size that
// overflows, or out of memory. A dimension may have 0 elements.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
// A one-dimensional array; see SafeArrayCreate.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count);
// Releases every element and the array. S_OK for null; DISP_E_ARRAYISLOCKED (nothing freed)
// while the array is locked.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
// 0 for null.
UINT SafeArrayGetDim(SAFEARRAY* psa);
// Bytes per element; 0 for null.
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
// E_INVALIDARG for a null array or out-parameter; DISP_E_BADINDEX when dim is not in 1..cDims.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* lowerBound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* upperBound);
// E_INVALIDARG for null arguments.
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt);
// Copies one element out: into a BSTR* (a new copy), an interface pointer (AddRef'd), a VARIANT*
// (VariantCopy; the destination is overwritten without being cleared) or the value's type.
// indices has one entry per dimension, dimension 1 first. E_INVALIDARG for null arguments,
// DISP_E_BADINDEX for an index out of bounds, E_OUTOFMEMORY.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* indices, void* value);
// Stores a copy of one element, releasing the old one. value is the BSTR itself for VT_BSTR,
// the interface pointer for VT_DISPATCH/VT_UNKNOWN (AddRef'd; null allowed), a VARIANT* for
// VT_VARIANT, otherwise a pointer to the value. Errors as SafeArrayGetElement; a failed put
// leaves the element unchanged.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* indices, void* value);
// The address of one element; errors as SafeArrayGetElement.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* indices, void** element);
// Increments / decrements the lock count. E_INVALIDARG for null; E_UNEXPECTED when unlocking an
// unlocked array or when the count would overflow.
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
// Locks the array and hands out its data; E_INVALIDARG for null arguments.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// A deep copy (strings copied, interfaces AddRef'd, variants VariantCopy'd). A null source gives
// null and S_OK; E_INVALIDARG for a null out-parameter; E_OUTOFMEMORY.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** copy);

namespace snapvue {

// Owns one SAFEARRAY and destroys it (which fails, leaking it, if it is still locked).
class SafeArrayPtr {
public:
    SafeArrayPtr() = default;
    explicit SafeArrayPtr(SAFEARRAY* psa) : m_psa(psa) {}
    SafeArrayPtr(const SafeArrayPtr&) = delete;
    SafeArrayPtr& operator=(const SafeArrayPtr&) = delete;
    SafeArrayPtr(SafeArrayPtr&& other) noexcept : m_psa(std::exchange(other.m_psa, nullptr)) {}
    SafeArrayPtr& operator=(SafeArrayPtr&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.m_psa, nullptr));
        return *this;
    }
    ~SafeArrayPtr() { Reset(); }

    SAFEARRAY* Get() const { return m_psa; }
    explicit operator bool() const { return m_psa != nullptr; }
    SAFEARRAY* Detach() { return std::exchange(m_psa, nullptr); }
    void Reset(SAFEARRAY* psa = nullptr) {
        SAFEARRAY* old = std::exchange(m_psa, psa);
        if (old != nullptr && old != psa) SafeArrayDestroy(old);
    }
    // Destroys the array held and returns the address to fill.
    SAFEARRAY** Out() {
        Reset();
        return &m_psa;
    }

private:
    SAFEARRAY* m_psa = nullptr;
};

}  // namespace snapvue
