/*
 * Keeps the four process-wide timing values in an unnamed namespace, each starting at its header
 * default. Every getter is one relaxed load and every setter one relaxed store. A value stored
 * when any viewer loads its settings is seen by watchdog threads without a lock, with no ordering
 * against other memory.
 */
#include "viewer/settings_timing.h"

#include <atomic>

namespace snapvue {
namespace {

// Relaxed atomics: whole 32-bit values with no ordering needs, and no data race for the
// watchdog threads that read them.
std::atomic<LONG> g_loadingTimeout{kDefaultLoadingTimeoutMs};
std::atomic<LONG> g_checkRatio{kDefaultCheckRatioMs};
std::atomic<LONG> g_frameUninitializedThreshold{kDefaultFrameUninitializedThreshold};
std::atomic<LONG> g_replaceAttemptsTolerance{kDefaultReplaceAttemptsTolerance};

}  // namespace

LONG LoadingTimeoutMs() {
    return g_loadingTimeout.load(std::memory_order_relaxed);
}
void SetLoadingTimeoutMs(LONG value) {
    g_loadingTimeout.store(value, std::memory_order_relaxed);
}
LONG CheckRatioMs() {
    return g_checkRatio.load(std::memory_order_relaxed);
}
void SetCheckRatioMs(LONG value) {
    g_checkRatio.store(value, std::memory_order_relaxed);
}
LONG FrameUninitializedThreshold() {
    return g_frameUninitializedThreshold.load(std::memory_order_relaxed);
}
void SetFrameUninitializedThreshold(LONG value) {
    g_frameUninitializedThreshold.store(value, std::memory_order_relaxed);
}
LONG ReplaceAttemptsTolerance() {
    return g_replaceAttemptsTolerance.load(std::memory_order_relaxed);
}
void SetReplaceAttemptsTolerance(LONG value) {
    g_replaceAttemptsTolerance.store(value, std::memory_order_relaxed);
}

// The values are restored one at a time through the setters. A reader on another thread in between
// can see a mix of old and default values.
void ResetTimingSettings() {
    SetLoadingTimeoutMs(kDefaultLoadingTimeoutMs);
    SetCheckRatioMs(kDefaultCheckRatioMs);
    SetFrameUninitializedThreshold(kDefaultFrameUninitializedThreshold);
    SetReplaceAttemptsTolerance(kDefaultReplaceAttemptsTolerance);
}

}  // namespace snapvue
