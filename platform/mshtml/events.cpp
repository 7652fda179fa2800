/*
 * Getters of window.event: srcElement returns the source with an added reference, or null for
 * window events, and type is copied into a newly allocated BSTR.
 */
#include "platform/mshtml/events.h"

namespace snapvue::html {

HRESULT EventObject::get_srcElement(IHTMLElement** p) {
    if (p == nullptr) return E_POINTER;
    *p = m_source.Get();
    if (*p != nullptr) (*p)->AddRef();
    return S_OK;
}

HRESULT EventObject::get_type(BSTR* p) {
    if (p == nullptr) return E_POINTER;
    *p = SysAllocStringLen(m_type.data(), static_cast<UINT>(m_type.size()));
    return *p != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace snapvue::html
