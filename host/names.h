// Process-wide name formats: the watchdog's four events are named by formatting the watchdog
// thread's identifier (decimal) into these.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace snapvue {

inline constexpr const wchar_t* kActivityEventNameFormat = L"%d_ACT";
inline constexpr const wchar_t* kSleepEventNameFormat = L"%d_SLEEP";
inline constexpr const wchar_t* kNavigationEventNameFormat = L"%d_NAV";
inline constexpr const wchar_t* kKillEventNameFormat = L"%d_KILL";
inline constexpr const wchar_t* kMarkerText = L"***";

// The name for threadId in one of the formats above.
std::wstring FormatEventName(const wchar_t* format, DWORD threadId);

}  // namespace snapvue
