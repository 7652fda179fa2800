// Type libraries: ITypeLib and ITypeInfo over a library description in a small text format of
// ours, stored as resource TYPELIB #1 of a module, and their registration under HKCR\TypeLib and
// HKCR\Interface.
//
// The text format, one declaration per line ("#" starts a comment line; words are separated by
// white space; "..." is a text with \" and \\ escapes):
//   library NAME {LIBID} MAJOR.MINOR LCID "help"      LCID decimal or 0x-hexadecimal
//   importlib FILE                                     recorded only
//   enum NAME ["help"]             then   const NAME VALUE   lines, then  end
//   interface NAME {IID} KIND BASE ["help"]            KIND: dual | dispatch | custom
//       then members:  method|propget|propput|propputref DISPID NAME ["help"]
//       each followed by its parameters:  param NAME TYPE FLAGS
//       (FLAGS: "-" or a comma list of in, out, retval, optional), then  end
//   coclass NAME {CLSID} ["help"]  then   implements NAME {IID} [default] [source]  lines, then end
// TYPE is long, BOOL (both VT_I4), VARIANT_BOOL, BSTR, VARIANT, IDispatch, IUnknown, an enum of
// the library (VT_I4) or an interface of the library (VT_DISPATCH for dual and dispatch ones,
// else VT_UNKNOWN), followed by one "*" per level of indirection.
//
// What the objects report, and where they simplify:
// - A dual or dispatch interface is one type of kind TKIND_DISPATCH (TYPEFLAG_FDUAL for dual
//   ones); a custom interface is TKIND_INTERFACE. cImplTypes is 1 (the base) for interfaces.
// - FUNCDESC lists the interface's own members in declaration order. A parameter's tdesc.vt is
//   its automation type, with VT_BYREF for each pointer level beyond an interface pointer
//   (long* is VT_I4 | VT_BYREF, IRegObject** is VT_DISPATCH | VT_BYREF): no VT_PTR or
//   VT_USERDEFINED chains. elemdescFunc is VT_HRESULT.
// - GetIDsOfNames, GetNames and GetDocumentation find members of the interface and of its base
//   interfaces in the library.
// - An enum is TKIND_ENUM with one VARDESC (VAR_CONST, VT_I4 value) per constant.
// - A coclass's implemented interfaces that the library does not describe are named by IID
//   only: GetRefTypeInfo for them answers TYPE_E_CANTLOADLIBRARY (imported libraries are not
//   loaded).
#pragma once

#include <string_view>

#include "platform/com/dispatch.h"

using MEMBERID = DISPID;
using HREFTYPE = DWORD;
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };
enum TYPEKIND {
    TKIND_ENUM = 0,
    TKIND_RECORD,
    TKIND_MODULE,
    TKIND_INTERFACE,
    TKIND_DISPATCH,
    TKIND_COCLASS,
    TKIND_ALIAS,
    TKIND_UNION,
};
enum INVOKEKIND {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};
enum FUNCKIND { FUNC_VIRTUAL, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };
enum CALLCONV { CC_STDCALL = 4 };
enum VARKIND { VAR_PERINSTANCE, VAR_STATIC, VAR_CONST, VAR_DISPATCH };
enum REGKIND { REGKIND_DEFAULT, REGKIND_REGISTER, REGKIND_NONE };

inline constexpr WORD LIBFLAG_FHASDISKIMAGE = 0x08;
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x02;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;
inline constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;

inline constexpr HRESULT TYPE_E_INVDATAREAD = MakeHresult(0x80028018);
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = MakeHresult(0x8002801C);

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};

struct TYPEDESC {
    union {
        TYPEDESC* lptdesc;
        HREFTYPE hreftype;
    };
    VARTYPE vt;
};

struct PARAMDESC {
    void* pparamdescex;
    USHORT wParamFlags;
};

struct ELEMDESC {
    TYPEDESC tdesc;
    PARAMDESC paramdesc;
};

struct TYPEATTR {
    GUID guid;
    LCID lcid;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
};

struct FUNCDESC {
    MEMBERID memid;
    ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
};

struct VARDESC {
    MEMBERID memid;
    VARIANT* lpvarValue;
    ELEMDESC elemdescVar;
    WORD wVarFlags;
    VARKIND varkind;
};

struct ITypeLib;

