/*
 * Hands out the stored container window; a null handle yields E_FAIL.
 */
#include "tools/snapvue/container_site.h"

namespace snapvue::tool {

HRESULT ContainerSite::GetWindow(HWND* phwnd) {
    if (phwnd == nullptr) return E_POINTER;
    *phwnd = m_window;
    return m_window != nullptr ? S_OK : E_FAIL;
}

}  // namespace snapvue::tool
