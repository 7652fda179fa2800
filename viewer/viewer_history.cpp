/*
 * Keeps the records in a vector, with m_index on the shown one (-1 when empty). Back and Forward
 * step the index by one and return that record, and every change is skipped while the history is
 * disabled.
 */
#include "viewer/viewer_history.h"

namespace snapvue {

void ViewerHistory::Add(HistoryRecord record) {
    if (!Enabled()) return;
    // The new list is built in a copy, so bad_alloc leaves the history as it was. For example, A B
    // C at index 0 plus D becomes A D at index 1, and an empty history plus D becomes D at index
    // 0.
    std::vector<HistoryRecord> records(m_records.begin(), m_records.begin() + (m_index + 1));
    records.push_back(std::move(record));
    m_records = std::move(records);
    m_index = LastIndex();
}

const HistoryRecord* ViewerHistory::Back() {
    if (!Enabled() || m_index <= 0) return nullptr;
    --m_index;
    return &m_records[static_cast<size_t>(m_index)];
}

const HistoryRecord* ViewerHistory::Forward() {
    if (!Enabled() || m_index >= LastIndex()) return nullptr;
    ++m_index;
    return &m_records[static_cast<size_t>(m_index)];
}

LONG ViewerHistory::CanGoBack() const {
    return Enabled() && m_index > 0 ? 1 : 0;
}

LONG ViewerHistory::CanGoForward() const {
    return Enabled() && m_index < LastIndex() ? 1 : 0;
}

void ViewerHistory::Clear() {
    if (!Enabled()) return;
    m_records.clear();
    m_index = -1;
}

}  // namespace snapvue
