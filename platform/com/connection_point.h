// Connection points: how an object (the container) tells advised sinks about events.
//
// ConnectionPoint is a reusable point for one event interface; ConnectionPointSet holds the
// points of one container and answers FindConnectionPoint for it.
//
// Lifetime rule: a point holds NO reference to its container, only a weak back pointer, so the
// chain container -> point -> sink never loops back through the point. The container owns its
// points and must Disconnect() them before it is destroyed (ConnectionPointSet's destructor
// does this); from then on GetConnectionPointContainer fails with E_UNEXPECTED. A client that
// may call GetConnectionPointContainer while the container's last reference goes away must hold
// a reference to the container itself.
#pragma once

#include <initializer_list>
#include <mutex>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"

struct IEnumConnections;
struct IEnumConnectionPoints;
struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) = 0;
};
SNAPVUE_INTERFACE_ID(IConnectionPoint, IUnknown,
                     {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}})

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};
SNAPVUE_INTERFACE_ID(IConnectionPointContainer, IUnknown,
                     {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}})

namespace snapvue {

// One event interface's point. Thread-safe: a mutex guards the sink list and is never held
// while calling out (into sinks, or releasing them).
class ConnectionPoint final : public ComBase<IConnectionPoint> {
public:
    // container may be null (a point not reachable back to any container).
    ConnectionPoint(REFIID eventIid, IConnectionPointContainer* container);

    // E_POINTER for null.
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override;
    // E_POINTER for null; E_UNEXPECTED once disconnected (*ppCPC null).
    HRESULT STDMETHODCALLTYPE
    GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    // Holds a reference to the sink's event interface, or to its IDispatch when it has none.
    // E_POINTER for null arguments; CONNECT_E_CANNOTCONNECT when the sink has neither
    // (*pdwCookie 0). Cookies are never 0 and unique among live connections.
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    // CONNECT_E_NOCONNECTION for a cookie that is not advised.
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;
    // Not provided: E_NOTIMPL (*ppEnum null when not null).
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override;

    // Forgets the container; called by the container before it dies.
    void Disconnect();
    // Calls IDispatch::Invoke(dispid, DISPATCH_METHOD) on every sink with args in natural
    // order (the event interface must derive from IDispatch). Iterates over a snapshot: a sink
    // advised during the fire is not called this time; a sink unadvised during the fire (by
    // itself or another) is not called after its Unadvise. The sinks' results are ignored;
    // S_OK, or E_OUTOFMEMORY / E_INVALIDARG (null args with a count) before any call.
    HRESULT Fire(DISPID dispid, const VARIANT* args, UINT count);
    HRESULT Fire(DISPID dispid, std::initializer_list<Variant> args);
    // The advised sinks' event-interface pointers (an added reference each), for firing
    // through a vtable event interface: static_cast them to that interface.
    std::vector<ComPtr<IUnknown>> Sinks() const;
    std::size_t SinkCount() const;
    // Unadvises every sink.
    void UnadviseAll();

private:
    struct Connection {
        DWORD cookie;
        ComPtr<IUnknown> sink;
    };
    bool IsAdvised(DWORD cookie) const;

    const IID m_eventIid;
    mutable std::mutex m_mutex;
    IConnectionPointContainer* m_container;  // weak; see the lifetime rule above
    std::vector<Connection> m_connections;
    DWORD m_nextCookie = 1;
};

// The points of one container (typically a member of the container object, which forwards
// FindConnectionPoint to it). Disconnects its points when destroyed.
class ConnectionPointSet {
public:
    // container is the object embedding this set (not AddRef'd). Throws std::bad_alloc.
    ConnectionPointSet(IConnectionPointContainer* container, std::initializer_list<IID> eventIids);
    ~ConnectionPointSet();
    ConnectionPointSet(const ConnectionPointSet&) = delete;
    ConnectionPointSet& operator=(const ConnectionPointSet&) = delete;

    // E_POINTER for null; CONNECT_E_NOCONNECTION (*point null) for an unknown interface.
    HRESULT FindConnectionPoint(REFIID eventIid, IConnectionPoint** point) const;
    // The point of eventIid, or null.
    ConnectionPoint* Find(REFIID eventIid) const;
    // Fires on the point of eventIid; CONNECT_E_NOCONNECTION when there is none.
    HRESULT Fire(REFIID eventIid, DISPID dispid, std::initializer_list<Variant> args) const;

private:
    std::vector<ComPtr<ConnectionPoint>> m_points;
};

}  // namespace snapvue
