/*
 * Backs the task allocator with malloc, realloc and free; a zero-byte request allocates one byte
 * so the pointer is unique.
 */
#include "platform/com/memory.h"

#include <cstdlib>

LPVOID CoTaskMemAlloc(SIZE_T bytes) {
    return std::malloc(bytes == 0 ? 1 : bytes);
}

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes) {
    if (block == nullptr) return CoTaskMemAlloc(bytes);
    if (bytes == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, bytes);
}

void CoTaskMemFree(LPVOID block) {
    std::free(block);
}
