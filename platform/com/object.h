// ComBase<Interfaces...>: QueryInterface, AddRef and Release for a class implementing the
// listed interfaces (and, through them, their base interfaces). Reference counts are atomic, so
// any object may cross threads. Every live object holds a lock on its binary's module.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/com/comptr.h"
#include "platform/com/module_lock.h"

namespace snapvue {
namespace detail {

template <class Interface>
constexpr bool ImplementsIid(REFIID riid) {
    if constexpr (std::is_void_v<Interface>) {
        return false;
    } else {
        return IsEqualIID(riid, uuidof<Interface>()) ||
               ImplementsIid<BaseInterfaceOf<Interface>>(riid);
    }
}

template <class First, class...>
struct FirstOf {
    using Type = First;
};

}  // namespace detail

template <class... Interfaces>
class ComBase : public Interfaces... {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *object = Identity();
        } else {
            // The first listed interface that is, or derives from, riid answers.
            (static_cast<void>(*object == nullptr && detail::ImplementsIid<Interfaces>(riid) &&
                               (*object = static_cast<Interfaces*>(this)) != nullptr),
             ...);
        }
        if (*object == nullptr) return QueryInterfaceExtra(riid, object);
        AddRef();
        return S_OK;
    }

    ULONG STDMETHODCALLTYPE AddRef() override {
        return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    ULONG STDMETHODCALLTYPE Release() override {
        ULONG remaining = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (remaining == 0) delete this;
        return remaining;
    }

    // The object's IUnknown identity: the same pointer whichever interface it is asked through.
    IUnknown* Identity() {
        using First = typename detail::FirstOf<Interfaces...>::Type;
        return static_cast<IUnknown*>(static_cast<First*>(this));
    }

    ComBase(const ComBase&) = delete;
    ComBase& operator=(const ComBase&) = delete;

protected:
    // Objects start with one reference, owned by whoever created them (see MakeComObject).
    ComBase() { LockModule(); }
    virtual ~ComBase() { UnlockModule(); }

    // Asked for interfaces the list does not name (tear-offs, forwarding). On success it must
    // store an added reference in *object.
    virtual HRESULT QueryInterfaceExtra(REFIID, void**) { return E_NOINTERFACE; }

private:
    std::atomic<ULONG> m_refCount{1};
};

// Creates T and returns the owning pointer; empty when memory runs out.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
    ComPtr<T> object;
    object.Attach(new (std::nothrow) T(std::forward<Args>(args)...));
    return object;
}

// Creates T and hands out its interface I: E_POINTER, E_OUTOFMEMORY or the QueryInterface
// result.
template <class T, class I, class... Args>
HRESULT CreateComObject(I** out, Args&&... args) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComPtr<T> object = MakeComObject<T>(std::forward<Args>(args)...);
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(out));
}

}  // namespace snapvue
