/*
 * Implements VariantInit, VariantClear, VariantCopy, VariantCopyInd and VariantChangeType,
 * together with the Variant wrapper's constructors and assignments. Ownership follows one rule: a
 * plain BSTR, interface or array value belongs to the VARIANT holding it, while a VT_BYREF value
 * only points at storage owned elsewhere, so clearing and copying treat it shallowly.
 * VariantChangeType first takes a by-value copy through VariantCopyInd. Convert then reduces that
 * copy to a Scalar, turns objects into their DISPID_VALUE property and text into a number or
 * boolean, and writes the target type. Copies and conversions build their result in a temporary
 * before dest is cleared, so dest may equal src.
 */
#include "platform/com/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <new>
#include <string>

#include "platform/base/wide_string.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"

namespace snapvue {
namespace {

// The base types a VARIANT may carry here. Any type not listed, such as VT_I8, is rejected by
// IsValidVariantType and so by every function below.
bool IsValidBaseType(VARTYPE base) {
    switch (base) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_DATE:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_VARIANT:
        case VT_UNKNOWN:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

// The eight integer targets, which Convert handles through RangeOf, ToInteger and StoreInteger.
bool IsIntegerType(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

// The value of a source, reduced to one of a few kinds.
struct Scalar {
    // Only the field matching kind is meaningful, and Error carries no value. text and object are
    // not owned, so a Scalar must not outlive the VARIANT it was read from.
    enum Kind { Empty, Null, Integer, Real, Boolean, Text, Object, Error } kind = Empty;
    long long integer = 0;
    double real = 0;
    bool boolean = false;
    BSTR text = nullptr;         // borrowed
    IUnknown* object = nullptr;  // borrowed; may be null
    bool isDispatch = false;
};

// Reads one non-reference, non-array VARIANT; any vt carrying VT_BYREF or VT_ARRAY falls to
// DISP_E_BADVARTYPE.
HRESULT ReadScalar(const VARIANT& v, Scalar* out) {
    auto integer = [out](long long value) {
        out->kind = Scalar::Integer;
        out->integer = value;
        return S_OK;
    };
    auto real = [out](double value) {
        out->kind = Scalar::Real;
        out->real = value;
        return S_OK;
    };
    auto object = [out](IUnknown* value, bool isDispatch) {
        out->kind = Scalar::Object;
        out->object = value;
        out->isDispatch = isDispatch;
        return S_OK;
    };
    switch (v.vt) {
        case VT_EMPTY:
            out->kind = Scalar::Empty;
            return S_OK;
        case VT_NULL:
            out->kind = Scalar::Null;
            return S_OK;
        case VT_ERROR:
            out->kind = Scalar::Error;
            return S_OK;
        case VT_I1:
            // The cast reads cVal as signed whether or not plain char is signed, so the byte 0xFF
            // gives -1.
            return integer(static_cast<signed char>(v.cVal));
        case VT_UI1:
            return integer(v.bVal);
        case VT_I2:
            return integer(v.iVal);
        case VT_UI2:
            return integer(v.uiVal);
        case VT_I4:
            return integer(v.lVal);
        case VT_INT:
            return integer(v.intVal);
        case VT_UI4:
            // VT_UI4 and VT_UINT widen into long long, so values above LONG's range keep their
            // sign and magnitude.
            return integer(v.ulVal);
        case VT_UINT:
            return integer(v.uintVal);
        case VT_R4:
            return real(v.fltVal);
        case VT_R8:
            return real(v.dblVal);
        case VT_DATE:
            // A DATE is a double and is treated as one, so dates convert to and from numbers by
            // value.
            return real(v.date);
        case VT_BOOL:
            out->kind = Scalar::Boolean;
            out->boolean = v.boolVal != VARIANT_FALSE;
            return S_OK;
        case VT_BSTR:
            out->kind = Scalar::Text;
            out->text = v.bstrVal;
            return S_OK;
        case VT_DISPATCH:
            return object(v.pdispVal, true);
        case VT_UNKNOWN:
            return object(v.punkVal, false);
        default:
            return DISP_E_BADVARTYPE;
    }
}

// Decimal numbers only: [sign] digits [. digits] [e [sign] digits], in the "C" locale.
HRESULT ParseNumber(std::wstring_view text, double* out) {
    // Each character is checked before parsing. Only digits, '.', 'e' or 'E', and a sign at the
    // start or right after an exponent letter pass, so hexadecimal, thousands separators, "inf"
    // and "nan" are mismatches. For example " 1.5e3 " gives 1500, and "1,5" gives a type mismatch.
    text = TrimWhitespace(text);
    std::string narrow;
    bool digits = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'0' && c <= L'9') {
            digits = true;
        } else if (c == L'+' || c == L'-') {
            if (i != 0 && text[i - 1] != L'e' && text[i - 1] != L'E') return DISP_E_TYPEMISMATCH;
        } else if (c != L'.' && c != L'e' && c != L'E') {
            return DISP_E_TYPEMISMATCH;
        }
        narrow.push_back(static_cast<char>(c));
    }
    // Text with no digit, such as "" or ".", fails here. This check also guarantees that narrow is
    // not empty before *begin is read.
    if (!digits) return DISP_E_TYPEMISMATCH;
    const char* begin = narrow.data();
    // std::from_chars accepts a leading '-' but not '+', so one '+' is skipped.
    if (*begin == '+') ++begin;
    double value = 0;
    auto [end, error] = std::from_chars(begin, narrow.data() + narrow.size(), value);
    // A magnitude beyond double, such as "1e999", is an overflow. "e5" has a digit but from_chars
    // rejects its shape, and "1.2.3" leaves text unread; both are type mismatches.
    if (error == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    if (error != std::errc() || end != narrow.data() + narrow.size()) return DISP_E_TYPEMISMATCH;
    *out = value;
    return S_OK;
}

// Reads text as a number or a boolean word.
HRESULT ParseText(BSTR text, Scalar* out, bool allowBooleanWords) {
    std::wstring_view view = TrimWhitespace(BstrView(text));
    // "True" and "False" are recognised in any case, and only when the target is VT_BOOL. Any
    // other text, "42" included, becomes a Real.
    if (allowBooleanWords) {
        if (EqualsIgnoringCase(view, L"True")) {
            out->kind = Scalar::Boolean;
            out->boolean = true;
            return S_OK;
        }
        if (EqualsIgnoringCase(view, L"False")) {
            out->kind = Scalar::Boolean;
            out->boolean = false;
            return S_OK;
        }
    }
    double value = 0;
    HRESULT hr = ParseNumber(view, &value);
    if (FAILED(hr)) return hr;
    out->kind = Scalar::Real;
    out->real = value;
    return S_OK;
}

// Banker's rounding, then a range check against [low, high].
HRESULT ToInteger(const Scalar& s, long long low, long long high, long long* out) {
    // Empty counts as 0 and true as -1. Converting True to VT_UI1 therefore fails with
    // DISP_E_OVERFLOW, because -1 lies outside [0, 255].
    long long value = 0;
    switch (s.kind) {
        case Scalar::Empty:
            value = 0;
            break;
        case Scalar::Integer:
            value = s.integer;
            break;
        case Scalar::Boolean:
            value = s.boolean ? -1 : 0;
            break;
        case Scalar::Real: {
            // NaN and infinities are overflows. The rounded value is compared as a double before
            // the cast, since casting a double outside long long's range is undefined. For
            // example, 2.5 rounds to 2 and 3.5 to 4.
            if (!std::isfinite(s.real)) return DISP_E_OVERFLOW;
            double rounded = std::nearbyint(s.real);  // default mode: to nearest, ties to even
            if (rounded < static_cast<double>(low) || rounded > static_cast<double>(high)) {
                return DISP_E_OVERFLOW;
            }
            value = static_cast<long long>(rounded);
            break;
        }
        // Null, Text, Object and Error sources are mismatches. Convert parses text and resolves
        // objects before calling.
        default:
            return DISP_E_TYPEMISMATCH;
    }
    // Integer sources are range-checked here, so 300 converted to VT_UI1 overflows.
    if (value < low || value > high) return DISP_E_OVERFLOW;
    *out = value;
    return S_OK;
}

// Same mapping as ToInteger, without rounding or range checks; true becomes -1.0.
HRESULT ToReal(const Scalar& s, double* out) {
    switch (s.kind) {
        case Scalar::Empty:
            *out = 0;
            return S_OK;
        case Scalar::Integer:
            *out = static_cast<double>(s.integer);
            return S_OK;
        case Scalar::Boolean:
            *out = s.boolean ? -1.0 : 0.0;
            return S_OK;
        case Scalar::Real:
            *out = s.real;
            return S_OK;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

// Any nonzero number is true.
HRESULT ToBoolean(const Scalar& s, bool* out) {
    switch (s.kind) {
        case Scalar::Empty:
            *out = false;
            return S_OK;
        case Scalar::Integer:
            *out = s.integer != 0;
            return S_OK;
        case Scalar::Boolean:
            *out = s.boolean;
            return S_OK;
        case Scalar::Real:
            *out = s.real != 0;
            return S_OK;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

// Empty gives an empty string, and integers print in decimal. Reals print with up to 7 significant
// digits when the source was VT_R4 and 15 otherwise, so a float 0.1 prints "0.1" rather than its
// double expansion. Booleans print "-1" or "0" unless VARIANT_ALPHABOOL or VARIANT_LOCALBOOL asks
// for the English words. 64 characters hold the longest %lld or %.15G output.
HRESULT ToText(const Scalar& s, VARTYPE sourceType, USHORT flags, BSTR* out) {
    wchar_t buffer[64];
    switch (s.kind) {
        case Scalar::Empty:
            buffer[0] = L'\0';
            break;
        case Scalar::Integer:
            std::swprintf(buffer, 64, L"%lld", s.integer);
            break;
        case Scalar::Boolean:
            if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) {
                std::wcscpy(buffer, s.boolean ? L"True" : L"False");
            } else {
                std::wcscpy(buffer, s.boolean ? L"-1" : L"0");
            }
            break;
        case Scalar::Real:
            if (sourceType == VT_DATE) return DISP_E_TYPEMISMATCH;  // no date formatting
            std::swprintf(buffer, 64, sourceType == VT_R4 ? L"%.7G" : L"%.15G", s.real);
            break;
        default:
            return DISP_E_TYPEMISMATCH;
    }
    *out = SysAllocString(buffer);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

struct IntegerRange {
    long long low;
    long long high;
};

// Called only for integer types. The default covers VT_UI4 and VT_UINT, which share the 32-bit
// unsigned range.
IntegerRange RangeOf(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
            return {-128, 127};
        case VT_UI1:
            return {0, 255};
        case VT_I2:
            return {-32768, 32767};
        case VT_UI2:
            return {0, 65535};
        case VT_I4:
        case VT_INT:
            return {std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()};
        default:
            return {0, std::numeric_limits<ULONG>::max()};
    }
}

// value has already passed the range check for vt, so each cast keeps it exactly.
void StoreInteger(VARIANT* v, VARTYPE vt, long long value) {
    v->vt = vt;
    switch (vt) {
        case VT_I1:
            v->cVal = static_cast<CHAR>(value);
            break;
        case VT_UI1:
            v->bVal = static_cast<BYTE>(value);
            break;
        case VT_I2:
            v->iVal = static_cast<SHORT>(value);
            break;
        case VT_UI2:
            v->uiVal = static_cast<USHORT>(value);
            break;
        case VT_I4:
            v->lVal = static_cast<LONG>(value);
            break;
        case VT_INT:
            v->intVal = static_cast<INT>(value);
            break;
        case VT_UI4:
            v->ulVal = static_cast<ULONG>(value);
            break;
        default:
            v->uintVal = static_cast<UINT>(value);
            break;
    }
}

// The value of an object: its DISPID_VALUE property.
HRESULT ObjectValue(IUnknown* object, bool isDispatch, Variant* value) {
    // A null object has no value. A non-dispatch object must answer QueryInterface for IDispatch.
    if (object == nullptr) return DISP_E_TYPEMISMATCH;
    ComPtr<IDispatch> dispatch;
    if (isDispatch) {
        dispatch = static_cast<IDispatch*>(object);
    } else if (FAILED(object->QueryInterface(IID_IDispatch,
                                             reinterpret_cast<void**>(dispatch.GetAddressOf())))) {
        return DISP_E_TYPEMISMATCH;
    }
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // The property is read with no arguments, and any failure, whatever its HRESULT, is reported
    // as a type mismatch.
    HRESULT hr = dispatch->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                  &none, value->Out(), nullptr, nullptr);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    // An object whose value is another object does not count as a value.
    if ((value->vt & VT_TYPEMASK) == VT_DISPATCH || (value->vt & VT_TYPEMASK) == VT_UNKNOWN) {
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

HRESULT ConvertInterface(const Scalar& s, VARTYPE vt, VARIANT* out) {
    // Empty converts to a null pointer of the target type, and a null object stays null.
    if (s.kind == Scalar::Empty) {
        out->vt = vt;
        out->punkVal = nullptr;
        return S_OK;
    }
    if (s.kind != Scalar::Object) return DISP_E_TYPEMISMATCH;
    out->vt = vt;
    if (s.object == nullptr) {
        out->punkVal = nullptr;
        return S_OK;
    }
    // A dispatch pointer wanted as VT_DISPATCH is reused with one AddRef. Every other case asks
    // QueryInterface, whose returned pointer already carries the reference that out now owns.
    if (vt == VT_DISPATCH && s.isDispatch) {
        s.object->AddRef();
        out->pdispVal = static_cast<IDispatch*>(s.object);
        return S_OK;
    }
    const IID& iid = vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
    void* result = nullptr;
    if (FAILED(s.object->QueryInterface(iid, &result))) return DISP_E_TYPEMISMATCH;
    out->byref = result;
    return S_OK;
}

// Converts a non-reference, non-array source into *out (which is empty).
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out) {
    // A VT_EMPTY target leaves *out empty, whatever the source.
    if (vt == VT_EMPTY) return S_OK;
    Scalar s;
    HRESULT hr = ReadScalar(src, &s);
    if (FAILED(hr)) return hr;

    // objectValue lives in this frame, so it stays alive through the recursive call that reads it.
    // The added VARIANT_NOVALUEPROP limits value lookup to a single level.
    Variant objectValue;
    if (s.kind == Scalar::Object && vt != VT_DISPATCH && vt != VT_UNKNOWN) {
        if (flags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
        hr = ObjectValue(s.object, s.isDispatch, &objectValue);
        if (FAILED(hr)) return hr;
        return Convert(objectValue, flags | VARIANT_NOVALUEPROP, vt, out);
    }
    // Text headed for any type but VT_BSTR is parsed first, replacing s with a Real or a Boolean.
    // For example, "2.5" converted to VT_I2 becomes Real 2.5, and ToInteger then rounds it to 2.
    if (s.kind == Scalar::Text && vt != VT_BSTR) {
        hr = ParseText(s.text, &s, vt == VT_BOOL);
        if (FAILED(hr)) return hr;
    }

    if (IsIntegerType(vt)) {
        IntegerRange range = RangeOf(vt);
        long long value = 0;
        hr = ToInteger(s, range.low, range.high, &value);
        if (FAILED(hr)) return hr;
        StoreInteger(out, vt, value);
        return S_OK;
    }
    switch (vt) {
        case VT_NULL:
            // A VT_NULL target accepts only Null or Empty.
            if (s.kind != Scalar::Null && s.kind != Scalar::Empty) return DISP_E_TYPEMISMATCH;
            out->vt = VT_NULL;
            return S_OK;
        case VT_R4:
        case VT_R8:
        case VT_DATE: {
            double value = 0;
            hr = ToReal(s, &value);
            if (FAILED(hr)) return hr;
            if (vt == VT_R4) {
                // A finite double beyond float's range overflows, as 1e39 does; infinities and NaN
                // carry over unchanged.
                if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
                    return DISP_E_OVERFLOW;
                }
                out->fltVal = static_cast<float>(value);
            } else {
                out->dblVal = value;
            }
            out->vt = vt;
            return S_OK;
        }
        case VT_BOOL: {
            bool value = false;
            hr = ToBoolean(s, &value);
            if (FAILED(hr)) return hr;
            out->vt = VT_BOOL;
            out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
        case VT_BSTR: {
            // Text reaches this case through an object's value property. The copy keeps the full
            // length, embedded nulls included, and a null BSTR stays null.
            if (s.kind == Scalar::Text) {
                BSTR copy = nullptr;
                if (s.text != nullptr) {
                    copy = SysAllocStringLen(s.text, SysStringLen(s.text));
                    if (copy == nullptr) return E_OUTOFMEMORY;
                }
                out->vt = VT_BSTR;
                out->bstrVal = copy;
                return S_OK;
            }
            BSTR text = nullptr;
            // src.vt picks the number format, so a VT_R4 source prints with float precision.
            hr = ToText(s, src.vt, flags, &text);
            if (FAILED(hr)) return hr;
            out->vt = VT_BSTR;
            out->bstrVal = text;
            return S_OK;
        }
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return ConvertInterface(s, vt, out);
        case VT_ERROR:
            // Only an error value converts to VT_ERROR, copied as is; it owns nothing.
            if (src.vt != VT_ERROR) return DISP_E_TYPEMISMATCH;
            *out = src;
            return S_OK;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

}  // namespace

// Besides the base type, only the VT_ARRAY and VT_BYREF flags may be set. VT_BYREF | VT_VARIANT is
// valid, while a bare VT_VARIANT and VT_ARRAY | VT_NULL are not.
bool IsValidVariantType(VARTYPE vt) {
    if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
    VARTYPE base = vt & VT_TYPEMASK;
    if (!IsValidBaseType(base)) return false;
    bool modified = (vt & (VT_ARRAY | VT_BYREF)) != 0;
    if (base == VT_VARIANT && !modified) return false;  // a VARIANT does not hold a VARIANT
    if ((base == VT_EMPTY || base == VT_NULL) && modified) return false;
    return true;
}

// Starting from empty gives VariantCopy a valid destination to clear. Only E_OUTOFMEMORY becomes
// an exception; any other failure, such as a bad source type, leaves the new Variant empty.
Variant::Variant(const VARIANT& v) {
    VariantInit(this);
    HRESULT hr = VariantCopy(this, &v);
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
}

Variant& Variant::operator=(const Variant& v) {
    if (this != &v) {
        // VariantCopy builds its copy before clearing this, so a copy that fails leaves the old
        // value in place.
        HRESULT hr = VariantCopy(this, &v);
        if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    }
    return *this;
}

Variant& Variant::operator=(Variant&& v) noexcept {
    if (this != &v) {
        // The old value is released first; then the bits are taken over and v is reset to empty,
        // so one object owns any BSTR, interface or array.
        VariantClear(this);
        static_cast<VARIANT&>(*this) = static_cast<VARIANT&>(v);
        VariantInit(&v);
    }
    return *this;
}

// A null pointer gives a VT_BSTR holding a null BSTR, not an empty Variant.
Variant::Variant(const wchar_t* text) : Variant() {
    BSTR copy = nullptr;
    if (text != nullptr) {
        copy = SysAllocString(text);
        if (copy == nullptr) throw std::bad_alloc();
    }
    vt = VT_BSTR;
    bstrVal = copy;
}

Variant::Variant(std::wstring_view text) : Variant() {
    // Bstr owns the copy until Detach hands it to the variant.
    Bstr copy(text);
    vt = VT_BSTR;
    bstrVal = copy.Detach();
}

Variant::Variant(IDispatch* object) : Variant() {
    // The Variant takes its own reference; the caller keeps its own.
    if (object != nullptr) object->AddRef();
    vt = VT_DISPATCH;
    pdispVal = object;
}

Variant::Variant(IUnknown* object) : Variant() {
    if (object != nullptr) object->AddRef();
    vt = VT_UNKNOWN;
    punkVal = object;
}

// Takes over text's string without copying it.
Variant Variant::FromBstr(Bstr text) {
    Variant v;
    v.vt = VT_BSTR;
    v.bstrVal = text.Detach();
    return v;
}

// The array is adopted, not copied, so the Variant becomes the one to destroy it. The element type
// is read from the array itself.
Variant Variant::FromSafeArray(SAFEARRAY* array) {
    Variant v;
    if (array == nullptr) return v;
    VARTYPE element = VT_EMPTY;
    SafeArrayGetVartype(array, &element);
    v.vt = VT_ARRAY | element;
    v.parray = array;
    return v;
}

// Moves the contents out of *v and resets *v to empty, so nothing it held is released twice. A
// null v gives an empty Variant.
Variant Variant::Take(VARIANT* v) {
    Variant result;
    if (v != nullptr) {
        static_cast<VARIANT&>(result) = *v;
        VariantInit(v);
    }
    return result;
}

}  // namespace snapvue

using snapvue::IsValidVariantType;

// Resets the type to VT_EMPTY without releasing anything, so a variant that owns resources must be
// cleared rather than re-initialised.
void VariantInit(VARIANTARG* v) {
    if (v == nullptr) return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->wReservedPointers[0] = v->wReservedPointers[1] = nullptr;
}

HRESULT VariantClear(VARIANTARG* v) {
    if (v == nullptr) return E_INVALIDARG;
    // A VARIANT with an invalid type is left untouched, since what it owns cannot be known.
    if (!IsValidVariantType(v->vt)) return DISP_E_BADVARTYPE;
    if (v->vt & VT_ARRAY) {
        if (!(v->vt & VT_BYREF)) {
            // If the array cannot be destroyed, the error is returned before the reset, so the
            // variant still refers to the array.
            HRESULT hr = SafeArrayDestroy(v->parray);
            if (FAILED(hr)) return hr;
        }
    } else if (!(v->vt & VT_BYREF)) {
        switch (v->vt) {
            case VT_BSTR:
                SysFreeString(v->bstrVal);
                break;
            case VT_DISPATCH:
                if (v->pdispVal != nullptr) v->pdispVal->Release();
                break;
            case VT_UNKNOWN:
                if (v->punkVal != nullptr) v->punkVal->Release();
                break;
            default:
                break;
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    if (dest == src) return S_OK;
    if (!IsValidVariantType(src->vt)) return DISP_E_BADVARTYPE;
    // copy starts as a bitwise image, and its owned parts are then replaced by fresh copies or
    // extra references. A VT_BYREF source is copied as the same pointer.
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            copy.parray = nullptr;
            HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
            if (FAILED(hr)) return hr;
        } else if (src->vt == VT_BSTR && src->bstrVal != nullptr) {
            copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
            if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
        } else if (src->vt == VT_DISPATCH && src->pdispVal != nullptr) {
            src->pdispVal->AddRef();
        } else if (src->vt == VT_UNKNOWN && src->punkVal != nullptr) {
            src->punkVal->AddRef();
        }
    }
    // dest is cleared only after the copy exists, so an allocation failure leaves dest unchanged.
    // If clearing fails, the fresh copy is released rather than leaked.
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    if (!IsValidVariantType(src->vt)) return DISP_E_BADVARTYPE;
    if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
    if (src->byref == nullptr) return E_INVALIDARG;
    VARIANT view;
    VariantInit(&view);
    VARTYPE base = src->vt & ~VT_BYREF;
    if (base == VT_VARIANT) {
        // Only one level of reference is followed: a VT_BYREF VARIANT that points at another
        // reference is refused.
        if (src->pvarVal->vt & VT_BYREF) return E_INVALIDARG;
        view = *src->pvarVal;
    } else if (base & VT_ARRAY) {
        // A reference to an array becomes a plain array view, which VariantCopy then deep-copies
        // with SafeArrayCopy.
        view.vt = base;
        view.parray = *src->pparray;
    } else {
        view.vt = base;
        switch (base) {
            case VT_I1:
                view.cVal = *src->pcVal;
                break;
            case VT_UI1:
                view.bVal = *src->pbVal;
                break;
            case VT_I2:
                view.iVal = *src->piVal;
                break;
            case VT_UI2:
                view.uiVal = *src->puiVal;
                break;
            case VT_BOOL:
                view.boolVal = *src->pboolVal;
                break;
            case VT_I4:
                view.lVal = *src->plVal;
                break;
            case VT_UI4:
                view.ulVal = *src->pulVal;
                break;
            case VT_INT:
                view.intVal = *src->pintVal;
                break;
            case VT_UINT:
                view.uintVal = *src->puintVal;
                break;
            case VT_ERROR:
                view.scode = *src->pscode;
                break;
            case VT_R4:
                view.fltVal = *src->pfltVal;
                break;
            case VT_R8:
                view.dblVal = *src->pdblVal;
                break;
            case VT_DATE:
                view.date = *src->pdate;
                break;
            case VT_BSTR:
                view.bstrVal = *src->pbstrVal;
                break;
            case VT_DISPATCH:
                view.pdispVal = *src->ppdispVal;
                break;
            case VT_UNKNOWN:
                view.punkVal = *src->ppunkVal;
                break;
            default:
                return DISP_E_BADVARTYPE;
        }
    }
    // view borrows; VariantCopy makes dest own its copy (dest may be src: the copy is taken
    // before dest is cleared, and clearing a VT_BYREF value releases nothing).
    return VariantCopy(dest, &view);
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    if (!IsValidVariantType(src->vt)) return DISP_E_BADVARTYPE;
    if (vt != VT_EMPTY && vt != VT_NULL && !IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
    snapvue::Variant value;
    // VariantCopyInd yields an owned by-value copy. A by-reference source therefore converts as
    // the value it points at, and dest may be src.
    HRESULT hr = VariantCopyInd(&value, src);
    if (FAILED(hr)) return hr;
    snapvue::Variant result;
    // Equal types move the copy through unchanged. Array sources, and array or by-reference
    // targets, are not converted.
    if (value.vt == vt) {
        result = std::move(value);
    } else if ((vt & (VT_ARRAY | VT_BYREF)) || (value.vt & VT_ARRAY)) {
        return DISP_E_TYPEMISMATCH;
    } else {
        // A VT_BSTR "True" converted to VT_BOOL gives VARIANT_TRUE. "yes" fails with
        // DISP_E_TYPEMISMATCH, and dest is left as it was.
        hr = snapvue::Convert(value, flags, vt, &result);
        if (FAILED(hr)) return hr;
    }
    // dest is cleared only after result is complete, then takes over result's contents through
    // Detach.
    hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    *dest = result.Detach();
    return S_OK;
}
