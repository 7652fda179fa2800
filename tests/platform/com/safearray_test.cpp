/*
 * Exercises the SAFEARRAY functions for bounds, element layout, ownership and refusal of bad
 * input. The kShapes table, with negative, positive and zero lower bounds, drives the bounds and
 * layout checks. AllIndices lists every index in storage order, and Code turns each index into a
 * distinct value, so an element stored in the wrong place reads back wrongly. Other tests follow
 * the reference counts of IDispatch elements, deep copies of BSTR and VARIANT elements, locking,
 * and creation requests that are malformed or overflow.
 */
#include "platform/com/safearray.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/com/dispatch.h"

namespace {

using snapvue::ComPtr;
using snapvue::SafeArrayPtr;
using snapvue::Variant;

// Adding and then releasing a reference returns the count left, which equals the count before the
// call.
ULONG RefCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// An IDispatch whose methods all return E_NOTIMPL; it is only stored in arrays, so that its
// reference count can be watched.
class Counted : public snapvue::ComBase<IDispatch> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
};

// Every index vector of the given bounds (dimension 1 first), in storage order.
std::vector<std::vector<LONG>> AllIndices(const std::vector<SAFEARRAYBOUND>& bounds) {
    std::vector<std::vector<LONG>> result;
    std::vector<LONG> index(bounds.size());
    for (std::size_t d = 0; d < bounds.size(); ++d) index[d] = bounds[d].lLbound;
    while (true) {
        result.push_back(index);
        std::size_t d = 0;
        // Counts like an odometer with dimension 1 as the lowest digit: a digit that passes its
        // last element resets to its lower bound and carries into the next. For {{3,-1},{2,10}}
        // this gives (-1,10) (0,10) (1,10) (-1,11) (0,11) (1,11).
        for (; d < bounds.size(); ++d) {
            if (++index[d] < bounds[d].lLbound + static_cast<LONG>(bounds[d].cElements)) break;
            index[d] = bounds[d].lLbound;
        }
        // A carry out of the last dimension means every index has been listed.
        if (d == bounds.size()) return result;
    }
}

LONG Code(const std::vector<LONG>& index) {
    LONG code = 0;
    // Uses two decimal digits per dimension after adding 50, so indices from -50 to 49 stay
    // distinct: (-1,10) gives 49*100+60 = 4960.
    for (LONG i : index) code = code * 100 + (i + 50);
    return code;
}

struct Shape {
    const char* name;
    std::vector<SAFEARRAYBOUND> bounds;
};

// Each bound is {cElements, lLbound}, so {3, -1} is three elements from -1 to 1.
const Shape kShapes[] = {
    {"vector from 1", {{4, 1}}},
    {"vector from -3", {{5, -3}}},
    {"2d mixed bounds", {{3, -1}, {2, 10}}},
    {"3d", {{2, 0}, {3, -2}, {2, 5}}},
};

