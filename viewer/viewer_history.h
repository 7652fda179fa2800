// The viewer's back/forward history of description loads: records of the three arguments of
// each successful LoadFromInf, and the position of the one shown. Nothing is recorded while
// back-and-forward is disabled, so enabling it later starts with an empty history.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace snapvue {

struct HistoryRecord {
    std::wstring section;
    std::wstring file;
    std::wstring path;
};

class ViewerHistory {
public:
    // EnableBackAndForward: any non-zero value enables.
    void SetEnabled(LONG enabled) { m_enabled = enabled; }
    bool Enabled() const { return m_enabled != 0; }

    // Does nothing when disabled. Otherwise drops every record after the current one, appends
    // record and makes it current. Throws std::bad_alloc (nothing changed then).
    void Add(HistoryRecord record);
    // When enabled and not at the first record: moves one record back and returns it; null
    // otherwise (nothing moves).
    const HistoryRecord* Back();
    // When enabled and not at the last record: moves one record forward and returns it; null
    // otherwise.
    const HistoryRecord* Forward();
    // CanGoBack / CanGoForward answers: 1 or 0.
    LONG CanGoBack() const;
    LONG CanGoForward() const;
    // Empties the history when enabled (the index becomes -1); nothing when disabled.
    void Clear();

    LONG Index() const { return m_index; }
    const std::vector<HistoryRecord>& Records() const { return m_records; }

private:
    LONG LastIndex() const { return static_cast<LONG>(m_records.size()) - 1; }

    LONG m_enabled = 0;
    std::vector<HistoryRecord> m_records;
    LONG m_index = -1;
};

}  // namespace snapvue