// Members in the order of the real interface; those this platform does not need are left out.
struct ITypeInfo : IUnknown {
    // E_INVALIDARG for null; release with ReleaseTypeAttr.
    virtual HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
    // TYPE_E_ELEMENTNOTFOUND past cFuncs; E_INVALIDARG for null; release with ReleaseFuncDesc.
    virtual HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
    // TYPE_E_ELEMENTNOTFOUND past cVars; E_INVALIDARG for null; release with ReleaseVarDesc.
    virtual HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
    // The member's name then its parameter names, at most cMaxNames; TYPE_E_ELEMENTNOTFOUND for
    // an unknown memid; E_INVALIDARG for null arrays.
    virtual HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                               UINT* pcNames) = 0;
    // The HREFTYPE of implemented interface index (coclass) or of the base (interface);
    // TYPE_E_ELEMENTNOTFOUND past cImplTypes.
    virtual HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
    // Names compare without regard to case; names after the first are parameter names (their
    // positions). DISP_E_UNKNOWNNAME when one is unknown (MEMBERID_NIL in its place).
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames,
                                                    MEMBERID* pMemId) = 0;
    // MEMBERID_NIL documents the type itself. Each out-parameter may be null.
    virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName,
                                                       BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                                       BSTR* pBstrHelpFile) = 0;
    // TYPE_E_ELEMENTNOTFOUND for an unknown HREFTYPE; TYPE_E_CANTLOADLIBRARY for an interface
    // the library only names.
    virtual HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
    virtual void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
    virtual void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
    virtual void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* pVarDesc) = 0;
};
SNAPVUE_INTERFACE_ID(ITypeInfo, IUnknown,
                     {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}})

struct ITypeLib : IUnknown {
    virtual UINT STDMETHODCALLTYPE GetTypeInfoCount() = 0;
    // TYPE_E_ELEMENTNOTFOUND past the count; E_INVALIDARG for null.
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
    // TYPE_E_ELEMENTNOTFOUND when no type has that GUID.
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
    // index -1 documents the library itself.
    virtual HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName,
                                                       BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                                       BSTR* pBstrHelpFile) = 0;
    virtual void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;
};
SNAPVUE_INTERFACE_ID(ITypeLib, IUnknown,
                     {0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}})

// Loads the type library stored as resource TYPELIB #1 of a module (a bare file name or a
// path, found as LoadLibraryW finds it; a module already loaded is used as it is).
// E_INVALIDARG for null arguments; TYPE_E_CANTLOADLIBRARY when the module cannot be loaded or
// has no such resource; TYPE_E_INVDATAREAD when its text does not parse.
HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** ppTLib);
// As LoadTypeLib; REGKIND_REGISTER also registers it under file with no help folder.
HRESULT LoadTypeLibEx(LPCOLESTR file, REGKIND regKind, ITypeLib** ppTLib);

// Registers the library: HKCR\TypeLib\{libid}\M.m (default: the help string, else the name),
// its FLAGS ("0") and HELPDIR (helpDir or empty) subkeys, \M.m\<lcid>\win32 (default:
// fullPath; the locale is named in decimal, "0" for the neutral locale), and for each dual or
// dispatch interface HKCR\Interface\{iid} (default: the name) with ProxyStubClsid32, TypeLib
// (default: libid, value Version "M.m"). E_INVALIDARG for a null library or path;
// TYPE_E_REGISTRYACCESS when a key cannot be written.
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR fullPath, LPCOLESTR helpDir);
// Removes what RegisterTypeLib wrote for that library, version and locale: the locale key, the
// version key when no other locale is left in it, the library key when no version is left, and
// the Interface keys whose TypeLib key names this library and version (a walk over
// HKCR\Interface). TYPE_E_LIBNOTREGISTERED when the version key is missing.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                          SYSKIND syskind);
// Loads a registered library: the path under \M.m\<lcid>\win32, trying lcid, then its primary
// language, then 0. TYPE_E_LIBNOTREGISTERED when nothing is registered for that version and
// locale; otherwise LoadTypeLib's result.
HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);

namespace snapvue {

// The library of resource TYPELIB #1 of a loaded module (null: the executable); errors as
// LoadTypeLib.
HRESULT LoadTypeLibFromModule(HMODULE module, ITypeLib** library);

// A library from text in the format above (UTF-8). TYPE_E_INVDATAREAD when it does not parse.
HRESULT CreateTypeLibFromText(std::string_view text, ITypeLib** library);

// The ITypeInfo of the registered interface iid: HKCR\Interface\{iid}\TypeLib (libid and
// Version) -> LoadRegTypeLib -> GetTypeInfoOfGuid. TYPE_E_LIBNOTREGISTERED when the interface
// or its library is not registered; E_INVALIDARG for null.
HRESULT GetRegisteredTypeInfo(REFIID iid, LCID lcid, ITypeInfo** typeInfo);

}  // namespace snapvue
