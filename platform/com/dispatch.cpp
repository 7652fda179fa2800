/*
 * Implements IDispatch from static member tables: a DispInterfaceInfo lists members (DISPID, kind,
 * parameters, invoke thunk) and chains to a base table that is searched after it.
 * DispatchGetIDsOfNames maps a member name and its parameter names to DISPIDs. DispatchInvoke
 * picks a member by DISPID and flags, and InvokeMember sorts the DISPPARAMS arguments into slots
 * in declaration order before calling the thunk. The client helpers work the other way: they
 * reverse arguments given in natural order into DISPPARAMS and call a target's Invoke or
 * GetIDsOfNames.
 */
#include "platform/com/dispatch.h"
#include "platform/base/wide_string.h"

#include <cwctype>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace snapvue {
namespace {

// The first match wins, and a table is searched before its base, so a derived entry hides a base
// member with the same DISPID and kind.
const DispMemberInfo* FindKind(const DispInterfaceInfo& info, DISPID dispid, DispKind kind) {
    for (const DispInterfaceInfo* table = &info; table != nullptr; table = table->base) {
        for (UINT i = 0; i < table->memberCount; ++i) {
            const DispMemberInfo& member = table->members[i];
            if (member.dispid == dispid && member.kind == kind) return &member;
        }
    }
    return nullptr;
}

// Every member called name (a property has up to three), in table order.
template <class Visit>
bool ForEachNamed(const DispInterfaceInfo& info, const wchar_t* name, Visit visit) {
    // The result is true when any member had the name, even if visit accepted none; visit
    // returning true stops the search at that member.
    bool found = false;
    for (const DispInterfaceInfo* table = &info; table != nullptr; table = table->base) {
        for (UINT i = 0; i < table->memberCount; ++i) {
            if (EqualsIgnoringCase(table->members[i].name, name)) {
                found = true;
                if (visit(table->members[i])) return true;
            }
        }
    }
    return found;
}

bool IsPut(DispKind kind) {
    return kind == DispKind::PropertyPut || kind == DispKind::PropertyPutRef;
}

bool IsMissingMarker(const VARIANT* arg) {
    return arg->vt == VT_ERROR && arg->scode == DISP_E_PARAMNOTFOUND;
}

HRESULT InvokeMember(const DispMemberInfo& member, IDispatch* self, DISPPARAMS* params,
                     VARIANT* result, UINT* argErr) {
    const UINT inCount = member.InCount();
    const bool put = IsPut(member.kind);
    const UINT named = params->cNamedArgs;
    const UINT positional = params->cArgs - named;
    // A put's value comes only as the named argument DISPID_PROPERTYPUT.
    const UINT positionalSlots = put ? inCount - 1 : inCount;
    if (put) {
        bool hasValue = false;
        for (UINT j = 0; j < named; ++j) {
            hasValue = hasValue || params->rgdispidNamedArgs[j] == DISPID_PROPERTYPUT;
        }
        if (!hasValue) return DISP_E_PARAMNOTFOUND;
    }
    if (positional > positionalSlots) return DISP_E_BADPARAMCOUNT;

    VARIANT* args[kMaxDispParams] = {};
    UINT sources[kMaxDispParams] = {};
    for (UINT k = 0; k < positional; ++k) {
        // Named arguments come first in rgvarg and positional ones follow last first. With cArgs 3
        // and one named argument, positional 0 is rgvarg[2], positional 1 is rgvarg[1], and the
        // named one is rgvarg[0].
        sources[k] = params->cArgs - 1 - k;
        args[k] = &params->rgvarg[sources[k]];
    }
    for (UINT j = 0; j < named; ++j) {
        DISPID id = params->rgdispidNamedArgs[j];
        UINT k = 0;
        // Named DISPIDs are slot indexes, the same ones DispatchGetIDsOfNames hands out for
        // parameter names, and DISPID_PROPERTYPUT goes to the value slot. A name that hits a slot
        // already filled by position or by an earlier name is rejected, with argErr set to j.
        if (id == DISPID_PROPERTYPUT && put) {
            k = inCount - 1;
        } else if (id >= 0 && static_cast<UINT>(id) < positionalSlots) {
            k = static_cast<UINT>(id);
        } else {
            if (argErr != nullptr) *argErr = j;
            return DISP_E_PARAMNOTFOUND;
        }
        if (args[k] != nullptr) {
            if (argErr != nullptr) *argErr = j;
            return DISP_E_PARAMNOTFOUND;
        }
        // Named arguments fill rgvarg from the front in rgdispidNamedArgs order, so their rgvarg
        // index is j itself.
        sources[k] = j;
        args[k] = &params->rgvarg[j];
    }
    for (UINT k = 0; k < inCount; ++k) {
        const bool optional = (member.params[k].flags & PARAMFLAG_FOPT) != 0;
        // An optional argument passed as the VT_ERROR/DISP_E_PARAMNOTFOUND marker is treated as if
        // it were not passed, so its slot is left null.
        if (args[k] != nullptr && optional && IsMissingMarker(args[k])) args[k] = nullptr;
        if (args[k] == nullptr && !optional) {
            // If named arguments other than the put value were given, a gap is reported as a
            // missing parameter; otherwise the positional list was too short. Example: method(a,
            // b) called with one positional argument gives DISP_E_BADPARAMCOUNT.
            return named > (put ? 1u : 0u) ? DISP_E_PARAMNOTOPTIONAL : DISP_E_BADPARAMCOUNT;
        }
    }

    // badParam starts out of range, so argErr is left alone unless the thunk names a slot; a named
    // slot is mapped back to its rgvarg index through sources.
    UINT badParam = std::numeric_limits<UINT>::max();
    HRESULT hr = member.invoke(self, member, args, put ? nullptr : result, &badParam);
    if (FAILED(hr) && badParam < inCount && args[badParam] != nullptr && argErr != nullptr) {
        *argErr = sources[badParam];
    }
    return hr;
}

}  // namespace

