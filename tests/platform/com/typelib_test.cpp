// Type libraries from text: what ITypeLib and ITypeInfo report, the text errors, and the
// registration under HKCR\TypeLib and HKCR\Interface.
#include "platform/com/typelib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/com/bstr.h"
#include "platform/registry/reg_key.h"
#include "platform/win/module.h"

namespace {

using snapvue::ComPtr;

// The test programme's own TYPELIB #1 (tests/fixtures/registrar/test_types.typelib).
constexpr GUID kLibId = {
    0x7C1B02F0, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0xF0}};
constexpr GUID kCalc = {
    0x7C1B02F1, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0xF1}};
constexpr IID kICalcTest = {
    0x7C1B02F5, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0xF5}};
constexpr IID kICalcTest2 = {
    0x7C1B02F6, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0xF6}};
constexpr IID kEvents = {
    0x7C1B02F7, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0xF7}};
constexpr IID kICallback = {
    0x7C1B02F8, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0xF8}};

// Converts a returned BSTR to a std::wstring and frees it in the same step, so an assertion can
// consume a BSTR without leaking it. The BSTR must not be used after the call, which is why the
// calls that ignore the result exist only to free the names.
std::wstring Text(BSTR text) {
    std::wstring result = snapvue::BstrToWstring(text);
    SysFreeString(text);
    return result;
}

// Missing keys and missing values come back as the strings "<no key>" and "<no value>", so absence
// is checked with the same EXPECT_EQ as a real value. The name is left null for most cases and set
// to "Version" for one named value.
std::wstring Read(const std::wstring& key, const wchar_t* name = nullptr) {
    snapvue::RegKey opened;
    if (opened.Open(HKEY_CLASSES_ROOT, key.c_str()) != ERROR_SUCCESS) return L"<no key>";
    std::wstring value;
    if (opened.QueryString(name, value) != ERROR_SUCCESS) return L"<no value>";
    return value;
}

// A null module handle makes GetModuleFileNameW report the running test executable. The returned
// length excludes the terminator, so the string carries no trailing null and compares equal to
// what registration stores under win32.
std::wstring ExecutablePath() {
    wchar_t buffer[4096];
    DWORD length = GetModuleFileNameW(nullptr, buffer, 4096);
    return std::wstring(buffer, length);
}

// Each test gets a fresh ITypeLib built from the executable's own embedded library. An ASSERT
// failure in SetUp skips the test body, so m_library is never null inside a test.
class TypeLibTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(snapvue::LoadTypeLibFromModule(nullptr, m_library.GetAddressOf()), S_OK);
    }

    // Uses EXPECT rather than ASSERT because an ASSERT cannot appear in a function that returns a
    // value. On failure the returned pointer is empty, and callers guard it with ASSERT_TRUE.
    ComPtr<ITypeInfo> Type(REFGUID guid) {
        ComPtr<ITypeInfo> info;
        EXPECT_EQ(m_library->GetTypeInfoOfGuid(guid, info.GetAddressOf()), S_OK);
        return info;
    }

    ComPtr<ITypeLib> m_library;
};

