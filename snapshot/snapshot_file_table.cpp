#include "snapshot/snapshot_file_table.h"

#include <utility>

namespace snapvue {

ULONG SnapshotFileTable::AddRef() {
    return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG SnapshotFileTable::Release() {
    ULONG remaining = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) delete this;
    return remaining;
}

void SnapshotFileTable::Set(const std::wstring& url, SnapshotFileEntry entry) {
    auto [it, inserted] = m_entries.try_emplace(url);
    (void)inserted;
    it->second = std::move(entry);
}

const SnapshotFileEntry* SnapshotFileTable::Find(const std::wstring& url) const {
    auto it = m_entries.find(url);
    return it == m_entries.end() ? nullptr : &it->second;
}

}  // namespace snapvue
