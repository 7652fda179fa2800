/*
 * Tests a table-driven IDispatch implementation against a sample calculator object. ICalc and
 * ICalc2 are described by constexpr member tables that record DISPIDs, parameter names, optional
 * and retval markers and help strings, and Calc implements both interfaces through
 * DispatchImpl<ICalc2>. Each test gets a fresh Calc from the fixture and calls it through
 * IDispatch. Most calls go through helpers such as InvokeByDispid and InvokeByName, which take
 * arguments in natural order. RawInvoke builds DISPPARAMS by hand so that tests can check named
 * arguments, argument-error indexes and HRESULTs. Calc's name, items, enabled flag and held object
 * persist across calls within one test.
 */
#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/base/utf8.h"
#include "platform/com/safearray.h"

namespace {

using snapvue::Bstr;
using snapvue::ComPtr;
using snapvue::DispArg;
using snapvue::DispMember;
using snapvue::Variant;

// Reads the current reference count by adding one reference and releasing it. Release returns the
// count after it runs, which equals the count before the AddRef.
ULONG RefCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// The dispatch tables bind their entries to these methods. A trailing pointer out-parameter can be
// marked as the retval, and the caller then receives it as the Invoke result.
struct ICalc : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Item(LONG index, VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE Fail() = 0;
    virtual HRESULT STDMETHODCALLTYPE Greet(BSTR name, VARIANT punctuation, LONG times,
                                            BSTR* greeting) = 0;
    virtual HRESULT STDMETHODCALLTYPE Swap(LONG* a, BSTR* b) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Self(ICalc** self) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsCalc(ICalc* other, VARIANT_BOOL* yes) = 0;
    virtual HRESULT STDMETHODCALLTYPE Hold(IDispatch* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE Sum(SAFEARRAY* values, DOUBLE* total) = 0;
    virtual HRESULT STDMETHODCALLTYPE Half(SHORT value, SHORT* half) = 0;
};
// Gives ICalc an interface ID and names IDispatch as its base. The metadata test expects the
// registered table's iid to equal IID_ICalc.
SNAPVUE_INTERFACE_ID(ICalc, IDispatch, {0x2C000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}})

inline constexpr DISPID DISPID_ENABLED_TEST = -514;

// Entries that share a DISPID (Name 2, Item DISPID_VALUE, Enabled) form a get/put pair, and Invoke
// tells them apart by its flags. The metadata and coercion tests index this array by position (0
// Add, 2 put Name, 5 get Enabled, 8 Greet, 9 Swap, 10 Self, 11 IsCalc, 12 Hold, 13 Sum, 14 Half),
// so reordering entries breaks those checks. Half retypes its SHORT parameters as VT_I2.
inline constexpr snapvue::DispMemberInfo kCalcMembers[] = {
    DispMember::Method<&ICalc::Add>(L"Add", 1, {L"a", L"b", DispArg::Retval(L"sum")},
                                    L"Adds two numbers"),
    DispMember::PropertyGet<&ICalc::get_Name>(L"Name", 2, {}, L"The calculator's name"),
    DispMember::PropertyPut<&ICalc::put_Name>(L"Name", 2),
    DispMember::PropertyGet<&ICalc::get_Item>(L"Item", DISPID_VALUE, {L"index"}),
    DispMember::PropertyPut<&ICalc::put_Item>(L"Item", DISPID_VALUE, {L"index"}),
    DispMember::PropertyGet<&ICalc::get_Enabled>(L"Enabled", DISPID_ENABLED_TEST),
    DispMember::PropertyPut<&ICalc::put_Enabled>(L"Enabled", DISPID_ENABLED_TEST),
    DispMember::Method<&ICalc::Fail>(L"Fail", 4),
    DispMember::Method<&ICalc::Greet>(
        L"Greet", 5, {L"name", DispArg::Optional(L"punctuation"), DispArg::Optional(L"times", 1)}),
    DispMember::Method<&ICalc::Swap>(L"Swap", 6, {L"a", L"b"}),
    DispMember::PropertyGet<&ICalc::get_Self>(L"Self", 7),
    DispMember::Method<&ICalc::IsCalc>(L"IsCalc", 8, {L"other"}),
    DispMember::Method<&ICalc::Hold>(L"Hold", 9, {L"object"}),
    DispMember::Method<&ICalc::Sum>(L"Sum", 10, {L"values"}),
    DispMember::Method<&ICalc::Half>(L"Half", 11,
                                     {DispArg(L"value", VT_I2), DispArg::Retval(L"half", VT_I2)}),
};
// Wraps the member table with the interface name and help string. The macro below makes it what
// DispatchInfoOf<ICalc>() returns.
inline constexpr snapvue::DispInterfaceInfo kCalcInfo =
    snapvue::MakeDispInterface<ICalc>(L"ICalc", kCalcMembers, L"A calculator");
SNAPVUE_DISPATCH_INFO(ICalc, kCalcInfo)

// A dual interface extending ICalc; its table chains to ICalc's.
struct ICalc2 : ICalc {
    // Uses DISPID 20, which is distinct from every ID in ICalc's table, so lookups cannot collide
    // across the chained tables.
    virtual HRESULT STDMETHODCALLTYPE Negate(LONG value, LONG* result) = 0;
};
SNAPVUE_INTERFACE_ID(ICalc2, ICalc, {0x2C000002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}})
inline constexpr snapvue::DispMemberInfo kCalc2Members[] = {
    DispMember::Method<&ICalc2::Negate>(L"Negate", 20, {L"value"}),
};
// No help string is given, and &kCalcInfo is the base table. Lookups through ICalc2 therefore also
// find ICalc's members, as the name and GetIDsOfNames tests check for "Add" and "negate".
inline constexpr snapvue::DispInterfaceInfo kCalc2Info =
    snapvue::MakeDispInterface<ICalc2>(L"ICalc2", kCalc2Members, nullptr, &kCalcInfo);