namespace detail {

// Builds the value of an omitted optional parameter from its declared default. Defaults of any
// type other than I4, BOOL, R8 and BSTR give an empty value, or the missing marker when the
// parameter is a VARIANT.
void MakeMissingArgument(const DispParamInfo& param, Variant* value) {
    const DispDefault& fallback = param.defaultValue;
    switch (fallback.vt) {
        case VT_I4:
            *value = Variant(fallback.lVal);
            return;
        case VT_BOOL:
            *value = Variant(fallback.boolVal != VARIANT_FALSE);
            return;
        case VT_R8:
            *value = Variant(fallback.dblVal);
            return;
        case VT_BSTR:
            *value = Variant(fallback.text != nullptr ? fallback.text : L"");
            return;
        default:
            break;
    }
    value->Clear();
    if ((param.type & ~VT_BYREF) == VT_VARIANT) {
        // The convention for an omitted optional VARIANT.
        value->vt = VT_ERROR;
        value->scode = DISP_E_PARAMNOTFOUND;
    }
}

}  // namespace detail

const DispMemberInfo* FindDispMember(const DispInterfaceInfo& info, DISPID dispid, WORD flags) {
    const DispMemberInfo* member = nullptr;
    // When several flags are set, the kinds are tried as put, putref, method, get. A caller
    // passing DISPATCH_METHOD | DISPATCH_PROPERTYGET therefore reaches a method before a getter
    // with the same DISPID.
    if (flags & DISPATCH_PROPERTYPUT) member = FindKind(info, dispid, DispKind::PropertyPut);
    if (member == nullptr && (flags & DISPATCH_PROPERTYPUTREF)) {
        member = FindKind(info, dispid, DispKind::PropertyPutRef);
    }
    if (member == nullptr && (flags & DISPATCH_METHOD)) {
        member = FindKind(info, dispid, DispKind::Method);
    }
    if (member == nullptr && (flags & DISPATCH_PROPERTYGET)) {
        member = FindKind(info, dispid, DispKind::PropertyGet);
    }
    return member;
}

