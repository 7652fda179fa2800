/*
 * Serves the authentication control's settings from HKEY_CURRENT_USER under kOptionsKey, with one
 * subkey per non-empty root name, and seeds the HKEY_LOCAL_MACHINE value that names the viewer's
 * settings root. GetValue reads a string first and a DWORD second, returning VT_BSTR or VT_I4.
 * SetValue accepts only those two types and creates the key as needed. The IDispatch half offers
 * no type information and refuses late-bound calls. A bad_alloc from building strings becomes
 * E_OUTOFMEMORY.
 */
#include "tools/snapvue/options_store.h"

#include <new>

#include "platform/com/bstr.h"
#include "platform/registry/reg_key.h"

namespace snapvue::tool {
namespace {

// Root "Viewer" gives kOptionsKey + "\Viewer"; an empty root names kOptionsKey itself.
std::wstring SectionKey(BSTR section) {
    std::wstring key = kOptionsKey;
    std::wstring name = BstrToWstring(section);
    if (!name.empty()) key += L"\\" + name;
    return key;
}

}  // namespace

bool EnsureSettingsRoot() {
    RegKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, kOrbelApplicationKeyPath) != ERROR_SUCCESS) return false;
    std::wstring root;
    // A non-empty value already present is kept, so a root set earlier is never overwritten; a
    // missing or empty one is replaced with kDefaultRoot.
    if (key.QueryString(kDefaultRootName, root) == ERROR_SUCCESS && !root.empty()) return true;
    return key.SetString(kDefaultRootName, kDefaultRoot) == ERROR_SUCCESS;
}

HRESULT OptionsStore::GetValue(BSTR root, BSTR name, VARIANT* value, LONG, LONG) {
    if (value == nullptr) return E_POINTER;
    // Cleared before any check, so every failing return leaves *value VT_EMPTY.
    VariantClear(value);
    if (name == nullptr) return E_INVALIDARG;
    try {
        RegKey key;
        // Open rather than Create, so reading never makes a section; a missing section gives
        // E_FAIL.
        if (key.Open(HKEY_CURRENT_USER, SectionKey(root).c_str()) != ERROR_SUCCESS) return E_FAIL;
        std::wstring valueName = BstrToWstring(name);
        std::wstring text;
        // A string value wins; a DWORD is tried only when no string can be read, and a value of
        // any other type gives E_FAIL.
        if (key.QueryString(valueName.c_str(), text) == ERROR_SUCCESS) {
            value->vt = VT_BSTR;
            // The explicit length copies the whole text, including any embedded nulls.
            value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            if (value->bstrVal == nullptr) {
                value->vt = VT_EMPTY;
                return E_OUTOFMEMORY;
            }
            return S_OK;
        }
        DWORD number = 0;
        if (key.QueryDword(valueName.c_str(), number) == ERROR_SUCCESS) {
            value->vt = VT_I4;
            // A DWORD above 0x7FFFFFFF comes back negative: 4294967295 reads as -1.
            value->lVal = static_cast<LONG>(number);
            return S_OK;
        }
        return E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT OptionsStore::SetValue(BSTR root, BSTR name, VARIANT value, LONG, LONG, LONG, LONG, LONG) {
    // Only VT_BSTR and VT_I4 are accepted; the trailing LONG arguments are ignored.
    if (name == nullptr || (value.vt != VT_BSTR && value.vt != VT_I4)) return E_INVALIDARG;
    try {
        RegKey key;
        if (key.Create(HKEY_CURRENT_USER, SectionKey(root).c_str()) != ERROR_SUCCESS) {
            return E_FAIL;
        }
        std::wstring valueName = BstrToWstring(name);
        LONG result = value.vt == VT_BSTR
                          ? key.SetString(valueName.c_str(), BstrToWstring(value.bstrVal))
                          : key.SetDword(valueName.c_str(), static_cast<DWORD>(value.lVal));
        return result == ERROR_SUCCESS ? S_OK : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT OptionsStore::GetTypeInfoCount(UINT* pctinfo) {
    // Zero type infos are reported, which matches GetTypeInfo's E_NOTIMPL.
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT OptionsStore::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo != nullptr) *ppTInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT OptionsStore::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT OptionsStore::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

}  // namespace snapvue::tool
