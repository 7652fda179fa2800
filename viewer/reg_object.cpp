/*
 * Implements the settings object in two modes. Without a provider, values go to a registry key
 * path, written under HKEY_CURRENT_USER. With a provider, values go through late-bound calls on
 * its dispatch interface. SetRegSource switches modes: it unhooks the old provider's change sink
 * before subscribing a new one and raises OnChangeSettings through the object's own connection
 * point. The sink holds a raw back pointer that Unsubscribe clears, so notifications arriving
 * later reach nothing. m_registryPath survives provider mode, so dropping the provider returns to
 * the last path.
 */
#include "viewer/reg_object.h"

#include <cwchar>
#include <new>

#include "platform/com/bstr.h"
#include "platform/registry/reg_key.h"

namespace snapvue {

// Hears the provider's change notifications and passes them on as OnChangeSettings. It holds
// its RegObject weakly: the provider holds the sink, and the RegObject detaches it before dying.
class RegObjectProviderSink final : public ComBase<ISettingsProviderEvents> {
public:
    // m_owner is not counted: the owner holds the provider and the provider holds the sink, so a
    // counted reference here would close a cycle.
    explicit RegObjectProviderSink(RegObject* owner) : m_owner(owner) {}
    void Detach() { m_owner = nullptr; }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
        return DispatchGetTypeInfoCount(pctinfo);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
        return DispatchGetTypeInfo(iTInfo, lcid, ppTInfo);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    // Any notification counts as a change.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        // After Detach this does nothing, so a provider that keeps the sink past Unadvise cannot
        // reach a destroyed owner.
        if (m_owner != nullptr) m_owner->FireChangeSettings();
        return S_OK;
    }

private:
    RegObject* m_owner;
};

std::wstring DefaultSettingsPath() {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kOrbelApplicationKey, 0, KEY_READ, &opened) !=
        ERROR_SUCCESS) {
        return {};
    }
    RegKey key(opened);
    wchar_t buffer[130] = {};  // 260 bytes
    // The size is in bytes and includes the terminating null the registry stores. A longer value
    // fails with ERROR_MORE_DATA and gives an empty path.
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    if (RegQueryValueExW(key.Get(), kDefaultRootValueName, nullptr, &type,
                         reinterpret_cast<LPBYTE>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    // A stored root of four characters plus its null reports 10 bytes, which is 5 characters, and
    // the find trims it to 4. A value stored without a null is taken whole.
    std::wstring_view root(buffer, size / sizeof(wchar_t));
    root = root.substr(0, root.find(L'\0'));
    return std::wstring(root) + L"\\VekTest\\SnapShot";
}

RegObject::RegObject()
    : m_registryPath(DefaultSettingsPath()),
      m_points(std::make_unique<ConnectionPointSet>(
          static_cast<IConnectionPointContainer*>(this),
          std::initializer_list<IID>{DIID__IRegObjectEvents})) {}

RegObject::~RegObject() {
    Unsubscribe();
}

void RegObject::Unsubscribe() {
    // Unadvise comes first and Detach after it, so even a sink the provider keeps finds no owner
    // on later calls.
    if (m_providerPoint && m_providerCookie != 0) m_providerPoint->Unadvise(m_providerCookie);
    m_providerCookie = 0;
    m_providerPoint.Reset();
    if (m_providerSink) {
        m_providerSink->Detach();
        m_providerSink.Reset();
    }
}

// A provider without a change-notification point is still used; it just never reports changes.
void RegObject::Subscribe() {
    ComPtr<IConnectionPointContainer> container;
    // m_provider must already be set; SetRegSource stores it just before calling this.
    if (FAILED(m_provider->QueryInterface(IID_IConnectionPointContainer,
                                          reinterpret_cast<void**>(container.GetAddressOf())))) {
        return;
    }
    ComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(IID_ISettingsProviderEvents, point.GetAddressOf())) ||
        !point) {
        return;
    }
    ComPtr<RegObjectProviderSink> sink = MakeComObject<RegObjectProviderSink>(this);
    if (!sink) return;
    DWORD cookie = 0;
    if (FAILED(point->Advise(sink->Identity(), &cookie))) {
        // A sink whose Advise failed is detached before being dropped, in case the provider kept a
        // reference anyway.
        sink->Detach();
        return;
    }
    m_providerPoint = point;
    m_providerSink = sink;
    m_providerCookie = cookie;
}

void RegObject::FireChangeSettings() {
    ComPtr<IRegObject> keepAlive(this);  // a listener may drop the last outside reference
    m_points->Fire(DIID__IRegObjectEvents, DISPID_OnChangeSettings, {});
}

