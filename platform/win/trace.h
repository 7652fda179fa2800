// The debug trace: silent unless the environment variable SNAPVUE_TRACE is set when a line is
// written. "1" or "stderr" writes to standard error; any other non-empty value except "0" names
// a file that lines are appended to. Each line is written whole, so lines of several threads do
// not interleave. Secrets are never passed to it.
#pragma once

#include <string_view>

#include "platform/base/wintypes.h"

// Writes text as one trace line (a trailing newline is not doubled). Null is ignored.
void OutputDebugStringW(LPCWSTR text);

// There is no sound here: the beep is traced, so that tests and support can see it happened.
BOOL MessageBeep(UINT type);

namespace snapvue {

bool TraceEnabled();
// printf-style with wide formats (%ls for wide strings).
void Trace(const wchar_t* format, ...);

}  // namespace snapvue