TEST(SafeArray, BoundsQueriesFollowTheDeclaredDimensionOrder) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        std::vector<SAFEARRAYBOUND> bounds = shape.bounds;
        // SafeArrayCreate takes a non-const bounds pointer, so a local copy of the shape's vector
        // is passed.
        SafeArrayPtr array(SafeArrayCreate(VT_I4, static_cast<UINT>(bounds.size()), bounds.data()));
        ASSERT_TRUE(array);
        EXPECT_EQ(SafeArrayGetDim(array.Get()), bounds.size());
        EXPECT_EQ(SafeArrayGetElemsize(array.Get()), 4u);
        VARTYPE vt = VT_EMPTY;
        ASSERT_EQ(SafeArrayGetVartype(array.Get(), &vt), S_OK);
        EXPECT_EQ(vt, VT_I4);
        for (UINT dim = 1; dim <= bounds.size(); ++dim) {
            LONG lower = 0, upper = 0;
            ASSERT_EQ(SafeArrayGetLBound(array.Get(), dim, &lower), S_OK);
            ASSERT_EQ(SafeArrayGetUBound(array.Get(), dim, &upper), S_OK);
            EXPECT_EQ(lower, bounds[dim - 1].lLbound);
            // The upper bound is the last valid index, lLbound + cElements - 1, so {5, -3} gives
            // -3..1.
            EXPECT_EQ(upper, bounds[dim - 1].lLbound + LONG(bounds[dim - 1].cElements) - 1);
        }
        // The structure keeps the bounds last dimension first.
        const SAFEARRAYBOUND* stored = array.Get()->rgsabound;
        for (std::size_t i = 0; i < bounds.size(); ++i) {
            // Stored slot i holds declared dimension n-1-i; for the 2d shape, rgsabound[0] is {2,
            // 10} and rgsabound[1] is {3, -1}.
            EXPECT_EQ(stored[i].lLbound, bounds[bounds.size() - 1 - i].lLbound);
            EXPECT_EQ(stored[i].cElements, bounds[bounds.size() - 1 - i].cElements);
        }
        LONG ignored = 0;
        // Dimensions are numbered from 1, so both 0 and n+1 are out of range.
        EXPECT_EQ(SafeArrayGetLBound(array.Get(), 0, &ignored), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetUBound(array.Get(), UINT(bounds.size() + 1), &ignored),
                  DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &ignored), E_INVALIDARG);
        EXPECT_EQ(SafeArrayGetLBound(array.Get(), 1, nullptr), E_INVALIDARG);
    }
}

TEST(SafeArray, VariantsRoundTripInEveryShapeAndStoreDimensionOneFastest) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        std::vector<SAFEARRAYBOUND> bounds = shape.bounds;
        SafeArrayPtr array(
            SafeArrayCreate(VT_VARIANT, static_cast<UINT>(bounds.size()), bounds.data()));
        ASSERT_TRUE(array);
        auto indices = AllIndices(bounds);
        for (auto& index : indices) {
            // Alternate types so that owned strings are exercised too.
            LONG code = Code(index);
            Variant value = code % 2 ? Variant(std::to_wstring(code)) : Variant(code);
            ASSERT_EQ(SafeArrayPutElement(array.Get(), index.data(), &value), S_OK);
        }
        // The data is laid out with dimension 1 varying fastest.
        VARIANT* data = nullptr;
        ASSERT_EQ(SafeArrayAccessData(array.Get(), reinterpret_cast<void**>(&data)), S_OK);
        // Flat position i must hold the i-th vector from AllIndices; for the 2d shape, data[1] is
        // element (0,10), with code 5060.
        for (std::size_t i = 0; i < indices.size(); ++i) {
            Variant expected(Code(indices[i]));
            Variant actual;
            // Converting to VT_I4 turns the string elements back into numbers, so one comparison
            // covers both stored types.
            ASSERT_EQ(VariantChangeType(&actual, &data[i], 0, VT_I4), S_OK);
            EXPECT_EQ(actual.lVal, expected.lVal);
        }
        // Access must be undone before the array is freed at the end of the iteration, since a
        // destroy is refused while access is outstanding.
        ASSERT_EQ(SafeArrayUnaccessData(array.Get()), S_OK);
        for (auto& index : indices) {
            Variant out;
            ASSERT_EQ(SafeArrayGetElement(array.Get(), index.data(), &out), S_OK);
            ASSERT_EQ(out.ChangeType(VT_I4), S_OK);
            EXPECT_EQ(out.lVal, Code(index));
        }
    }
}

