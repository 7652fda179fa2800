/*
 * Checks ConnectionPointSet and ConnectionPoint through a Source container that holds points for
 * two event IIDs and fires on the first one. Sink records every Invoke call with its arguments in
 * natural order. It can also run a callback during the call or return a chosen result. Sinks are
 * advised through the point a client found with FindConnectionPoint, and the source fires either
 * through the set or directly on the point. The tests cover lookup, cookies, refused sinks,
 * changes made during a fire, failing sinks, byref arguments, reference counts after the container
 * dies, and concurrent firing.
 */
#include "platform/com/connection_point.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using snapvue::ComPtr;
using snapvue::Variant;

// Release returns the count left after it, so adding and dropping one reference reads the current
// count.
ULONG RefCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// The event interface: a dispinterface (IDispatch's vtable under an IID of its own).
inline constexpr IID IID_DTestEvents = {0x2D000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
// A second point in the set, showing that each IID gets its own point.
inline constexpr IID IID_DOtherEvents = {0x2D000002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};

struct Call {
    DISPID dispid;
    std::vector<Variant> args;  // natural order
};

class Sink : public snapvue::ComBase<IDispatch> {
public:
    // answersEvents: whether QueryInterface knows the event IID (else only IDispatch).
    explicit Sink(bool answersEvents = true) : m_answersEvents(answersEvents) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT*, EXCEPINFO*, UINT*) override {
        EXPECT_EQ(flags, DISPATCH_METHOD);
        Call call{dispid, {}};
        // DISPPARAMS holds arguments last-first, so walking rgvarg from its end restores natural
        // order.
        for (UINT i = params->cArgs; i > 0; --i) call.args.emplace_back(params->rgvarg[i - 1]);
        m_calls.push_back(std::move(call));
        m_count.fetch_add(1, std::memory_order_relaxed);
        // The call is recorded before the callback runs, so a sink that unadvises itself is still
        // counted for this fire.
        if (m_onEvent) m_onEvent(params);
        return m_result;
    }

    std::vector<Call> m_calls;
    std::atomic<int> m_count{0};
    std::function<void(DISPPARAMS*)> m_onEvent;
    HRESULT m_result = S_OK;

protected:
    // Only with m_answersEvents does the event IID return the IDispatch pointer. The caller
    // receives an owned reference, hence the AddRef.
    HRESULT QueryInterfaceExtra(REFIID riid, void** object) override {
        if (!m_answersEvents || !IsEqualIID(riid, IID_DTestEvents)) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }

private:
    bool m_answersEvents;
};

// Neither the event interface nor IDispatch.
struct IMute : IUnknown {};
// MuteSink answers neither the event IID nor IDispatch.
SNAPVUE_INTERFACE_ID(IMute, IUnknown, {0x2D000003, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}})
class MuteSink : public snapvue::ComBase<IMute> {};

class Source : public snapvue::ComBase<IConnectionPointContainer> {
public:
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override {
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
        return m_points.FindConnectionPoint(riid, out);
    }
    HRESULT Fire(DISPID dispid, std::initializer_list<Variant> args) {
        return m_points.Fire(IID_DTestEvents, dispid, args);
    }
    // Gives the concrete point for calls that IConnectionPoint lacks: Fire with a raw VARIANT
    // array, SinkCount and Sinks.
    snapvue::ConnectionPoint* Point() { return m_points.Find(IID_DTestEvents); }

private:
    // Takes this container and the two event IIDs.
    snapvue::ConnectionPointSet m_points{this, {IID_DTestEvents, IID_DOtherEvents}};
};

class ConnectionPointTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_source = snapvue::MakeComObject<Source>();
        ASSERT_TRUE(m_source);
        // Each test gets a fresh source, and holds the point as a client would.
        ASSERT_EQ(m_source->FindConnectionPoint(IID_DTestEvents, m_point.GetAddressOf()), S_OK);
    }

    DWORD Advise(IUnknown* sink) {
        DWORD cookie = 0;
        EXPECT_EQ(m_point->Advise(sink, &cookie), S_OK);
        EXPECT_NE(cookie, 0u);
        return cookie;
    }

    ComPtr<Source> m_source;
    ComPtr<IConnectionPoint> m_point;
};

