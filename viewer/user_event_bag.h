// The property bag a user event carries: a VT_ARRAY | VT_VARIANT of two dimensions, bounds
// (0 .. N-1, 0 .. 1), row i holding the name (VT_BSTR) at (i, 0) and the value at (i, 1).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/com/variant.h"

namespace snapvue {

using EventBagRows = std::vector<std::pair<std::wstring, Variant>>;

// Builds the bag from rows, in their order, into *bag (cleared first). E_POINTER for null,
// E_OUTOFMEMORY or the array's failure otherwise (*bag stays empty then).
HRESULT MakeEventBag(const EventBagRows& rows, VARIANT* bag);

}  // namespace snapvue
