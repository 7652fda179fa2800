// IDispatch, the late-bound calling convention of automation, and its implementation for our
// dual interfaces from interface metadata.
//
// Each dual interface (a vtable interface deriving from IDispatch) gets a constexpr metadata
// table next to its declaration (see dispatch_member.h for how to write one): the interface's
// name and IID, and per member its name, DISPID, kind, parameters (names, automation types,
// in/out/retval/optional flags, defaults), return type and help string. DispatchInvoke and
// DispatchGetIDsOfNames serve IDispatch from that table, and the type library is generated from
// the same facts.
//
// Conventions of DISPPARAMS: rgvarg holds the arguments in REVERSE order (the last argument is
// rgvarg[0]); named arguments come first in rgvarg and their DISPIDs in rgdispidNamedArgs. A
// property put passes its value as the named argument DISPID_PROPERTYPUT. *puArgErr reports a
// bad argument by its index in rgvarg.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/com/object.h"
#include "platform/com/variant.h"

struct ITypeInfo;

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;
inline constexpr DISPID DISPID_EVALUATE = -5;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x800;

// Parameter flags, as a type library records them.
inline constexpr USHORT PARAMFLAG_NONE = 0x00;
inline constexpr USHORT PARAMFLAG_FIN = 0x01;
inline constexpr USHORT PARAMFLAG_FOUT = 0x02;
inline constexpr USHORT PARAMFLAG_FLCID = 0x04;
inline constexpr USHORT PARAMFLAG_FRETVAL = 0x08;
inline constexpr USHORT PARAMFLAG_FOPT = 0x10;
inline constexpr USHORT PARAMFLAG_FHASDEFAULT = 0x20;

struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

struct IDispatch : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                                    LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid,
                                             WORD wFlags, DISPPARAMS* pDispParams,
                                             VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                             UINT* puArgErr) = 0;
};
using LPDISPATCH = IDispatch*;
SNAPVUE_INTERFACE_ID(IDispatch, IUnknown,
                     {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}})

namespace snapvue {

// The kind of a member; the values are the DISPATCH_ flags that reach it.
enum class DispKind : WORD {
    Method = DISPATCH_METHOD,
    PropertyGet = DISPATCH_PROPERTYGET,
    PropertyPut = DISPATCH_PROPERTYPUT,
    PropertyPutRef = DISPATCH_PROPERTYPUTREF,
};

// The constant default of an optional parameter; vt VT_EMPTY when it has none.
struct DispDefault {
    VARTYPE vt = VT_EMPTY;
    LONG lVal = 0;
    DOUBLE dblVal = 0;
    VARIANT_BOOL boolVal = VARIANT_FALSE;
    const wchar_t* text = nullptr;
};

struct DispParamInfo {
    const wchar_t* name = nullptr;
    // The automation type: VT_I4, VT_BSTR, VT_VARIANT, VT_DISPATCH, VT_ARRAY | VT_VARIANT...,
    // with VT_BYREF for an out-parameter (pointer in C++).
    VARTYPE type = VT_EMPTY;
    USHORT flags = PARAMFLAG_NONE;  // PARAMFLAG_*
    // For a pointer to a specific interface (not IDispatch or IUnknown themselves): its IID.
    const IID* iid = nullptr;
    DispDefault defaultValue{};
};

// Most parameters a member may have, the retval included.
inline constexpr UINT kMaxDispParams = 8;

struct DispMemberInfo;

// Converts the arguments and calls the member. args[i] is the argument for in-parameter i
// (natural order), null when it was omitted. On an argument that cannot be converted it returns
// the error and sets *badParam to the parameter's index; otherwise it returns the member's
// HRESULT and, on success, moves the retval into *result when result is not null.
using DispThunk = HRESULT (*)(IDispatch* self, const DispMemberInfo& member, VARIANT* const* args,
                              VARIANT* result, UINT* badParam);

struct DispMemberInfo {
    const wchar_t* name = nullptr;
    DISPID dispid = DISPID_UNKNOWN;
    DispKind kind = DispKind::Method;
    UINT paramCount = 0;  // every parameter of the C++ member, the retval included
    DispParamInfo params[kMaxDispParams] = {};
    VARTYPE returnType = VT_VOID;  // the retval's type without VT_BYREF, or VT_VOID
    const IID* returnIid = nullptr;
    const wchar_t* helpString = nullptr;
    DispThunk invoke = nullptr;

