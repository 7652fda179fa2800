/*
 * Keeps the advised sinks of one event interface in a list guarded by a mutex and calls them
 * through IDispatch::Invoke. ConnectionPointSet creates one point per event IID for a container
 * and routes lookups and fires to the matching point. The mutex is held only while the list is
 * read or changed. Sinks are invoked and released after it is dropped, so a sink that calls back
 * into Advise or Unadvise does not block on the non-recursive std::mutex.
 */
#include "platform/com/connection_point.h"

#include <algorithm>
#include <new>
#include <utility>

namespace snapvue {

ConnectionPoint::ConnectionPoint(REFIID eventIid, IConnectionPointContainer* container)
    : m_eventIid(eventIid), m_container(container) {}

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID) {
    if (pIID == nullptr) return E_POINTER;
    *pIID = m_eventIid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (ppCPC == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    *ppCPC = m_container;
    // *ppCPC was already set from m_container, so on a disconnected point it is null when
    // E_UNEXPECTED comes back.
    if (m_container == nullptr) return E_UNEXPECTED;
    m_container->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (pdwCookie == nullptr) return E_POINTER;
    *pdwCookie = 0;
    if (pUnkSink == nullptr) return E_POINTER;
    ComPtr<IUnknown> sink;
    auto query = [&](REFIID iid) {
        return SUCCEEDED(
            pUnkSink->QueryInterface(iid, reinterpret_cast<void**>(sink.ReleaseAndGetAddressOf())));
    };
    // A sink that lacks the event interface is still accepted through its IDispatch, which is the
    // interface Fire calls; sink holds whichever query succeeded.
    if (!query(m_eventIid) && !query(IID_IDispatch)) return CONNECT_E_CANNOTCONNECT;
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Skip 0 and cookies still in use once the counter wraps.
        auto inUse = [&](DWORD cookie) {
            return std::any_of(m_connections.begin(), m_connections.end(),
                               [&](const Connection& c) { return c.cookie == cookie; });
        };
        // Example: if m_nextCookie has wrapped to 0 and cookie 1 is still advised, the loop skips
        // 0 and 1, hands out 2 and leaves m_nextCookie at 3.
        DWORD cookie = m_nextCookie;
        while (cookie == 0 || inUse(cookie)) ++cookie;
        m_nextCookie = cookie + 1;
        m_connections.push_back(Connection{cookie, std::move(sink)});
        *pdwCookie = cookie;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie) {
    ComPtr<IUnknown> released;  // released after the lock: the sink may call back
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                  [&](const Connection& c) { return c.cookie == dwCookie; });
        if (dwCookie == 0 || found == m_connections.end()) return CONNECT_E_NOCONNECTION;
        // Moving the sink out first means erase destroys an empty ComPtr, so the last Release
        // happens in released and not under the lock.
        released = std::move(found->sink);
        m_connections.erase(found);
    }
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
    if (ppEnum != nullptr) *ppEnum = nullptr;
    return E_NOTIMPL;
}

void ConnectionPoint::Disconnect() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_container = nullptr;
}

bool ConnectionPoint::IsAdvised(DWORD cookie) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_connections.begin(), m_connections.end(),
                       [&](const Connection& c) { return c.cookie == cookie; });
}

