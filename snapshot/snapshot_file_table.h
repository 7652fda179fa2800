// The file table of one loaded snapshot: recorded page URL -> the saved file that stands for it.
// Tables are filled by a loader before they are published in the snapshot registry and are only
// read afterwards, so readers on other threads need no lock of the table's own.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/wintypes.h"
#include "platform/com/comptr.h"

namespace snapvue {

struct SnapshotFileEntry {
    std::wstring filePath;  // full path of the saved file
    std::wstring baseUrl;   // base URL recorded for the page; may be empty
    DWORD codePage = 0;     // 0: serve the bytes unchanged
};

// Keyed by the recorded URL, compared case-sensitively in ordinal order. The reference count
// starts at 0: whoever publishes or looks up a table holds one reference, and the table
// destroys itself when the count returns to 0. Create it with new and hand it straight to a
// SnapshotFileTablePtr; it cannot live on the stack.
class SnapshotFileTable {
public:
    using Entries = std::map<std::wstring, SnapshotFileEntry>;

    SnapshotFileTable() = default;
    SnapshotFileTable(const SnapshotFileTable&) = delete;
    SnapshotFileTable& operator=(const SnapshotFileTable&) = delete;

    // Interlocked; any thread. Release deletes the table when the count reaches 0 and returns
    // the count left. Releasing a table whose count is already 0 is a caller error.
    ULONG AddRef();
    ULONG Release();

    // Adds or replaces the entry for url. Throws std::bad_alloc when memory runs out (the table
    // is then unchanged). Only before publishing; it drops the file path index.
    void Set(const std::wstring& url, SnapshotFileEntry entry);
    // The entry recorded for url, or null when there is none.
    const SnapshotFileEntry* Find(const std::wstring& url) const;

    // Indexes the entries by file path, so that FindByFilePath does not walk the table; the
    // registry does it when the table is published. Does nothing when the index is current.
    // Throws std::bad_alloc (the table then has no index and FindByFilePath walks it).
    void IndexFilePaths();
    // The first entry, in the table's order, whose file path equals path exactly; null when
    // none does. Constant time once indexed, a walk of the table before.
    const SnapshotFileEntry* FindByFilePath(std::wstring_view path) const;
    const Entries& All() const { return m_entries; }
    size_t Size() const { return m_entries.size(); }

private:
    ~SnapshotFileTable() = default;

    std::atomic<ULONG> m_refCount{0};
    Entries m_entries;
    // Views into the entries' file paths; valid while the entries do not change.
    std::unordered_map<std::wstring_view, const SnapshotFileEntry*> m_byFilePath;
    bool m_indexed = false;
};

// Owns one reference (AddRef on taking a raw pointer, Release when it ends).
using SnapshotFileTablePtr = ComPtr<SnapshotFileTable>;

}  // namespace snapvue
