/*
 * Turns the viewer's ISSVUserEvents calls into OutputWriter calls. The four click-type events all
 * go through Click, which flattens the property variant into name/value rows with
 * EventPropertiesFromVariant. OnLoadComplete counts, writes the file name and sets the container's
 * load-complete event. After Detach the writer and handle are null, so events are still accepted
 * and counted but nothing is written or signalled. std::bad_alloc is caught and returned as
 * E_OUTOFMEMORY, so no C++ exception leaves a COM method.
 */
#include "tools/snapvue/user_events_sink.h"

#include <new>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/win/sync.h"

namespace snapvue::tool {
namespace {

// A value that VariantChangeType cannot turn into a BSTR gives an empty text rather than an error.
std::wstring VariantText(const VARIANT& value) {
    Variant text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)) || text.vt != VT_BSTR) return {};
    return BstrToWstring(text.bstrVal);
}

// Only these integer types count as numbers; VT_R8, VT_BOOL or VT_I8 values are written as text,
// so 3.5 gives false.
bool IsNumber(const VARIANT& value) {
    switch (value.vt) {
        case VT_I2:
        case VT_I4:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
            return true;
        default:
            return false;
    }
}

}  // namespace

EventProperties EventPropertiesFromVariant(const VARIANT& props) {
    // Unwraps one level of by-reference variant; a VT_BYREF variant with a null pvarVal then gives
    // no rows.
    const VARIANT* value = props.vt == (VT_BYREF | VT_VARIANT) ? props.pvarVal : &props;
    EventProperties rows;
    if (value == nullptr || value->vt == VT_EMPTY) return rows;
    // Any value that is not an array of variants is one row named "value".
    if (value->vt != (VT_ARRAY | VT_VARIANT)) {
        rows.push_back(EventProperty{L"value", VariantText(*value), IsNumber(*value)});
        return rows;
    }
    SAFEARRAY* array = value->parray;
    LONG rowLow = 0, rowHigh = -1, columnLow = 0, columnHigh = -1;
    // The array must be two-dimensional with exactly two positions in dimension 2 (columnHigh -
    // columnLow == 1); otherwise no rows at all. Rows 0..2 by columns 0..1, for example, give
    // three rows.
    if (array == nullptr || SafeArrayGetDim(array) != 2 ||
        FAILED(SafeArrayGetLBound(array, 1, &rowLow)) ||
        FAILED(SafeArrayGetUBound(array, 1, &rowHigh)) ||
        FAILED(SafeArrayGetLBound(array, 2, &columnLow)) ||
        FAILED(SafeArrayGetUBound(array, 2, &columnHigh)) || columnHigh - columnLow != 1) {
        return rows;
    }
    for (LONG row = rowLow; row <= rowHigh; ++row) {
        Variant name, item;
        LONG nameAt[2] = {row, columnLow};
        LONG valueAt[2] = {row, columnLow + 1};
        if (FAILED(SafeArrayGetElement(array, nameAt, &name)) ||
            FAILED(SafeArrayGetElement(array, valueAt, &item))) {
            // A row whose name or value cannot be read is skipped; the rows after it are still
            // read.
            continue;
        }
        rows.push_back(EventProperty{VariantText(name), VariantText(item), IsNumber(item)});
    }
    return rows;
}

HRESULT UserEventsSink::Click(const char* event, SSVObjTypes type, const VARIANT& props) {
    // A detached sink answers S_OK without building the rows.
    if (m_writer == nullptr) return S_OK;
    try {
        m_writer->Click(event, static_cast<long>(type), EventPropertiesFromVariant(props));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT UserEventsSink::OnRightClick(SSVObjTypes Type, VARIANT Props, LONG*) {
    return Click("OnRightClick", Type, Props);
}

HRESULT UserEventsSink::OnLeftClick(SSVObjTypes Type, VARIANT Props, LONG*) {
    return Click("OnLeftClick", Type, Props);
}

HRESULT UserEventsSink::OnDblClick(SSVObjTypes Type, VARIANT Props, LONG*) {
    return Click("OnDblClick", Type, Props);
}

HRESULT UserEventsSink::OnMouseOver(SSVObjTypes Type, VARIANT Props, LONG*) {
    return Click("OnMouseOver", Type, Props);
}

HRESULT UserEventsSink::OnLoadComplete(BSTR wsInfFile) {
    // Counted before writing, so a failed write still lets WaitForLoad see the load as complete.
    ++m_loadCompletes;
    try {
        if (m_writer != nullptr) m_writer->LoadComplete(BstrToWstring(wsInfFile));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Not reached when writing throws, but the count above already ends the wait.
    if (m_loadComplete != nullptr) SetEvent(m_loadComplete);
    return S_OK;
}

}  // namespace snapvue::tool
