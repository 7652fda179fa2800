// The module's type library against the C++ side: every dual interface's metadata table, the
// enumerations and the class identities must agree with what the library publishes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "highlight/ssv_html_events_interface.h"
#include "platform/base/utf8.h"
#include "platform/com/bstr.h"
#include "platform/com/typelib.h"
#include "platform/win/module.h"
#include "protocol/server_obj.h"
#include "snapvue/authentication_interfaces.h"
#include "snapvue/class_ids.h"
#include "snapvue/snapshot_viewer_interfaces.h"
#include "viewer/loading_status_holder.h"

namespace {

using snapvue::ComPtr;

// Takes ownership of the BSTR it is given: it converts the string, then frees it. Each BSTR the
// library hands back is therefore freed exactly once, and the caller must not use it again
// afterwards.
std::wstring Text(BSTR text) {
    std::wstring result = snapvue::BstrToWstring(text);
    SysFreeString(text);
    return result;
}

// Maps a null help string from a C++ table to the empty string, so a member or interface declared
// without help text compares equal to empty documentation from the library.
std::wstring OrEmpty(const wchar_t* text) {
    return text != nullptr ? text : L"";
}

class TypeLibraryTest : public testing::Test {
protected:
    // Loads the module and then reads its type library from the same file. When the module will
    // not load, the fatal assertion stops SetUp before the library is read.
    void SetUp() override {
        m_module = LoadLibraryW(L"snapvue.so");
        ASSERT_NE(m_module, nullptr);
        ASSERT_EQ(LoadTypeLib(L"snapvue.so", m_library.GetAddressOf()), S_OK);
    }
    // gtest runs TearDown even when SetUp failed, so the module handle may still be null here. The
    // library reference is dropped before the module is freed, the reverse of the order in SetUp.
    void TearDown() override {
        m_library.Reset();
        if (m_module != nullptr) FreeLibrary(m_module);
    }

    // A failed lookup is a non-fatal expectation whose message carries the formatted GUID; the
    // empty pointer it returns lets the caller's ASSERT_TRUE end that case.
    ComPtr<ITypeInfo> TypeOf(REFGUID guid) {
        ComPtr<ITypeInfo> info;
        EXPECT_EQ(m_library->GetTypeInfoOfGuid(guid, info.GetAddressOf()), S_OK)
            << snapvue::WideToUtf8(snapvue::FormatGuid(guid));
        return info;
    }

