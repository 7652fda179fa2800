// The handler as the namespace handler of http, https and ftp: registered by a viewer whose
// snapshots use absolute frame addresses, unregistered at the viewer's final release.
#pragma once

#include "platform/urlmon/urlmon.h"

namespace snapvue {

// The schemes, in the order they are registered and unregistered.
inline constexpr const wchar_t* kNamespaceSchemes[] = {L"http", L"https", L"ftp"};

// One viewer's registration. The class factory registered is kept: the session unregisters a
// registration only for the very factory object that made it, and the module hands out a new
// factory on every CoGetClassObject.
class NamespaceRegistration {
public:
    NamespaceRegistration() = default;
    // Unregisters what is still registered.
    ~NamespaceRegistration() { Unregister(); }
    NamespaceRegistration(const NamespaceRegistration&) = delete;
    NamespaceRegistration& operator=(const NamespaceRegistration&) = delete;

    // Marks the registration as done (also when a step fails, so that it is not tried again),
    // then gets the session and the handler's class factory (CLSID_MLFPHandler, in-process
    // server) and registers the factory for the three schemes; their results are ignored.
    // S_OK, or the failure of CoInternetGetSession or CoGetClassObject (nothing registered
    // then). S_FALSE when it was already marked (nothing done).
    HRESULT Register();
    // Unregisters the three schemes with the factory kept by Register and drops it. S_OK (also
    // when nothing was registered), or the failure of CoInternetGetSession (the factory is kept
    // then, for a later try).
    HRESULT Unregister();
    // Whether Register has run.
    bool Registered() const { return m_registered; }

private:
    bool m_registered = false;
    ComPtr<IClassFactory> m_factory;
};

}  // namespace snapvue
