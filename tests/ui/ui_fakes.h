// Objects the pages, the authentication control and the credential flow work with: a supplier
// of the viewer's numbered properties, a settings object, and a host's options / settings
// provider keyed by root (section) and name, each recording what is written to it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "snapvue/snapshot_viewer_interfaces.h"

namespace uitest {

using snapvue::ComPtr;
using snapvue::Variant;

// Answers IDispatch with no type information and no late binding: GetTypeInfoCount reports 0 and
// the other three return E_NOTIMPL. Fakes built on it can be reached only through their vtable.
template <class I>
class NoDispatch : public snapvue::ComBase<I> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
};

// Each SetPropSV is appended to writes in call order, repeats included, while values keeps only
// the latest value per property. GetPropSV answers E_FAIL for a property never set.
class FakeSupplier final : public NoDispatch<ISupplyProps> {
public:
    HRESULT STDMETHODCALLTYPE SetPropSV(SSVProps prop, VARIANT val) override {
        writes.emplace_back(prop, Variant(val));
        values[prop] = Variant(val);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropSV(SSVProps prop, VARIANT* val) override {
        auto found = values.find(prop);
        if (found == values.end()) return E_FAIL;
        // VariantCopy clears the destination before copying, so val must point at an initialised
        // VARIANT, and the caller owns the copy.
        return VariantCopy(val, &found->second);
    }
    std::map<LONG, Variant> values;
    std::vector<std::pair<LONG, Variant>> writes;
};

// SetValue fills values and writes by name, and GetValueByName reads values. GetValueInRoot reads
// only inRoot, which no method writes, so tests must seed it directly, and values set by name are
// never visible in a root lookup. SetRegSource is not supported.
class FakeRegObject final : public NoDispatch<IRegObject> {
public:
    HRESULT STDMETHODCALLTYPE SetRegSource(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetValue(BSTR Name, VARIANT val, LONG bReadOnly) override {
        writes.push_back({snapvue::BstrToWstring(Name), Variant(val), bReadOnly});
        values[snapvue::BstrToWstring(Name)] = Variant(val);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValueByName(BSTR Name, VARIANT* val) override {
        auto found = values.find(snapvue::BstrToWstring(Name));
        if (found == values.end()) return E_FAIL;
        return VariantCopy(val, &found->second);
    }
    // Root "" and name "IsReadOnly" give the key "|IsReadOnly", the form the credentials test
    // seeds.
    HRESULT STDMETHODCALLTYPE GetValueInRoot(BSTR root, BSTR Name, VARIANT* val) override {
        auto found =
            inRoot.find(snapvue::BstrToWstring(root) + L"|" + snapvue::BstrToWstring(Name));
        if (found == inRoot.end()) return E_FAIL;
        return VariantCopy(val, &found->second);
    }
    struct Write {
        std::wstring name;
        Variant value;
        LONG readOnly;
    };
    std::map<std::wstring, Variant> values;
    std::map<std::wstring, Variant> inRoot;  // "root|name"
    std::vector<Write> writes;
};

// Answers through its vtable and late bound (GetValue/SetValue by name, as RegObject calls).
class FakeOptions final : public snapvue::ComBase<ISettingsProvider> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Exactly one name is mapped per call: "GetValue" to 1 and "SetValue" to 2. Any other name, or
    // a count other than one, gives DISP_E_UNKNOWNNAME.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (count != 1) return DISP_E_UNKNOWNNAME;
        std::wstring name = names[0];
        ids[0] = name == L"GetValue" ? 1 : name == L"SetValue" ? 2 : DISPID_UNKNOWN;
        return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
    }
    // Arguments arrive last first: GetValue(root, name, [in, out] value, 0, 0).
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        // With five arguments in reverse order, rgvarg[4] is the root, [3] the name and [2] the
        // value. The value must be passed by reference as a variant so the result can be written
        // back through pvarVal. Any other shape falls through to DISP_E_MEMBERNOTFOUND.
        if (id == 1 && params->cArgs == 5 && params->rgvarg[2].vt == (VT_BYREF | VT_VARIANT)) {
            return GetValue(params->rgvarg[4].bstrVal, params->rgvarg[3].bstrVal,
                            params->rgvarg[2].pvarVal, 0, 0);
        }
        // Only the first three of the eight arguments (rgvarg[7], [6], [5]) are taken. The
        // trailing ones are replaced by the fixed 0, 1, 0, 3, 0, so trailing records those
        // constants for every late-bound call.
        if (id == 2 && params->cArgs == 8) {
            return SetValue(params->rgvarg[7].bstrVal, params->rgvarg[6].bstrVal, params->rgvarg[5],
                            0, 1, 0, 3, 0);
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    // The last two arguments are ignored. On a missing key, E_FAIL is returned before value is
    // cleared, so the caller's variant is left as it was.
    HRESULT STDMETHODCALLTYPE GetValue(BSTR root, BSTR name, VARIANT* value, LONG, LONG) override {
        auto found = values.find(Key(root, name));
        if (found == values.end()) return E_FAIL;
        VariantClear(value);
        return VariantCopy(value, &found->second);
    }
    HRESULT STDMETHODCALLTYPE SetValue(BSTR root, BSTR name, VARIANT value, LONG bReadOnly,
                                       LONG kind, LONG flags, LONG scope, LONG reserved) override {
        // writes and trailing are appended together, so entry i of each describes the same call.
        writes.push_back({Key(root, name), Variant(value)});
        trailing.push_back({bReadOnly, kind, flags, scope, reserved});
        values[Key(root, name)] = Variant(value);
        return S_OK;
    }
    // Root "a" and name "b" give "a|b", the same form Set and the late-bound path use.
    static std::wstring Key(BSTR root, BSTR name) {
        return snapvue::BstrToWstring(root) + L"|" + snapvue::BstrToWstring(name);
    }
    // Seeds a value without touching writes or trailing, so arranged state is not mistaken for a
    // write under test.
    void Set(const std::wstring& root, const std::wstring& name, const wchar_t* text) {
        values[root + L"|" + name] = Variant(text);
    }
    std::map<std::wstring, Variant> values;  // "root|name"
    std::vector<std::pair<std::wstring, Variant>> writes;
    // One entry per SetValue call: bReadOnly, kind, flags, scope, reserved, in that order.
    std::vector<std::vector<LONG>> trailing;
};

}  // namespace uitest