HRESULT ConnectionPoint::Fire(DISPID dispid, const VARIANT* args, UINT count) {
    if (args == nullptr && count > 0) return E_INVALIDARG;
    std::vector<Connection> snapshot;
    std::vector<VARIANT> reversed;
    try {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Copying the list adds a reference to every sink, so a sink unadvised during the fire
            // stays alive until snapshot is destroyed.
            snapshot = m_connections;
        }
        reversed.reserve(count);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Borrowed copies: sinks do not own their arguments.
    for (UINT i = count; i > 0; --i) reversed.push_back(args[i - 1]);
    for (const Connection& connection : snapshot) {
        // IsAdvised takes the lock again for each sink; this recheck is what skips a sink that an
        // earlier sink's handler unadvised.
        if (!IsAdvised(connection.cookie)) continue;
        // rgvarg holds the arguments last first, as Invoke expects: args a, b, c go out as c, b,
        // a. No result or EXCEPINFO is asked for, so nothing has to be freed afterwards.
        DISPPARAMS params = {reversed.data(), nullptr, count, 0};
        UINT argErr = 0;
        // The pointer is the sink's event interface, which derives from IDispatch.
        auto* sink = static_cast<IDispatch*>(connection.sink.Get());
        sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                     nullptr, &argErr);
    }
    return S_OK;
}

HRESULT ConnectionPoint::Fire(DISPID dispid, std::initializer_list<Variant> args) {
    std::vector<VARIANT> raw;
    try {
        raw.reserve(args.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The VARIANTs only view the Variants, which stay owned by the initializer list and outlive
    // the nested Fire call.
    for (const Variant& arg : args) raw.push_back(static_cast<const VARIANT&>(arg));
    return Fire(dispid, raw.data(), static_cast<UINT>(raw.size()));
}

std::vector<ComPtr<IUnknown>> ConnectionPoint::Sinks() const {
    std::vector<ComPtr<IUnknown>> sinks;
    std::lock_guard<std::mutex> lock(m_mutex);
    sinks.reserve(m_connections.size());
    // Each copy adds the reference that the caller then owns through the returned vector.
    for (const Connection& connection : m_connections) sinks.push_back(connection.sink);
    return sinks;
}

std::size_t ConnectionPoint::SinkCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections.size();
}

void ConnectionPoint::UnadviseAll() {
    std::vector<Connection> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The swap empties the list under the lock; the sinks are released when released is
        // destroyed at the end of the function, outside the lock.
        released.swap(m_connections);
    }
}

ConnectionPointSet::ConnectionPointSet(IConnectionPointContainer* container,
                                       std::initializer_list<IID> eventIids) {
    m_points.reserve(eventIids.size());
    for (const IID& iid : eventIids) {
        ComPtr<ConnectionPoint> point = MakeComObject<ConnectionPoint>(iid, container);
        // A null from MakeComObject is reported as the std::bad_alloc the constructor promises;
        // points already made are released together with m_points.
        if (!point) throw std::bad_alloc();
        m_points.push_back(std::move(point));
    }
}

ConnectionPointSet::~ConnectionPointSet() {
    // Clearing each back pointer makes GetConnectionPointContainer return E_UNEXPECTED for clients
    // that still hold a point after the container is gone.
    for (const ComPtr<ConnectionPoint>& point : m_points) point->Disconnect();
}

ConnectionPoint* ConnectionPointSet::Find(REFIID eventIid) const {
    for (const ComPtr<ConnectionPoint>& point : m_points) {
        IID iid;
        // The search is linear and the first point with a matching IID wins, so a repeated IID in
        // the constructor list leaves the later point unreachable.
        point->GetConnectionInterface(&iid);
        if (IsEqualIID(iid, eventIid)) return point.Get();
    }
    return nullptr;
}

HRESULT ConnectionPointSet::FindConnectionPoint(REFIID eventIid, IConnectionPoint** point) const {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    ConnectionPoint* found = Find(eventIid);
    if (found == nullptr) return CONNECT_E_NOCONNECTION;
    // Find returns a borrowed pointer that is valid while the set lives; this AddRef gives the
    // caller its own reference.
    found->AddRef();
    *point = found;
    return S_OK;
}

HRESULT ConnectionPointSet::Fire(REFIID eventIid, DISPID dispid,
                                 std::initializer_list<Variant> args) const {
    ConnectionPoint* point = Find(eventIid);
    if (point == nullptr) return CONNECT_E_NOCONNECTION;
    return point->Fire(dispid, args);
}

}  // namespace snapvue