TEST(SafeArray, OutOfRangeIndicesAndNullArgumentsAreRefused) {
    // Dimension 1 runs -1..1 and dimension 2 runs 10..11.
    SAFEARRAYBOUND bounds[] = {{3, -1}, {2, 10}};
    SafeArrayPtr array(SafeArrayCreate(VT_I4, 2, bounds));
    ASSERT_TRUE(array);
    LONG value = 5;
    struct Case {
        const char* name;
        LONG index[2];
    } cases[] = {
        {"below dimension 1", {-2, 10}}, {"above dimension 1", {2, 10}},
        {"below dimension 2", {0, 9}},   {"above dimension 2", {0, 12}},
        {"swapped order", {10, 0}},
    };
    // Index arrays list dimension 1 first, like the bounds; the swapped case puts 10 against
    // dimension 1, whose range is -1..1.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeArrayPutElement(array.Get(), c.index, &value), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetElement(array.Get(), c.index, &value), DISP_E_BADINDEX);
    }
    LONG good[2] = {1, 11};
    EXPECT_EQ(SafeArrayPutElement(array.Get(), good, &value), S_OK);
    EXPECT_EQ(SafeArrayPutElement(nullptr, good, &value), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPutElement(array.Get(), nullptr, &value), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPutElement(array.Get(), good, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(array.Get(), good, nullptr), E_INVALIDARG);
    LONG out = 0;
    ASSERT_EQ(SafeArrayGetElement(array.Get(), good, &out), S_OK);
    EXPECT_EQ(out, 5);
}

TEST(SafeArray, DispatchElementsAreCountedAndCopiedDeeply) {
    ComPtr<Counted> object = snapvue::MakeComObject<Counted>();
    IDispatch* raw = object.Get();
    ULONG base = RefCount(raw);
    // The dimension ranges are 1..2, -1..0 and 0..1; index {2, -1, 1} lies inside all three.
    SAFEARRAYBOUND bounds[] = {{2, 1}, {2, -1}, {2, 0}};
    {
        SafeArrayPtr array(SafeArrayCreate(VT_DISPATCH, 3, bounds));
        ASSERT_TRUE(array);
        LONG index[3] = {2, -1, 1};
        // Storing an IDispatch adds one reference; storing the same pointer again releases the old
        // element, so the net count stays at base+1.
        ASSERT_EQ(SafeArrayPutElement(array.Get(), index, raw), S_OK);
        EXPECT_EQ(RefCount(raw), base + 1);
        ASSERT_EQ(SafeArrayPutElement(array.Get(), index, raw), S_OK);  // replaces itself
        EXPECT_EQ(RefCount(raw), base + 1);

        IDispatch* out = nullptr;
        // GetElement hands back its own added reference, so the count reads base+2 until out is
        // released.
        ASSERT_EQ(SafeArrayGetElement(array.Get(), index, &out), S_OK);
        EXPECT_EQ(out, raw);
        EXPECT_EQ(RefCount(raw), base + 2);
        out->Release();

        SafeArrayPtr copy;
        // The copy references each non-null element again. With both array and copy holding the
        // object the count is base+2, and resetting array drops it to base+1.
        ASSERT_EQ(SafeArrayCopy(array.Get(), copy.Out()), S_OK);
        EXPECT_NE(copy.Get(), array.Get());
        EXPECT_EQ(RefCount(raw), base + 2);
        array.Reset();
        EXPECT_EQ(RefCount(raw), base + 1);
        LONG lower = 0;
        ASSERT_EQ(SafeArrayGetLBound(copy.Get(), 2, &lower), S_OK);
        EXPECT_EQ(lower, -1);
        ASSERT_EQ(SafeArrayGetElement(copy.Get(), index, &out), S_OK);
        EXPECT_EQ(out, raw);
        out->Release();
        LONG empty[3] = {1, -1, 0};
        // An element that was never written reads back as null, with S_OK.
        ASSERT_EQ(SafeArrayGetElement(copy.Get(), empty, &out), S_OK);
        EXPECT_EQ(out, nullptr);
        // Writing null releases the stored pointer, so destroying copy at the end of the scope
        // leaves the count at base.
        ASSERT_EQ(SafeArrayPutElement(copy.Get(), index, nullptr), S_OK);  // releases
        EXPECT_EQ(RefCount(raw), base);
    }
    EXPECT_EQ(RefCount(raw), base);
}

