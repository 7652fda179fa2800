// One sink's connection to an event source's connection point: finds the point, advises, and
// unadvises again. The sink object embeds it; the point holds the only reference the connection
// adds to the sink.
#pragma once

#include "platform/com/connection_point.h"

namespace snapvue {

class SinkAdvice {
public:
    SinkAdvice() = default;
    // Still advised only when the point dropped the sink on its own: unadvises without keeping
    // the sink alive (it is being destroyed).
    ~SinkAdvice();
    SinkAdvice(const SinkAdvice&) = delete;
    SinkAdvice& operator=(const SinkAdvice&) = delete;

    // Advises sink on source's point for eventIid, after leaving a previous one. E_POINTER for a
    // null source or sink; otherwise the failure of QueryInterface(IConnectionPointContainer),
    // FindConnectionPoint or Advise (nothing is advised then).
    HRESULT Advise(IUnknown* source, REFIID eventIid, IUnknown* sink);
    // Unadvises when advised; sink is kept alive through the call (the point releases its
    // reference to it). Nothing happens when not advised.
    void Unadvise(IUnknown* sink);
    DWORD Cookie() const { return m_cookie; }

private:
    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

}  // namespace snapvue
