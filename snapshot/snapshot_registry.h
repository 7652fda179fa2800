// The snapshot registry: every loaded snapshot's file table, published under its snapshot key
// ("Kestrin1", "Kestrin2", ...) so that protocol requests on other threads can find the file
// that stands for a URL. One per process (ProcessSnapshotRegistry); tests may make their own.
#pragma once

#include <map>
#include <string>

#include "host/reader_writer_lock.h"
#include "platform/win/critical_section.h"
#include "snapshot/snapshot_file_table.h"

namespace snapvue {

inline constexpr const wchar_t* kSnapshotKeyPrefix = L"Kestrin";

// Every operation is safe from any thread: the maps are guarded by a reader/writer lock (shared
// for Lookup and GetOffline, exclusive for changes), the key counter by a lock of its own.
// Tables are released only after the lock has been left, so a table's destruction never runs
// under it.
class SnapshotRegistry {
public:
    SnapshotRegistry();
    // Removes every remaining entry as Remove does.
    ~SnapshotRegistry();
    SnapshotRegistry(const SnapshotRegistry&) = delete;
    SnapshotRegistry& operator=(const SnapshotRegistry&) = delete;

    // A fresh key: the counter is incremented (never reset, so keys are never reused) and
    // formatted after the prefix. Throws std::bad_alloc when memory runs out.
    std::wstring NewKey();

    // Stores table under key with one reference of the registry's, replacing (and releasing)
    // any table stored before; indexes the table's file paths first. E_POINTER for a null table,
    // E_INVALIDARG for an empty key, E_OUTOFMEMORY when memory runs out (nothing changed then);
    // else S_OK.
    HRESULT Publish(const std::wstring& key, SnapshotFileTable* table);
    // Stores the webOffLine flag of the snapshot published under key. E_INVALIDARG for an empty
    // key, E_OUTOFMEMORY (nothing changed); else S_OK.
    HRESULT SetOffline(const std::wstring& key, BOOL offline);

    // The table published under key with one more reference, or null for an unknown key.
    SnapshotFileTablePtr Lookup(const std::wstring& key);
    // E_POINTER for a null offline, E_FAIL for a key without a flag (*offline untouched);
    // else S_OK.
    HRESULT GetOffline(const std::wstring& key, BOOL* offline);

    // Forgets key's offline flag and table, releasing the registry's reference. E_INVALIDARG
    // when no table was published under key (its offline flag, if any, is still erased).
    HRESULT Remove(const std::wstring& key);
    // Removes every entry.
    void RemoveAll();

    // How many tables are published; for tests and diagnostics.
    size_t Count();

private:
    CRITICAL_SECTION m_counterLock;
    DWORD m_counter = 0;
    ReaderWriterLock m_lock;
    std::map<std::wstring, SnapshotFileTablePtr> m_tables;
    std::map<std::wstring, BOOL> m_offline;
};

// The registry of this process, created on first use and torn down with the module.
SnapshotRegistry& ProcessSnapshotRegistry();

}  // namespace snapvue
