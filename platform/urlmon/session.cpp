/*
 * Keeps the process-wide table of namespace protocol handlers and walks a URL's candidate handlers
 * in priority order. The session object only adds and removes table entries.
 * ForEachProtocolHandler reads them and then falls through to the registry-registered handler and
 * the built-in one. The table's mutex guards every access. Factories are copied out before any
 * handler is created, so handler code never runs under that lock.
 */
#include "platform/urlmon/session.h"

#include <cwctype>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/com/activation.h"
#include "platform/registry/reg_key.h"
#include "platform/urlmon/builtin_protocols.h"
#include "platform/urlmon/url_parts.h"

namespace snapvue {
namespace {

// One RegisterNameSpace call. It owns a reference on the factory, and its patterns are stored
// lower case so that matching can compare prefixes directly.
struct NameSpaceEntry {
    ComPtr<IClassFactory> factory;
    CLSID clsid;
    std::wstring scheme;  // lower case
    std::vector<std::wstring> patterns;
};

struct NameSpaceTable {
    std::mutex mutex;
    std::vector<NameSpaceEntry> entries;  // oldest first
};

NameSpaceTable& NameSpaces() {
    // Allocated once and never deleted, so the table outlives static destructors and stays usable
    // while the process exits.
    static NameSpaceTable* table = new NameSpaceTable;  // handlers may be asked during exit
    return *table;
}

// A URL matches when, lowered, it starts with any pattern. An empty pattern list matches every URL
// of the scheme. Example: pattern "abc:x" matches "ABC:xyz" but not "abc:y".
bool MatchesPattern(std::wstring_view url, const std::vector<std::wstring>& patterns) {
    if (patterns.empty()) return true;
    std::wstring lowered = ToLower(url);
    for (const std::wstring& pattern : patterns) {
        if (lowered.compare(0, pattern.size(), pattern) == 0) return true;
    }
    return false;
}

class InternetSession : public ComBase<IInternetSession> {
public:
    HRESULT STDMETHODCALLTYPE RegisterNameSpace(IClassFactory* pCF, REFCLSID rclsid,
                                                LPCWSTR pwzProtocol, ULONG cPatterns,
                                                const LPCWSTR* ppwzPatterns,
                                                DWORD /*dwReserved*/) override {
        if (pCF == nullptr || pwzProtocol == nullptr || pwzProtocol[0] == L'\0') {
            return E_INVALIDARG;
        }
        // A pattern count of zero accepts a null array.
        if (cPatterns > 0 && ppwzPatterns == nullptr) return E_INVALIDARG;
        try {
            NameSpaceEntry entry{ComPtr<IClassFactory>(pCF), rclsid, ToLower(pwzProtocol), {}};
            for (ULONG i = 0; i < cPatterns; ++i) {
                // A null pattern aborts before the entry reaches the table, so a failed call
                // registers nothing.
                if (ppwzPatterns[i] == nullptr) return E_INVALIDARG;
                entry.patterns.push_back(ToLower(ppwzPatterns[i]));
            }
            NameSpaceTable& table = NameSpaces();
            // The entry is fully built before the lock, so only the append runs under it.
            std::lock_guard lock(table.mutex);
            table.entries.push_back(std::move(entry));
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE UnregisterNameSpace(IClassFactory* pCF,
                                                  LPCWSTR pszProtocol) override {
        if (pCF == nullptr || pszProtocol == nullptr) return E_INVALIDARG;
        // Declared outside the try so that it outlives the lock guard. The factory's last Release
        // then happens after the mutex is unlocked.
        ComPtr<IClassFactory> removed;  // released outside the lock
        try {
            std::wstring scheme = ToLower(pszProtocol);
            NameSpaceTable& table = NameSpaces();
            std::lock_guard lock(table.mutex);
            for (auto it = table.entries.rbegin(); it != table.entries.rend(); ++it) {
                if (it->scheme == scheme && IsSameObject(it->factory.Get(), pCF)) {
                    removed = std::move(it->factory);
                    // A reverse iterator's base() points one past its element, so
                    // std::next(it).base() erases exactly the matched entry. The scan from the end
                    // removes the newest duplicate first.
                    table.entries.erase(std::next(it).base());
                    break;
                }
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // S_FALSE tells the caller that no registration of that factory and scheme existed.
        return removed ? S_OK : S_FALSE;
    }
};

}  // namespace

bool ForEachProtocolHandler(std::wstring_view url,
                            const std::function<bool(IUnknown* handler)>& visit) {
    std::wstring scheme = UrlScheme(url);
    if (scheme.empty()) return false;

    // Namespace handlers, newest first; the factories are copied so that none is called under
    // the lock (a handler may register or unregister namespaces itself).
    std::vector<ComPtr<IClassFactory>> factories;
    {
        NameSpaceTable& table = NameSpaces();
        std::lock_guard lock(table.mutex);
        // Newest first, so a later registration overrides earlier ones for the same URL.
        for (auto it = table.entries.rbegin(); it != table.entries.rend(); ++it) {
            if (it->scheme == scheme && MatchesPattern(url, it->patterns)) {
                factories.push_back(it->factory);
            }
        }
    }
    for (const ComPtr<IClassFactory>& factory : factories) {
        ComPtr<IUnknown> handler;
        if (SUCCEEDED(factory->CreateInstance(nullptr, IID_IUnknown,
                                              reinterpret_cast<void**>(handler.GetAddressOf()))) &&
            handler && !visit(handler.Get())) {
            return true;
        }
    }

    // The registered handler of the scheme.
    RegKey key;
    std::wstring clsidText;
    CLSID clsid;
    // The registered handler is looked up under HKCR\PROTOCOLS\Handler\<scheme>. A missing key, a
    // missing value or an unparseable CLSID skips this step.
    if (key.Open(HKEY_CLASSES_ROOT, (L"PROTOCOLS\\Handler\\" + scheme).c_str()) == ERROR_SUCCESS &&
        key.QueryString(L"CLSID", clsidText) == ERROR_SUCCESS && ParseGuid(clsidText, &clsid)) {
        ComPtr<IUnknown> handler;
        if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                       reinterpret_cast<void**>(handler.GetAddressOf()))) &&
            handler && !visit(handler.Get())) {
            return true;
        }
    }

