/*
 * Keeps one sink's advise on an event source: Advise finds the source's connection point for the
 * event interface and stores the point and cookie, and Unadvise or the destructor hands the cookie
 * back. A cookie of 0 means not advised.
 */
#include "platform/com/sink_advice.h"

#include <utility>

namespace snapvue {

SinkAdvice::~SinkAdvice() {
    if (m_point && m_cookie != 0) m_point->Unadvise(m_cookie);
}

HRESULT SinkAdvice::Advise(IUnknown* source, REFIID eventIid, IUnknown* sink) {
    if (source == nullptr || sink == nullptr) return E_POINTER;
    // Any earlier connection is left first, even when the new advise then fails.
    Unadvise(sink);
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer,
                                        reinterpret_cast<void**>(container.GetAddressOf()));
    if (FAILED(hr)) return hr;
    ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(eventIid, point.GetAddressOf());
    if (FAILED(hr)) return hr;
    DWORD cookie = 0;
    hr = point->Advise(sink, &cookie);
    if (FAILED(hr)) return hr;
    m_point = std::move(point);
    m_cookie = cookie;
    return S_OK;
}

void SinkAdvice::Unadvise(IUnknown* sink) {
    ComPtr<IUnknown> keep(sink);
    // The point and cookie are cleared before calling Unadvise, so a call re-entering during it
    // finds nothing left to undo.
    ComPtr<IConnectionPoint> point = std::move(m_point);
    DWORD cookie = std::exchange(m_cookie, 0);
    if (point && cookie != 0) point->Unadvise(cookie);
}

}  // namespace snapvue
