// The process-wide timing values every viewer's watchdog and frame walk read. The last viewer
// that loads its settings sets them for all; readers on other threads take them without a lock
// (each is a 32-bit value written whole).
#pragma once

#include "platform/base/wintypes.h"

namespace snapvue {

inline constexpr LONG kDefaultLoadingTimeoutMs = 30000;
inline constexpr LONG kDefaultCheckRatioMs = 800;
inline constexpr LONG kDefaultFrameUninitializedThreshold = 30;
inline constexpr LONG kDefaultReplaceAttemptsTolerance = 2;

// "LoadingTimeout": how long a load may stay busy before the watchdog gives up (ms).
LONG LoadingTimeoutMs();
void SetLoadingTimeoutMs(LONG value);
// "CheckRatio": the watchdog's polling period (ms).
LONG CheckRatioMs();
void SetCheckRatioMs(LONG value);
// "FrameUninitializedThreshold".
LONG FrameUninitializedThreshold();
void SetFrameUninitializedThreshold(LONG value);
// "ReplaceAttemptsTollerance".
LONG ReplaceAttemptsTolerance();
void SetReplaceAttemptsTolerance(LONG value);

// Puts all four back to their defaults (for a fresh process state in tests).
void ResetTimingSettings();

}  // namespace snapvue
