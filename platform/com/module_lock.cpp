// Linked as a static library into every binary (see CMakeLists.txt), never into a shared
// interface: one counter per binary.
#include "platform/com/module_lock.h"

namespace snapvue {

std::atomic<LONG>& ModuleLockCount() {
    static std::atomic<LONG> count{0};
    return count;
}

}  // namespace snapvue