TEST_F(ConnectionPointTest, ContainerFindsItsPointsOnly) {
    IID iid = IID_NULL;
    ASSERT_EQ(m_point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, IID_DTestEvents));
    EXPECT_EQ(m_point->GetConnectionInterface(nullptr), E_POINTER);

    ComPtr<IConnectionPoint> other;
    EXPECT_EQ(m_source->FindConnectionPoint(IID_DOtherEvents, other.GetAddressOf()), S_OK);
    EXPECT_NE(other.Get(), m_point.Get());
    IConnectionPoint* none = reinterpret_cast<IConnectionPoint*>(1);
    // IDispatch is not one of the set's IIDs, so lookup fails and clears the output.
    EXPECT_EQ(m_source->FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(m_source->FindConnectionPoint(IID_DTestEvents, nullptr), E_POINTER);

    ULONG base = RefCount(m_source.Get());
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(m_point->GetConnectionPointContainer(container.GetAddressOf()), S_OK);
    EXPECT_TRUE(snapvue::IsSameObject(container.Get(), m_source.Get()));
    // GetConnectionPointContainer hands out a new reference to the source.
    EXPECT_EQ(RefCount(m_source.Get()), base + 1);
    EXPECT_EQ(m_point->EnumConnections(nullptr), E_NOTIMPL);
}

