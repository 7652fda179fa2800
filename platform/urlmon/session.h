// The URL moniker session of the process and the lookup of a URL's protocol handler.
//
// Handlers are asked in this order; each is a new object:
//   1. namespace handlers registered for the URL's scheme (and matching a pattern, if given),
//      the most recently registered first;
//   2. the class registered under HKCR\PROTOCOLS\Handler\<scheme>, value "CLSID", created with
//      CoCreateInstance (so the calling thread must be in COM);
//   3. the built-in handler for file:, res: and about: (builtin_protocols.h).
// A handler whose Start, CombineUrl or ParseUrl answers INET_E_USE_DEFAULT_PROTOCOLHANDLER
// (= INET_E_DEFAULT_ACTION) passes the request on to the next one.
#pragma once

#include <functional>
#include <string_view>

#include "platform/urlmon/urlmon.h"

// The process's one session. E_POINTER for a null out-parameter, E_INVALIDARG for a session
// mode or reserved value other than 0. Namespace registrations are process-wide and hold a
// reference on their factory until unregistered.
//   RegisterNameSpace: E_INVALIDARG for a null factory or an empty or null scheme, or
//     cPatterns > 0 with null patterns; E_OUTOFMEMORY.
//   UnregisterNameSpace: removes the most recent registration of that factory (same object)
//     for that scheme; E_INVALIDARG for null arguments, S_FALSE when there is none.
HRESULT CoInternetGetSession(DWORD dwSessionMode, IInternetSession** ppIInternetSession,
                             DWORD dwReserved);

namespace snapvue {

// Calls visit with each handler object for url in the order above (as IUnknown) until visit
// returns false. Handlers that cannot be created are skipped. Returns whether visit stopped the
// walk. A null or scheme-less url visits nothing.
bool ForEachProtocolHandler(std::wstring_view url,
                            const std::function<bool(IUnknown* handler)>& visit);

// True for the schemes of the network (http, https, ftp): when no handler serves them, requests
// fail as offline (INET_E_CANNOT_CONNECT); nothing ever leaves the machine.
bool IsNetworkScheme(std::wstring_view scheme);

}  // namespace snapvue