    HMODULE m_module = nullptr;
    ComPtr<ITypeLib> m_library;
};

TEST_F(TypeLibraryTest, LibraryAttributes) {
    TLIBATTR* attr = nullptr;
    // The attribute block is borrowed from the library and must be handed back through
    // ReleaseTLibAttr, which is called only after every field has been read.
    ASSERT_EQ(m_library->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_SnapvueTypes));
    EXPECT_EQ(attr->wMajorVerNum, kSnapvueTypesMajor);
    EXPECT_EQ(attr->wMinorVerNum, kSnapvueTypesMinor);
    EXPECT_EQ(attr->lcid, kSnapvueTypesLcid);
    m_library->ReleaseTLibAttr(attr);
    BSTR name = nullptr;
    BSTR help = nullptr;
    // Index -1 asks for the documentation of the library itself rather than of one of its types.
    ASSERT_EQ(m_library->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(Text(name), L"SnapvueTypes");
    EXPECT_EQ(Text(help), L"SnapvueTypes 1.0 Type Library");
}

// Each dual interface's table and its description in the library, member by member.
TEST_F(TypeLibraryTest, DualInterfacesAgreeWithTheirTables) {
    // Each entry carries the interface name, IID, help string, base table pointer and member array
    // that the loop below checks against the library.
    const snapvue::DispInterfaceInfo* tables[] = {
        &kRegObjectInfo,
        &snapvue::kSnapshotViewerInfo,
        &snapvue::kSnapshotViewer2Info,
        &snapvue::kSnapshotViewer3Info,
        &snapvue::kSnapshotViewer4Info,
        &snapvue::kSnapshotViewer5Info,
        &snapvue::kSnapshotViewer6Info,
        &snapvue::kSnapshotViewer7Info,
        &snapvue::kSupplyPropsInfo,
        &snapvue::kLoadingStatusInfo,
        &snapvue::kAuthenticationInfoInfo,
        &snapvue::kAuthenticationInfo2Info,
        &snapvue::kServerObjInfo,
        &snapvue::kSSVHtmlEventsInfo,
    };
    // [out] parameters that are not the retval are in/out for late-bound callers; the library
    // records them as [out], so the direction bit FIN is not compared.
    constexpr USHORT kCompared =
        PARAMFLAG_FOUT | PARAMFLAG_FRETVAL | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT;
    for (const snapvue::DispInterfaceInfo* table : tables) {
        SCOPED_TRACE(snapvue::WideToUtf8(table->name));
        ComPtr<ITypeInfo> info = TypeOf(table->iid);
        ASSERT_TRUE(info);
        BSTR name = nullptr;
        BSTR help = nullptr;
        // MEMBERID_NIL documents the interface itself, not one of its members.
        ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
        EXPECT_EQ(Text(name), table->name);
        EXPECT_EQ(Text(help), OrEmpty(table->helpString));

        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
        EXPECT_NE(attr->wTypeFlags & TYPEFLAG_FDUAL, 0);
        // This is fatal because the member loop calls GetFuncDesc for every index up to the
        // table's count; if the counts disagreed, that loop would read past the end of one side or
        // the other.
        ASSERT_EQ(attr->cFuncs, table->memberCount);
        info->ReleaseTypeAttr(attr);

        HREFTYPE baseRef = 0;
        // For a dispatch interface, implemented type 0 is the interface it derives from.
        ASSERT_EQ(info->GetRefTypeOfImplType(0, &baseRef), S_OK);
        ComPtr<ITypeInfo> base;
        HRESULT hr = info->GetRefTypeInfo(baseRef, base.GetAddressOf());
        // A null base means the interface derives straight from IDispatch. Resolving that
        // reference is expected to fail with this code, and getting the failure instead of S_OK is
        // what confirms the base is not a type of this library.
        if (table->base == nullptr) {
            EXPECT_EQ(hr, TYPE_E_CANTLOADLIBRARY);  // IDispatch, from the imported library
        } else {
            ASSERT_EQ(hr, S_OK);
            TYPEATTR* baseAttr = nullptr;
            ASSERT_EQ(base->GetTypeAttr(&baseAttr), S_OK);
            EXPECT_TRUE(IsEqualIID(baseAttr->guid, table->base->iid));
            base->ReleaseTypeAttr(baseAttr);
        }

        // Functions are matched by position, so the order of members in the table must be the
        // order in which the library lists its functions.
        for (UINT i = 0; i < table->memberCount; ++i) {
            const snapvue::DispMemberInfo& member = table->members[i];
            SCOPED_TRACE(snapvue::WideToUtf8(member.name));
            FUNCDESC* func = nullptr;
            ASSERT_EQ(info->GetFuncDesc(i, &func), S_OK);
            EXPECT_EQ(func->memid, member.dispid);
            // Both sides are cast to WORD so that the raw invoke-kind bits are compared, whatever
            // enum type member.kind has.
            EXPECT_EQ(static_cast<WORD>(func->invkind), static_cast<WORD>(member.kind));
            // Fatal, because the parameter loop indexes lprgelemdescParam by the table's parameter
            // count.
            ASSERT_EQ(static_cast<UINT>(func->cParams), member.paramCount);
            for (UINT p = 0; p < member.paramCount; ++p) {
                SCOPED_TRACE(p);
                EXPECT_EQ(func->lprgelemdescParam[p].tdesc.vt, member.params[p].type);
                EXPECT_EQ(func->lprgelemdescParam[p].paramdesc.wParamFlags & kCompared,
                          member.params[p].flags & kCompared);
            }
            info->ReleaseFuncDesc(func);

            // GetNames fills the member name first and then one slot per parameter. For a member
            // with two parameters, names[0] is the member, names[1] and names[2] are the
            // parameters, and the count is 3.
            std::vector<BSTR> names(member.paramCount + 1, nullptr);
            UINT count = 0;
            ASSERT_EQ(info->GetNames(member.dispid, names.data(), member.paramCount + 1, &count),
                      S_OK);
            // Every slot read below must have been filled; otherwise Text would be handed a slot
            // still holding null.
            ASSERT_EQ(count, member.paramCount + 1);
            EXPECT_EQ(Text(names[0]), member.name);
            for (UINT p = 0; p < member.paramCount; ++p) {
                EXPECT_EQ(Text(names[p + 1]), member.params[p].name);
            }
            BSTR doc = nullptr;
            // The member's help string is found by dispid, so this also checks that the table's
            // dispid belongs to the same member in the library.
            ASSERT_EQ(info->GetDocumentation(member.dispid, nullptr, &doc, nullptr, nullptr), S_OK);
            EXPECT_EQ(Text(doc), OrEmpty(member.helpString));
        }
    }
}

// Each enumeration is found by name through a scan over every type in the library, then its
// constants are compared by position for kind, value and name.
TEST_F(TypeLibraryTest, EnumerationsAgreeWithTheirDeclarations) {
    struct Constant {
        const wchar_t* name;
        LONG value;
    };
    struct Case {
        const wchar_t* name;
        std::vector<Constant> constants;
    } cases[] = {
        {L"SSVObjTypes",
         {{L"SSVInfObj", SSVInfObj},
          {L"SSVUnknownObj", SSVUnknownObj},
          {L"SSVInfDefaultObj", SSVInfDefaultObj}}},
        {L"SSVHtmlEventType",
         {{L"SSVHtmlEventsRightClick", SSVHtmlEventsRightClick},
          {L"SSVHtmlEventsLeftClick", SSVHtmlEventsLeftClick},
          {L"SSVHtmlEventsDblClick", SSVHtmlEventsDblClick},
          {L"SSVHtmlEventsUnload", SSVHtmlEventsUnload},
          {L"SSVHtmlEventsMouseOver", SSVHtmlEventsMouseOver},
          {L"SSVHtmlEventsResize", SSVHtmlEventsResize},
          {L"SSVHtmlEventsScroll", SSVHtmlEventsScroll},
          {L"SSVHtmlEventsLoadComplete", SSVHtmlEventsLoadComplete},
          {L"SSVHtmlEventsBeforeUnload", SSVHtmlEventsBeforeUnload},
          {L"SSVHtmlEventsMouseMove", SSVHtmlEventsMouseMove}}},
        {L"SSVProps",
         {{L"webOffLine", webOffLine},
          {L"webLoadImages", webLoadImages},
          {L"webScripts", webScripts},
          {L"webJavaApplets", webJavaApplets},
          {L"webActiveXControls", webActiveXControls},
          {L"UserName", UserName},
          {L"Password", Password},
          {L"PersistUserPassowrd", PersistUserPassowrd},
          {L"DisableExtraFunctionality", DisableExtraFunctionality},
          {L"webAutoRunScripts", webAutoRunScripts}}},
        {L"LOADSTATUS",
         {{L"LOADSTATUS_ONLOADING", LOADSTATUS_ONLOADING},
          {L"LOADSTATUS_NORESPOND", LOADSTATUS_NORESPOND},
          {L"LOADSTATUS_LOADINGCOMPLETE", LOADSTATUS_LOADINGCOMPLETE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.name));
        ComPtr<ITypeInfo> info;
        // The scan stops once a type has been found; Text frees each name it reads, including the
        // ones that do not match.
        for (UINT i = 0; i < m_library->GetTypeInfoCount() && !info; ++i) {
            BSTR name = nullptr;
            ASSERT_EQ(
                m_library->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr),
                S_OK);
            // The HRESULT of GetTypeInfo is not checked; if it leaves info empty, the ASSERT_TRUE
            // after the loop stops the case.
            if (Text(name) == c.name) m_library->GetTypeInfo(i, info.GetAddressOf());
        }
        ASSERT_TRUE(info);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, TKIND_ENUM);
        // Fatal, because the constant loop asks GetVarDesc for every index in the declared list.
        ASSERT_EQ(attr->cVars, c.constants.size());
        info->ReleaseTypeAttr(attr);
        for (UINT i = 0; i < c.constants.size(); ++i) {
            VARDESC* var = nullptr;
            ASSERT_EQ(info->GetVarDesc(i, &var), S_OK);
            EXPECT_EQ(var->varkind, VAR_CONST);
            // Each constant's value is read from the lVal member of its VARIANT, so every constant
            // is compared as a 32-bit LONG.
            EXPECT_EQ(var->lpvarValue->lVal, c.constants[i].value);
            BSTR name = nullptr;
            UINT count = 0;
            // With a single slot, GetNames returns only the constant's own name.
            ASSERT_EQ(info->GetNames(var->memid, &name, 1, &count), S_OK);
            EXPECT_EQ(Text(name), c.constants[i].name);
            info->ReleaseVarDesc(var);
        }
    }
}

