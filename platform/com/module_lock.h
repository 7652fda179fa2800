// The lock count of the binary (program or loaded module) that includes this header: live
// objects and IClassFactory::LockServer locks. Each binary links its own copy, so that a
// module's DllCanUnloadNow speaks for that module alone.
#pragma once

#include <atomic>

#include "platform/base/wintypes.h"

namespace snapvue {

__attribute__((visibility("hidden"))) std::atomic<LONG>& ModuleLockCount();

inline void LockModule() {
    ModuleLockCount().fetch_add(1, std::memory_order_relaxed);
}
inline void UnlockModule() {
    ModuleLockCount().fetch_sub(1, std::memory_order_acq_rel);
}
inline bool ModuleIsLocked() {
    return ModuleLockCount().load(std::memory_order_acquire) != 0;
}

}  // namespace snapvue
