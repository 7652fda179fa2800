// Process-wide timing values of page loading, shared by every viewer. The settings object
// writes them; every viewer's watchdog thread reads them on each poll, so a change takes effect
// at the next poll. Each value is read and written whole (atomically), without a lock.
#pragma once

#include "platform/com/wintypes.h"

namespace snapvue {

inline constexpr DWORD kDefaultLoadingTimeoutMs = 30000;
inline constexpr DWORD kDefaultCheckRatioMs = 800;
inline constexpr DWORD kDefaultFrameUninitializedThreshold = 30;
inline constexpr DWORD kDefaultReplaceAttemptsTollerance = 2;

// How long the watchdog tolerates a busy browser after the status became "not responding".
DWORD LoadingTimeout();
// The watchdog's polling period.
DWORD CheckRatio();
// Polls a frame may stay uninitialised before the busy-state computation gives up on it.
DWORD FrameUninitializedThreshold();
// Attempts at replacing a frame that are tolerated.
DWORD ReplaceAttemptsTollerance();

// Setters take any value: 0 is allowed (a check ratio of 0 polls without pause). Each returns
// the previous value.
DWORD SetLoadingTimeout(DWORD ms);
DWORD SetCheckRatio(DWORD ms);
DWORD SetFrameUninitializedThreshold(DWORD polls);
DWORD SetReplaceAttemptsTollerance(DWORD attempts);

}  // namespace snapvue
