/*
 * Tests the Variant owner and the VARIANT functions it builds on: VariantCopy, VariantClear,
 * VariantCopyInd and VariantChangeType. The areas covered are deep copies of strings and arrays,
 * interface reference counts, one-level dereferencing, conversions among automation types, and
 * failures that leave the destination unchanged. A few helpers support the tests: RefCount reads
 * an object's count without changing it, ValueObject supplies a DISPID_VALUE property for object
 * conversions, PlainObject offers no IDispatch, and ExpectSameValue compares two variants by type
 * and then by the member that type uses.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"

namespace {

using snapvue::ComPtr;
using snapvue::Variant;

// AddRef raises the count by one and Release returns the count after lowering it again, so the
// result equals the count before the call. For example, with one holder it returns 1, and the
// object's count is left unchanged.
ULONG RefCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// An object whose DISPID_VALUE property is a fixed value.
class ValueObject : public snapvue::ComBase<IDispatch> {
public:
    explicit ValueObject(Variant value) : m_value(std::move(value)) {}
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    // Answers only a property get of DISPID_VALUE, copying m_value into result so the caller owns
    // its own copy. Every other id or flag combination reports DISP_E_MEMBERNOTFOUND, which lets
    // the tests block or reach the value property.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*,
                                     VARIANT* result, EXCEPINFO*, UINT*) override {
        if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        return VariantCopy(result, &m_value);
    }

private:
    Variant m_value;
};

// An object without IDispatch.
struct IPlain : IUnknown {};
// Gives IPlain an interface ID with IUnknown as its base. A PlainObject therefore answers neither
// IDispatch nor any interface other than these.
SNAPVUE_INTERFACE_ID(IPlain, IUnknown, {0x2B000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}})
class PlainObject : public snapvue::ComBase<IPlain> {};

Variant Bstr(const wchar_t* text) {
    return Variant(text);
}
// The shown constructors offer no VT_NULL, so the type tag is set directly on an empty Variant.
Variant Null() {
    Variant v;
    v.vt = VT_NULL;
    return v;
}
// Builds expected values of integer kinds without their own constructor, such as VT_I2 or VT_INT,
// by starting from VT_I4 and converting. The EXPECT flags a conversion that fails while the case
// table is being built.
Variant Typed(VARTYPE vt, LONG value) {
    Variant v(value);
    EXPECT_EQ(v.ChangeType(vt), S_OK);
    return v;
}

// Compares type and value (BSTR contents, numbers, pointers).
void ExpectSameValue(const VARIANT& actual, const VARIANT& expected) {
    // The ASSERT stops before the switch, so a type mismatch never reads a member the variant does
    // not hold. VT_BOOL shares the 16-bit iVal comparison, and the default branch compares lVal
    // for the remaining types used here, such as VT_I4, VT_INT and VT_UI4.
    ASSERT_EQ(actual.vt, expected.vt);
    switch (expected.vt) {
        case VT_BSTR:
            EXPECT_EQ(snapvue::BstrToWstring(actual.bstrVal),
                      snapvue::BstrToWstring(expected.bstrVal));
            break;
        case VT_R8:
            EXPECT_DOUBLE_EQ(actual.dblVal, expected.dblVal);
            break;
        case VT_R4:
            EXPECT_FLOAT_EQ(actual.fltVal, expected.fltVal);
            break;
        case VT_I1:
        case VT_UI1:
            EXPECT_EQ(actual.bVal, expected.bVal);
            break;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            EXPECT_EQ(actual.iVal, expected.iVal);
            break;
        case VT_EMPTY:
        case VT_NULL:
            break;
        default:
            EXPECT_EQ(actual.lVal, expected.lVal);
            break;
    }
}

// The copy must hold its own BSTR, so that clearing the original leaves "text" readable in the
// copy.
TEST(Variant, CopyOfStringIsDeepAndClearFreesIt) {
    Variant original(L"text");
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &original), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, original.bstrVal);
    original.Clear();
    EXPECT_EQ(original.vt, VT_EMPTY);
    EXPECT_EQ(snapvue::BstrToWstring(copy.bstrVal), L"text");
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);
}

// Holding and copying a Variant each add one reference, and moving it adds none. A by-reference
// VARIANT only points at a caller's slot, so copying or clearing it touches no count.
TEST(Variant, InterfaceReferencesAreCountedByCopyAndClearButNotByref) {
    ComPtr<ValueObject> object = snapvue::MakeComObject<ValueObject>(Variant(1));
    IDispatch* raw = object.Get();
    ULONG base = RefCount(raw);
    {
        Variant held(raw);
        EXPECT_EQ(RefCount(raw), base + 1);
        Variant copy = held;
        EXPECT_EQ(RefCount(raw), base + 2);
        Variant moved = std::move(copy);
        EXPECT_EQ(RefCount(raw), base + 2);

        VARIANT byref;
        VariantInit(&byref);
        byref.vt = VT_BYREF | VT_DISPATCH;
        IDispatch* slot = raw;
        byref.ppdispVal = &slot;
        VARIANT byrefCopy;
        VariantInit(&byrefCopy);
        ASSERT_EQ(VariantCopy(&byrefCopy, &byref), S_OK);
        EXPECT_EQ(byrefCopy.ppdispVal, &slot);
        EXPECT_EQ(RefCount(raw), base + 2);
        EXPECT_EQ(VariantClear(&byrefCopy), S_OK);
        EXPECT_EQ(RefCount(raw), base + 2);

        // Dereferencing copy adds a reference of its own.
        Variant deref;
        ASSERT_EQ(VariantCopyInd(&deref, &byref), S_OK);
        EXPECT_EQ(deref.vt, VT_DISPATCH);
        EXPECT_EQ(RefCount(raw), base + 3);
    }
    // The held, moved and dereferenced copies each released their reference at the end of the
    // scope, and the moved-from copy held none.
    EXPECT_EQ(RefCount(raw), base);

    Variant unknown(static_cast<IUnknown*>(raw));
    EXPECT_EQ(unknown.vt, VT_UNKNOWN);
    EXPECT_EQ(RefCount(raw), base + 1);
}

TEST(Variant, ArrayCopyIsDeepAndLockedArrayCannotBeCleared) {
    // The vector has lower bound 0 and two elements. Only element 1 is set, so element 0 stays a
    // null BSTR, and the temporary Bstr is freed once the put has stored its copy.
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(array, nullptr);
    LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(array, &index, snapvue::Bstr(L"two").Get()), S_OK);
    Variant original = Variant::FromSafeArray(array);
    EXPECT_EQ(original.vt, VT_ARRAY | VT_BSTR);

    Variant copy = original;
    ASSERT_EQ(copy.vt, VT_ARRAY | VT_BSTR);
    EXPECT_NE(copy.parray, original.parray);
    original.Clear();
    BSTR element = nullptr;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &index, &element), S_OK);
    EXPECT_EQ(snapvue::BstrToWstring(element), L"two");
    SysFreeString(element);

    ASSERT_EQ(SafeArrayLock(copy.parray), S_OK);
    // Clearing a locked array fails, and the variant still holds it. The unlock that follows lets
    // the destructor free the array at the end of the test.
    EXPECT_EQ(VariantClear(&copy), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(copy.vt, VT_ARRAY | VT_BSTR);
    ASSERT_EQ(SafeArrayUnlock(copy.parray), S_OK);
}

// A type tag of 0x7F is one these functions reject. Every failure here must leave kept holding
// "kept", and a copy onto itself must keep the value rather than clear it first.
TEST(Variant, BadArgumentsAndTypesFailWithoutChangingTheDestination) {
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    Variant kept(L"kept");
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 0x7F;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&kept, &bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&kept, nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(&kept, &bad, 0, VT_I4), DISP_E_BADVARTYPE);
    Variant number(5);
    EXPECT_EQ(VariantChangeType(&kept, &number, 0, 0x7F), DISP_E_BADVARTYPE);
    // VT_VARIANT is refused as a target type because it is only meaningful combined with VT_BYREF.
    EXPECT_EQ(VariantChangeType(&kept, &number, 0, VT_VARIANT), DISP_E_BADVARTYPE);
    Variant text(L"not a number");
    EXPECT_EQ(VariantChangeType(&kept, &text, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(snapvue::BstrToWstring(kept.bstrVal), L"kept");
    EXPECT_EQ(VariantCopy(&kept, &kept), S_OK);  // self copy keeps the value
    EXPECT_EQ(snapvue::BstrToWstring(kept.bstrVal), L"kept");
}

// Copies through one level of reference. A by-reference BSTR yields a new BSTR rather than the
// same pointer, and a reference to a VARIANT yields a copy of that variant.
TEST(Variant, CopyIndDereferencesOneLevel) {
    LONG number = 42;
    BSTR text = SysAllocString(L"by reference");
    Variant inner(L"inner");

    VARIANT refLong, refText, refVariant;
    VariantInit(&refLong);
    refLong.vt = VT_BYREF | VT_I4;
    refLong.plVal = &number;
    VariantInit(&refText);
    refText.vt = VT_BYREF | VT_BSTR;
    refText.pbstrVal = &text;
    VariantInit(&refVariant);
    refVariant.vt = VT_BYREF | VT_VARIANT;
    refVariant.pvarVal = &inner;

    Variant out;
    ASSERT_EQ(VariantCopyInd(&out, &refLong), S_OK);
    ExpectSameValue(out, Variant(42));
    ASSERT_EQ(VariantCopyInd(&out, &refText), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(out.bstrVal, text);
    EXPECT_EQ(snapvue::BstrToWstring(out.bstrVal), L"by reference");
    ASSERT_EQ(VariantCopyInd(&out, &refVariant), S_OK);
    ExpectSameValue(out, Variant(L"inner"));

    // In place: the reference becomes the value it pointed at.
    ASSERT_EQ(VariantCopyInd(&refLong, &refLong), S_OK);
    ExpectSameValue(refLong, Variant(42));

    // A reference to a variant holding a reference is refused.
    VARIANT twoLevels;
    VariantInit(&twoLevels);
    twoLevels.vt = VT_BYREF | VT_VARIANT;
    twoLevels.pvarVal = &refText;
    EXPECT_EQ(VariantCopyInd(&out, &twoLevels), E_INVALIDARG);
    // text is freed only here because refText borrowed it without owning it.
    SysFreeString(text);
}

// Conversions round halves to even: 7.5 becomes 8, 6.5 becomes 6 and 2.5 becomes 2, while "1.5e2"
// becomes 150. True converts to -1, and 70000 overflows VT_I2, whose largest value is 32767.
TEST(Variant, ChangeTypeConvertsAmongAutomationTypes) {
    Variant boolTrue(true), boolFalse(false);
    struct Case {
        const char* name;
        Variant from;
        USHORT flags;
        VARTYPE to;
        HRESULT hr;
        Variant expected;
    } cases[] = {
        {"text to long", Bstr(L"123"), 0, VT_I4, S_OK, Variant(123)},
        {"text with blanks and sign", Bstr(L"  -42 "), 0, VT_I4, S_OK, Variant(-42)},
        {"text with exponent", Bstr(L"1.5e2"), 0, VT_I4, S_OK, Variant(150)},
        {"half rounds to even (up)", Bstr(L"7.5"), 0, VT_I4, S_OK, Variant(8)},
        {"half rounds to even (down)", Bstr(L"6.5"), 0, VT_I4, S_OK, Variant(6)},
        {"words are not numbers", Bstr(L"abc"), 0, VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        {"empty text is not a number", Bstr(L""), 0, VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        {"hex is not decimal", Bstr(L"0x10"), 0, VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        {"text too large", Bstr(L"99999999999"), 0, VT_I4, DISP_E_OVERFLOW, Variant()},
        {"long to text", Variant(123), 0, VT_BSTR, S_OK, Bstr(L"123")},
        {"negative long to text", Variant(-5), 0, VT_BSTR, S_OK, Bstr(L"-5")},
        {"double to text", Variant(0.1), 0, VT_BSTR, S_OK, Bstr(L"0.1")},
        {"true to long", boolTrue, 0, VT_I4, S_OK, Variant(-1)},
        {"false to long", boolFalse, 0, VT_I4, S_OK, Variant(0)},
        {"zero to bool", Variant(0), 0, VT_BOOL, S_OK, boolFalse},
        {"nonzero to bool", Variant(5), 0, VT_BOOL, S_OK, boolTrue},
        {"true to text", boolTrue, 0, VT_BSTR, S_OK, Bstr(L"-1")},
        {"true to text, alpha", boolTrue, VARIANT_ALPHABOOL, VT_BSTR, S_OK, Bstr(L"True")},
        {"text True to bool", Bstr(L"True"), 0, VT_BOOL, S_OK, boolTrue},
        {"text false to bool", Bstr(L"false"), 0, VT_BOOL, S_OK, boolFalse},
        {"numeric text to bool", Bstr(L"2"), 0, VT_BOOL, S_OK, boolTrue},
        {"empty to long", Variant(), 0, VT_I4, S_OK, Variant(0)},
        {"empty to text", Variant(), 0, VT_BSTR, S_OK, Bstr(L"")},
        {"empty to bool", Variant(), 0, VT_BOOL, S_OK, boolFalse},
        {"anything to empty", Variant(7), 0, VT_EMPTY, S_OK, Variant()},
        {"long to short overflows", Variant(70000), 0, VT_I2, DISP_E_OVERFLOW, Variant()},
        {"long to short", Variant(-300), 0, VT_I2, S_OK, Typed(VT_I2, -300)},
        {"negative to unsigned", Variant(-1), 0, VT_UI4, DISP_E_OVERFLOW, Variant()},
        {"long to int", Variant(9), 0, VT_INT, S_OK, Typed(VT_INT, 9)},
        {"double to long", Variant(2.5), 0, VT_I4, S_OK, Variant(2)},
        {"huge double to long", Variant(1e12), 0, VT_I4, DISP_E_OVERFLOW, Variant()},
        {"text to double", Bstr(L"12.25"), 0, VT_R8, S_OK, Variant(12.25)},
        {"long to double", Variant(3), 0, VT_R8, S_OK, Variant(3.0)},
        {"null to long", Null(), 0, VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        {"null to text", Null(), 0, VT_BSTR, DISP_E_TYPEMISMATCH, Variant()},
        {"long to dispatch", Variant(1), 0, VT_DISPATCH, DISP_E_TYPEMISMATCH, Variant()},
        {"long to array", Variant(1), 0, VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH, Variant()},
    };
    // The loop is non-const because VariantChangeType takes its source through a non-const
    // pointer. On every failure the destination must still be VT_EMPTY.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant out;
        EXPECT_EQ(VariantChangeType(&out, &c.from, c.flags, c.to), c.hr);
        if (c.hr == S_OK) {
            ExpectSameValue(out, c.expected);
        } else {
            EXPECT_EQ(out.vt, VT_EMPTY);
        }
    }
}

TEST(Variant, ChangeTypeOfByrefAndInPlace) {
    BSTR text = SysAllocString(L"77");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &text;
    Variant out;
    // A by-reference BSTR is read through its pointer, so "77" converts to 77 while the caller
    // keeps ownership of text.
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_I4), S_OK);
    ExpectSameValue(out, Variant(77));
    SysFreeString(text);

    Variant value(L"12");
    ASSERT_EQ(value.ChangeType(VT_I4), S_OK);
    ExpectSameValue(value, Variant(12));
    ASSERT_EQ(value.ChangeType(VT_BSTR), S_OK);
    ExpectSameValue(value, Variant(L"12"));
    // A failed in-place change leaves the value as the BSTR "12" instead of clearing it.
    EXPECT_EQ(value.ChangeType(VT_DISPATCH), DISP_E_TYPEMISMATCH);
    ExpectSameValue(value, Variant(L"12"));
}

// Converting an object first queries for IDispatch and then reads its value property. ValueObject
// holds the text "42", so converting to VT_I4 gives 42 and converting to VT_BSTR gives "42".
TEST(Variant, ObjectsConvertThroughQueryInterfaceAndTheirValueProperty) {
    ComPtr<ValueObject> object = snapvue::MakeComObject<ValueObject>(Variant(L"42"));
    ComPtr<PlainObject> plain = snapvue::MakeComObject<PlainObject>();
    IDispatch* raw = object.Get();
    ULONG base = RefCount(raw);

    Variant asUnknown(static_cast<IUnknown*>(raw));
    Variant asDispatch;
    ASSERT_EQ(VariantChangeType(&asDispatch, &asUnknown, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(asDispatch.pdispVal, raw);
    // asUnknown holds one reference and asDispatch took another through QueryInterface, giving
    // base plus 2.
    EXPECT_EQ(RefCount(raw), base + 2);

    Variant number;
    ASSERT_EQ(VariantChangeType(&number, &asDispatch, 0, VT_I4), S_OK);
    ExpectSameValue(number, Variant(42));
    Variant text;
    ASSERT_EQ(VariantChangeType(&text, &asUnknown, 0, VT_BSTR), S_OK);
    ExpectSameValue(text, Variant(L"42"));
    // VARIANT_NOVALUEPROP turns off the value-property step, so the object cannot become a number.
    EXPECT_EQ(VariantChangeType(&number, &asDispatch, VARIANT_NOVALUEPROP, VT_I4),
              DISP_E_TYPEMISMATCH);

    Variant plainUnknown(static_cast<IUnknown*>(plain.Get()));
    EXPECT_EQ(VariantChangeType(&number, &plainUnknown, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&number, &plainUnknown, 0, VT_I4), DISP_E_TYPEMISMATCH);
    Variant nullObject(static_cast<IDispatch*>(nullptr));
    // A null dispatch pointer has no value to read, yet converting it to VT_UNKNOWN succeeds and
    // carries the null pointer over.
    EXPECT_EQ(VariantChangeType(&number, &nullObject, 0, VT_I4), DISP_E_TYPEMISMATCH);
    Variant nullUnknown;
    ASSERT_EQ(VariantChangeType(&nullUnknown, &nullObject, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(nullUnknown.vt, VT_UNKNOWN);
    EXPECT_EQ(nullUnknown.punkVal, nullptr);
}

TEST(Variant, OwnerConstructorsAndDetach) {
    // The length of the view is kept, so the embedded null survives and the BSTR has length 3.
    Variant fromView(std::wstring_view(L"a\0b", 3));
    EXPECT_EQ(fromView.vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(fromView.bstrVal), 3u);
    // A null text pointer still gives VT_BSTR, with a null bstrVal rather than an empty allocated
    // string.
    Variant fromNull(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(fromNull.vt, VT_BSTR);
    EXPECT_EQ(fromNull.bstrVal, nullptr);
    EXPECT_EQ(Variant(true).boolVal, VARIANT_TRUE);
    EXPECT_EQ(Variant(false).boolVal, VARIANT_FALSE);
    Variant fromVariantBool = Variant::FromVariantBool(VARIANT_TRUE);
    EXPECT_EQ(fromVariantBool.vt, VT_BOOL);
    EXPECT_EQ(fromVariantBool.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Variant::FromSafeArray(nullptr).vt, VT_EMPTY);

    // Detach hands the VARIANT out and empties the owner. Take then adopts it back and empties the
    // raw VARIANT, so exactly one of them owns the BSTR at a time.
    VARIANT raw = fromView.Detach();
    EXPECT_EQ(fromView.vt, VT_EMPTY);
    Variant retaken = Variant::Take(&raw);
    EXPECT_EQ(raw.vt, VT_EMPTY);
    EXPECT_EQ(snapvue::BstrView(retaken.bstrVal), std::wstring_view(L"a\0b", 3));

    Variant assigned;
    assigned = retaken;
    // Assignment makes a deep copy, so the two variants hold different BSTR pointers.
    EXPECT_NE(assigned.bstrVal, retaken.bstrVal);
    Variant fromBstr = Variant::FromBstr(snapvue::Bstr(L"owned"));
    EXPECT_EQ(snapvue::BstrToWstring(fromBstr.bstrVal), L"owned");
}

}  // namespace
