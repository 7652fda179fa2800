/*
 * Wraps one SQLite connection to the registry store. Db opens or creates the file, turns on WAL,
 * makes or checks the schema, and keeps prepared statements in a cache keyed by their SQL. Query
 * borrows one cached statement to bind, step and read columns, and resets it when destroyed so the
 * next Prepare of the same SQL finds it clean. Every helper failure throws DbError. Transact
 * catches it, rolls back, retries while other connections hold the store and returns a Win32 code,
 * so callers do all their work inside a body passed to Transact after Open succeeded.
 */
#include "platform/registry/registry_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <thread>
#include <vector>

namespace snapvue::registry {
namespace {

// How long one call waits for other connections before it gives up. Long on purpose: a
// writer that gives up loses its write.
constexpr auto kBusyDeadline = std::chrono::seconds(60);
// SQLite's own busy handler waits up to this long per statement before answering busy; the loops
// in Open and Transact then retry until kBusyDeadline.
constexpr int kBusyTimeoutMs = 2000;
constexpr std::int64_t kSchemaVersion = 1;

// Masks to the primary code because Open turns on extended codes, e.g. SQLITE_BUSY_SNAPSHOT is
// 517, and 517 & 0xFF is 5, SQLITE_BUSY.
bool IsBusy(int code) {
    int primary = code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// A busy code that outlived the deadline falls to the default case, so it reports as an I/O
// failure in the direction of the transaction.
LONG ErrorFor(int code, bool write) {
    switch (code & 0xFF) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
        case SQLITE_SCHEMA:
            return ERROR_BADDB;
        case SQLITE_NOMEM:
            return ERROR_OUTOFMEMORY;
        default:
            return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

// Turning every non-OK code into DbError lets Transact handle all failures in one catch.
void Check(int code) {
    if (code != SQLITE_OK) throw DbError{code};
}

}  // namespace

// Returns the shared cached statement to a clean state for the next Prepare of the same SQL and
// ends any read it held open.
Query::~Query() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

Query& Query::Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(m_statement, index, value));
    return *this;
}

Query& Query::BindText(int index, std::string_view text) {
    // A non-null pointer even for "" so that SQLite stores an empty text, not NULL.
    const char* data = text.empty() ? "" : text.data();
    Check(
        sqlite3_bind_text64(m_statement, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

// As in BindText: a zero-length blob binds a static byte so SQLite stores an empty blob rather
// than NULL.
Query& Query::BindBlob(int index, const void* data, std::size_t bytes) {
    static const char empty = 0;
    Check(sqlite3_bind_blob64(m_statement, index, bytes == 0 ? &empty : data, bytes,
                              SQLITE_TRANSIENT));
    return *this;
}

// Any code other than a row or done throws, busy included, so Transact retries the whole
// transaction, not one step.
bool Query::Step() {
    int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    throw DbError{code};
}

void Query::Run() {
    while (Step()) {
    }
}

std::int64_t Query::Int(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

// The view points into SQLite's memory, valid only until the statement steps or resets; a NULL
// column gives an empty view.
std::string_view Query::Text(int column) const {
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (text == nullptr) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column))};
}

std::string_view Query::Blob(int column) const {
    auto data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    if (data == nullptr) return {};
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column))};
}

LONG Db::Open(const std::string& path) {
    Close();
    // The store holds credentials: a new one is readable by its owner only (SQLite gives its
    // journal files the same mode). An existing file keeps the mode it has.
    int created = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created >= 0) ::close(created);
    sqlite3* db = nullptr;
    int code =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_close(db);
        return ERROR_CANTOPEN;
    }
    m_db = db;
    m_path = path;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);

    // WAL keeps the store consistent through crashes and lets readers run beside a writer;
    // NORMAL sync never corrupts it (a power cut may lose the last commits, a process crash
    // loses nothing).
    auto deadline = std::chrono::steady_clock::now() + kBusyDeadline;
    while (true) {
        code = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr,
                            nullptr, nullptr);
        if (!IsBusy(code) || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    LONG result = ERROR_SUCCESS;
    if (code != SQLITE_OK) {
        result = ErrorFor(code, true) == ERROR_BADDB ? ERROR_BADDB : ERROR_CANTOPEN;
    } else {
        // A write transaction keeps two processes opening the same new store from both inserting
        // the roots.
        result = Transact(true, [this] {
            MakeSchema();
            return ERROR_SUCCESS;
        });
        if (result != ERROR_SUCCESS && result != ERROR_BADDB) result = ERROR_CANTOPEN;
    }
    if (result != ERROR_SUCCESS) Close();
    return result;
}