// Checks the library header, then walks the six types by index and compares what ITypeLib and
// ITypeInfo each report about them.
TEST_F(TypeLibTest, LibraryAndTypeAttributes) {
    TLIBATTR* lib = nullptr;
    ASSERT_EQ(m_library->GetLibAttr(&lib), S_OK);
    EXPECT_TRUE(IsEqualGUID(lib->guid, kLibId));
    EXPECT_EQ(lib->wMajorVerNum, 2);
    EXPECT_EQ(lib->wMinorVerNum, 1);
    EXPECT_EQ(lib->lcid, 0u);
    EXPECT_EQ(lib->syskind, SYS_WIN32);
    m_library->ReleaseTLibAttr(lib);
    // This is an ASSERT because the cases below index 0 through 5, and index 6 is later used as
    // the first missing index.
    ASSERT_EQ(m_library->GetTypeInfoCount(), 6u);

    struct Case {
        UINT index;
        const wchar_t* name;
        const wchar_t* help;
        TYPEKIND kind;
        WORD flags;
        WORD funcs;
        WORD vars;
        WORD implTypes;
    } cases[] = {
        {0, L"Colour", L"Colours", TKIND_ENUM, 0, 0, 2, 0},
        {1, L"ICalcTest", L"A calculator", TKIND_DISPATCH,
         TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION, 3, 0, 1},
        {2, L"ICalcTest2", L"", TKIND_DISPATCH,
         TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION, 1, 0, 1},
        {3, L"_ICalcEvents", L"", TKIND_DISPATCH, TYPEFLAG_FDISPATCHABLE, 1, 0, 1},
        {4, L"ICallback", L"", TKIND_INTERFACE, 0, 1, 0, 1},
        {5, L"Calc", L"Calc Class", TKIND_COCLASS, TYPEFLAG_FCANCREATE, 0, 0, 3},
    };
    // For each index, the kind reported by the library and by the type's own TYPEATTR must agree.
    // GetContainingTypeLib must also hand back the same index it was fetched with.
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.name));
        BSTR name = nullptr;
        BSTR help = nullptr;
        ASSERT_EQ(
            m_library->GetDocumentation(static_cast<INT>(c.index), &name, &help, nullptr, nullptr),
            S_OK);
        EXPECT_EQ(Text(name), c.name);
        EXPECT_EQ(Text(help), c.help);
        TYPEKIND kind{};
        EXPECT_EQ(m_library->GetTypeInfoType(c.index, &kind), S_OK);
        EXPECT_EQ(kind, c.kind);
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(m_library->GetTypeInfo(c.index, info.GetAddressOf()), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, c.kind);
        EXPECT_EQ(attr->wTypeFlags, c.flags);
        EXPECT_EQ(attr->cFuncs, c.funcs);
        EXPECT_EQ(attr->cVars, c.vars);
        EXPECT_EQ(attr->cImplTypes, c.implTypes);
        info->ReleaseTypeAttr(attr);
        ComPtr<ITypeLib> container;
        // Starting at 99 means a call that never writes the index cannot pass by accident,
        // including for index 0.
        UINT index = 99;
        ASSERT_EQ(info->GetContainingTypeLib(container.GetAddressOf(), &index), S_OK);
        EXPECT_EQ(index, c.index);
    }

    ComPtr<ITypeInfo> missing;
    // Index 6 is one past the last type. A GUID the library does not describe, such as
    // IID_IUnknown, fails in the same way.
    EXPECT_EQ(m_library->GetTypeInfo(6, missing.GetAddressOf()), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(m_library->GetTypeInfoOfGuid(IID_IUnknown, missing.GetAddressOf()),
              TYPE_E_ELEMENTNOTFOUND);
    // A null output pointer is refused with E_INVALIDARG before any lookup takes place.
    EXPECT_EQ(m_library->GetTypeInfo(0, nullptr), E_INVALIDARG);
}