HRESULT DispatchGetIDsOfNames(const DispInterfaceInfo& info, REFIID riid, LPOLESTR* names,
                              UINT cNames, DISPID* dispids) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (names == nullptr || dispids == nullptr || cNames == 0) return E_INVALIDARG;
    // All outputs start as DISPID_UNKNOWN, so a parameter name that does not resolve stays unknown
    // while the others are still filled in.
    for (UINT i = 0; i < cNames; ++i) dispids[i] = DISPID_UNKNOWN;
    bool found = ForEachNamed(info, names[0], [&](const DispMemberInfo& member) {
        dispids[0] = member.dispid;
        return true;
    });
    if (!found) return DISP_E_UNKNOWNNAME;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < cNames; ++i) {
        // Parameter names are looked up in every member named names[0], because a put's parameter
        // list can differ from the get's. The first match's index becomes the DISPID, which is
        // what InvokeMember reads as a slot.
        bool known = ForEachNamed(info, names[0], [&](const DispMemberInfo& member) {
            for (UINT k = 0; k < member.InCount(); ++k) {
                if (EqualsIgnoringCase(member.params[k].name, names[i])) {
                    dispids[i] = static_cast<DISPID>(k);
                    return true;
                }
            }
            return false;
        });
        // A single unknown parameter name makes the whole call DISP_E_UNKNOWNNAME, even though the
        // DISPIDs that did resolve stay written.
        if (!known || dispids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT DispatchInvoke(const DispInterfaceInfo& info, IDispatch* self, DISPID dispid, REFIID riid,
                       WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT* argErr) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (self == nullptr || params == nullptr) return E_INVALIDARG;
    // These checks run before anything reads the arrays; cNamedArgs above cArgs would make the
    // positional count in InvokeMember wrap around as unsigned.
    if ((params->cArgs > 0 && params->rgvarg == nullptr) || params->cNamedArgs > params->cArgs ||
        (params->cNamedArgs > 0 && params->rgdispidNamedArgs == nullptr)) {
        return E_INVALIDARG;
    }
    const DispMemberInfo* member = FindDispMember(info, dispid, flags);
    if (member == nullptr || member->invoke == nullptr) return DISP_E_MEMBERNOTFOUND;
    // The result is initialized only for non-put members, matching InvokeMember, which passes a
    // put no result pointer at all.
    if (result != nullptr && !IsPut(member->kind)) VariantInit(result);
    // Exceptions from thunks do not cross the COM boundary: std::bad_alloc becomes E_OUTOFMEMORY
    // and any other exception becomes E_UNEXPECTED.
    try {
        return InvokeMember(*member, self, params, result, argErr);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// No type information is offered: the count is 0 and DispatchGetTypeInfo returns E_NOTIMPL, so
// clients must use GetIDsOfNames.
HRESULT DispatchGetTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_INVALIDARG;
    *count = 0;
    return S_OK;
}

HRESULT DispatchGetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) {
    if (typeInfo != nullptr) *typeInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT InvokeByDispid(IDispatch* target, DISPID dispid, WORD flags, const VARIANT* args,
                       UINT count, VARIANT* result, EXCEPINFO* excepInfo) {
    if (target == nullptr) return E_POINTER;
    if (args == nullptr && count > 0) return E_INVALIDARG;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // A put sends its last argument as the value: after reversal it is rgvarg[0], the single named
    // argument DISPID_PROPERTYPUT. Example: args {index, value} go out as rgvarg {value, index}.
    if (put && count == 0) return E_INVALIDARG;
    std::vector<VARIANT> reversed;
    try {
        reversed.reserve(count);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Borrowed copies: the callee does not own its arguments.
    for (UINT i = count; i > 0; --i) reversed.push_back(args[i - 1]);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params = {reversed.data(), put ? &putId : nullptr, count, put ? 1u : 0u};
    // result is cleared before the call, so it must already hold a valid VARIANT (at least
    // VariantInit'd), or old contents would be freed wrongly.
    if (result != nullptr && !put) VariantClear(result);
    UINT argErr = 0;
    return target->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                          put ? nullptr : result, excepInfo, &argErr);
}

HRESULT InvokeByDispid(IDispatch* target, DISPID dispid, WORD flags,
                       std::initializer_list<Variant> args, VARIANT* result) {
    std::vector<VARIANT> raw;
    try {
        raw.reserve(args.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (const Variant& arg : args) raw.push_back(static_cast<const VARIANT&>(arg));
    return InvokeByDispid(target, dispid, flags, raw.data(), static_cast<UINT>(raw.size()), result);
}

HRESULT GetDispId(IDispatch* target, std::wstring_view name, DISPID* dispid) {
    if (target == nullptr || dispid == nullptr) return E_POINTER;
    *dispid = DISPID_UNKNOWN;
    try {
        // The copy supplies the mutable, null-terminated string GetIDsOfNames takes, which a
        // string_view does not guarantee.
        std::wstring copy(name);
        LPOLESTR names[1] = {copy.data()};
        return target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, dispid);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT InvokeByName(IDispatch* target, std::wstring_view name, WORD flags,
                     std::initializer_list<Variant> args, VARIANT* result) {
    DISPID dispid = DISPID_UNKNOWN;
    // A lookup failure such as DISP_E_UNKNOWNNAME is returned as it is, and Invoke is not called.
    HRESULT hr = GetDispId(target, name, &dispid);
    if (FAILED(hr)) return hr;
    return InvokeByDispid(target, dispid, flags, args, result);
}

HRESULT GetProperty(IDispatch* target, DISPID dispid, VARIANT* result) {
    return InvokeByDispid(target, dispid, DISPATCH_PROPERTYGET, nullptr, 0, result);
}

HRESULT PutProperty(IDispatch* target, DISPID dispid, const VARIANT& value) {
    // The value is the single argument, which InvokeByDispid passes as the named
    // DISPID_PROPERTYPUT argument.
    return InvokeByDispid(target, dispid, DISPATCH_PROPERTYPUT, &value, 1, nullptr);
}

}  // namespace snapvue
