/*
 * Implements the reference-counted URL-to-file table: Set fills the ordered map before
 * publication, IndexFilePaths builds a file-path index of string views into those entries, and
 * FindByFilePath uses that index when it is current or walks the map otherwise.
 */
#include "snapshot/snapshot_file_table.h"

#include <utility>

namespace snapvue {

ULONG SnapshotFileTable::AddRef() {
    return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG SnapshotFileTable::Release() {
    // acq_rel makes earlier writes by other holders visible to the thread that deletes; a count of
    // 1 yields remaining 0 and the table is destroyed.
    ULONG remaining = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) delete this;
    return remaining;
}

void SnapshotFileTable::Set(const std::wstring& url, SnapshotFileEntry entry) {
    // Inserting comes first, so a bad_alloc leaves both the map and the index untouched.
    auto [it, inserted] = m_entries.try_emplace(url);
    (void)inserted;
    m_byFilePath.clear();  // a replaced path would leave a dangling view
    m_indexed = false;
    it->second = std::move(entry);
}

const SnapshotFileEntry* SnapshotFileTable::Find(const std::wstring& url) const {
    auto it = m_entries.find(url);
    return it == m_entries.end() ? nullptr : &it->second;
}

void SnapshotFileTable::IndexFilePaths() {
    if (m_indexed) return;
    std::unordered_map<std::wstring_view, const SnapshotFileEntry*> index;
    index.reserve(m_entries.size());
    // try_emplace keeps the first entry in the table's order for a path saved more than once.
    for (const auto& [url, entry] : m_entries) index.try_emplace(entry.filePath, &entry);
    // Built in a local map and swapped in, so a throw leaves m_indexed false and lookups fall back
    // to walking.
    m_byFilePath.swap(index);
    m_indexed = true;
}

const SnapshotFileEntry* SnapshotFileTable::FindByFilePath(std::wstring_view path) const {
    if (m_indexed) {
        auto it = m_byFilePath.find(path);
        return it == m_byFilePath.end() ? nullptr : it->second;
    }
    // Walking in map order returns the same first match that the index keeps.
    for (const auto& [url, entry] : m_entries) {
        if (entry.filePath == path) return &entry;
    }
    return nullptr;
}

}  // namespace snapvue
