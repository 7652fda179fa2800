/*
 * Serves ITypeLib and ITypeInfo over a type library parsed from text (typelib::ParseLibrary),
 * normally the module's TYPELIB resource, and implements registration, unregistration and registry
 * lookup of libraries under HKCR\TypeLib and HKCR\Interface. TypeLibObject and every
 * TypeInfoObject share one immutable Library through a shared_ptr, so a type info handed out keeps
 * the parsed data alive after the library object is released. Descriptors from GetTypeAttr,
 * GetFuncDesc, GetVarDesc and GetLibAttr are allocated with new and must go back through the
 * matching Release method. Constants get member ids from 0x40000000 upward; references to types
 * the library does not contain carry kExternalRef.
 */
#include "platform/com/typelib.h"

#include <cstdio>
#include <cwctype>
#include <new>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/com/bstr.h"
#include "platform/com/typelib_text.h"
#include "platform/registry/reg_key.h"
#include "platform/win/resource.h"

namespace snapvue {
namespace {

using typelib::Library;
using typelib::Member;
using typelib::Type;
using LibraryPtr = std::shared_ptr<const Library>;

// HREFTYPEs of types the library only names: this bit plus the position they are named at.
constexpr HREFTYPE kExternalRef = 0x40000000;
// Written as the ProxyStubClsid32 value of every dispatch interface that RegisterTypeLib
// registers.
constexpr const wchar_t* kAutomationProxy = L"{00020424-0000-0000-C000-000000000046}";

// Sets *out (when not null) to a new BSTR of text; false when memory runs out.
bool SetBstr(BSTR* out, const std::wstring& text) {
    // A null out-parameter counts as success, so callers may ask for only some of the strings.
    if (out == nullptr) return true;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr;
}

// Fills the name and doc out-parameters; the help context is always 0 and the help file always
// null. The doc string stays null when help is empty. If the doc string cannot be allocated, the
// name already made is freed, so a failed call leaves nothing to release.
HRESULT Document(const std::wstring& name, const std::wstring& help, BSTR* pName, BSTR* pDoc,
                 DWORD* pContext, BSTR* pFile) {
    if (pName != nullptr) *pName = nullptr;
    if (pDoc != nullptr) *pDoc = nullptr;
    if (pFile != nullptr) *pFile = nullptr;
    if (pContext != nullptr) *pContext = 0;
    if (!SetBstr(pName, name)) return E_OUTOFMEMORY;
    if (!help.empty() && !SetBstr(pDoc, help)) {
        if (pName != nullptr) SysFreeString(*pName);
        if (pName != nullptr) *pName = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

class TypeLibObject;

// One type of the shared library, addressed by its index in Library::types; a new object is made
// for each request.
class TypeInfoObject final : public ComBase<ITypeInfo> {
public:
    TypeInfoObject(LibraryPtr library, UINT index)
        : m_library(std::move(library)), m_index(index) {}

    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) override {
        if (ppTypeAttr == nullptr) return E_INVALIDARG;
        *ppTypeAttr = nullptr;
        // Allocated with nothrow new so that running out of memory is a return value;
        // ReleaseTypeAttr deletes it.
        auto* attr = new (std::nothrow) TYPEATTR{};
        if (attr == nullptr) return E_OUTOFMEMORY;
        const Type& type = MyType();
        attr->guid = type.guid;
        attr->lcid = m_library->lcid;
        attr->memidConstructor = MEMBERID_NIL;
        attr->memidDestructor = MEMBERID_NIL;
        attr->typekind = type.kind;
        // Counts only this type's own members; inherited ones are reached through the base chain.
        attr->cFuncs = static_cast<WORD>(type.members.size());
        attr->cVars = static_cast<WORD>(type.constants.size());
        // A coclass lists all its implemented interfaces; any other kind has at most one base, so
        // an interface with a baseName gives 1.
        attr->cImplTypes = static_cast<WORD>(type.kind == TKIND_COCLASS ? type.implemented.size()
                                             : type.baseName.empty()    ? 0
                                                                        : 1);
        // Seven pointer-sized slots come before the type's own members: with 3 members on 64-bit,
        // 8 * (7 + 3) = 80 bytes.
        attr->cbSizeVft = static_cast<WORD>(sizeof(void*) * (7 + type.members.size()));
        attr->cbAlignment = sizeof(void*);
        attr->wTypeFlags = type.flags;
        *ppTypeAttr = attr;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override {
        if (ppFuncDesc == nullptr) return E_INVALIDARG;
        *ppFuncDesc = nullptr;
        const Type& type = MyType();
        if (index >= type.members.size()) return TYPE_E_ELEMENTNOTFOUND;
        const Member& member = type.members[index];
        auto* desc = new (std::nothrow) FUNCDESC{};
        if (desc == nullptr) return E_OUTOFMEMORY;
        // One entry more than there are parameters, so a member without parameters still gets a
        // one-entry array; only the first cParams are filled.
        desc->lprgelemdescParam = new (std::nothrow) ELEMDESC[member.params.size() + 1]{};
        if (desc->lprgelemdescParam == nullptr) {
            delete desc;
            return E_OUTOFMEMORY;
        }
        desc->memid = member.id;
        // Members of a dispatch type are reported as FUNC_DISPATCH, those of every other kind as
        // pure virtual.
        desc->funckind = type.kind == TKIND_DISPATCH ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
        desc->invkind = member.kind;
        desc->callconv = CC_STDCALL;
        desc->cParams = static_cast<SHORT>(member.params.size());
        for (std::size_t i = 0; i < member.params.size(); ++i) {
            desc->lprgelemdescParam[i].tdesc.vt = member.params[i].vt;
            desc->lprgelemdescParam[i].paramdesc.wParamFlags = member.params[i].flags;
            // cParamsOpt counts the parameters flagged PARAMFLAG_FOPT, wherever they stand.
            if (member.params[i].flags & PARAMFLAG_FOPT) ++desc->cParamsOpt;
        }
        // Matches the cbSizeVft layout: member 0 sits in slot 7, so index 2 on 64-bit gives 8 * 9
        // = 72.
        desc->oVft = static_cast<SHORT>(sizeof(void*) * (7 + index));
        // Every function reports an HRESULT return type.
        desc->elemdescFunc.tdesc.vt = VT_HRESULT;
        *ppFuncDesc = desc;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** ppVarDesc) override {
        if (ppVarDesc == nullptr) return E_INVALIDARG;
        *ppVarDesc = nullptr;
        const Type& type = MyType();
        if (index >= type.constants.size()) return TYPE_E_ELEMENTNOTFOUND;
        auto* desc = new (std::nothrow) VARDESC{};
        if (desc == nullptr) return E_OUTOFMEMORY;
        desc->lpvarValue = new (std::nothrow) VARIANT{};
        if (desc->lpvarValue == nullptr) {
            delete desc;
            return E_OUTOFMEMORY;
        }
        // Constants are numbered from 0x40000000 so GetNames and GetDocumentation can tell them
        // from member ids; the third constant is 0x40000002.
        desc->memid = static_cast<MEMBERID>(0x40000000 + index);
        desc->lpvarValue->vt = VT_I4;
        // Every constant is exposed as a VT_I4 value.
        desc->lpvarValue->lVal = type.constants[index].value;
        desc->elemdescVar.tdesc.vt = VT_I4;
        desc->varkind = VAR_CONST;
        *ppVarDesc = desc;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                       UINT* pcNames) override {
        if (rgBstrNames == nullptr || pcNames == nullptr) return E_INVALIDARG;
        *pcNames = 0;
        // Member ids are searched first, including base interfaces; only an id no member has is
        // tried as a constant.
        const Member* member = FindMember(memid);
        if (member == nullptr) {
            const Type& type = MyType();
            UINT index = static_cast<UINT>(memid - 0x40000000);
            // The explicit memid test rejects ids below 0x40000000, whose subtraction wraps to a
            // large UINT.
            if (memid < 0x40000000 || index >= type.constants.size()) {
                return TYPE_E_ELEMENTNOTFOUND;
            }
            // A zero-sized buffer gets S_OK with *pcNames left at 0.
            if (cMaxNames == 0) return S_OK;
            if (!SetBstr(rgBstrNames, type.constants[index].name)) return E_OUTOFMEMORY;
            *pcNames = 1;
            return S_OK;
        }
        UINT count = 0;
        // Names beyond cMaxNames are dropped without error: a member with two parameters and
        // cMaxNames 2 gives the member's name and the first parameter's.
        auto add = [&](const std::wstring& name) {
            if (count >= cMaxNames) return true;
            if (!SetBstr(&rgBstrNames[count], name)) return false;
            ++count;
            return true;
        };
        bool ok = add(member->name);
        for (const auto& param : member->params) ok = ok && add(param.name);
        // Names already written are freed, so a failed call leaves nothing for the caller to
        // release.
        if (!ok) {
            for (UINT i = 0; i < count; ++i) SysFreeString(rgBstrNames[i]);
            return E_OUTOFMEMORY;
        }
        *pcNames = count;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override {
        if (pRefType == nullptr) return E_INVALIDARG;
        const Type& type = MyType();
        if (type.kind == TKIND_COCLASS) {
            if (index >= type.implemented.size()) return TYPE_E_ELEMENTNOTFOUND;
            // Found types return their library position; an implemented interface outside the
            // library returns kExternalRef | index, so the second one gives 0x40000001.
            int found = m_library->Find(type.implemented[index].name);
            *pRefType = found >= 0 ? static_cast<HREFTYPE>(found) : kExternalRef | index;
            return S_OK;
        }
        // Other kinds have a single implemented type, their base, at index 0.
        if (type.baseName.empty() || index != 0) return TYPE_E_ELEMENTNOTFOUND;
        int found = m_library->Find(type.baseName);
        *pRefType = found >= 0 ? static_cast<HREFTYPE>(found) : kExternalRef;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override {
        if (pImplTypeFlags == nullptr) return E_INVALIDARG;
        const Type& type = MyType();
        if (type.kind != TKIND_COCLASS) {
            if (type.baseName.empty() || index != 0) return TYPE_E_ELEMENTNOTFOUND;
            *pImplTypeFlags = 0;
            return S_OK;
        }
        if (index >= type.implemented.size()) return TYPE_E_ELEMENTNOTFOUND;
        *pImplTypeFlags = type.implemented[index].flags;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames,
                                            MEMBERID* pMemId) override {
        if (rgszNames == nullptr || pMemId == nullptr || cNames == 0) return E_INVALIDARG;
        // Every id starts as MEMBERID_NIL so that names left unmatched stay NIL.
        for (UINT i = 0; i < cNames; ++i) pMemId[i] = MEMBERID_NIL;
        if (rgszNames[0] == nullptr) return E_INVALIDARG;
        const Member* member = nullptr;
        // The member name is matched case-insensitively in this type first, then up the base
        // chain; the most derived match wins.
        for (const Type* type = &MyType(); type != nullptr && member == nullptr;
             type = BaseOf(*type)) {
            for (const Member& candidate : type->members) {
                if (EqualsIgnoringCase(candidate.name, rgszNames[0])) {
                    member = &candidate;
                    break;
                }
            }
        }
        if (member == nullptr) return DISP_E_UNKNOWNNAME;
        pMemId[0] = member->id;
        HRESULT hr = S_OK;
        // Each further name is looked up among the member's parameters, its id being the
        // parameter's position. Names {"Open", "path", "bogus"} give the member id, 0 and
        // MEMBERID_NIL, and the result is DISP_E_UNKNOWNNAME although the matched ids are filled.
        for (UINT i = 1; i < cNames; ++i) {
            for (std::size_t p = 0; p < member->params.size(); ++p) {
                if (rgszNames[i] != nullptr &&
                    EqualsIgnoringCase(member->params[p].name, rgszNames[i])) {
                    pMemId[i] = static_cast<MEMBERID>(p);
                }
            }
            if (pMemId[i] == MEMBERID_NIL) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName,
                                               BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                               BSTR* pBstrHelpFile) override {
        const Type& type = MyType();
        // MEMBERID_NIL documents the type itself.
        if (memid == MEMBERID_NIL) {
            return Document(type.name, type.help, pBstrName, pBstrDocString, pdwHelpContext,
                            pBstrHelpFile);
        }
        const Member* member = FindMember(memid);
        if (member != nullptr) {
            return Document(member->name, member->help, pBstrName, pBstrDocString, pdwHelpContext,
                            pBstrHelpFile);
        }
        // Constants have no help text, so only their name is returned.
        UINT index = static_cast<UINT>(memid - 0x40000000);
        if (memid >= 0x40000000 && index < type.constants.size()) {
            return Document(type.constants[index].name, L"", pBstrName, pBstrDocString,
                            pdwHelpContext, pBstrHelpFile);
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }

    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override {
        if (ppTInfo == nullptr) return E_INVALIDARG;
        *ppTInfo = nullptr;
        // A reference below the type count is a library index, as GetRefTypeOfImplType hands out
        // for found types.
        if (hRefType < m_library->types.size()) {
            ComPtr<TypeInfoObject> info = MakeComObject<TypeInfoObject>(m_library, hRefType);
            *ppTInfo = info.Detach();
            return S_OK;
        }
        // A reference with the kExternalRef bit names a type outside this library and cannot be
        // resolved here.
        return (hRefType & kExternalRef) != 0 ? TYPE_E_CANTLOADLIBRARY : TYPE_E_ELEMENTNOTFOUND;
    }

    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;

    // Each Release method frees exactly what the matching Get method allocated, including the
    // parameter array and the constant's VARIANT.
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { delete pTypeAttr; }
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* pFuncDesc) override {
        if (pFuncDesc == nullptr) return;
        delete[] pFuncDesc->lprgelemdescParam;
        delete pFuncDesc;
    }
    void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* pVarDesc) override {
        if (pVarDesc == nullptr) return;
        delete pVarDesc->lpvarValue;
        delete pVarDesc;
    }

private:
    const Type& MyType() const { return m_library->types[m_index]; }

    // The base is resolved by name within this library; a base outside the library ends the chain.
    const Type* BaseOf(const Type& type) const {
        if (type.baseName.empty()) return nullptr;
        int found = m_library->Find(type.baseName);
        return found >= 0 ? &m_library->types[found] : nullptr;
    }

    // The member with that id, here or in a base interface of the library.
    const Member* FindMember(MEMBERID memid) const {
        // Walks this type and its bases; the first match, in the most derived type, wins.
        for (const Type* type = &MyType(); type != nullptr; type = BaseOf(*type)) {
            for (const Member& member : type->members) {
                if (member.id == memid) return &member;
            }
        }
        return nullptr;
    }

    LibraryPtr m_library;
    UINT m_index;
};

// The library object over the shared parse; every type info it hands out refers to the same
// Library.
class TypeLibObject final : public ComBase<ITypeLib> {
public:
    explicit TypeLibObject(LibraryPtr library) : m_library(std::move(library)) {}

    UINT STDMETHODCALLTYPE GetTypeInfoCount() override {
        return static_cast<UINT>(m_library->types.size());
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override {
        if (ppTInfo == nullptr) return E_INVALIDARG;
        *ppTInfo = nullptr;
        if (index >= m_library->types.size()) return TYPE_E_ELEMENTNOTFOUND;
        try {
            *ppTInfo = MakeComObject<TypeInfoObject>(m_library, index).Detach();
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) override {
        if (pTKind == nullptr) return E_INVALIDARG;
        if (index >= m_library->types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *pTKind = m_library->types[index].kind;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTInfo) override {
        if (ppTInfo == nullptr) return E_INVALIDARG;
        *ppTInfo = nullptr;
        for (UINT i = 0; i < m_library->types.size(); ++i) {
            const Type& type = m_library->types[i];
            // Enum types are skipped, so only non-enum types can be found by GUID.
            if (type.kind != TKIND_ENUM && IsEqualGUID(type.guid, guid)) {
                return GetTypeInfo(i, ppTInfo);
            }
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }

    HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) override {
        if (ppTLibAttr == nullptr) return E_INVALIDARG;
        *ppTLibAttr = new (std::nothrow) TLIBATTR{};
        if (*ppTLibAttr == nullptr) return E_OUTOFMEMORY;
        (*ppTLibAttr)->guid = m_library->libid;
        (*ppTLibAttr)->lcid = m_library->lcid;
        (*ppTLibAttr)->syskind = SYS_WIN32;
        (*ppTLibAttr)->wMajorVerNum = m_library->major;
        (*ppTLibAttr)->wMinorVerNum = m_library->minor;
        (*ppTLibAttr)->wLibFlags = LIBFLAG_FHASDISKIMAGE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                               DWORD* pdwHelpContext,
                                               BSTR* pBstrHelpFile) override {
        // Index -1 documents the library itself; any other negative index is rejected.
        if (index == -1) {
            return Document(m_library->name, m_library->help, pBstrName, pBstrDocString,
                            pdwHelpContext, pBstrHelpFile);
        }
        if (index < 0 || static_cast<std::size_t>(index) >= m_library->types.size()) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        const Type& type = m_library->types[index];
        return Document(type.name, type.help, pBstrName, pBstrDocString, pdwHelpContext,
                        pBstrHelpFile);
    }

    void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) override { delete pTLibAttr; }

    const LibraryPtr& Library() const { return m_library; }

private:
    LibraryPtr m_library;
};

HRESULT TypeInfoObject::GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) {
    if (ppTLib == nullptr) return E_INVALIDARG;
    try {
        *ppTLib = MakeComObject<TypeLibObject>(m_library).Detach();
    } catch (const std::bad_alloc&) {
        *ppTLib = nullptr;
        return E_OUTOFMEMORY;
    }
    if (pIndex != nullptr) *pIndex = m_index;
    return S_OK;
}

// Version numbers are printed in decimal: libid version 1.2 gives TypeLib\{libid}\1.2.
std::wstring VersionKey(REFGUID libid, WORD major, WORD minor) {
    wchar_t version[32];
    std::swprintf(version, 32, L"%u.%u", static_cast<unsigned>(major),
                  static_cast<unsigned>(minor));
    return L"TypeLib\\" + FormatGuid(libid) + L"\\" + version;
}

std::wstring LocaleName(LCID lcid) {
    // The lcid as a decimal key name, so 0x409 becomes 1033.
    return std::to_wstring(static_cast<unsigned long>(lcid));
}

// Creates the key when missing before writing; a null name writes the default value.
LONG WriteString(HKEY root, const std::wstring& key, const wchar_t* name,
                 const std::wstring& value) {
    RegKey opened;
    LONG error = opened.Create(root, key.c_str());
    if (error == ERROR_SUCCESS) error = opened.SetString(name, value);
    return error;
}

// Returns the open error, or the result of RegQueryInfoKeyW with *count set to the subkey count.
LONG CountSubKeys(HKEY root, const std::wstring& key, DWORD* count) {
    RegKey opened;
    LONG error = opened.Open(root, key.c_str());
    if (error != ERROR_SUCCESS) return error;
    return RegQueryInfoKeyW(opened.Get(), nullptr, nullptr, nullptr, count, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr);
}

void DeleteTree(HKEY root, const std::wstring& key) {
    // RegDeleteTreeW empties the key, then RegDeleteKeyW removes the key itself.
    if (RegDeleteTreeW(root, key.c_str()) == ERROR_SUCCESS) RegDeleteKeyW(root, key.c_str());
}

// The path registered for the library version at lcid, trying its primary language and 0 too.
bool RegisteredPath(REFGUID libid, WORD major, WORD minor, LCID lcid, std::wstring* path) {
    const std::wstring version = VersionKey(libid, major, minor);
    // Tried in order exact, masked, neutral: lcid 0x0409 tries 0x0409, 0x09, then 0.
    const LCID tries[] = {lcid, lcid & 0x3FF, 0};
    for (LCID attempt : tries) {
        RegKey key;
        const std::wstring name = version + L"\\" + LocaleName(attempt) + L"\\win32";
        if (key.Open(HKEY_CLASSES_ROOT, name.c_str()) == ERROR_SUCCESS &&
            key.QueryString(nullptr, *path) == ERROR_SUCCESS && !path->empty()) {
            return true;
        }
    }
    return false;
}

}  // namespace

HRESULT CreateTypeLibFromText(std::string_view text, ITypeLib** library) {
    if (library == nullptr) return E_INVALIDARG;
    *library = nullptr;
    try {
        LibraryPtr parsed = typelib::ParseLibrary(text);
        // A parse that yields nothing is reported as unreadable data.
        if (!parsed) return TYPE_E_INVDATAREAD;
        *library = MakeComObject<TypeLibObject>(std::move(parsed)).Detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LoadTypeLibFromModule(HMODULE module, ITypeLib** library) {
    if (library == nullptr) return E_INVALIDARG;
    *library = nullptr;
    // Only the resource TYPELIB #1 is read.
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), L"TYPELIB");
    HGLOBAL data = resource != nullptr ? LoadResource(module, resource) : nullptr;
    if (data == nullptr) return TYPE_E_CANTLOADLIBRARY;
    // The resource is not null-terminated; the view's length comes from SizeofResource.
    std::string_view text(static_cast<const char*>(LockResource(data)),
                          SizeofResource(module, resource));
    return CreateTypeLibFromText(text, library);
}

HRESULT GetRegisteredTypeInfo(REFIID iid, LCID lcid, ITypeInfo** typeInfo) {
    if (typeInfo == nullptr) return E_INVALIDARG;
    *typeInfo = nullptr;
    try {
        RegKey key;
        const std::wstring name = L"Interface\\" + FormatGuid(iid) + L"\\TypeLib";
        std::wstring libidText;
        // A missing Version value leaves 1.0; the QueryString result below is ignored for that
        // reason.
        std::wstring version = L"1.0";
        if (key.Open(HKEY_CLASSES_ROOT, name.c_str()) != ERROR_SUCCESS ||
            key.QueryString(nullptr, libidText) != ERROR_SUCCESS) {
            return TYPE_E_LIBNOTREGISTERED;
        }
        key.QueryString(L"Version", version);
        GUID libid{};
        unsigned major = 0, minor = 0;
        // The version must parse as two decimal numbers separated by a dot.
        if (!ParseGuid(libidText, &libid) ||
            std::swscanf(version.c_str(), L"%u.%u", &major, &minor) != 2) {
            return TYPE_E_LIBNOTREGISTERED;
        }
        ComPtr<ITypeLib> library;
        HRESULT hr = LoadRegTypeLib(libid, static_cast<WORD>(major), static_cast<WORD>(minor), lcid,
                                    library.GetAddressOf());
        if (FAILED(hr)) return hr;
        // The library is loaded through the registry and then asked for the type with this
        // interface's GUID.
        return library->GetTypeInfoOfGuid(iid, typeInfo);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue

using snapvue::ComPtr;
using snapvue::RegKey;

namespace snapvue {

HRESULT DispatchGetTypeInfo(REFIID iid, UINT index, LCID lcid, ITypeInfo** typeInfo) {
    if (typeInfo == nullptr) return E_INVALIDARG;
    *typeInfo = nullptr;
    // Only type info 0 exists for a dispatch interface.
    if (index != 0) return DISP_E_BADINDEX;
    return GetRegisteredTypeInfo(iid, lcid, typeInfo);
}

}  // namespace snapvue

HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** ppTLib) {
    return LoadTypeLibEx(file, REGKIND_NONE, ppTLib);
}

HRESULT LoadTypeLibEx(LPCOLESTR file, REGKIND regKind, ITypeLib** ppTLib) {
    if (file == nullptr || ppTLib == nullptr) return E_INVALIDARG;
    *ppTLib = nullptr;
    // An already loaded module is used as it is; only a module loaded here is freed afterwards.
    HMODULE module = GetModuleHandleW(file);
    bool loaded = false;
    if (module == nullptr) {
        module = LoadLibraryW(file);
        loaded = module != nullptr;
    }
    if (module == nullptr) return TYPE_E_CANTLOADLIBRARY;
    HRESULT hr = snapvue::LoadTypeLibFromModule(module, ppTLib);
    if (loaded) FreeLibrary(module);
    // Only REGKIND_REGISTER registers, under the given file path and with no help folder; on
    // failure the library is released and null is returned.
    if (SUCCEEDED(hr) && regKind == REGKIND_REGISTER) {
        hr = RegisterTypeLib(*ppTLib, file, nullptr);
        if (FAILED(hr)) {
            (*ppTLib)->Release();
            *ppTLib = nullptr;
        }
    }
    return hr;
}

// Writes the version key's description, FLAGS, HELPDIR and the lcid's win32 path, then an
// Interface entry for every dispatch type.
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR fullPath, LPCOLESTR helpDir) {
    if (ptlib == nullptr || fullPath == nullptr) return E_INVALIDARG;
    try {
        TLIBATTR* attr = nullptr;
        HRESULT hr = ptlib->GetLibAttr(&attr);
        if (FAILED(hr)) return hr;
        const TLIBATTR attributes = *attr;
        ptlib->ReleaseTLibAttr(attr);
        BSTR name = nullptr;
        BSTR help = nullptr;
        hr = ptlib->GetDocumentation(-1, &name, &help, nullptr, nullptr);
        if (FAILED(hr)) return hr;
        // The description is the doc string when it is non-empty, else the library's name.
        const std::wstring description =
            snapvue::BstrToWstring(SysStringLen(help) > 0 ? help : name);
        SysFreeString(name);
        SysFreeString(help);

        const std::wstring libid = snapvue::FormatGuid(attributes.guid);
        const std::wstring version =
            snapvue::VersionKey(attributes.guid, attributes.wMajorVerNum, attributes.wMinorVerNum);
        wchar_t versionText[32];
        std::swprintf(versionText, 32, L"%u.%u", static_cast<unsigned>(attributes.wMajorVerNum),
                      static_cast<unsigned>(attributes.wMinorVerNum));
        const struct {
            std::wstring key;
            std::wstring value;
        } values[] = {
            {version, description},
            {version + L"\\FLAGS", L"0"},
            {version + L"\\HELPDIR", helpDir != nullptr ? helpDir : L""},
            {version + L"\\" + snapvue::LocaleName(attributes.lcid) + L"\\win32", fullPath},
        };
        // The first failed write returns TYPE_E_REGISTRYACCESS; keys already written stay.
        for (const auto& value : values) {
            if (snapvue::WriteString(HKEY_CLASSES_ROOT, value.key, nullptr, value.value) !=
                ERROR_SUCCESS) {
                return TYPE_E_REGISTRYACCESS;
            }
        }
        for (UINT i = 0; i < ptlib->GetTypeInfoCount(); ++i) {
            TYPEKIND kind{};
            // Only dispatch types get Interface entries; types whose kind, info or attributes
            // cannot be read are skipped.
            if (FAILED(ptlib->GetTypeInfoType(i, &kind)) || kind != TKIND_DISPATCH) continue;
            ComPtr<ITypeInfo> info;
            if (FAILED(ptlib->GetTypeInfo(i, info.GetAddressOf()))) continue;
            TYPEATTR* typeAttr = nullptr;
            if (FAILED(info->GetTypeAttr(&typeAttr))) continue;
            const GUID iid = typeAttr->guid;
            info->ReleaseTypeAttr(typeAttr);
            BSTR typeName = nullptr;
            info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr);
            const std::wstring key = L"Interface\\" + snapvue::FormatGuid(iid);
            LONG error = snapvue::WriteString(HKEY_CLASSES_ROOT, key, nullptr,
                                              snapvue::BstrToWstring(typeName));
            SysFreeString(typeName);
            if (error == ERROR_SUCCESS) {
                // The writes run in order and stop at the first error.
                error = snapvue::WriteString(HKEY_CLASSES_ROOT, key + L"\\ProxyStubClsid32",
                                             nullptr, snapvue::kAutomationProxy);
            }
            if (error == ERROR_SUCCESS) {
                error = snapvue::WriteString(HKEY_CLASSES_ROOT, key + L"\\TypeLib", nullptr, libid);
            }
            if (error == ERROR_SUCCESS) {
                error = snapvue::WriteString(HKEY_CLASSES_ROOT, key + L"\\TypeLib", L"Version",
                                             versionText);
            }
            if (error != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND) {
    try {
        const std::wstring version = snapvue::VersionKey(libID, wVerMajor, wVerMinor);
        {
            RegKey key;
            // An unknown version is reported as unregistered before anything is removed.
            if (key.Open(HKEY_CLASSES_ROOT, version.c_str()) != ERROR_SUCCESS) {
                return TYPE_E_LIBNOTREGISTERED;
            }
        }
        // The interfaces to remove are those whose TypeLib key names this library and version.
        const std::wstring libid = snapvue::FormatGuid(libID);
        wchar_t versionText[32];
        std::swprintf(versionText, 32, L"%u.%u", static_cast<unsigned>(wVerMajor),
                      static_cast<unsigned>(wVerMinor));
        std::vector<std::wstring> owned;
        RegKey interfaces;
        if (interfaces.Open(HKEY_CLASSES_ROOT, L"Interface") == ERROR_SUCCESS) {
            wchar_t name[256];
            // Matches are collected first and deleted after the enumeration, since deleting
            // subkeys during it would shift the enumeration indices.
            for (DWORD index = 0;; ++index) {
                DWORD chars = 256;
                if (RegEnumKeyExW(interfaces.Get(), index, name, &chars, nullptr, nullptr, nullptr,
                                  nullptr) != ERROR_SUCCESS) {
                    break;
                }
                RegKey typeLibKey;
                std::wstring owner, ownerVersion;
                const std::wstring sub = std::wstring(name) + L"\\TypeLib";
                // The owner libid is compared case-insensitively, the version exactly as the
                // decimal text built above.
                if (typeLibKey.Open(interfaces.Get(), sub.c_str()) == ERROR_SUCCESS &&
                    typeLibKey.QueryString(nullptr, owner) == ERROR_SUCCESS &&
                    typeLibKey.QueryString(L"Version", ownerVersion) == ERROR_SUCCESS &&
                    snapvue::EqualsIgnoringCase(owner, libid) && ownerVersion == versionText) {
                    owned.push_back(L"Interface\\" + std::wstring(name));
                }
            }
        }
        for (const std::wstring& key : owned) snapvue::DeleteTree(HKEY_CLASSES_ROOT, key);
        // Only this lcid's subkey is removed; other locales of the same version remain.
        snapvue::DeleteTree(HKEY_CLASSES_ROOT, version + L"\\" + snapvue::LocaleName(lcid));
        // The version goes when only FLAGS and HELPDIR are left; the library when it is empty.
        DWORD left = 0;
        if (snapvue::CountSubKeys(HKEY_CLASSES_ROOT, version, &left) == ERROR_SUCCESS) {
            RegKey flags, helpDir;
            // Counts how many of the subkeys are FLAGS and HELPDIR: 2 left with both present
            // deletes the version, 3 left (another lcid) keeps it.
            DWORD own =
                (flags.Open(HKEY_CLASSES_ROOT, (version + L"\\FLAGS").c_str()) == ERROR_SUCCESS
                     ? 1
                     : 0) +
                (helpDir.Open(HKEY_CLASSES_ROOT, (version + L"\\HELPDIR").c_str()) == ERROR_SUCCESS
                     ? 1
                     : 0);
            if (left <= own) snapvue::DeleteTree(HKEY_CLASSES_ROOT, version);
        }
        const std::wstring libraryKey = L"TypeLib\\" + libid;
        // The library key goes only when no version subkey remains.
        if (snapvue::CountSubKeys(HKEY_CLASSES_ROOT, libraryKey, &left) == ERROR_SUCCESS &&
            left == 0) {
            RegDeleteKeyW(HKEY_CLASSES_ROOT, libraryKey.c_str());
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                       ITypeLib** pptlib) {
    if (pptlib == nullptr) return E_INVALIDARG;
    *pptlib = nullptr;
    try {
        std::wstring path;
        // The path is searched through the exact lcid, its primary language, then 0.
        if (!snapvue::RegisteredPath(rguid, wVerMajor, wVerMinor, lcid, &path)) {
            return TYPE_E_LIBNOTREGISTERED;
        }
        // Loaded without registering; LoadTypeLib maps REGKIND_NONE.
        return LoadTypeLib(path.c_str(), pptlib);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
