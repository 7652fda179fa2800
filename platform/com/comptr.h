// ComPtr<T>: owns one reference to a COM interface.
#pragma once

#include <utility>

#include "platform/com/unknown.h"

namespace snapvue {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Adds a reference to p.
    ComPtr(T* p) : m_ptr(p) { InternalAddRef(); }
    ComPtr(const ComPtr& other) : m_ptr(other.m_ptr) { InternalAddRef(); }
    ComPtr(ComPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    template <class U>
    ComPtr(const ComPtr<U>& other) : m_ptr(other.Get()) {
        InternalAddRef();
    }
    ~ComPtr() { InternalRelease(); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    T* Get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    // For out-parameters: the pointer must be empty (use ReleaseAndGetAddressOf otherwise).
    T** GetAddressOf() { return &m_ptr; }
    T** ReleaseAndGetAddressOf() {
        Reset();
        return &m_ptr;
    }

    // Takes over a reference the caller owns.
    void Attach(T* p) {
        InternalRelease();
        m_ptr = p;
    }
    // Gives up the reference without releasing it.
    T* Detach() { return std::exchange(m_ptr, nullptr); }
    void Reset() {
        T* old = std::exchange(m_ptr, nullptr);
        if (old != nullptr) old->Release();
    }

    // Hands out a new reference; E_POINTER for a null out-parameter.
    HRESULT CopyTo(T** out) const {
        if (out == nullptr) return E_POINTER;
        *out = m_ptr;
        InternalAddRef();
        return S_OK;
    }

    template <class U>
    HRESULT As(ComPtr<U>* out) const {
        if (out == nullptr) return E_POINTER;
        if (m_ptr == nullptr) return E_POINTER;
        return m_ptr->QueryInterface(uuidof<U>(),
                                     reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_ptr == b.m_ptr; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.m_ptr == nullptr; }

private:
    void InternalAddRef() const {
        if (m_ptr != nullptr) m_ptr->AddRef();
    }
    void InternalRelease() {
        if (m_ptr != nullptr) std::exchange(m_ptr, nullptr)->Release();
    }

    T* m_ptr = nullptr;
};

// True when both pointers are the same object (their IUnknown identities match).
bool IsSameObject(IUnknown* a, IUnknown* b);

}  // namespace snapvue
