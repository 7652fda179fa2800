// The viewer's internal way of raising a user event: the HTML event path and the mouse hook
// both end here, and it calls the container's ISSVUserEvents.
#pragma once

#include "platform/com/unknown.h"
#include "snapvue/snapshot_viewer_interfaces.h"

struct ISSVUserEventFirer : IUnknown {
    // eventType 0 OnRightClick, 1 OnLeftClick, 2 OnDblClick, 4 OnMouseOver, with (objectType,
    // *bag, bCancel). S_FALSE without a container callback; E_FAIL for any other type (nothing
    // is called); otherwise S_OK whatever the callback answered. bag may be null (VT_EMPTY).
    virtual HRESULT STDMETHODCALLTYPE FireUserEvent(LONG eventType, SSVObjTypes objectType,
                                                    VARIANT* bag) = 0;
};
SNAPVUE_INTERFACE_ID(ISSVUserEventFirer, IUnknown,
                     {0x7C1B0240, 0x3F2A, 0x4E55, {0xA1, 0x10, 0x53, 0x56, 0x43, 0x4F, 0x4D, 0x60}})