SNAPVUE_DISPATCH_INFO(ICalc2, kCalc2Info)

class Calc : public snapvue::DispatchImpl<ICalc2> {
public:
    // The caller receives sum as the Invoke result because the table marks it Retval.
    HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) override {
        *sum = a + b;
        return S_OK;
    }
    // Hands out a newly allocated BSTR; the dispatcher places it in the caller's result VARIANT.
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
        *name = SysAllocString(m_name.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override {
        // Copies the text out because the BSTR argument belongs to the caller.
        m_name = snapvue::BstrToWstring(name);
        return S_OK;
    }
    // A missing index returns DISP_E_BADINDEX, which Invoke passes straight back (index 4 in the
    // indexed-property test).
    HRESULT STDMETHODCALLTYPE get_Item(LONG index, VARIANT* value) override {
        auto found = m_items.find(index);
        if (found == m_items.end()) return DISP_E_BADINDEX;
        return VariantCopy(value, &found->second);
    }
    HRESULT STDMETHODCALLTYPE put_Item(LONG index, VARIANT value) override {
        // Stores the value under index, replacing any earlier entry for the same index.
        m_items[index] = Variant(value);
        return S_OK;
    }
    // The table records this out-parameter as VT_BOOL | VT_BYREF (kCalcMembers[5]).
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override {
        *enabled = m_enabled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override {
        m_enabled = enabled;
        return S_OK;
    }
    // Always fails, so tests can see that a member's own HRESULT reaches the Invoke caller.
    HRESULT STDMETHODCALLTYPE Fail() override { return E_ACCESSDENIED; }
    // punctuation is a VARIANT so it can arrive as the "left out" marker, and times takes its
    // default of 1 from the table. Example: name "Ann", punctuation "?", times 2 gives "Hello
    // Ann?Hello Ann?". With times zero or negative, the greeting is empty.
    HRESULT STDMETHODCALLTYPE Greet(BSTR name, VARIANT punctuation, LONG times,
                                    BSTR* greeting) override {
        std::wstring mark = L"!";
        if (punctuation.vt == VT_BSTR) {
            mark = snapvue::BstrToWstring(punctuation.bstrVal);
        } else if (punctuation.vt != VT_ERROR || punctuation.scode != DISP_E_PARAMNOTFOUND) {
            return E_INVALIDARG;
        }
        std::wstring text;
        for (LONG i = 0; i < times; ++i) text += L"Hello " + snapvue::BstrToWstring(name) + mark;
        *greeting = SysAllocString(text.c_str());
        return S_OK;
    }
    // Both parameters are in/out. a is negated (5 becomes -5), and SysReAllocString replaces the
    // BSTR that b points to, so a caller passing by reference sees "swapped".
    HRESULT STDMETHODCALLTYPE Swap(LONG* a, BSTR* b) override {
        *a = -*a;
        SysReAllocString(b, L"swapped");
        return S_OK;
    }
    // The AddRef gives the caller its own reference. The reference-count test sees the count rise
    // by one while the returned Variant lives and fall back when it is destroyed.
    HRESULT STDMETHODCALLTYPE get_Self(ICalc** self) override {
        AddRef();
        *self = this;
        return S_OK;
    }
    // Pointer identity on the ICalc view: the match holds only if the dispatcher converted the
    // argument to this object's ICalc pointer. Another Calc instance yields VARIANT_FALSE.
    HRESULT STDMETHODCALLTYPE IsCalc(ICalc* other, VARIANT_BOOL* yes) override {
        *yes = other == static_cast<ICalc*>(this) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // The ComPtr assignment keeps a reference to object until m_held is reset or reassigned.
    HRESULT STDMETHODCALLTYPE Hold(IDispatch* object) override {
        m_held = object;
        return S_OK;
    }
    // Reads the bounds of dimension 1 and converts each element to VT_R8. An element that will not
    // convert yields DISP_E_TYPEMISMATCH. Example: {1, "2.5", true} sums 1 + 2.5 + (-1) = 2.5.
    HRESULT STDMETHODCALLTYPE Sum(SAFEARRAY* values, DOUBLE* total) override {
        if (values == nullptr) return E_POINTER;
        // With upper starting below lower, the loop runs no times if the bounds are not written.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(values, 1, &lower);
        SafeArrayGetUBound(values, 1, &upper);
        *total = 0;
        for (LONG i = lower; i <= upper; ++i) {
            Variant item;
            SafeArrayGetElement(values, &i, &item);
            if (FAILED(item.ChangeType(VT_R8))) return DISP_E_TYPEMISMATCH;
            *total += item.dblVal;
        }
        return S_OK;
    }
    // Integer division truncates toward zero, so -9 gives -4.
    HRESULT STDMETHODCALLTYPE Half(SHORT value, SHORT* half) override {
        *half = static_cast<SHORT>(value / 2);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Negate(LONG value, LONG* result) override {
        *result = -value;
        return S_OK;
    }

    // Public so a test can reset it and watch the held object's count drop.
    ComPtr<IDispatch> m_held;

private:
    // Initial name, readable through DISPID 2 until a put replaces it.
    std::wstring m_name = L"calc";
    // Items stored by put_Item, keyed by index; get_Item reports indexes never stored as
    // DISP_E_BADINDEX.
    std::map<LONG, Variant> m_items;
    VARIANT_BOOL m_enabled = VARIANT_FALSE;
};

// Gives each test a new Calc, so state such as the name or stored items never carries across
// tests.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT inside SetUp aborts the setup; gtest then skips the test body.
        m_calc = snapvue::MakeComObject<Calc>();
        ASSERT_TRUE(m_calc);
        // Casts through ICalc* to pick that path's IDispatch. m_dispatch holds no reference of its
        // own; m_calc keeps the object alive.
        m_dispatch = static_cast<ICalc*>(m_calc.Get());
    }

    // Invoke with arguments in natural order and optional named DISPIDs for the last ones.
    HRESULT RawInvoke(DISPID id, WORD flags, std::vector<Variant> args,
                      std::vector<DISPID> namedIds, VARIANT* result, UINT* argErr) {
        // DISPPARAMS lists positional arguments last-first, so rgvarg[0] is the final argument and
        // argument-error indexes count from the end.
        std::vector<VARIANT> reversed;
        for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it);
        // Named arguments come first in rgvarg, in the order of their DISPIDs.
        DISPPARAMS params = {reversed.data(), namedIds.empty() ? nullptr : namedIds.data(),
                             static_cast<UINT>(reversed.size()),
                             static_cast<UINT>(namedIds.size())};
        // Passes no EXCEPINFO, so failures show only as the HRESULT and argErr.
        return m_dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result,
                                  nullptr, argErr);
    }

    ComPtr<Calc> m_calc;
    IDispatch* m_dispatch = nullptr;
};