TEST(SafeArray, CopyOfStringsAndVariantsIsDeep) {
    // SafeArrayCreateVector takes the lower bound before the count: indices 5..6 here, and a
    // single element at 0 on the next line.
    SafeArrayPtr strings(SafeArrayCreateVector(VT_BSTR, 5, 2));
    SafeArrayPtr variants(SafeArrayCreateVector(VT_VARIANT, 0, 1));
    ASSERT_TRUE(strings && variants);
    LONG at = 6;
    snapvue::Bstr text(L"shared?");
    ASSERT_EQ(SafeArrayPutElement(strings.Get(), &at, text.Get()), S_OK);
    LONG first = 0;
    Variant inner(L"inner");
    ASSERT_EQ(SafeArrayPutElement(variants.Get(), &first, &inner), S_OK);

    SafeArrayPtr stringsCopy, variantsCopy;
    ASSERT_EQ(SafeArrayCopy(strings.Get(), stringsCopy.Out()), S_OK);
    ASSERT_EQ(SafeArrayCopy(variants.Get(), variantsCopy.Out()), S_OK);
    BSTR* original = nullptr;
    BSTR* copied = nullptr;
    ASSERT_EQ(SafeArrayPtrOfIndex(strings.Get(), &at, reinterpret_cast<void**>(&original)), S_OK);
    ASSERT_EQ(SafeArrayPtrOfIndex(stringsCopy.Get(), &at, reinterpret_cast<void**>(&copied)), S_OK);
    // Both the put and the copy allocate new strings, so the copied string outlives the originals,
    // which are reset below.
    EXPECT_NE(*original, *copied);
    EXPECT_NE(*original, text.Get());
    strings.Reset();
    variants.Reset();
    EXPECT_EQ(snapvue::BstrToWstring(*copied), L"shared?");
    Variant out;
    ASSERT_EQ(SafeArrayGetElement(variantsCopy.Get(), &first, &out), S_OK);
    EXPECT_EQ(snapvue::BstrToWstring(out.bstrVal), L"inner");

    // A non-null marker shows that copying a null array writes null to the output and succeeds.
    SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(SafeArrayCopy(stringsCopy.Get(), nullptr), E_INVALIDARG);
}

TEST(SafeArray, LockedArrayIsNotDestroyed) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 1);
    ASSERT_NE(array, nullptr);
    void* data = nullptr;
    // AccessData and Lock each add a lock, and Destroy refuses while any lock is held. After Lock
    // there are two, after Unlock one, and after UnaccessData none, so the next Unlock is
    // unexpected.
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    // Access yields the array's own data pointer, not a copy.
    EXPECT_EQ(data, array->pvData);
    ASSERT_EQ(SafeArrayLock(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnlock(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, CreationRefusesBadTypesShapesAndSizesThatOverflow) {
    // The product of three such counts exceeds 64 bits, so the total size cannot be computed
    // without overflow.
    SAFEARRAYBOUND huge[] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    SAFEARRAYBOUND one[] = {{1, 0}};
    // The last index would be 2147483642 + 9 = 2147483651, past the LONG maximum of 2147483647.
    SAFEARRAYBOUND pastLong[] = {{10, 0x7FFFFFFA}};
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 3, huge), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 0xFFFFFFFFu), nullptr);  // 96 GB
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, pastLong), nullptr);
    // Zero dimensions, null bounds, VT_EMPTY and by-reference element types are all refused.
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT | VT_BYREF, 1, one), nullptr);

    SafeArrayPtr empty(SafeArrayCreateVector(VT_I4, 3, 0));
    ASSERT_TRUE(empty);
    LONG upper = 0;
    ASSERT_EQ(SafeArrayGetUBound(empty.Get(), 1, &upper), S_OK);
    // Zero elements starting at 3 give an upper bound of 2, one below the lower bound, so no index
    // is valid.
    EXPECT_EQ(upper, 2);
    LONG index = 3;
    LONG value = 0;
    EXPECT_EQ(SafeArrayGetElement(empty.Get(), &index, &value), DISP_E_BADINDEX);
}

}  // namespace