// Each case names an interface, a function index within it, and the member id, invoke kind and
// parameter list that GetFuncDesc is expected to return.
TEST_F(TypeLibTest, FunctionDescriptions) {
    struct Param {
        VARTYPE vt;
        USHORT flags;
    };
    struct Case {
        const IID* iid;
        UINT index;
        MEMBERID memid;
        INVOKEKIND kind;
        FUNCKIND funcKind;
        std::vector<Param> params;
        SHORT optional;
    } cases[] = {
        {&kICalcTest,
         0,
         1,
         INVOKE_FUNC,
         FUNC_DISPATCH,
         {{VT_I4, PARAMFLAG_FIN},
          {VT_I4, PARAMFLAG_FIN},
          {VT_I4 | VT_BYREF, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
         0},
        {&kICalcTest,
         1,
         2,
         INVOKE_PROPERTYGET,
         FUNC_DISPATCH,
         {{VT_I4 | VT_BYREF, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
         0},
        {&kICalcTest, 2, 2, INVOKE_PROPERTYPUT, FUNC_DISPATCH, {{VT_I4, PARAMFLAG_FIN}}, 0},
        {&kICalcTest2,
         0,
         3,
         INVOKE_FUNC,
         FUNC_DISPATCH,
         {{VT_BOOL, PARAMFLAG_FIN | PARAMFLAG_FOPT}},
         1},
        {&kEvents, 0, 1, INVOKE_FUNC, FUNC_DISPATCH, {{VT_DISPATCH, PARAMFLAG_FIN}}, 0},
        {&kICallback,
         0,
         0x60010000,
         INVOKE_FUNC,
         FUNC_PUREVIRTUAL,
         {{VT_BSTR, PARAMFLAG_FIN}, {VT_UNKNOWN | VT_BYREF, PARAMFLAG_FOUT}},
         0},
    };
    // The ICalcTest cases at indexes 1 and 2 share member id 2, because a property get and its put
    // are separate FUNCDESCs with the same id. The ICalcTest2 case has one parameter marked
    // optional, so cParamsOpt is 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memid);
        ComPtr<ITypeInfo> info = Type(*c.iid);
        ASSERT_TRUE(info);
        FUNCDESC* desc = nullptr;
        ASSERT_EQ(info->GetFuncDesc(c.index, &desc), S_OK);
        EXPECT_EQ(desc->memid, c.memid);
        EXPECT_EQ(desc->invkind, c.kind);
        EXPECT_EQ(desc->funckind, c.funcKind);
        // Every function here returns HRESULT at the description level; a logical result appears
        // instead as a trailing out, retval, by-reference parameter.
        EXPECT_EQ(desc->elemdescFunc.tdesc.vt, VT_HRESULT);
        EXPECT_EQ(desc->cParamsOpt, c.optional);
        // This is an ASSERT because the loop below indexes lprgelemdescParam by the expected count
        // and would read past the array if the counts differed.
        ASSERT_EQ(desc->cParams, static_cast<SHORT>(c.params.size()));
        for (std::size_t p = 0; p < c.params.size(); ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(desc->lprgelemdescParam[p].tdesc.vt, c.params[p].vt);
            EXPECT_EQ(desc->lprgelemdescParam[p].paramdesc.wParamFlags, c.params[p].flags);
        }
        info->ReleaseFuncDesc(desc);
    }
    ComPtr<ITypeInfo> info = Type(kICalcTest);
    FUNCDESC* desc = nullptr;
    // ICalcTest has three functions, indexes 0 to 2, so index 3 fails and the output is left null.
    EXPECT_EQ(info->GetFuncDesc(3, &desc), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(desc, nullptr);
}

// Lookups on ICalcTest2 also find members declared in its base ICalcTest. Name matching ignores
// case, and every name after the first is resolved as a parameter of the first.
TEST_F(TypeLibTest, NamesAndDocumentationReachBaseInterfaces) {
    ComPtr<ITypeInfo> info = Type(kICalcTest2);
    ASSERT_TRUE(info);
    struct Case {
        std::vector<const wchar_t*> names;
        HRESULT result;
        std::vector<MEMBERID> ids;
    } cases[] = {
        {{L"reset"}, S_OK, {3}},
        {{L"ADD", L"b", L"sum"}, S_OK, {1, 1, 2}},  // from the base interface
        {{L"Add", L"c"}, DISP_E_UNKNOWNNAME, {1, MEMBERID_NIL}},
        {{L"Nothing"}, DISP_E_UNKNOWNNAME, {MEMBERID_NIL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.names[0]));
        std::vector<LPOLESTR> names;
        for (const wchar_t* name : c.names) names.push_back(const_cast<LPOLESTR>(name));
        // Every slot is prefilled with 42, so the expected ids show that each slot was written,
        // including MEMBERID_NIL for names that are not found. In the "c" case, Add still resolves
        // to 1 even though its parameter name is unknown.
        std::vector<MEMBERID> ids(names.size(), 42);
        EXPECT_EQ(info->GetIDsOfNames(names.data(), static_cast<UINT>(names.size()), ids.data()),
                  c.result);
        EXPECT_EQ(ids, c.ids);
    }

    BSTR names[4] = {};
    UINT count = 0;
    // Member 1 is Add from the base interface. Its names are the function name followed by its
    // parameters a, b and sum, which gives a count of 4.
    ASSERT_EQ(info->GetNames(1, names, 4, &count), S_OK);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(Text(names[0]), L"Add");
    EXPECT_EQ(Text(names[1]), L"a");
    EXPECT_EQ(Text(names[2]), L"b");
    EXPECT_EQ(Text(names[3]), L"sum");
    // With room for only 2, the call still succeeds, returning Add and a and a count of 2.
    ASSERT_EQ(info->GetNames(1, names, 2, &count), S_OK);  // cut to the room given
    EXPECT_EQ(count, 2u);
    // These calls only free the two BSTRs returned above.
    Text(names[0]);
    Text(names[1]);
    // No member has id 77, in this interface or in its base.
    EXPECT_EQ(info->GetNames(77, names, 4, &count), TYPE_E_ELEMENTNOTFOUND);

    BSTR name = nullptr;
    BSTR doc = nullptr;
    // The documentation of member 1 also comes from the base interface's declaration.
    ASSERT_EQ(info->GetDocumentation(1, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(Text(name), L"Add");
    EXPECT_EQ(Text(doc), L"Adds two numbers");
    EXPECT_EQ(info->GetDocumentation(77, &name, &doc, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
}

// Calc implements three types. The flags mark ICalcTest2 as the default and _ICalcEvents as the
// source. The third type is referred to by name only, so it resolves to a reference that cannot be
// loaded.
TEST_F(TypeLibTest, ReferencesToBasesAndImplementedInterfaces) {
    ComPtr<ITypeInfo> calc = Type(kCalc);
    ASSERT_TRUE(calc);
    struct Case {
        UINT index;
        INT flags;
        const wchar_t* name;  // null: named only, not described in the library
    } cases[] = {
        {0, IMPLTYPEFLAG_FDEFAULT, L"ICalcTest2"},
        {1, IMPLTYPEFLAG_FSOURCE, L"_ICalcEvents"},
        {2, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Starting at -1 makes it visible if the flags are never written, since a result of 0 is a
        // valid answer for index 2.
        INT flags = -1;
        ASSERT_EQ(calc->GetImplTypeFlags(c.index, &flags), S_OK);
        EXPECT_EQ(flags, c.flags);
        HREFTYPE ref = 0;
        ASSERT_EQ(calc->GetRefTypeOfImplType(c.index, &ref), S_OK);
        ComPtr<ITypeInfo> implemented;
        HRESULT hr = calc->GetRefTypeInfo(ref, implemented.GetAddressOf());
        if (c.name == nullptr) {
            EXPECT_EQ(hr, TYPE_E_CANTLOADLIBRARY);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        BSTR name = nullptr;
        ASSERT_EQ(implemented->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(Text(name), c.name);
    }
    HREFTYPE ref = 0;
    // Index 3 is one past Calc's three implemented types.
    EXPECT_EQ(calc->GetRefTypeOfImplType(3, &ref), TYPE_E_ELEMENTNOTFOUND);

    // ICalcTest2 derives from ICalcTest, which is in the library.
    ComPtr<ITypeInfo> derived = Type(kICalcTest2);
    // For an interface, implemented type 0 is its base, and this base is found inside the same
    // library.
    ASSERT_EQ(derived->GetRefTypeOfImplType(0, &ref), S_OK);
    ComPtr<ITypeInfo> base;
    ASSERT_EQ(derived->GetRefTypeInfo(ref, base.GetAddressOf()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(base->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualIID(attr->guid, kICalcTest));
    base->ReleaseTypeAttr(attr);
}

// Each body is appended to a valid library line, and each must be refused with TYPE_E_INVDATAREAD
// and leave no library behind. The errors cover missing end lines, bad GUIDs and keywords, unknown
// base names, types and flags, misplaced lines, duplicate names and extra tokens.
TEST(TypeLibText, MalformedTextIsRefused) {
    const char* header = "library L {7C1B02F0-3F2A-4E55-A110-5356434F4DF0} 1.0 0\n";
    const char* bodies[] = {
        "interface I {7C1B02F5-3F2A-4E55-A110-5356434F4DF5} dual IDispatch\n",  // no end
        "interface I {nope} dual IDispatch\nend\n",                             // bad GUID
        "interface I {7C1B02F5-3F2A-4E55-A110-5356434F4DF5} odd IDispatch\nend\n",
        "interface I {7C1B02F5-3F2A-4E55-A110-5356434F4DF5} dual IMissing\nend\n",
        "interface I {7C1B02F5-3F2A-4E55-A110-5356434F4DF5} dual IDispatch\n"
        "method 1 M\nparam p Unknown in\nend\n",  // unknown type
        "interface I {7C1B02F5-3F2A-4E55-A110-5356434F4DF5} dual IDispatch\n"
        "method 1 M\nparam p long sideways\nend\n",  // unknown flag
        "interface I {7C1B02F5-3F2A-4E55-A110-5356434F4DF5} dual IDispatch\n"
        "method 1 M\nparam p IDispatch in\nend\n",  // an interface without its pointer
        "interface I {7C1B02F5-3F2A-4E55-A110-5356434F4DF5} dual IDispatch\n"
        "param p long in\nend\n",  // a parameter without its member
        "enum E\nconst A x\nend\n",
        "enum E\nend\nenum E\nend\n",  // the same name twice
        "coclass C {7C1B02F1-3F2A-4E55-A110-5356434F4DF1}\nimplements I {bad}\nend\n",
        "library L2 {7C1B02F0-3F2A-4E55-A110-5356434F4DF0} 1.0 0\n",  // a second library
        "enum E \"help\" extra\nend\n",
        "end\n",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        ComPtr<ITypeLib> library;
        EXPECT_EQ(
            snapvue::CreateTypeLibFromText(std::string(header) + body, library.GetAddressOf()),
            TYPE_E_INVDATAREAD);
        // On failure the output stays empty; no partly built library is returned.
        EXPECT_FALSE(library);
    }
    ComPtr<ITypeLib> library;
    // Text without a library line fails even when the body itself is well formed.
    EXPECT_EQ(snapvue::CreateTypeLibFromText("enum E\nend\n", library.GetAddressOf()),
              TYPE_E_INVDATAREAD);  // no library line
    // A library line on its own is valid text and yields a library with no types.
    EXPECT_EQ(snapvue::CreateTypeLibFromText(header, library.GetAddressOf()), S_OK);
    EXPECT_EQ(library->GetTypeInfoCount(), 0u);
    EXPECT_EQ(snapvue::CreateTypeLibFromText(header, nullptr), E_INVALIDARG);
}

// The test starts and ends with the library unregistered, which both LoadRegTypeLib and
// UnRegisterTypeLib report as TYPE_E_LIBNOTREGISTERED. It writes to HKCR, so the unregister step
// at the end is what removes its keys again.
TEST_F(TypeLibTest, RegistrationWritesAndRemovesItsKeys) {
    const std::wstring path = ExecutablePath();
    // The version key is built as major.minor, so version 2, 1 becomes "2.1".
    const std::wstring lib = L"TypeLib\\" + snapvue::FormatGuid(kLibId) + L"\\2.1";
    ComPtr<ITypeLib> loaded;
    EXPECT_EQ(LoadRegTypeLib(kLibId, 2, 1, 0, loaded.GetAddressOf()), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(UnRegisterTypeLib(kLibId, 2, 1, 0, SYS_WIN32), TYPE_E_LIBNOTREGISTERED);

    // The executable path is what ends up under 0\win32, and "/help" is what ends up under
    // HELPDIR.
    ASSERT_EQ(RegisterTypeLib(m_library.Get(), path.c_str(), L"/help"), S_OK);
    struct Case {
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    } cases[] = {
        {lib, nullptr, L"Test Types 2.1"},
        {lib + L"\\FLAGS", nullptr, L"0"},
        {lib + L"\\HELPDIR", nullptr, L"/help"},
        {lib + L"\\0\\win32", nullptr, path},
        {L"Interface\\" + snapvue::FormatGuid(kICalcTest), nullptr, L"ICalcTest"},
        {L"Interface\\" + snapvue::FormatGuid(kICalcTest) + L"\\TypeLib", nullptr,
         snapvue::FormatGuid(kLibId)},
        {L"Interface\\" + snapvue::FormatGuid(kICalcTest) + L"\\TypeLib", L"Version", L"2.1"},
        {L"Interface\\" + snapvue::FormatGuid(kICalcTest) + L"\\ProxyStubClsid32", nullptr,
         L"{00020424-0000-0000-C000-000000000046}"},
        {L"Interface\\" + snapvue::FormatGuid(kICalcTest2), nullptr, L"ICalcTest2"},
        {L"Interface\\" + snapvue::FormatGuid(kEvents), nullptr, L"_ICalcEvents"},
        // Only dual and dispatch interfaces are registered.
        {L"Interface\\" + snapvue::FormatGuid(kICallback), nullptr, L"<no key>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.key));
        EXPECT_EQ(Read(c.key, c.name), c.value);
    }

    // Found through the registry: the library by its path, an interface by its IID.
    ASSERT_EQ(LoadRegTypeLib(kLibId, 2, 1, 0x409, loaded.GetAddressOf()), S_OK);
    EXPECT_EQ(loaded->GetTypeInfoCount(), 6u);
    ComPtr<ITypeInfo> info;
    // The lookup goes from the IID, through Interface\{iid}\TypeLib, to the registered library.
    ASSERT_EQ(snapvue::GetRegisteredTypeInfo(kICalcTest2, 0, info.GetAddressOf()), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Text(name), L"ICalcTest2");
    // ICallback got no Interface key, so its IID leads to no library.
    EXPECT_EQ(snapvue::GetRegisteredTypeInfo(kICallback, 0, info.ReleaseAndGetAddressOf()),
              TYPE_E_LIBNOTREGISTERED);

    // An interface key that another library owns now is left alone.
    {
        // Points kEvents' TypeLib value at a different GUID. The block closes the key before
        // UnRegisterTypeLib runs.
        snapvue::RegKey other;
        ASSERT_EQ(
            other.Create(HKEY_CLASSES_ROOT,
                         (L"Interface\\" + snapvue::FormatGuid(kEvents) + L"\\TypeLib").c_str()),
            ERROR_SUCCESS);
        ASSERT_EQ(other.SetString(nullptr, snapvue::FormatGuid(IID_IUnknown)), ERROR_SUCCESS);
    }
    // Unregistering removes the whole TypeLib\{libid} tree and the interface keys that still name
    // this library. It leaves kEvents' key, whose TypeLib value now names another library.
    ASSERT_EQ(UnRegisterTypeLib(kLibId, 2, 1, 0, SYS_WIN32), S_OK);
    EXPECT_EQ(Read(L"TypeLib\\" + snapvue::FormatGuid(kLibId)), L"<no key>");
    EXPECT_EQ(Read(L"Interface\\" + snapvue::FormatGuid(kICalcTest)), L"<no key>");
    EXPECT_EQ(Read(L"Interface\\" + snapvue::FormatGuid(kICalcTest2)), L"<no key>");
    EXPECT_EQ(Read(L"Interface\\" + snapvue::FormatGuid(kEvents)), L"_ICalcEvents");
    EXPECT_EQ(LoadRegTypeLib(kLibId, 2, 1, 0, loaded.ReleaseAndGetAddressOf()),
              TYPE_E_LIBNOTREGISTERED);
}

// A module with no type library and a module that does not exist both fail with
// TYPE_E_CANTLOADLIBRARY. A null name is refused with E_INVALIDARG, and none of these calls fills
// the output.
TEST(TypeLibLoad, ModulesWithoutALibrary) {
    ComPtr<ITypeLib> library;
    EXPECT_EQ(LoadTypeLib(L"plainmodule.so", library.GetAddressOf()), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(LoadTypeLib(L"no-such-module.so", library.GetAddressOf()), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(LoadTypeLib(nullptr, library.GetAddressOf()), E_INVALIDARG);
    EXPECT_FALSE(library);
}

}  // namespace
