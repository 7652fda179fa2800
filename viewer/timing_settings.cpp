/*
 * Keeps each timing value in its own atomic, starting from the header's defaults. The getters load
 * the value and the setters swap in a new one, so a watchdog poll running at the same time sees
 * either the old value or the new one, never a mix.
 */
#include "viewer/timing_settings.h"

#include <atomic>

namespace snapvue {
namespace {

// Relaxed atomics: the values are independent and only need to be read whole.
std::atomic<DWORD> g_loadingTimeout{kDefaultLoadingTimeoutMs};
std::atomic<DWORD> g_checkRatio{kDefaultCheckRatioMs};
std::atomic<DWORD> g_frameUninitializedThreshold{kDefaultFrameUninitializedThreshold};
std::atomic<DWORD> g_replaceAttemptsTollerance{kDefaultReplaceAttemptsTollerance};

}  // namespace

DWORD LoadingTimeout() {
    return g_loadingTimeout.load(std::memory_order_relaxed);
}
DWORD CheckRatio() {
    return g_checkRatio.load(std::memory_order_relaxed);
}
DWORD FrameUninitializedThreshold() {
    return g_frameUninitializedThreshold.load(std::memory_order_relaxed);
}
DWORD ReplaceAttemptsTollerance() {
    return g_replaceAttemptsTollerance.load(std::memory_order_relaxed);
}

// exchange uses the default sequentially consistent order, which is stronger than the relaxed
// loads. For example, the first SetCheckRatio(0) returns 800, and every later CheckRatio() gives
// 0.
DWORD SetLoadingTimeout(DWORD ms) {
    return g_loadingTimeout.exchange(ms);
}
DWORD SetCheckRatio(DWORD ms) {
    return g_checkRatio.exchange(ms);
}
DWORD SetFrameUninitializedThreshold(DWORD polls) {
    return g_frameUninitializedThreshold.exchange(polls);
}
DWORD SetReplaceAttemptsTollerance(DWORD attempts) {
    return g_replaceAttemptsTollerance.exchange(attempts);
}

}  // namespace snapvue