// The coclasses, by the class identities the registration uses, with their default interface.
TEST_F(TypeLibraryTest, CoclassesNameTheirDefaultInterfaces) {
    struct Case {
        const CLSID* clsid;
        const wchar_t* name;
        const wchar_t* defaultInterface;  // null: one of the platform's, not described here
        // The number of interfaces the coclass lists, compared with cImplTypes.
        UINT interfaces;
    } cases[] = {
        {&CLSID_SnapshotViewer, L"SnapshotViewer", L"ISnapshotViewer7", 11},
        {&CLSID_MLFPHandler, L"MLFPHandler", nullptr, 2},
        {&CLSID_SSVHtmlEvents, L"SSVHtmlEvents", L"ISSVHtmlEvents", 3},
        {&CLSID_SSVPropPage, L"SSVPropPage", nullptr, 1},
        {&CLSID_SecurityManager, L"SecurityManager", nullptr, 2},
        {&CLSID_UserPwdPP, L"UserPwdPP", nullptr, 1},
        {&CLSID_TestSettingsSpecifier, L"TestSettingsSpecifier", nullptr, 1},
        {&CLSID_AuthenticationInfo, L"CAuthenticationInfo", L"IAuthenticationInfo2", 2},
        {&CLSID_RegObject, L"RegObject", L"IRegObject", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.name));
        ComPtr<ITypeInfo> info = TypeOf(*c.clsid);
        ASSERT_TRUE(info);
        BSTR name = nullptr;
        ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(Text(name), c.name);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, TKIND_COCLASS);
        EXPECT_EQ(attr->cImplTypes, c.interfaces);
        info->ReleaseTypeAttr(attr);
        INT flags = 0;
        // Implemented type 0 must carry the default flag; the name check below also relies on slot
        // 0 being the default interface.
        ASSERT_EQ(info->GetImplTypeFlags(0, &flags), S_OK);
        EXPECT_EQ(flags & IMPLTYPEFLAG_FDEFAULT, IMPLTYPEFLAG_FDEFAULT);
        HREFTYPE ref = 0;
        ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
        ComPtr<ITypeInfo> implemented;
        HRESULT hr = info->GetRefTypeInfo(ref, implemented.GetAddressOf());
        // When the default interface comes from an imported library, resolving the reference fails
        // with this code, and the name check is skipped.
        if (c.defaultInterface == nullptr) {
            EXPECT_EQ(hr, TYPE_E_CANTLOADLIBRARY);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        BSTR implementedName = nullptr;
        ASSERT_EQ(implemented->GetDocumentation(MEMBERID_NIL, &implementedName, nullptr, nullptr,
                                                nullptr),
                  S_OK);
        EXPECT_EQ(Text(implementedName), c.defaultInterface);
    }
}

}  // namespace
