// Writing the metadata table of a dual interface. Each member is built from its C++
// member-function pointer, whose signature gives the parameter types; the table adds names,
// DISPIDs, kinds and help strings:
//
//   inline constexpr snapvue::DispMemberInfo kCalcMembers[] = {
//       snapvue::DispMember::Method<&ICalc::Add>(L"Add", 1, {L"a", L"b"}, L"Adds two numbers"),
//       snapvue::DispMember::PropertyGet<&ICalc::get_Name>(L"Name", 2),
//       snapvue::DispMember::PropertyPut<&ICalc::put_Name>(L"Name", 2),
//   };
//   inline constexpr snapvue::DispInterfaceInfo kCalcInfo =
//       snapvue::MakeDispInterface<ICalc>(L"ICalc", kCalcMembers, L"A calculator");
//   SNAPVUE_DISPATCH_INFO(ICalc, kCalcInfo)
//
// Parameter types: LONG (VT_I4), ULONG (VT_UI4), USHORT (VT_UI2), BYTE (VT_UI1), SHORT (read as
// VARIANT_BOOL, VT_BOOL: the two are one C++ type; name it DispArg(L"x", VT_I2) for a
// number), DOUBLE (VT_R8; VT_DATE by override), FLOAT (VT_R4), BSTR, VARIANT (by value; the
// callee must not free it), IDispatch*, IUnknown*, a pointer to any other interface (VT_DISPATCH
// or VT_UNKNOWN, obtained by QueryInterface), SAFEARRAY* (VT_ARRAY | VT_VARIANT unless
// overridden; the argument must carry exactly that type). A pointer to any of these is an
// out-parameter; the last one of a method or property get is the [out, retval] unless the name
// list names it as an ordinary parameter. Other out-parameters are [in, out]: a VT_BYREF
// argument of the same type (or a VT_BYREF|VT_VARIANT holding it) is written through; a value
// argument is copied into a temporary whose new value is dropped. A pointer to a specific
// interface (IFoo**) is supported as the retval only.
//
// The name list gives one DispArg per parameter the caller passes, in order; a final
// DispArg::Retval(L"name") names the retval (else it is called "retval"); a put may omit the
// name of its value ("value"). Mistakes in a table (name count, a get without retval, a
// required parameter after an optional one...) stop compilation of a constexpr table.
#pragma once

#include <cstring>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"

namespace snapvue {

// How a table names (and optionally retypes) one parameter.
struct DispArg {
    const wchar_t* name = nullptr;
    VARTYPE type = VT_EMPTY;  // VT_EMPTY: the type follows from the C++ parameter
    USHORT flags = PARAMFLAG_NONE;
    DispDefault defaultValue{};

    constexpr DispArg(const wchar_t* argName) : name(argName) {}
    constexpr DispArg(const wchar_t* argName, VARTYPE argType) : name(argName), type(argType) {}