// Covers lookup by DISPID and by name, a dropped retval, and a member found through the chained
// table.
TEST_F(DispatchTest, MethodByDispidAndByNameDeliversTheRetval) {
    Variant result;
    ASSERT_EQ(snapvue::InvokeByDispid(m_dispatch, 1, DISPATCH_METHOD, {2, 3}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 5);
    // Name lookup ignores case; each spelling reaches Add.
    for (const wchar_t* name : {L"Add", L"add", L"ADD"}) {
        SCOPED_TRACE(snapvue::WideToUtf8(name));
        ASSERT_EQ(snapvue::InvokeByName(m_dispatch, name, DISPATCH_METHOD, {40, 2}, &result), S_OK);
        EXPECT_EQ(result.lVal, 42);
    }
    // The retval may be dropped.
    EXPECT_EQ(snapvue::InvokeByDispid(m_dispatch, 1, DISPATCH_METHOD, {1, 1}, nullptr), S_OK);
    // Members of the base interface's table answer through the derived one, and vice versa.
    ASSERT_EQ(snapvue::InvokeByName(m_dispatch, L"negate", DISPATCH_METHOD, {7}, &result), S_OK);
    EXPECT_EQ(result.lVal, -7);
}

// The first name is the member and the rest are its parameters, mapped to their positions (Greet:
// name 0, punctuation 1, times 2). Unknown names get DISPID_UNKNOWN while the known ones are still
// filled in, and the call returns DISP_E_UNKNOWNNAME. "Add","b" gives {1, 1} because b is Add's
// second parameter.
TEST_F(DispatchTest, GetIDsOfNamesMapsMembersAndParameters) {
    struct Case {
        const char* name;
        std::vector<const wchar_t*> names;
        HRESULT hr;
        std::vector<DISPID> ids;
    } cases[] = {
        {"member", {L"Greet"}, S_OK, {5}},
        {"any case", {L"gREET"}, S_OK, {5}},
        {"negative DISPID", {L"enabled"}, S_OK, {DISPID_ENABLED_TEST}},
        {"parameters", {L"Greet", L"TIMES", L"name"}, S_OK, {5, 2, 0}},
        {"unknown parameter",
         {L"Greet", L"loudness", L"punctuation"},
         DISP_E_UNKNOWNNAME,
         {5, DISPID_UNKNOWN, 1}},
        {"unknown member",
         {L"Multiply", L"a"},
         DISP_E_UNKNOWNNAME,
         {DISPID_UNKNOWN, DISPID_UNKNOWN}},
        {"member of the base table", {L"Add", L"b"}, S_OK, {1, 1}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps writable copies of the names, since LPOLESTR is non-const.
        std::vector<std::wstring> storage(c.names.begin(), c.names.end());
        std::vector<LPOLESTR> names;
        for (auto& s : storage) names.push_back(s.data());
        // The 12345 fill shows that every slot is written, including the failing ones.
        std::vector<DISPID> ids(names.size(), 12345);
        EXPECT_EQ(m_dispatch->GetIDsOfNames(IID_NULL, names.data(), UINT(names.size()),
                                            LOCALE_USER_DEFAULT, ids.data()),
                  c.hr);
        EXPECT_EQ(ids, c.ids);
    }
    LPOLESTR name = const_cast<LPOLESTR>(L"Add");
    DISPID id = 0;
    // Any riid other than IID_NULL is refused, and null name or ID arrays give E_INVALIDARG.
    EXPECT_EQ(m_dispatch->GetIDsOfNames(IID_ICalc, &name, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(m_dispatch->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id), E_INVALIDARG);
    EXPECT_EQ(m_dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, nullptr), E_INVALIDARG);
}

// Script engines send DISPATCH_METHOD | DISPATCH_PROPERTYGET together. The dispatcher then picks
// the getter for a property and the method for a method, and each single flag matches only its own
// kind.
TEST_F(DispatchTest, PropertyGetPutAndMethodAreTellApart) {
    ASSERT_EQ(snapvue::PutProperty(m_dispatch, 2, Variant(L"renamed")), S_OK);
    Variant name;
    ASSERT_EQ(snapvue::GetProperty(m_dispatch, 2, &name), S_OK);
    EXPECT_EQ(snapvue::BstrToWstring(name.bstrVal), L"renamed");

    struct Case {
        const char* name;
        DISPID id;
        WORD flags;
        HRESULT hr;
    } cases[] = {
        {"get as script calls it", 2, DISPATCH_METHOD | DISPATCH_PROPERTYGET, S_OK},
        {"method as script calls it", 4, DISPATCH_METHOD | DISPATCH_PROPERTYGET, E_ACCESSDENIED},
        {"property is no method", 2, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND},
        {"method is no property", 4, DISPATCH_PROPERTYGET, DISP_E_MEMBERNOTFOUND},
        {"no putref", 2, DISPATCH_PROPERTYPUTREF, DISP_E_MEMBERNOTFOUND},
        {"unknown DISPID", 99, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND},
        {"no flags", 2, 0, DISP_E_MEMBERNOTFOUND},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant result;
        EXPECT_EQ(RawInvoke(c.id, c.flags, {}, {}, &result, nullptr), c.hr);
    }
    // A put must name its value DISPID_PROPERTYPUT.
    UINT argErr = 77;
    // Without a named DISPID_PROPERTYPUT, the put's value is not found. With it, the same call
    // succeeds and the name reads back as "y".
    EXPECT_EQ(RawInvoke(2, DISPATCH_PROPERTYPUT, {Variant(L"x")}, {}, nullptr, &argErr),
              DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(
        RawInvoke(2, DISPATCH_PROPERTYPUT, {Variant(L"y")}, {DISPID_PROPERTYPUT}, nullptr, &argErr),
        S_OK);
    ASSERT_EQ(snapvue::GetProperty(m_dispatch, 2, &name), S_OK);
    EXPECT_EQ(snapvue::BstrToWstring(name.bstrVal), L"y");
    Variant dummy;
    // A non-null riid and a null DISPPARAMS are both rejected before any member runs.
    EXPECT_EQ(m_dispatch->Invoke(2, IID_ICalc, 0, DISPATCH_PROPERTYGET, nullptr, &dummy, nullptr,
                                 nullptr),
              DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(
        m_dispatch->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, &dummy, nullptr, nullptr),
        E_INVALIDARG);
}

TEST_F(DispatchTest, IndexedPropertyAndNegativeDispid) {
    // For an indexed put, the arguments in natural order are the index and then the value.
    ASSERT_EQ(snapvue::InvokeByDispid(m_dispatch, DISPID_VALUE, DISPATCH_PROPERTYPUT,
                                      {3, Variant(L"three")}, nullptr),
              S_OK);
    Variant item;
    ASSERT_EQ(snapvue::InvokeByDispid(m_dispatch, DISPID_VALUE,
                                      DISPATCH_METHOD | DISPATCH_PROPERTYGET, {3}, &item),
              S_OK);
    EXPECT_EQ(snapvue::BstrToWstring(item.bstrVal), L"three");
    EXPECT_EQ(snapvue::InvokeByDispid(m_dispatch, DISPID_VALUE, DISPATCH_PROPERTYGET, {4}, &item),
              DISP_E_BADINDEX);

    // The integer 1 is coerced to VARIANT_BOOL, and the getter returns it as VT_BOOL with
    // VARIANT_TRUE.
    ASSERT_EQ(snapvue::PutProperty(m_dispatch, DISPID_ENABLED_TEST, Variant(1)), S_OK);
    Variant enabled;
    ASSERT_EQ(snapvue::InvokeByName(m_dispatch, L"Enabled", DISPATCH_PROPERTYGET, {}, &enabled),
              S_OK);
    EXPECT_EQ(enabled.vt, VT_BOOL);
    EXPECT_EQ(enabled.boolVal, VARIANT_TRUE);
}

// Arguments are converted to each parameter's recorded type. "7" becomes 7 and 1.6 rounds to 2, so
// 7 + 2 = 9. A by-reference 3 plus true (-1) gives 2.
TEST_F(DispatchTest, ArgumentsAreCoercedToParameterTypes) {
    Variant result;
    LONG three = 3;
    VARIANT byref;
    VariantInit(&byref);
    byref.vt = VT_BYREF | VT_I4;
    byref.plVal = &three;
    ASSERT_EQ(snapvue::InvokeByDispid(m_dispatch, 1, DISPATCH_METHOD, {Variant(L"7"), Variant(1.6)},
                                      &result),
              S_OK);
    EXPECT_EQ(result.lVal, 9);
    ASSERT_EQ(
        snapvue::InvokeByDispid(m_dispatch, 1, DISPATCH_METHOD, {Variant(byref), true}, &result),
        S_OK);
    EXPECT_EQ(result.lVal, 2);  // true is -1

    // A SHORT retyped as VT_I2 is a number, not a boolean.
    ASSERT_EQ(
        snapvue::InvokeByName(m_dispatch, L"Half", DISPATCH_METHOD, {Variant(L"-9")}, &result),
        S_OK);
    EXPECT_EQ(result.vt, VT_I2);
    EXPECT_EQ(result.iVal, -4);
    EXPECT_EQ(kCalcMembers[14].params[0].type, VT_I2);
    EXPECT_EQ(kCalcMembers[14].returnType, VT_I2);
}

// Add takes two inputs. Count errors leave argErr untouched (99). argErr indexes rgvarg, so a bad
// first argument is 1 and a bad second is 0. 1e20 does not fit a LONG and gives DISP_E_OVERFLOW.
// On failure the result stays VT_EMPTY.
TEST_F(DispatchTest, WrongCountsAndMismatchesReportTheArgument) {
    struct Case {
        const char* name;
        std::vector<Variant> args;
        HRESULT hr;
        UINT argErr;
    } cases[] = {
        {"too few", {Variant(1)}, DISP_E_BADPARAMCOUNT, 99},
        {"too many", {Variant(1), Variant(2), Variant(3)}, DISP_E_BADPARAMCOUNT, 99},
        {"first argument is no number", {Variant(L"x"), Variant(2)}, DISP_E_TYPEMISMATCH, 1},
        {"second argument is no number", {Variant(1), Variant(L"y")}, DISP_E_TYPEMISMATCH, 0},
        {"second argument overflows", {Variant(1), Variant(1e20)}, DISP_E_OVERFLOW, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant result;
        UINT argErr = 99;
        EXPECT_EQ(RawInvoke(1, DISPATCH_METHOD, c.args, {}, &result, &argErr), c.hr);
        EXPECT_EQ(argErr, c.argErr);
        EXPECT_EQ(result.vt, VT_EMPTY);
    }
}

TEST_F(DispatchTest, MemberFailurePassesThrough) {
    Variant result;
    EXPECT_EQ(snapvue::InvokeByName(m_dispatch, L"fail", DISPATCH_METHOD, {}, &result),
              E_ACCESSDENIED);
}

// Greet's positions are name 0, punctuation 1, times 2. A required name left out gives
// DISP_E_PARAMNOTOPTIONAL. An unknown named DISPID, or one that repeats a position already filled
// positionally ("named twice"), gives DISP_E_PARAMNOTFOUND. No arguments at all gives
// DISP_E_BADPARAMCOUNT.
TEST_F(DispatchTest, OptionalAndNamedArguments) {
    struct Case {
        const char* name;
        std::vector<Variant> args;
        std::vector<DISPID> named;
        HRESULT hr;
        const wchar_t* greeting;
    } cases[] = {
        {"all defaults", {Variant(L"Ann")}, {}, S_OK, L"Hello Ann!"},
        {"given punctuation", {Variant(L"Ann"), Variant(L".")}, {}, S_OK, L"Hello Ann."},
        {"all given",
         {Variant(L"Ann"), Variant(L"?"), Variant(2)},
         {},
         S_OK,
         L"Hello Ann?Hello Ann?"},
        {"named times", {Variant(L"Ann"), Variant(2)}, {2}, S_OK, L"Hello Ann!Hello Ann!"},
        {"all named", {Variant(L";"), Variant(L"Bo")}, {1, 0}, S_OK, L"Hello Bo;"},
        {"required left out", {Variant(2)}, {2}, DISP_E_PARAMNOTOPTIONAL, nullptr},
        {"unknown named", {Variant(L"Ann"), Variant(2)}, {7}, DISP_E_PARAMNOTFOUND, nullptr},
        {"named twice", {Variant(L"Ann"), Variant(2)}, {0}, DISP_E_PARAMNOTFOUND, nullptr},
        {"none", {}, {}, DISP_E_BADPARAMCOUNT, nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant result;
        // Named ones are the last arguments; rgdispidNamedArgs lists them from rgvarg[0].
        std::vector<DISPID> named(c.named.rbegin(), c.named.rend());
        EXPECT_EQ(RawInvoke(5, DISPATCH_METHOD, c.args, named, &result, nullptr), c.hr);
        if (c.greeting != nullptr) {
            EXPECT_EQ(snapvue::BstrToWstring(result.bstrVal), c.greeting);
        }
    }
    // The explicit "missing" marker counts as left out.
    Variant missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    Variant result;
    ASSERT_EQ(snapvue::InvokeByDispid(m_dispatch, 5, DISPATCH_METHOD,
                                      {Variant(L"Cy"), missing, Variant(L"2")}, &result),
              S_OK);
    EXPECT_EQ(snapvue::BstrToWstring(result.bstrVal), L"Hello Cy!Hello Cy!");
}

// The test allocated text, so it frees it afterwards; Swap's SysReAllocString has already replaced
// the original string.
TEST_F(DispatchTest, InOutParametersWriteThroughReferences) {
    LONG number = 5;
    BSTR text = SysAllocString(L"original");
    VARIANT refNumber, refText;
    VariantInit(&refNumber);
    refNumber.vt = VT_BYREF | VT_I4;
    refNumber.plVal = &number;
    VariantInit(&refText);
    refText.vt = VT_BYREF | VT_BSTR;
    refText.pbstrVal = &text;
    ASSERT_EQ(snapvue::InvokeByDispid(m_dispatch, 6, DISPATCH_METHOD,
                                      {Variant(refNumber), Variant(refText)}, nullptr),
              S_OK);
    EXPECT_EQ(number, -5);
    EXPECT_EQ(snapvue::BstrToWstring(text), L"swapped");
    SysFreeString(text);

    // Through VT_BYREF | VT_VARIANT, as script engines pass variables.
    Variant holdsNumber(8), holdsText(L"t");
    VARIANT refA, refB;
    VariantInit(&refA);
    refA.vt = VT_BYREF | VT_VARIANT;
    refA.pvarVal = &holdsNumber;
    VariantInit(&refB);
    refB.vt = VT_BYREF | VT_VARIANT;
    refB.pvarVal = &holdsText;
    ASSERT_EQ(snapvue::InvokeByDispid(m_dispatch, 6, DISPATCH_METHOD,
                                      {Variant(refA), Variant(refB)}, nullptr),
              S_OK);
    EXPECT_EQ(holdsNumber.lVal, -8);
    EXPECT_EQ(snapvue::BstrToWstring(holdsText.bstrVal), L"swapped");

    // Plain values are accepted; their new values are dropped.
    EXPECT_EQ(snapvue::InvokeByDispid(m_dispatch, 6, DISPATCH_METHOD, {Variant(1), Variant(L"v")},
                                      nullptr),
              S_OK);
}

// Each Variant holding the object owns one reference. Passing self into IsCalc must not leave an
// extra one, and leaving the scope returns the count to base.
TEST_F(DispatchTest, InterfaceArgumentsAndRetvalsKeepReferencesBalanced) {
    ULONG base = RefCount(m_dispatch);
    {
        Variant self;
        ASSERT_EQ(snapvue::GetProperty(m_dispatch, 7, &self), S_OK);
        ASSERT_EQ(self.vt, VT_DISPATCH);
        EXPECT_TRUE(snapvue::IsSameObject(self.pdispVal, m_dispatch));
        EXPECT_EQ(RefCount(m_dispatch), base + 1);

        Variant yes;
        ASSERT_EQ(snapvue::InvokeByDispid(m_dispatch, 8, DISPATCH_METHOD, {self}, &yes), S_OK);
        EXPECT_EQ(yes.boolVal, VARIANT_TRUE);
        EXPECT_EQ(RefCount(m_dispatch), base + 1);
    }
    EXPECT_EQ(RefCount(m_dispatch), base);

    // An object that is not an ICalc does not convert to one.
    ComPtr<Calc> other = snapvue::MakeComObject<Calc>();
    UINT argErr = 99;
    Variant result;
    // A minimal IDispatch that is not an ICalc. IsCalc's argument cannot be converted from it, so
    // the call reports DISP_E_TYPEMISMATCH at argErr 0, the only argument.
    class NotCalc : public snapvue::ComBase<IDispatch> {
    public:
        HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override {
            return E_NOTIMPL;
        }
        HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
            return E_NOTIMPL;
        }
        HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                         EXCEPINFO*, UINT*) override {
            return DISP_E_MEMBERNOTFOUND;
        }
    };
    ComPtr<NotCalc> stranger = snapvue::MakeComObject<NotCalc>();
    EXPECT_EQ(RawInvoke(8, DISPATCH_METHOD, {Variant(static_cast<IDispatch*>(stranger.Get()))}, {},
                        &result, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    // A different Calc does convert to ICalc, but it is another object, so IsCalc answers
    // VARIANT_FALSE.
    EXPECT_EQ(RawInvoke(8, DISPATCH_METHOD, {Variant(static_cast<ICalc*>(other.Get()))}, {},
                        &result, &argErr),
              S_OK);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);

    // An object handed to a member that keeps it gains exactly that one reference.
    ULONG strangerBase = RefCount(stranger.Get());
    ASSERT_EQ(snapvue::InvokeByName(m_dispatch, L"Hold", DISPATCH_METHOD,
                                    {static_cast<IDispatch*>(stranger.Get())}, nullptr),
              S_OK);
    EXPECT_EQ(RefCount(stranger.Get()), strangerBase + 1);
    m_calc->m_held = nullptr;
    EXPECT_EQ(RefCount(stranger.Get()), strangerBase);
}

TEST_F(DispatchTest, ArrayParameter) {
    // Lower bound 1 and three elements, so the loop fills indexes 1 to 3.
    SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 1, 3);
    ASSERT_NE(values, nullptr);
    Variant items[] = {Variant(1), Variant(L"2.5"), Variant(true)};
    for (LONG i = 1; i <= 3; ++i) ASSERT_EQ(SafeArrayPutElement(values, &i, &items[i - 1]), S_OK);
    Variant array = Variant::FromSafeArray(values);
    Variant total;
    ASSERT_EQ(snapvue::InvokeByName(m_dispatch, L"Sum", DISPATCH_METHOD, {array}, &total), S_OK);
    EXPECT_EQ(total.vt, VT_R8);
    EXPECT_DOUBLE_EQ(total.dblVal, 2.5);
    UINT argErr = 99;
    // A plain number is not an array and cannot become the SAFEARRAY parameter.
    EXPECT_EQ(RawInvoke(10, DISPATCH_METHOD, {Variant(5)}, {}, &total, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
}

// Reports one type info. Index 0 fails because no type library is registered here, and index 1 is
// out of range. Both failures set the out pointer to null, which the sentinel 1 shows.
TEST_F(DispatchTest, TypeInformationComesFromARegisteredLibrary) {
    UINT count = 7;
    EXPECT_EQ(m_dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(m_dispatch->GetTypeInfoCount(nullptr), E_INVALIDARG);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    // ICalc's library is not registered in this test's store.
    EXPECT_EQ(m_dispatch->GetTypeInfo(0, 0, &info), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(info, nullptr);
    info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(m_dispatch->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(m_dispatch->GetTypeInfo(0, 0, nullptr), E_INVALIDARG);
}

// Checks the metadata a type library generator would read from the tables, built from the member
// signatures and markers.
TEST(DispatchMetadata, TableRecordsWhatATypeLibraryNeeds) {
    const snapvue::DispInterfaceInfo& info = snapvue::DispatchInfoOf<ICalc>();
    EXPECT_STREQ(info.name, L"ICalc");
    EXPECT_TRUE(IsEqualIID(info.iid, IID_ICalc));
    EXPECT_STREQ(info.helpString, L"A calculator");
    EXPECT_EQ(info.memberCount, std::size(kCalcMembers));
    EXPECT_EQ(snapvue::DispatchInfoOf<ICalc2>().base, &info);

    const snapvue::DispMemberInfo& add = kCalcMembers[0];
    EXPECT_EQ(add.kind, snapvue::DispKind::Method);
    EXPECT_EQ(add.paramCount, 3u);
    // InCount leaves out the retval, so Add has 3 parameters but 2 inputs.
    EXPECT_EQ(add.InCount(), 2u);
    EXPECT_EQ(add.returnType, VT_I4);
    EXPECT_STREQ(add.helpString, L"Adds two numbers");
    struct Case {
        const wchar_t* name;
        VARTYPE type;
        USHORT flags;
    } addParams[] = {
        {L"a", VT_I4, PARAMFLAG_FIN},
        {L"b", VT_I4, PARAMFLAG_FIN},
        {L"sum", VT_I4 | VT_BYREF, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL},
    };
    for (UINT i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(add.params[i].name, addParams[i].name);
        EXPECT_EQ(add.params[i].type, addParams[i].type);
        EXPECT_EQ(add.params[i].flags, addParams[i].flags);
    }

    // The put's parameter is auto-named "value" and typed from BSTR. The getter's out-parameter is
    // auto-named "retval".
    const snapvue::DispMemberInfo& put = kCalcMembers[2];
    EXPECT_EQ(put.kind, snapvue::DispKind::PropertyPut);
    EXPECT_STREQ(put.params[0].name, L"value");
    EXPECT_EQ(put.params[0].type, VT_BSTR);
    EXPECT_EQ(put.returnType, VT_VOID);
    EXPECT_STREQ(kCalcMembers[1].params[0].name, L"retval");

    const snapvue::DispMemberInfo& greet = kCalcMembers[8];
    EXPECT_EQ(greet.params[1].type, VT_VARIANT);
    EXPECT_EQ(greet.params[1].flags, PARAMFLAG_FIN | PARAMFLAG_FOPT);
    // Only times has a default (VT_I4 1); punctuation is optional with no default.
    EXPECT_EQ(greet.params[2].flags, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
    EXPECT_EQ(greet.params[2].defaultValue.vt, VT_I4);
    EXPECT_EQ(greet.params[2].defaultValue.lVal, 1);

    const snapvue::DispMemberInfo& swap = kCalcMembers[9];
    EXPECT_FALSE(swap.HasRetval());
    EXPECT_EQ(swap.params[1].type, VT_BSTR | VT_BYREF);
    EXPECT_EQ(swap.params[1].flags, PARAMFLAG_FIN | PARAMFLAG_FOUT);

    // Interface parameters and retvals of type ICalc record IID_ICalc. Hold's plain IDispatch*
    // records no iid.
    const snapvue::DispMemberInfo& self = kCalcMembers[10];
    EXPECT_EQ(self.returnType, VT_DISPATCH);
    EXPECT_EQ(self.returnIid, &IID_ICalc);
    EXPECT_EQ(kCalcMembers[11].params[0].iid, &IID_ICalc);
    EXPECT_EQ(kCalcMembers[12].params[0].iid, nullptr);
    EXPECT_EQ(kCalcMembers[13].params[0].type, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(kCalcMembers[5].params[0].type, VT_BOOL | VT_BYREF);
}

}  // namespace