void Db::MakeSchema() {
    Execute(
        "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value);"
        "CREATE TABLE IF NOT EXISTS keys("
        "  id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
        "  name TEXT NOT NULL, folded TEXT NOT NULL, written INTEGER NOT NULL DEFAULT 0);"
        "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, folded);"
        "CREATE TABLE IF NOT EXISTS vals("
        "  id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
        "  name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data,"
        "  bytes INTEGER NOT NULL);"
        "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(key, folded);");
    {
        Query version = Prepare("SELECT value FROM meta WHERE name = 'schema'");
        if (version.Step()) {
            // A store with another schema version is treated as not ours and becomes ERROR_BADDB
            // through Transact.
            if (version.Int(0) != kSchemaVersion) throw DbError{SQLITE_NOTADB};
        } else {
            // A new store: its roots, and the key that HKEY_CLASSES_ROOT shows.
            Execute(
                "INSERT INTO meta(name, value) VALUES ('schema', 1), ('store', random());"
                "INSERT INTO keys(id, parent, name, folded) VALUES"
                "  (1, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),"
                "  (2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
                "  (3, 1, 'SOFTWARE', 'software'),"
                "  (4, 3, 'Classes', 'classes');");
        }
    }
    // A new store gets a random id once, when created; it is read back on every open, and a
    // missing row counts as damage.
    Query store = Prepare("SELECT value FROM meta WHERE name = 'store'");
    if (!store.Step()) throw DbError{SQLITE_CORRUPT};
    m_storeId = store.Int(0);
}

void Db::Close() {
    // Statements are finalized first because SQLite will not close a connection that still has
    // statements.
    for (auto& [sql, statement] : m_statements) sqlite3_finalize(statement);
    m_statements.clear();
    if (m_db != nullptr) sqlite3_close(m_db);
    m_db = nullptr;
    m_path.clear();
    m_storeId = 0;
}

// Forgets the connection without finalizing or closing anything; if remembering the handle fails
// it is simply dropped.
void Db::Abandon() {
    // Kept reachable on purpose: the connection belongs to the parent process.
    static std::vector<sqlite3*>* abandoned = new std::vector<sqlite3*>;
    if (m_db != nullptr) {
        try {
            abandoned->push_back(m_db);
        } catch (...) {
        }
    }
    m_statements.clear();
    m_db = nullptr;
    m_path.clear();
    m_storeId = 0;
}

void Db::Execute(const char* sql) {
    Check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr));
}

Query Db::Prepare(const char* sql) {
    auto found = m_statements.find(sql);
    if (found != m_statements.end()) return Query(found->second);
    sqlite3_stmt* statement = nullptr;
    // Each SQL is prepared once and then reused; if caching fails the statement is finalized
    // before the error goes on.
    Check(sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr));
    try {
        m_statements.emplace(sql, statement);
    } catch (...) {
        sqlite3_finalize(statement);
        throw;
    }
    return Query(statement);
}

std::int64_t Db::LastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

// A write begins IMMEDIATE so a busy store shows before the body runs. A body returning an error
// rolls back, so refused writes change nothing. The body may run several times, so it must keep
// its effects inside the database.
LONG Db::Transact(bool write, const std::function<LONG()>& body) {
    if (m_db == nullptr) return ERROR_CANTOPEN;
    auto deadline = std::chrono::steady_clock::now() + kBusyDeadline;
    auto pause = std::chrono::milliseconds(1);
    while (true) {
        int code = SQLITE_OK;
        try {
            Execute(write ? "BEGIN IMMEDIATE" : "BEGIN");
            LONG result = body();
            Execute(result == ERROR_SUCCESS ? "COMMIT" : "ROLLBACK");
            return result;
        } catch (const DbError& error) {
            code = error.code;
        } catch (const std::bad_alloc&) {
            code = SQLITE_NOMEM;
        }
        // A failed statement or COMMIT can leave the transaction open; rolling back here keeps the
        // next BEGIN from failing.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!IsBusy(code) || std::chrono::steady_clock::now() > deadline) {
            return ErrorFor(code, write);
        }
        std::this_thread::sleep_for(pause);
        // Backoff runs 1, 2, 4, 8, 16, 32, then 50 ms per retry until the 60 second deadline.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}  // namespace snapvue::registry
