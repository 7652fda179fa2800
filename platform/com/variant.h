// VARIANT: the self-describing value of automation interfaces, and the functions that copy,
// clear and convert it. A VARIANT owns what its type says it holds (a BSTR, an interface
// reference, a SAFEARRAY) unless VT_BYREF is set, in which case it owns nothing.
#pragma once

#include <string_view>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

struct IDispatch;
struct SAFEARRAY;

using VARTYPE = unsigned short;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_DATE = 7;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_UINT = 23;
// Only in type descriptions (return and parameter types), never in a VARIANT.
inline constexpr VARTYPE VT_VOID = 24;
inline constexpr VARTYPE VT_HRESULT = 25;
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARTYPE VT_TYPEMASK = 0xFFF;

// VariantChangeType flags.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;  // do not ask an object for its value
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;    // VT_BOOL -> "True"/"False", not "-1"/"0"
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;  // same as VARIANT_ALPHABOOL here

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        PVOID byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        INT* pintVal;
        UINT* puintVal;
        // Keeps the union 16 bytes wide, as on 64-bit Windows.
        PVOID wReservedPointers[2];
    };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
using LPVARIANTARG = VARIANT*;

// Makes v VT_EMPTY without releasing anything; null is ignored.
void VariantInit(VARIANTARG* v);
// Releases what v owns and makes it VT_EMPTY. E_INVALIDARG for null, DISP_E_BADVARTYPE for an
// unknown type and DISP_E_ARRAYISLOCKED for a locked array (v unchanged in both cases).
HRESULT VariantClear(VARIANTARG* v);
// Deep copy: a BSTR is copied, an interface AddRef'd, an array copied with SafeArrayCopy; a
// VT_BYREF value copies the pointer only. dest is cleared first; dest == src does nothing.
// E_INVALIDARG for null, DISP_E_BADVARTYPE, E_OUTOFMEMORY; on failure dest is unchanged.
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);
// As VariantCopy, but a VT_BYREF source is dereferenced (one level; a VT_BYREF|VT_VARIANT that
// points at another VT_BYREF value gives E_INVALIDARG). dest may equal src.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src);
// Converts src (dereferenced when VT_BYREF) to type vt into dest, which may be src itself.
// Conversions among the integer types, VT_R4/VT_R8/VT_DATE (numbers only), VT_BOOL (true is
// -1), VT_BSTR (decimal text; "True"/"False" read as booleans; numbers written in the "C"
// locale; VT_BOOL written as "-1"/"0" unless VARIANT_ALPHABOOL), VT_EMPTY (reads as 0, "" or
// false), VT_DISPATCH/VT_UNKNOWN (by QueryInterface; an object converts to a value through its
// DISPID_VALUE property unless VARIANT_NOVALUEPROP). Converting to VT_EMPTY always succeeds and
// gives an empty value. Non-integral numbers round half to even when made integral.
// DISP_E_TYPEMISMATCH when no conversion exists or text is not a number, DISP_E_OVERFLOW when
// the value does not fit, DISP_E_BADVARTYPE for an unknown vt, E_INVALIDARG for null; on
// failure dest is unchanged.
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt);

namespace snapvue {

// True for the types a VARIANT may carry (with VT_ARRAY and VT_BYREF combinations).
bool IsValidVariantType(VARTYPE vt);

// A VARIANT that clears itself. Copies are deep (VariantCopy); constructors and copies throw
// std::bad_alloc when memory runs out. The layout is exactly VARIANT's, so &variant is a
// VARIANT* that interfaces may fill (use Out() to clear it first).
class Variant : public VARIANT {
public:
    Variant() { VariantInit(this); }
    // A deep copy of v (VariantCopy).
    Variant(const VARIANT& v);
    Variant(const Variant& v) : Variant(static_cast<const VARIANT&>(v)) {}
    Variant(Variant&& v) noexcept : VARIANT(static_cast<VARIANT&>(v)) { VariantInit(&v); }
    Variant& operator=(const Variant& v);
    Variant& operator=(Variant&& v) noexcept;
    ~Variant() { VariantClear(this); }

    // VT_I4. A VARIANT_BOOL is a SHORT and would land here as a number: use FromVariantBool.
    Variant(LONG value) : Variant() { SetLong(value); }
    Variant(bool value) : Variant() {
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    Variant(double value) : Variant() {
        vt = VT_R8;
        dblVal = value;
    }
    // VT_BSTR; a null pointer gives a null BSTR.
    Variant(const wchar_t* text);
    Variant(std::wstring_view text);
    // VT_DISPATCH / VT_UNKNOWN holding an added reference (null allowed).
    Variant(IDispatch* object);
    Variant(IUnknown* object);

    // VT_BOOL from a VARIANT_BOOL (any nonzero value is true).
    static Variant FromVariantBool(VARIANT_BOOL value) { return Variant(value != VARIANT_FALSE); }
    // Takes ownership of a VT_BSTR string.
    static Variant FromBstr(Bstr text);
    // Takes ownership of array (VT_ARRAY | its element type); VT_EMPTY when array is null.
    static Variant FromSafeArray(SAFEARRAY* array);
    // Takes over what v owns, leaving v VT_EMPTY.
    static Variant Take(VARIANT* v);

    // Clears and returns the VARIANT to pass as an out-parameter.
    VARIANT* Out() {
        Clear();
        return this;
    }
    void Clear() { VariantClear(this); }
    // Gives up ownership: returns the raw value and leaves this VT_EMPTY.
    VARIANT Detach() {
        VARIANT raw = *this;
        VariantInit(this);
        return raw;
    }
    // Converts in place; on failure the value is unchanged.
    HRESULT ChangeType(VARTYPE type, USHORT flags = 0) {
        return VariantChangeType(this, this, flags, type);
    }

private:
    void SetLong(LONG value) {
        vt = VT_I4;
        lVal = value;
    }
};
static_assert(sizeof(Variant) == sizeof(VARIANT));

}  // namespace snapvue
