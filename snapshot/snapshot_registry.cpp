#include "snapshot/snapshot_registry.h"

#include <new>
#include <utility>

namespace snapvue {

SnapshotRegistry::SnapshotRegistry() {
    InitializeCriticalSection(&m_counterLock);
}

SnapshotRegistry::~SnapshotRegistry() {
    RemoveAll();
    DeleteCriticalSection(&m_counterLock);
}

std::wstring SnapshotRegistry::NewKey() {
    EnterCriticalSection(&m_counterLock);
    DWORD number = ++m_counter;
    LeaveCriticalSection(&m_counterLock);
    // Unsigned decimal: the counter is a DWORD and must not turn negative past 2^31.
    return kSnapshotKeyPrefix + std::to_wstring(number);
}

HRESULT SnapshotRegistry::Publish(const std::wstring& key, SnapshotFileTable* table) {
    if (table == nullptr) return E_POINTER;
    if (key.empty()) return E_INVALIDARG;
    SnapshotFileTablePtr incoming(table);
    SnapshotFileTablePtr replaced;  // released after the lock is left
    try {
        // Before the table is shared: requests then find a file path without walking it.
        table->IndexFilePaths();
        ReaderWriterLock::WriteGuard guard(m_lock);
        SnapshotFileTablePtr& slot = m_tables[key];
        replaced = std::move(slot);
        slot = std::move(incoming);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT SnapshotRegistry::SetOffline(const std::wstring& key, BOOL offline) {
    if (key.empty()) return E_INVALIDARG;
    try {
        ReaderWriterLock::WriteGuard guard(m_lock);
        m_offline[key] = offline;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

SnapshotFileTablePtr SnapshotRegistry::Lookup(const std::wstring& key) {
    ReaderWriterLock::ReadGuard guard(m_lock);
    auto it = m_tables.find(key);
    return it == m_tables.end() ? SnapshotFileTablePtr() : it->second;
}

HRESULT SnapshotRegistry::GetOffline(const std::wstring& key, BOOL* offline) {
    if (offline == nullptr) return E_POINTER;
    ReaderWriterLock::ReadGuard guard(m_lock);
    auto it = m_offline.find(key);
    if (it == m_offline.end()) return E_FAIL;
    *offline = it->second;
    return S_OK;
}

HRESULT SnapshotRegistry::Remove(const std::wstring& key) {
    SnapshotFileTablePtr removed;  // released after the lock is left
    {
        ReaderWriterLock::WriteGuard guard(m_lock);
        m_offline.erase(key);
        auto it = m_tables.find(key);
        if (it == m_tables.end()) return E_INVALIDARG;
        removed = std::move(it->second);
        m_tables.erase(it);
    }
    return S_OK;
}

void SnapshotRegistry::RemoveAll() {
    std::map<std::wstring, SnapshotFileTablePtr> removed;
    {
        ReaderWriterLock::WriteGuard guard(m_lock);
        removed.swap(m_tables);
        m_offline.clear();
    }
}

size_t SnapshotRegistry::Count() {
    ReaderWriterLock::ReadGuard guard(m_lock);
    return m_tables.size();
}

SnapshotRegistry& ProcessSnapshotRegistry() {
    // Destroyed when the module unloads (or the process ends), removing what is left. Its locks
    // are platform objects whose tables outlive every module.
    static SnapshotRegistry registry;
    return registry;
}

}  // namespace snapvue