    constexpr bool HasRetval() const {
        return paramCount > 0 && (params[paramCount - 1].flags & PARAMFLAG_FRETVAL) != 0;
    }
    // Parameters a caller passes (everything but the retval).
    constexpr UINT InCount() const { return paramCount - (HasRetval() ? 1 : 0); }
};

struct DispInterfaceInfo {
    const wchar_t* name = nullptr;
    IID iid = IID_NULL;
    const wchar_t* helpString = nullptr;
    const DispMemberInfo* members = nullptr;
    UINT memberCount = 0;
    // The table of the dual interface this one derives from; null when it derives IDispatch.
    const DispInterfaceInfo* base = nullptr;
};

// Finds the member answering (dispid, flags): a method for DISPATCH_METHOD, else a property get
// for DISPATCH_PROPERTYGET (so METHOD | PROPERTYGET reaches either), a put for
// DISPATCH_PROPERTYPUT, a putref for DISPATCH_PROPERTYPUTREF. Searches base tables too. Null
// when nothing answers.
const DispMemberInfo* FindDispMember(const DispInterfaceInfo& info, DISPID dispid, WORD flags);

// GetIDsOfNames over a table: names[0] is a member name, the others its parameter names (their
// DISPIDs are the parameters' positions, 0 first); names compare without regard to case.
// DISP_E_UNKNOWNINTERFACE unless riid is IID_NULL; E_INVALIDARG for null arrays or cNames 0;
// DISP_E_UNKNOWNNAME when any name is unknown (its DISPID set to DISPID_UNKNOWN, the others
// still filled).
HRESULT DispatchGetIDsOfNames(const DispInterfaceInfo& info, REFIID riid, LPOLESTR* names,
                              UINT cNames, DISPID* dispids);

// Invoke over a table, calling the member on self (a pointer to the table's interface).
// Arguments are coerced to the parameter types with VariantChangeType (VT_BYREF arguments are
// dereferenced; an in/out parameter given a matching VT_BYREF argument writes through it).
// Errors: DISP_E_UNKNOWNINTERFACE unless riid is IID_NULL; E_INVALIDARG for null or inconsistent
// params; DISP_E_MEMBERNOTFOUND when no member answers (dispid, flags); DISP_E_BADPARAMCOUNT
// for too many or too few positional arguments; DISP_E_PARAMNOTFOUND for a named argument
// that names no parameter (or a put without its DISPID_PROPERTYPUT value);
// DISP_E_PARAMNOTOPTIONAL when named arguments leave a required parameter out;
// DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW for an argument that does not convert, with *argErr
// (when not null) its index in rgvarg. A failing HRESULT of the member itself is returned as
// is. excepInfo is not filled. *result (when not null and the member is not a put) is
// overwritten, not cleared: pass an empty VARIANT. No exception escapes.
HRESULT DispatchInvoke(const DispInterfaceInfo& info, IDispatch* self, DISPID dispid, REFIID riid,
                       WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                       UINT* argErr);

// For objects without type information: the count is 0 (E_INVALIDARG for null) and GetTypeInfo
// returns E_NOTIMPL (clearing *typeInfo when not null).
HRESULT DispatchGetTypeInfoCount(UINT* count);
HRESULT DispatchGetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo);

// The type information of the registered interface iid (typelib.h: GetRegisteredTypeInfo):
// E_INVALIDARG for null, DISP_E_BADINDEX for an index other than 0, TYPE_E_LIBNOTREGISTERED
// when the interface or its type library is not registered.
HRESULT DispatchGetTypeInfo(REFIID iid, UINT index, LCID lcid, ITypeInfo** typeInfo);

// The table of a dual interface, as declared with SNAPVUE_DISPATCH_INFO.
template <class Dual>
constexpr const DispInterfaceInfo& DispatchInfoOf() {
    return SnapvueDispatchInfo(static_cast<Dual*>(nullptr));
}

// Implements IDispatch for a class whose Base (by default ComBase<Dual>, or ComBase<Dual,
// Others...>) derives from the dual interface Dual, from Dual's table. If the class has more
// than one IDispatch base, all of them dispatch through Dual's table.
// GetTypeInfoCount answers 1; GetTypeInfo finds Dual's type information through the registry
// (HKCR\Interface\{iid}\TypeLib), TYPE_E_LIBNOTREGISTERED when it is not registered.
template <class Dual, class Base = ComBase<Dual>>
class DispatchImpl : public Base {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
        if (pctinfo == nullptr) return E_INVALIDARG;
        *pctinfo = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
        return DispatchGetTypeInfo(DispatchInfoOf<Dual>().iid, iTInfo, lcid, ppTInfo);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                            DISPID* rgDispId) override {
        return DispatchGetIDsOfNames(DispatchInfoOf<Dual>(), riid, rgszNames, cNames, rgDispId);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                     EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
        IDispatch* self = static_cast<Dual*>(this);
        return DispatchInvoke(DispatchInfoOf<Dual>(), self, dispIdMember, riid, wFlags, pDispParams,
                              pVarResult, pExcepInfo, puArgErr);
    }

protected:
    DispatchImpl() = default;
};

// Calling through IDispatch from C++. args are in natural order (first argument first); a
// put (DISPATCH_PROPERTYPUT/PUTREF) passes the last argument as the value. result may be null
// and is ignored for puts; otherwise it is cleared first. E_POINTER for a null target,
// E_INVALIDARG for null args with a count, E_OUTOFMEMORY; otherwise Invoke's HRESULT.
HRESULT InvokeByDispid(IDispatch* target, DISPID dispid, WORD flags, const VARIANT* args,
                       UINT count, VARIANT* result, EXCEPINFO* excepInfo = nullptr);
HRESULT InvokeByDispid(IDispatch* target, DISPID dispid, WORD flags,
                       std::initializer_list<Variant> args, VARIANT* result = nullptr);
// The DISPID of a member name through GetIDsOfNames; E_POINTER for null arguments.
HRESULT GetDispId(IDispatch* target, std::wstring_view name, DISPID* dispid);
// GetDispId, then InvokeByDispid.
HRESULT InvokeByName(IDispatch* target, std::wstring_view name, WORD flags,
                     std::initializer_list<Variant> args, VARIANT* result = nullptr);
// Property get / put shorthands.
HRESULT GetProperty(IDispatch* target, DISPID dispid, VARIANT* result);
HRESULT PutProperty(IDispatch* target, DISPID dispid, const VARIANT& value);

}  // namespace snapvue

// Declares Interface's metadata table (a constexpr DispInterfaceInfo) for DispatchImpl and the
// type library; place it next to the table, in the interface's namespace.
#define SNAPVUE_DISPATCH_INFO(Interface, table)                                         \
    [[maybe_unused]] constexpr const ::snapvue::DispInterfaceInfo& SnapvueDispatchInfo( \
        Interface*) {                                                                   \
        return table;                                                                   \
    }

#include "platform/com/dispatch_member.h"
