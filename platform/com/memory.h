// The task allocator: memory handed across interfaces (strings, arrays, out-parameters) that the
// receiver frees with CoTaskMemFree.
#pragma once

#include "platform/base/wintypes.h"

// Null when memory runs out. A request of 0 bytes returns a unique pointer that must be freed.
LPVOID CoTaskMemAlloc(SIZE_T bytes);
// Resizes a block, keeping its contents up to the smaller size. A null block allocates; a size of
// 0 frees the block and returns null. On failure returns null and leaves the block untouched.
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes);
// Frees a block from CoTaskMemAlloc/CoTaskMemRealloc; null is ignored.
void CoTaskMemFree(LPVOID block);
