/*
 * Builds the two-column event bag as a SAFEARRAY of VARIANTs sized rows × 2. Each name is wrapped
 * as a BSTR and each value is put beside it, row by row. On any failure the partly filled array is
 * destroyed, and *bag is not written.
 */
#include "viewer/user_event_bag.h"

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"

namespace snapvue {

HRESULT MakeEventBag(const EventBagRows& rows, VARIANT* bag) {
    if (bag == nullptr) return E_POINTER;
    VariantClear(bag);
    // The first bound counts the rows and the second the columns. Three rows give indexes (0..2,
    // 0..1), and an empty list gives a 0 × 2 array.
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows.size()), 0}, {2, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (array == nullptr) return E_OUTOFMEMORY;
    for (size_t i = 0; i < rows.size(); ++i) {
        Variant name(std::wstring_view(rows[i].first));
        // A Variant that does not end up holding a BSTR means the string could not be allocated.
        if (name.vt != VT_BSTR) {
            SafeArrayDestroy(array);
            return E_OUTOFMEMORY;
        }
        LONG nameAt[2] = {static_cast<LONG>(i), 0};
        LONG valueAt[2] = {static_cast<LONG>(i), 1};
        HRESULT hr = SafeArrayPutElement(array, nameAt, &name);
        if (SUCCEEDED(hr)) {
            hr = SafeArrayPutElement(array, valueAt, const_cast<Variant*>(&rows[i].second));
        }
        if (FAILED(hr)) {
            SafeArrayDestroy(array);
            return hr;
        }
    }
    bag->vt = VT_ARRAY | VT_VARIANT;
    bag->parray = array;
    return S_OK;
}

}  // namespace snapvue