    // The built-in handler.
    ComPtr<IUnknown> builtin = CreateBuiltinProtocol(scheme);
    // With no built-in handler for the scheme, or when visit returns true, the walk ends unhandled
    // and the result is false.
    return builtin && !visit(builtin.Get());
}

// The comparison ignores case, so "HTTP" and "Ftp" both count as network schemes.
bool IsNetworkScheme(std::wstring_view scheme) {
    std::wstring lowered = ToLower(scheme);
    return lowered == L"http" || lowered == L"https" || lowered == L"ftp";
}

}  // namespace snapvue

HRESULT CoInternetGetSession(DWORD dwSessionMode, IInternetSession** ppIInternetSession,
                             DWORD dwReserved) {
    if (ppIInternetSession == nullptr) return E_POINTER;
    *ppIInternetSession = nullptr;
    if (dwSessionMode != 0 || dwReserved != 0) return E_INVALIDARG;
    // One session per process; it keeps no state of its own beyond the namespace table.
    static snapvue::InternetSession* session = [] {
        // Static initialisation runs once, even with concurrent first calls. A failed allocation
        // stays null, so every later call returns E_OUTOFMEMORY.
        auto* created = new (std::nothrow) snapvue::InternetSession;
        return created;
    }();
    if (session == nullptr) return E_OUTOFMEMORY;
    // Each successful call hands out its own reference to the one shared object.
    session->AddRef();
    *ppIInternetSession = session;
    return S_OK;
}