TEST_F(ConnectionPointTest, FireReachesEverySinkWithArgumentsInOrderUntilUnadvised) {
    ComPtr<Sink> first = snapvue::MakeComObject<Sink>();
    // A sink that answers only IDispatch is still accepted and called.
    ComPtr<Sink> second = snapvue::MakeComObject<Sink>(false);  // reached through IDispatch
    DWORD firstCookie = Advise(first.Get());
    DWORD secondCookie = Advise(second.Get());
    EXPECT_NE(firstCookie, secondCookie);

    // The arguments 1, L"two" and true arrive as VT_I4, a BSTR and a VARIANT_BOOL.
    ASSERT_EQ(m_source->Fire(7, {1, Variant(L"two"), true}), S_OK);
    for (Sink* sink : {first.Get(), second.Get()}) {
        ASSERT_EQ(sink->m_calls.size(), 1u);
        const Call& call = sink->m_calls[0];
        EXPECT_EQ(call.dispid, 7);
        ASSERT_EQ(call.args.size(), 3u);
        EXPECT_EQ(call.args[0].vt, VT_I4);
        EXPECT_EQ(call.args[0].lVal, 1);
        EXPECT_EQ(snapvue::BstrToWstring(call.args[1].bstrVal), L"two");
        EXPECT_EQ(call.args[2].boolVal, VARIANT_TRUE);
    }

    ASSERT_EQ(m_point->Unadvise(firstCookie), S_OK);
    // A cookie becomes invalid after its first Unadvise. Zero and cookies never issued are refused
    // the same way.
    EXPECT_EQ(m_point->Unadvise(firstCookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(m_point->Unadvise(0), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(m_point->Unadvise(secondCookie + 1000), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(m_source->Fire(8, {}), S_OK);
    EXPECT_EQ(first->m_calls.size(), 1u);
    ASSERT_EQ(second->m_calls.size(), 2u);
    EXPECT_EQ(second->m_calls[1].dispid, 8);
    EXPECT_TRUE(second->m_calls[1].args.empty());
}

TEST_F(ConnectionPointTest, SinksWithoutTheInterfaceAreRefused) {
    ComPtr<MuteSink> mute = snapvue::MakeComObject<MuteSink>();
    ULONG base = RefCount(mute.Get());
    DWORD cookie = 123;
    EXPECT_EQ(m_point->Advise(mute.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(RefCount(mute.Get()), base);
    EXPECT_EQ(m_point->Advise(nullptr, &cookie), E_POINTER);
    EXPECT_EQ(m_point->Advise(mute.Get(), nullptr), E_POINTER);
    EXPECT_EQ(m_source->Point()->SinkCount(), 0u);
}

TEST_F(ConnectionPointTest, UnadviseAndAdviseDuringAFire) {
    ComPtr<Sink> first = snapvue::MakeComObject<Sink>();
    ComPtr<Sink> second = snapvue::MakeComObject<Sink>();
    ComPtr<Sink> third = snapvue::MakeComObject<Sink>();
    ComPtr<Sink> late = snapvue::MakeComObject<Sink>();
    DWORD firstCookie = Advise(first.Get());
    DWORD secondCookie = Advise(second.Get());
    Advise(third.Get());
    DWORD lateCookie = 0;
    // The first sink removes itself and the second, and advises another, while being called.
    bool acted = false;
    first->m_onEvent = [&](DISPPARAMS*) {
        // The guard makes the callback act only on the first fire.
        if (acted) return;
        acted = true;
        EXPECT_EQ(m_point->Unadvise(firstCookie), S_OK);
        EXPECT_EQ(m_point->Unadvise(secondCookie), S_OK);
        lateCookie = Advise(late.Get());
    };
    ASSERT_EQ(m_source->Fire(1, {}), S_OK);
    EXPECT_EQ(first->m_calls.size(), 1u);
    // second gets no call, so sinks must be reached in advise order, and a sink removed before its
    // turn is skipped. late joined during the fire and is not called by it.
    EXPECT_EQ(second->m_calls.size(), 0u);
    EXPECT_EQ(third->m_calls.size(), 1u);
    EXPECT_EQ(late->m_calls.size(), 0u);
    // The freed cookie is not handed out again to the next Advise.
    EXPECT_NE(lateCookie, firstCookie);

    ASSERT_EQ(m_source->Fire(2, {}), S_OK);
    EXPECT_EQ(first->m_calls.size(), 1u);
    EXPECT_EQ(third->m_calls.size(), 2u);
    EXPECT_EQ(late->m_calls.size(), 1u);
}

TEST_F(ConnectionPointTest, FailingSinkDoesNotStopTheOthersAndByrefArgumentsComeBack) {
    ComPtr<Sink> failing = snapvue::MakeComObject<Sink>();
    ComPtr<Sink> canceller = snapvue::MakeComObject<Sink>();
    // The failure is not passed on. Fire still returns S_OK, and the next sink is still called.
    failing->m_result = E_FAIL;
    canceller->m_onEvent = [](DISPPARAMS* params) { *params->rgvarg[0].pboolVal = VARIANT_TRUE; };
    Advise(failing.Get());
    Advise(canceller.Get());
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT cancelRef;
    VariantInit(&cancelRef);
    cancelRef.vt = VT_BYREF | VT_BOOL;
    cancelRef.pboolVal = &cancel;
    // The byref argument carries a pointer to cancel, so the canceller's write reaches the caller.
    ASSERT_EQ(m_source->Point()->Fire(3, &cancelRef, 1), S_OK);
    EXPECT_EQ(failing->m_calls.size(), 1u);
    EXPECT_EQ(canceller->m_calls.size(), 1u);
    EXPECT_EQ(cancel, VARIANT_TRUE);
    // A null array with a non-zero count is refused.
    EXPECT_EQ(m_source->Point()->Fire(3, nullptr, 1), E_INVALIDARG);
}

TEST_F(ConnectionPointTest, ReferencesAreBalancedAndThePointDoesNotKeepItsContainer) {
    ComPtr<Sink> sink = snapvue::MakeComObject<Sink>();
    ULONG sinkBase = RefCount(sink.Get());
    ULONG sourceBase = RefCount(m_source.Get());
    DWORD cookie = Advise(sink.Get());
    EXPECT_EQ(RefCount(sink.Get()), sinkBase + 1);
    EXPECT_EQ(RefCount(m_source.Get()), sourceBase);  // no reference back to the container
    ASSERT_EQ(m_point->Unadvise(cookie), S_OK);
    EXPECT_EQ(RefCount(sink.Get()), sinkBase);

    Advise(sink.Get());
    EXPECT_EQ(m_source->Point()->Sinks().size(), 1u);
    // The container goes away while a client still holds its point and a sink is advised.
    m_source = nullptr;
    ComPtr<IConnectionPointContainer> container;
    // Without its container, the point answers E_UNEXPECTED instead of handing out a dangling
    // pointer.
    EXPECT_EQ(m_point->GetConnectionPointContainer(container.GetAddressOf()), E_UNEXPECTED);
    EXPECT_FALSE(container);
    EXPECT_EQ(RefCount(sink.Get()), sinkBase + 1);
    m_point = nullptr;
    // Releasing the point releases the advised sink.
    EXPECT_EQ(RefCount(sink.Get()), sinkBase);
}

TEST_F(ConnectionPointTest, ConcurrentFiringAndAdvising) {
    constexpr int kFires = 300;
    constexpr int kAdvises = 300;
    ComPtr<Sink> steady = snapvue::MakeComObject<Sink>();
    Advise(steady.Get());
    snapvue::ConnectionPoint* point = m_source->Point();
    std::latch start(2);
    std::thread firer([&] {
        start.arrive_and_wait();
        for (int i = 0; i < kFires; ++i) point->Fire(1, nullptr, 0);
    });
    std::thread adviser([&] {
        start.arrive_and_wait();
        for (int i = 0; i < kAdvises; ++i) {
            ComPtr<Sink> transient = snapvue::MakeComObject<Sink>();
            DWORD cookie = 0;
            EXPECT_EQ(point->Advise(transient.Get(), &cookie), S_OK);
            EXPECT_EQ(point->Unadvise(cookie), S_OK);
        }
    });
    firer.join();
    adviser.join();
    // Transient sinks come and go during the fires, but steady was advised throughout and must see
    // every fire exactly once.
    EXPECT_EQ(steady->m_count.load(), kFires);
    EXPECT_EQ(point->SinkCount(), 1u);
}

}  // namespace