    // An optional parameter. Without a default, a missing VARIANT arrives as VT_ERROR
    // DISP_E_PARAMNOTFOUND and any other type as its zero value.
    static constexpr DispArg Optional(const wchar_t* argName) {
        DispArg arg(argName);
        arg.flags = PARAMFLAG_FOPT;
        return arg;
    }
    static constexpr DispArg Optional(const wchar_t* argName, LONG value) {
        DispArg arg = WithDefault(argName, VT_I4);
        arg.defaultValue.lVal = value;
        return arg;
    }
    static constexpr DispArg Optional(const wchar_t* argName, bool value) {
        DispArg arg = WithDefault(argName, VT_BOOL);
        arg.defaultValue.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return arg;
    }
    static constexpr DispArg Optional(const wchar_t* argName, double value) {
        DispArg arg = WithDefault(argName, VT_R8);
        arg.defaultValue.dblVal = value;
        return arg;
    }
    static constexpr DispArg Optional(const wchar_t* argName, const wchar_t* value) {
        DispArg arg = WithDefault(argName, VT_BSTR);
        arg.defaultValue.text = value;
        return arg;
    }
    // Names the [out, retval] parameter (last in the list).
    static constexpr DispArg Retval(const wchar_t* argName, VARTYPE argType = VT_EMPTY) {
        DispArg arg(argName, argType);
        arg.flags = PARAMFLAG_FRETVAL;
        return arg;
    }

private:
    static constexpr DispArg WithDefault(const wchar_t* argName, VARTYPE vt) {
        DispArg arg(argName);
        arg.flags = PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT;
        arg.defaultValue.vt = vt;
        return arg;
    }
};

namespace detail {

// Not constexpr: reaching it while a constexpr table is evaluated stops compilation there.
inline void DispTableError(const char*) {}

template <class T>
struct DispType {
    static constexpr bool kSupported = false;
};
template <VARTYPE Vt>
struct DispTypeIs {
    static constexpr bool kSupported = true;
    static constexpr VARTYPE kVt = Vt;
    static constexpr const IID* Iid() { return nullptr; }
};
template <>
struct DispType<LONG> : DispTypeIs<VT_I4> {};
template <>
struct DispType<ULONG> : DispTypeIs<VT_UI4> {};
template <>
struct DispType<SHORT> : DispTypeIs<VT_BOOL> {};
template <>
struct DispType<USHORT> : DispTypeIs<VT_UI2> {};
template <>
struct DispType<BYTE> : DispTypeIs<VT_UI1> {};
template <>
struct DispType<DOUBLE> : DispTypeIs<VT_R8> {};
template <>
struct DispType<FLOAT> : DispTypeIs<VT_R4> {};
template <>
struct DispType<BSTR> : DispTypeIs<VT_BSTR> {};
template <>
struct DispType<VARIANT> : DispTypeIs<VT_VARIANT> {};
template <>
struct DispType<SAFEARRAY*> : DispTypeIs<VT_ARRAY | VT_VARIANT> {};
template <class I>
requires std::is_base_of_v<IUnknown, I>
struct DispType<I*> {
    static constexpr bool kSupported = true;
    static constexpr VARTYPE kVt = std::is_base_of_v<IDispatch, I> ? VT_DISPATCH : VT_UNKNOWN;
    static constexpr const IID* Iid() {
        if constexpr (std::is_same_v<I, IDispatch> || std::is_same_v<I, IUnknown>) {
            return nullptr;
        } else {
            return &uuidof<I>();
        }
    }
};

// A pointer to a specific interface (not IDispatch/IUnknown themselves).
template <class T>
constexpr bool kIsSpecificInterface = false;
template <class I>
constexpr bool kIsSpecificInterface<I*> =
    std::is_base_of_v<IUnknown, I> && !std::is_same_v<I, IDispatch> && !std::is_same_v<I, IUnknown>;

template <class T>
constexpr bool kIsIn = DispType<T>::kSupported;
template <class T>
constexpr bool kIsOut = std::is_pointer_v<T> && !DispType<T>::kSupported &&
                        DispType<std::remove_pointer_t<T>>::kSupported;

template <class T>
using DispValueType = std::conditional_t<kIsIn<T>, T, std::remove_pointer_t<T>>;

template <class T>
constexpr VARTYPE ParamVt() {
    static_assert(kIsIn<T> || kIsOut<T>, "parameter type has no automation equivalent");
    return DispType<DispValueType<T>>::kVt | (kIsOut<T> ? VT_BYREF : 0);
}

template <class Fn>
struct Signature;
template <class C, class... A>
struct Signature<HRESULT (C::*)(A...)> {
    using Class = C;
    using Args = std::tuple<A...>;
    static constexpr UINT kArity = sizeof...(A);
    static constexpr VARTYPE kTypes[sizeof...(A) + 1] = {ParamVt<A>()..., VT_EMPTY};
    static constexpr bool kOut[sizeof...(A) + 1] = {kIsOut<A>..., false};
    static constexpr const IID* kIids[sizeof...(A) + 1] = {DispType<DispValueType<A>>::Iid()...,
                                                           nullptr};
};
template <class C, class... A>
struct Signature<HRESULT (C::*)(A...) noexcept> : Signature<HRESULT (C::*)(A...)> {};

// The value a missing argument takes.
void MakeMissingArgument(const DispParamInfo& param, Variant* value);

// An in-parameter: the argument converted to the parameter's type, owned until the call ends.
template <class T>
class InSlot {
public:
    HRESULT Prepare(const DispParamInfo& param, VARIANT* arg, bool) {
        Variant missing;
        const VARIANT* source = arg;
        if (source == nullptr) {
            MakeMissingArgument(param, &missing);
            source = &missing;
        }
        if constexpr (std::is_same_v<T, VARIANT>) {
            return VariantCopyInd(&m_value, source);
        } else if constexpr (std::is_same_v<T, SAFEARRAY*>) {
            HRESULT hr = VariantCopyInd(&m_value, source);
            if (FAILED(hr)) return hr;
            if (m_value.vt != VT_EMPTY && m_value.vt != param.type) return DISP_E_TYPEMISMATCH;
            return S_OK;
        } else {
            HRESULT hr = VariantChangeType(&m_value, source, 0, param.type);
            if (FAILED(hr)) return hr;
            if constexpr (kIsSpecificInterface<T>) {
                if (m_value.punkVal != nullptr &&
                    FAILED(m_value.punkVal->QueryInterface(
                        uuidof<std::remove_pointer_t<T>>(),
                        reinterpret_cast<void**>(m_interface.GetAddressOf())))) {
                    return DISP_E_TYPEMISMATCH;
                }
            }
            return S_OK;
        }
    }
    T Get() {
        if constexpr (std::is_same_v<T, VARIANT>) {
            return static_cast<VARIANT&>(m_value);  // a borrowed copy: m_value keeps ownership
        } else if constexpr (std::is_same_v<T, SAFEARRAY*>) {
            return m_value.vt == VT_EMPTY ? nullptr : m_value.parray;
        } else if constexpr (kIsSpecificInterface<T>) {
            return m_interface.Get();
        } else {
            T value;
            std::memcpy(&value, &m_value.byref, sizeof value);  // the union's active member
            return value;
        }
    }
    void Deliver(VARIANT*) {}

private:
    Variant m_value;
    ComPtr<std::remove_pointer_t<std::conditional_t<kIsSpecificInterface<T>, T, IUnknown*>>>
        m_interface;
};

// An out-parameter (U* in C++): the caller's storage for a matching VT_BYREF argument, else a
// temporary owned here.
template <class U>
class OutSlot {
public:
    HRESULT Prepare(const DispParamInfo& param, VARIANT* arg, bool retval) {
        VARTYPE base = param.type & ~VT_BYREF;
        if (!retval && arg != nullptr && (arg->vt & VT_BYREF)) {
            if constexpr (!kIsSpecificInterface<U>) {
                if (arg->vt == (base | VT_BYREF) && arg->byref != nullptr) {
                    m_ptr = static_cast<U*>(arg->byref);
                    return S_OK;
                }
                if (arg->vt == (VT_VARIANT | VT_BYREF) && arg->pvarVal != nullptr) {
                    if constexpr (std::is_same_v<U, VARIANT>) {
                        m_ptr = arg->pvarVal;
                        return S_OK;
                    } else if (arg->pvarVal->vt == base) {
                        m_ptr = reinterpret_cast<U*>(&arg->pvarVal->byref);
                        return S_OK;
                    }
                }
            }
        }
        if constexpr (kIsSpecificInterface<U>) {
            if (!retval) return DISP_E_TYPEMISMATCH;
        }
        if (!retval && arg != nullptr) {
            HRESULT hr = std::is_same_v<U, VARIANT> ? VariantCopyInd(&m_temp, arg)
                                                    : VariantChangeType(&m_temp, arg, 0, base);
            if (FAILED(hr)) return hr;
        } else if (!std::is_same_v<U, VARIANT>) {
            m_temp.vt = base;  // VariantInit left the value zero
        }
        if constexpr (std::is_same_v<U, VARIANT>) {
            m_ptr = &m_temp;
        } else {
            m_ptr = reinterpret_cast<U*>(&m_temp.byref);
        }
        return S_OK;
    }
    U* Get() { return m_ptr; }
    void Deliver(VARIANT* result) { *result = m_temp.Detach(); }

private:
    Variant m_temp;
    U* m_ptr = nullptr;
};

template <class T>
using Slot = std::conditional_t<kIsIn<T>, InSlot<T>, OutSlot<std::remove_pointer_t<T>>>;

template <auto Fn, std::size_t... I>
HRESULT CallMember(IDispatch* self, const DispMemberInfo& member,
                   [[maybe_unused]] VARIANT* const* args, [[maybe_unused]] VARIANT* result,
                   [[maybe_unused]] UINT* badParam, std::index_sequence<I...>) {
    using Sig = Signature<decltype(Fn)>;
    std::tuple<Slot<std::tuple_element_t<I, typename Sig::Args>>...> slots;
    [[maybe_unused]] const UINT inCount = member.InCount();
    HRESULT hr = S_OK;
    bool prepared =
        ((SUCCEEDED(hr = std::get<I>(slots).Prepare(
                        member.params[I], I < inCount ? args[I] : nullptr, I >= inCount)) ||
          (*badParam = static_cast<UINT>(I), false)) &&
         ...);
    if (!prepared) return hr;
    auto* object = static_cast<typename Sig::Class*>(self);
    hr = (object->*Fn)(std::get<I>(slots).Get()...);
    if constexpr (sizeof...(I) > 0) {
        if (SUCCEEDED(hr) && member.HasRetval() && result != nullptr) {
            std::get<sizeof...(I) - 1>(slots).Deliver(result);
        }
    }
    return hr;
}

template <auto Fn>
HRESULT Thunk(IDispatch* self, const DispMemberInfo& member, VARIANT* const* args, VARIANT* result,
              UINT* badParam) {
    using Sig = Signature<decltype(Fn)>;
    return CallMember<Fn>(self, member, args, result, badParam,
                          std::make_index_sequence<Sig::kArity>());
}

template <auto Fn>
constexpr DispMemberInfo BuildMember(const wchar_t* name, DISPID dispid, DispKind kind,
                                     std::initializer_list<DispArg> args, const wchar_t* help) {
    using Sig = Signature<decltype(Fn)>;
    static_assert(Sig::kArity <= kMaxDispParams, "too many parameters for a dispatch member");
    static_assert(std::is_base_of_v<IDispatch, typename Sig::Class>,
                  "a dispatch member belongs to an interface deriving from IDispatch");
    constexpr UINT arity = Sig::kArity;
    DispMemberInfo info{};
    info.name = name;
    info.dispid = dispid;
    info.kind = kind;
    info.helpString = help;
    info.paramCount = arity;
    info.invoke = &Thunk<Fn>;
    if (name == nullptr) DispTableError("a member needs a name");

    const DispArg* given = args.begin();
    const UINT count = static_cast<UINT>(args.size());
    const bool lastIsOut = arity > 0 && Sig::kOut[arity - 1];
    const bool namedRetval = count > 0 && (given[count - 1].flags & PARAMFLAG_FRETVAL) != 0;
    const bool isGetter = kind == DispKind::Method || kind == DispKind::PropertyGet;
    const bool isPut = !isGetter;
    bool retval = false;
    if (namedRetval) {
        if (!lastIsOut || count != arity || !isGetter) {
            DispTableError("only the last out-parameter of a method or get can be the retval");
        }
        retval = true;
    } else {
        retval = isGetter && lastIsOut && count + 1 == arity;
    }
    const UINT inCount = arity - (retval ? 1 : 0);
    const UINT namedIn = namedRetval ? count - 1 : count;
    const bool defaultValueName = isPut && namedIn + 1 == inCount;
    if (namedIn != inCount && !defaultValueName) {
        DispTableError("the names do not match the member's parameters");
    }
    if (kind == DispKind::PropertyGet && !retval) {
        DispTableError("a property get needs an [out, retval] parameter");
    }
    if (isPut && (inCount == 0 || lastIsOut)) {
        DispTableError("a property put takes its value as its last parameter");
    }

    bool optionalSeen = false;
    for (UINT i = 0; i < arity; ++i) {
        DispParamInfo& param = info.params[i];
        const bool out = Sig::kOut[i];
        param.type = Sig::kTypes[i];
        param.iid = Sig::kIids[i];
        // An index, not a pointer: GCC will not compare pointers into the list at compile time.
        UINT named = count;
        if (i < namedIn) {
            named = i;
        } else if (retval && i == arity - 1 && namedRetval) {
            named = count - 1;
        }
        if (named < count) {
            param.name = given[named].name;
            if (given[named].type != VT_EMPTY) {
                param.type = static_cast<VARTYPE>(given[named].type | (out ? VT_BYREF : 0));
            }
            param.defaultValue = given[named].defaultValue;
        } else {
            param.name = retval && i == arity - 1 ? L"retval" : L"value";
        }
        if (retval && i == arity - 1) {
            param.flags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
            info.returnType = static_cast<VARTYPE>(param.type & ~VT_BYREF);
            info.returnIid = param.iid;
        } else {
            USHORT optional = named < count
                                  ? static_cast<USHORT>(given[named].flags &
                                                        (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT))
                                  : PARAMFLAG_NONE;
            if (optional == PARAMFLAG_NONE && optionalSeen) {
                DispTableError("a required parameter follows an optional one");
            }
            optionalSeen = optionalSeen || optional != PARAMFLAG_NONE;
            param.flags =
                static_cast<USHORT>(PARAMFLAG_FIN | (out ? PARAMFLAG_FOUT : 0) | optional);
        }
        if (param.name == nullptr) DispTableError("a parameter needs a name");
    }
    return info;
}

}  // namespace detail

// Builders of table entries; Fn is a pointer to a member of a dual interface.
struct DispMember {
    template <auto Fn>
    static constexpr DispMemberInfo Method(const wchar_t* name, DISPID dispid,
                                           std::initializer_list<DispArg> args = {},
                                           const wchar_t* help = nullptr) {
        return detail::BuildMember<Fn>(name, dispid, DispKind::Method, args, help);
    }
    template <auto Fn>
    static constexpr DispMemberInfo PropertyGet(const wchar_t* name, DISPID dispid,
                                                std::initializer_list<DispArg> args = {},
                                                const wchar_t* help = nullptr) {
        return detail::BuildMember<Fn>(name, dispid, DispKind::PropertyGet, args, help);
    }
    template <auto Fn>
    static constexpr DispMemberInfo PropertyPut(const wchar_t* name, DISPID dispid,
                                                std::initializer_list<DispArg> args = {},
                                                const wchar_t* help = nullptr) {
        return detail::BuildMember<Fn>(name, dispid, DispKind::PropertyPut, args, help);
    }
    template <auto Fn>
    static constexpr DispMemberInfo PropertyPutRef(const wchar_t* name, DISPID dispid,
                                                   std::initializer_list<DispArg> args = {},
                                                   const wchar_t* help = nullptr) {
        return detail::BuildMember<Fn>(name, dispid, DispKind::PropertyPutRef, args, help);
    }
};

// The table of interface I. Two entries with the same DISPID and kind, or one DISPID under two
// names, stop compilation of a constexpr table.
template <class I, std::size_t N>
constexpr DispInterfaceInfo MakeDispInterface(const wchar_t* name,
                                              const DispMemberInfo (&members)[N],
                                              const wchar_t* help = nullptr,
                                              const DispInterfaceInfo* base = nullptr) {
    static_assert(std::is_base_of_v<IDispatch, I>, "a dual interface derives from IDispatch");
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = i + 1; j < N; ++j) {
            if (members[i].dispid != members[j].dispid) continue;
            if (members[i].kind == members[j].kind) detail::DispTableError("duplicate member");
            const wchar_t* a = members[i].name;
            const wchar_t* b = members[j].name;
            while (*a != L'\0' && *a == *b) ++a, ++b;
            if (*a != *b) detail::DispTableError("one DISPID under two names");
        }
    }
    return DispInterfaceInfo{name, uuidof<I>(), help, members, static_cast<UINT>(N), base};
}

}  // namespace snapvue