HRESULT RegObject::SetRegSource(VARIANT source, BSTR root) {
    try {
        switch (source.vt) {
            case VT_EMPTY:
                // VT_EMPTY drops the provider and returns to registry mode with the kept path,
                // without notifying listeners.
                Unsubscribe();
                m_provider.Reset();
                m_providerRoot.clear();
                return S_OK;
            case VT_BSTR: {
                // The path is copied before anything is torn down, so a bad_alloc leaves the old
                // source in place.
                std::wstring path = BstrToWstring(source.bstrVal);
                Unsubscribe();
                m_registryPath = std::move(path);
                m_provider.Reset();
                m_providerRoot.clear();
                FireChangeSettings();
                return S_OK;
            }
            case VT_DISPATCH: {
                if (source.pdispVal == nullptr) {
                    // A null dispatch changes nothing but still notifies listeners.
                    FireChangeSettings();
                    return S_OK;
                }
                ComPtr<ISettingsProvider> provider;
                if (FAILED(source.pdispVal->QueryInterface(
                        IID_ISettingsProvider,
                        reinterpret_cast<void**>(provider.GetAddressOf()))) ||
                    !provider) {
                    // A dispatch that is not a settings provider is refused and the current source
                    // is left untouched.
                    return E_FAIL;
                }
                // The root is copied before Unsubscribe for the same reason as the path above.
                std::wstring providerRoot = BstrToWstring(root);
                Unsubscribe();
                // Stored as IDispatch because every later call is made by name through
                // InvokeByName.
                m_provider = ComPtr<IDispatch>(static_cast<IDispatch*>(provider.Get()));
                m_providerRoot = std::move(providerRoot);
                Subscribe();
                FireChangeSettings();
                return S_OK;
            }
            default:
                return E_FAIL;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RegObject::RegistrySet(BSTR name, const VARIANT& val) const {
    // Strings are written as string values and 32-bit integers as DWORD values. Every other
    // variant type is refused.
    if (val.vt != VT_BSTR && val.vt != VT_I4) return E_FAIL;
    // Without a settings path there is no key of ours to write into.
    if (m_registryPath.empty()) return E_FAIL;
    RegKey key;
    // The key is created when missing, so the first write also creates the settings path under
    // HKEY_CURRENT_USER.
    if (key.Create(HKEY_CURRENT_USER, m_registryPath.c_str()) != ERROR_SUCCESS) return E_FAIL;
    LONG error = val.vt == VT_BSTR ? key.SetString(name, BstrView(val.bstrVal))
                                   : key.SetDword(name, static_cast<DWORD>(val.lVal));
    return error == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT RegObject::RegistryGet(BSTR name, VARIANT* val) const {
    if (m_registryPath.empty()) return E_FAIL;
    HKEY opened = nullptr;
    // The machine-wide key is tried only when the user's key cannot be opened. A value present
    // only under HKEY_LOCAL_MACHINE is therefore not found while the user's key exists.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, m_registryPath.c_str(), 0, KEY_QUERY_VALUE, &opened) !=
            ERROR_SUCCESS &&
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_registryPath.c_str(), 0, KEY_QUERY_VALUE, &opened) !=
            ERROR_SUCCESS) {
        return E_FAIL;
    }
    RegKey key(opened);
    DWORD data = 0;
    DWORD size = sizeof data;
    DWORD type = REG_NONE;
    // Data longer than four bytes fails here with ERROR_MORE_DATA.
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size) !=
        ERROR_SUCCESS) {
        return E_FAIL;
    }
    // Only a 32-bit number is a setting here: the bytes of a short string are not one.
    if (type != REG_DWORD || size != sizeof data) return E_FAIL;
    // val was cleared by GetValueByName, so writing over it leaks nothing.
    val->vt = VT_I4;
    val->lVal = static_cast<LONG>(data);
    return S_OK;
}

HRESULT RegObject::SetValue(BSTR Name, VARIANT val, LONG bReadOnly) {
    try {
        // Registry mode takes no account of bReadOnly.
        if (!m_provider) return RegistrySet(Name, val);
        // The provider receives its root, the name, the value and bReadOnly, then four fixed
        // numbers passed as they are.
        return InvokeByName(
            m_provider.Get(), kSettingsProviderSetValue, DISPATCH_METHOD,
            {Variant(m_providerRoot), Variant(BstrView(Name)), Variant(val), Variant(bReadOnly),
             Variant(LONG{1}), Variant(LONG{0}), Variant(LONG{3}), Variant(LONG{0})});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

namespace {

// The provider's get operation, writing through val.
HRESULT ProviderGet(IDispatch* provider, std::wstring_view root, BSTR name, VARIANT* val) {
    Variant out;
    // A by-reference variant pointing at the caller's val lets the provider write its result
    // straight there. out does not own val.
    out.vt = VT_BYREF | VT_VARIANT;
    out.pvarVal = val;
    return InvokeByName(
        provider, kSettingsProviderGetValue, DISPATCH_METHOD,
        {Variant(root), Variant(BstrView(name)), out, Variant(LONG{0}), Variant(LONG{0})});
}

}  // namespace

HRESULT RegObject::GetValueByName(BSTR Name, VARIANT* val) {
    if (val == nullptr) return E_POINTER;
    // Cleared first, so a registry-mode failure returns val as VT_EMPTY and a success never
    // overwrites a live value.
    VariantClear(val);
    try {
        if (!m_provider) return RegistryGet(Name, val);
        return ProviderGet(m_provider.Get(), m_providerRoot, Name, val);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RegObject::GetValueInRoot(BSTR root, BSTR Name, VARIANT* val) {
    if (val == nullptr) return E_POINTER;
    VariantClear(val);
    // Only a provider has roots; in registry mode this always fails.
    if (!m_provider) return E_FAIL;
    try {
        return ProviderGet(m_provider.Get(), BstrView(root), Name, val);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RegObject::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    if (ppEnum != nullptr) *ppEnum = nullptr;
    return E_NOTIMPL;
}

HRESULT RegObject::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    return m_points->FindConnectionPoint(riid, ppCP);
}

HRESULT CreateRegObject(IRegObject** out) {
    try {
        // The constructor can throw bad_alloc while building the path string or the connection
        // point set; this turns it into E_OUTOFMEMORY.
        return CreateComObject<RegObject>(out);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue
