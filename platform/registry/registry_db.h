// The SQLite connection under the registry: opening and creating the store, cached prepared
// statements and transactions that wait out other connections. Internal to the registry; not
// thread-safe by itself (the registry serialises every use behind one mutex).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/hresult.h"

struct sqlite3;
struct sqlite3_stmt;

namespace snapvue::registry {

// Thrown by Query inside a transaction body when SQLite fails; Db::Transact maps it to a
// Win32 code. Never leaves the registry.
struct DbError {
    int code;
};

// One use of a cached prepared statement: bindings and the cursor are reset when it goes.
class Query {
public:
    explicit Query(sqlite3_stmt* statement) : m_statement(statement) {}
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Bind(int index, std::int64_t value);
    Query& BindText(int index, std::string_view text);
    Query& BindBlob(int index, const void* data, std::size_t bytes);

    // Advances to the next row: true when there is one, false when done. Throws DbError.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();

    std::int64_t Int(int column) const;
    std::string_view Text(int column) const;
    std::string_view Blob(int column) const;

private:
    sqlite3_stmt* m_statement;
};

class Db {
public:
    Db() = default;
    ~Db() { Close(); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Opens (creating if needed) the store at path, in WAL mode, and makes its schema: the
    // roots HKEY_LOCAL_MACHINE (key id 1) and HKEY_CURRENT_USER (key id 2) and the key
    // HKEY_LOCAL_MACHINE\SOFTWARE\Classes. Returns ERROR_SUCCESS, ERROR_CANTOPEN (the file
    // cannot be opened or created) or ERROR_BADDB (not a store of ours, or damaged); on
    // failure nothing stays open.
    LONG Open(const std::string& path);
    void Close();
    // Forgets the connection without closing it (in a forked child, where closing would
    // disturb the parent's use of the store); the next Open makes a new one.
    void Abandon();
    bool IsOpen() const { return m_db != nullptr; }
    const std::string& Path() const { return m_path; }
    // A random number made with the store, telling one store file from another.
    std::int64_t StoreId() const { return m_storeId; }

    // Runs body in one transaction (a write transaction taken up front when write is set) and
    // commits when it returns ERROR_SUCCESS, else rolls back. While other connections hold the
    // store, waits and re-runs body (so body must only publish results after success).
    // SQLite failures become ERROR_BADDB (damaged store), ERROR_CANTWRITE / ERROR_CANTREAD;
    // std::bad_alloc becomes ERROR_OUTOFMEMORY.
    LONG Transact(bool write, const std::function<LONG()>& body);

    // A cached statement for sql (a string literal: statements are cached by its address).
    Query Prepare(const char* sql);
    std::int64_t LastInsertId() const;

private:
    void Execute(const char* sql);
    void MakeSchema();

    sqlite3* m_db = nullptr;
    std::string m_path;
    std::int64_t m_storeId = 0;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;
};

}  // namespace snapvue::registry
