/*
 * Emulates the Win32 registry functions over a database file: keys and values are rows found by
 * their folded names, and handles are numbers handed out from a process-wide table. Each API
 * function checks its arguments and then runs its body through WithStore, which takes the one
 * registry mutex, checks the handle, opens the store on first use and calls the body. The body
 * resolves the handle to a key id with Base inside Db::Transact and reads or writes rows; results
 * are copied into the caller's buffers only after the transaction. Encode and Decode convert
 * between the API's wide text and the UTF-8 kept in the store.
 */
#include "platform/registry/registry.h"

#include <pthread.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/registry/key_names.h"
#include "platform/registry/registry_db.h"
#include "platform/registry/store.h"

namespace {

using snapvue::registry::Db;
using snapvue::registry::FoldName;
using snapvue::registry::Query;

// Fixed ids of the two roots in the keys table; HKEY_CLASSES_ROOT is no root of its own but the
// key SOFTWARE\Classes under the machine root.
constexpr std::int64_t kMachineRoot = 1;
constexpr std::int64_t kUserRoot = 2;
// Handles live far above the predefined roots (0x80000000...) and are never reused.
constexpr std::uintptr_t kFirstHandle = std::uintptr_t{1} << 32;
// Successive handles differ by this step, and the counter only grows.
constexpr std::uintptr_t kHandleStep = 16;

// Only these three predefined keys are recognised; any other predefined HKEY is looked up as an
// ordinary handle and fails.
bool IsPredefined(HKEY key) {
    return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT;
}

// Now as a FILETIME count: 100 ns ticks since 1601-01-01.
std::int64_t Now() {
    using namespace std::chrono;
    // The tick count at the Unix epoch, to which the 100 ns ticks since then are added; precision
    // below 100 ns is truncated.
    constexpr std::int64_t kUnixEpochTicks = 116444736000000000;
    auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return kUnixEpochTicks + since / 100;
}

void SetFileTime(PFILETIME out, std::int64_t ticks) {
    if (out == nullptr) return;
    // Splits the 64-bit count into the two FILETIME halves; a null output is skipped, so callers
    // pass optional pointers straight in.
    auto value = static_cast<std::uint64_t>(ticks);
    out->dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    out->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

// XDG_DATA_HOME counts only when it is absolute; otherwise HOME decides, then the password entry
// of the user, and with none of them the result is empty.
std::string StoreFolderFromHome() {
    const char* data = getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/snapvue";
    const char* home = getenv("HOME");
    std::string homeFolder = home != nullptr ? home : "";
    if (homeFolder.empty()) {
        std::array<char, 4096> buffer{};
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr) {
            homeFolder = found->pw_dir;
        }
    }
    if (homeFolder.empty()) return {};
    return homeFolder + "/.local/share/snapvue";
}

// SNAPVUE_REGISTRY names the file directly, and no folder is made for it; otherwise the file is
// registry.db in the data folder, which is created when asked. An empty result means no path could
// be formed.
std::string StorePath(bool createFolder) {
    const char* named = getenv("SNAPVUE_REGISTRY");
    if (named != nullptr && named[0] != '\0') return named;
    std::string folder = StoreFolderFromHome();
    if (folder.empty()) return {};
    if (createFolder) {
        std::error_code ignored;
        // Errors are ignored here; a folder that cannot be made shows up when the store fails to
        // open.
        std::filesystem::create_directories(folder, ignored);
    }
    return folder + "/registry.db";
}

// A value as the API sees it: its type and its bytes (text as wchar_t with one NUL).
struct ApiValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// A value as the store keeps it: text as UTF-8 without its terminator, DWORD as an integer,
// anything else as a blob.
struct StoredValue {
    DWORD type = REG_NONE;
    enum class Kind { Text, Integer, Blob } kind = Kind::Blob;
    std::string text;
    std::int64_t number = 0;
    // The size the API reports for the value, kept so RegQueryInfoKeyW can give the largest value
    // size without decoding rows.
    std::int64_t apiBytes = 0;
};

bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// Converts the caller's bytes into the stored form; out is meaningful only on ERROR_SUCCESS.
LONG Encode(DWORD type, const BYTE* data, DWORD bytes, StoredValue& out) {
    if (data == nullptr && bytes != 0) return ERROR_INVALID_PARAMETER;
    out.type = type;
    if (IsText(type)) {
        // Text must be a whole number of wchar_t units; if sizeof(wchar_t) is 4, a 10-byte text is
        // refused.
        if (bytes % sizeof(wchar_t) != 0) return ERROR_INVALID_PARAMETER;
        std::wstring text(bytes / sizeof(wchar_t), L'\0');
        if (bytes != 0) std::memcpy(text.data(), data, bytes);
        // At most one terminating NUL is dropped, and apiBytes counts one back, so "ab" written
        // with or without its NUL reports 3 characters' worth of bytes.
        if (!text.empty() && text.back() == L'\0') text.pop_back();
        out.kind = StoredValue::Kind::Text;
        out.text = snapvue::WideToUtf8(text);
        out.apiBytes = static_cast<std::int64_t>((text.size() + 1) * sizeof(wchar_t));
    } else if (type == REG_DWORD) {
        // A DWORD must be exactly its own size; the stored integer is never negative, since it
        // comes from an unsigned 32-bit number.
        if (bytes != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
        DWORD number = 0;
        std::memcpy(&number, data, sizeof number);
        out.kind = StoredValue::Kind::Integer;
        out.number = number;
        out.apiBytes = sizeof(DWORD);
    } else {
        out.kind = StoredValue::Kind::Blob;
        // A blob reuses the text field as raw bytes; empty data leaves it empty.
        if (bytes != 0) out.text.assign(reinterpret_cast<const char*>(data), bytes);
        out.apiBytes = bytes;
    }
    return ERROR_SUCCESS;
}

// Reads the type and data columns of a vals row into the API form.
ApiValue Decode(const Query& row, int typeColumn, int dataColumn) {
    ApiValue value;
    value.type = static_cast<DWORD>(row.Int(typeColumn));
    if (IsText(value.type)) {
        std::wstring text = snapvue::Utf8ToWide(row.Text(dataColumn));
        value.bytes.resize((text.size() + 1) * sizeof(wchar_t));
        std::memcpy(value.bytes.data(), text.c_str(), value.bytes.size());
    } else if (value.type == REG_DWORD) {
        auto number = static_cast<DWORD>(row.Int(dataColumn));
        value.bytes.resize(sizeof number);
        std::memcpy(value.bytes.data(), &number, sizeof number);
    } else {
        std::string_view blob = row.Blob(dataColumn);
        value.bytes.assign(blob.begin(), blob.end());
    }
    return value;
}

// The size protocol of RegQueryValueExW: no buffer -> size only; small buffer ->
// ERROR_MORE_DATA with the size needed.
LONG CopyData(const ApiValue& value, LPBYTE data, LPDWORD dataBytes) {
    auto needed = static_cast<DWORD>(value.bytes.size());
    if (data == nullptr) {
        // dataBytes may be null when only the type is wanted.
        if (dataBytes != nullptr) *dataBytes = needed;
        return ERROR_SUCCESS;
    }
    // Callers refuse data without dataBytes at the API entry, so dataBytes is non-null here.
    if (*dataBytes < needed) {
        *dataBytes = needed;
        return ERROR_MORE_DATA;
    }
    if (needed != 0) std::memcpy(data, value.bytes.data(), needed);
    *dataBytes = needed;
    return ERROR_SUCCESS;
}

// Copies a name with its NUL when it fits in *chars characters (NUL included); *chars then
// counts the characters without the NUL.
LONG CopyName(const std::wstring& name, LPWSTR out, LPDWORD chars) {
    // "Run" needs *chars of at least 4, and on success *chars becomes 3; when the name does not
    // fit, *chars is left unchanged.
    if (*chars < name.size() + 1) return ERROR_MORE_DATA;
    std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    *chars = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Keys have no class here: an empty one is reported.
LONG CopyEmptyClass(LPWSTR keyClass, LPDWORD classChars) {
    // Without a class buffer the length is reported as 0 when asked; with one, an empty string is
    // written when at least one character fits.
    if (keyClass == nullptr) {
        if (classChars != nullptr) *classChars = 0;
        return ERROR_SUCCESS;
    }
    if (classChars == nullptr) return ERROR_INVALID_PARAMETER;
    if (*classChars < 1) return ERROR_MORE_DATA;
    keyClass[0] = L'\0';
    *classChars = 0;
    return ERROR_SUCCESS;
}

// A handle's target: the id of the store it was opened on and its key row id.
struct OpenKey {
    std::int64_t store;
    std::int64_t key;
};

// The process-wide registry: the store connection and the table of open handles, both behind
// one mutex.
class Registry {
public:
    static Registry& Instance() {
        // Never destroyed, so that registry calls from other static destructors stay safe.
        static Registry* registry = new Registry;
        return *registry;
    }

    std::mutex& Mutex() { return m_mutex; }
    Db& Store() { return m_db; }

    // ERROR_INVALID_HANDLE unless key is predefined or an open handle; needs no store.
    LONG CheckHandle(HKEY key) const {
        if (IsPredefined(key)) return ERROR_SUCCESS;
        return m_handles.count(reinterpret_cast<std::uintptr_t>(key)) != 0 ? ERROR_SUCCESS
                                                                           : ERROR_INVALID_HANDLE;
    }

    // Opens the store lazily, creating its folder; when no path can be formed the answer is
    // ERROR_CANTOPEN.
    LONG Ready() {
        if (m_db.IsOpen()) return ERROR_SUCCESS;
        std::string path = StorePath(true);
        if (path.empty()) return ERROR_CANTOPEN;
        return m_db.Open(path);
    }

    // The key id that key stands for. HKEY_CLASSES_ROOT resolves on every call (another
    // process may have recreated it); createClasses makes it when it is missing.
    LONG Base(HKEY key, bool createClasses, std::int64_t& id) {
        if (key == HKEY_LOCAL_MACHINE) {
            id = kMachineRoot;
            return ERROR_SUCCESS;
        }
        if (key == HKEY_CURRENT_USER) {
            id = kUserRoot;
            return ERROR_SUCCESS;
        }
        if (key == HKEY_CLASSES_ROOT) {
            static constexpr std::wstring_view kClasses[] = {L"SOFTWARE", L"Classes"};
            bool created = false;
            return Walk(kMachineRoot, kClasses, createClasses, id, created);
        }
        auto found = m_handles.find(reinterpret_cast<std::uintptr_t>(key));
        if (found == m_handles.end()) return ERROR_INVALID_HANDLE;
        // A handle opened on a store with another id than the current one, or whose key row is
        // gone, answers ERROR_KEY_DELETED.
        if (found->second.store != m_db.StoreId() || !KeyExists(found->second.key)) {
            return ERROR_KEY_DELETED;
        }
        id = found->second.key;
        return ERROR_SUCCESS;
    }

    bool KeyExists(std::int64_t id) {
        Query query = m_db.Prepare("SELECT 1 FROM keys WHERE id = ?");
        return query.Bind(1, id).Step();
    }

    // The lookup is by folded name, so "Run" and "RUN" find the same row; 0 means no such child.
    std::int64_t FindChild(std::int64_t parent, const std::string& folded) {
        Query query = m_db.Prepare("SELECT id FROM keys WHERE parent = ? AND folded = ?");
        query.Bind(1, parent).BindText(2, folded);
        return query.Step() ? query.Int(0) : 0;
    }

    // Follows names down from base; create makes the missing keys (created tells whether
    // the last one was made).
    LONG Walk(std::int64_t base, std::span<const std::wstring_view> names, bool create,
              std::int64_t& id, bool& created) {
        // For an empty names list the loop does nothing: id is base and created stays false.
        created = false;
        std::int64_t at = base;
        for (std::wstring_view name : names) {
            std::string folded = FoldName(name);
            std::int64_t child = FindChild(at, folded);
            // created is overwritten for each segment, so in the end it describes only the last
            // name: creating A\B where A exists and B is new sets it true.
            created = child == 0;
            if (child == 0) {
                if (!create) return ERROR_FILE_NOT_FOUND;
                std::int64_t now = Now();
                Query insert = m_db.Prepare(
                    "INSERT INTO keys(parent, name, folded, written) VALUES (?, ?, ?, ?)");
                // A key keeps its name as written, for enumeration, and its folded form, for
                // lookup.
                insert.Bind(1, at).BindText(2, snapvue::WideToUtf8(name)).BindText(3, folded);
                insert.Bind(4, now).Run();
                child = m_db.LastInsertId();
                // Adding a child updates the parent's written time, as the other writers below do
                // for the key they change.
                Touch(at, now);
            }
            at = child;
        }
        id = at;
        return ERROR_SUCCESS;
    }

    void Touch(std::int64_t key, std::int64_t now) {
        m_db.Prepare("UPDATE keys SET written = ? WHERE id = ?").Bind(1, now).Bind(2, key).Run();
    }

    // The first handle is kFirstHandle and each one after adds kHandleStep, so no value is handed
    // out twice in a process.
    HKEY AddHandle(std::int64_t key) {
        std::uintptr_t value = m_nextHandle;
        m_handles.emplace(value, OpenKey{m_db.StoreId(), key});
        m_nextHandle += kHandleStep;
        return reinterpret_cast<HKEY>(value);
    }

    // Only the handle is forgotten; the key and its rows are not affected.
    bool RemoveHandle(HKEY key) {
        return m_handles.erase(reinterpret_cast<std::uintptr_t>(key)) != 0;
    }

private:
    Registry() {
        // A forked child must not use the parent's connection: it opens its own on first use.
        pthread_atfork([] { Instance().m_mutex.lock(); }, [] { Instance().m_mutex.unlock(); },
                       [] {
                           Registry& registry = Instance();
                           registry.m_db.Abandon();
                           registry.m_mutex.unlock();
                       });
        // Closing at exit folds the journal back into the store file.
        std::atexit([] {
            Registry& registry = Instance();
            // Closing under the mutex keeps another thread's call from running into the close.
            std::lock_guard lock(registry.m_mutex);
            registry.m_db.Close();
        });
    }

    std::mutex m_mutex;
    Db m_db;
    std::unordered_map<std::uintptr_t, OpenKey> m_handles;
    std::uintptr_t m_nextHandle = kFirstHandle;
};

// Runs f(registry) under the registry's lock with the store open, after checking that key is
// a handle at all; no exception leaves.
template <class F>
LONG WithStore(HKEY key, F&& f) noexcept {
    // The handle is checked before the store is opened, so a bad handle never causes the store
    // file to be created.
    try {
        Registry& registry = Registry::Instance();
        std::lock_guard lock(registry.Mutex());
        if (LONG error = registry.CheckHandle(key)) return error;
        if (LONG error = registry.Ready()) return error;
        return f(registry);
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    } catch (...) {
        // Any other exception from the store layer is reported as ERROR_BADDB.
        return ERROR_BADDB;
    }
}

bool ValueNameOk(LPCWSTR name) {
    // A null name is the default value; a name longer than kMaxValueNameChars is refused.
    return name == nullptr || std::wcslen(name) <= snapvue::registry::kMaxValueNameChars;
}

// The default value has an empty folded name, so a null and an empty name address the same value.
std::string FoldedValueName(LPCWSTR name) {
    return name == nullptr ? std::string() : FoldName(name);
}

LONG OpenOrCreate(HKEY key, LPCWSTR subKey, bool create, PHKEY result, LPDWORD disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::wstring_view> names;
    // A null subKey means the key itself: names stays empty and Walk returns the base.
    if (subKey != nullptr && !snapvue::registry::SplitKeyPath(subKey, names)) {
        return ERROR_INVALID_PARAMETER;
    }
    return WithStore(key, [&](Registry& registry) {
        std::int64_t id = 0;
        bool created = false;
        // The transaction is a writing one only when keys may be created; Base also creates
        // SOFTWARE\Classes for HKEY_CLASSES_ROOT in that case.
        LONG status = registry.Store().Transact(create, [&] {
            std::int64_t base = 0;
            if (LONG error = registry.Base(key, create, base)) return error;
            return registry.Walk(base, names, create, id, created);
        });
        if (status != ERROR_SUCCESS) return status;
        *result = registry.AddHandle(id);
        if (disposition != nullptr) {
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        }
        return ERROR_SUCCESS;
    });
}

// Deletes the key id and everything below it; keepTop keeps id itself (and its values go).
void DeleteBelow(Db& db, std::int64_t id, bool keepTop) {
    // The recursive query gathers id and all its descendants; the values of all of them are
    // deleted first, then the keys.
    db.Prepare(
          "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
          "  SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
          "DELETE FROM vals WHERE key IN tree")
        .Bind(1, id)
        .Run();
    // With keepTop the top id is excluded from the key delete; otherwise ?2 is 0, which matches no
    // row, so the top goes as well.
    db.Prepare(
          "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
          "  SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
          "DELETE FROM keys WHERE id IN tree AND id <> ?2")
        .Bind(1, id)
        .Bind(2, keepTop ? id : 0)
        .Run();
}

// 0 when there is no such row or its parent column is 0; RegDeleteKeyW takes 0 as a root.
std::int64_t ParentOf(Db& db, std::int64_t id) {
    Query query = db.Prepare("SELECT parent FROM keys WHERE id = ?");
    return query.Bind(1, id).Step() ? query.Int(0) : 0;
}

}  // namespace

// The reserved, class, options, access and security arguments are ignored: every key is
// non-volatile and fully accessible here.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM,
                     const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
    return OpenOrCreate(key, subKey, true, result, disposition);
}

// Opening never creates anything, so HKEY_CLASSES_ROOT must already exist for a path below it.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
    return OpenOrCreate(key, subKey, false, result, nullptr);
}

// Closing a predefined root is always accepted; any other handle closes once, and a second close
// gives ERROR_INVALID_HANDLE.
LONG RegCloseKey(HKEY key) {
    if (IsPredefined(key)) return ERROR_SUCCESS;
    try {
        Registry& registry = Registry::Instance();
        std::lock_guard lock(registry.Mutex());
        return registry.RemoveHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    } catch (...) {
        return ERROR_INVALID_HANDLE;
    }
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataBytes) {
    // data without dataBytes is refused; with neither, only the type is reported.
    if (data != nullptr && dataBytes == nullptr) return ERROR_INVALID_PARAMETER;
    if (!ValueNameOk(valueName)) return ERROR_INVALID_PARAMETER;
    return WithStore(key, [&](Registry& registry) {
        ApiValue value;
        // The lookup is by folded name, so the case of valueName does not matter.
        std::string folded = FoldedValueName(valueName);
        LONG status = registry.Store().Transact(false, [&] {
            std::int64_t id = 0;
            if (LONG error = registry.Base(key, false, id)) return error;
            Query query = registry.Store().Prepare(
                "SELECT type, data FROM vals WHERE key = ? AND folded = ?");
            query.Bind(1, id).BindText(2, folded);
            if (!query.Step()) return ERROR_FILE_NOT_FOUND;
            value = Decode(query, 0, 1);
            return ERROR_SUCCESS;
        });
        // Outputs are written only after the transaction succeeded; on failure *type and the
        // buffer are untouched.
        if (status != ERROR_SUCCESS) return status;
        if (type != nullptr) *type = value.type;
        return CopyData(value, data, dataBytes);
    });
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataBytes) {
    if (!ValueNameOk(valueName)) return ERROR_INVALID_PARAMETER;
    StoredValue stored;
    try {
        // Encoding happens before the lock, so bad input fails without touching the store.
        if (LONG error = Encode(type, data, dataBytes, stored)) return error;
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
    return WithStore(key, [&](Registry& registry) {
        std::string name = valueName != nullptr ? snapvue::WideToUtf8(valueName) : std::string();
        std::string folded = FoldedValueName(valueName);
        return registry.Store().Transact(true, [&] {
            std::int64_t id = 0;
            // Writing creates SOFTWARE\Classes on demand when the handle is HKEY_CLASSES_ROOT.
            if (LONG error = registry.Base(key, true, id)) return error;
            // An existing value keeps its name's case and its place in the enumeration.
            Query upsert = registry.Store().Prepare(
                "INSERT INTO vals(key, name, folded, type, data, bytes) VALUES (?, ?, ?, ?, ?, ?)"
                " ON CONFLICT(key, folded) DO UPDATE"
                " SET type = excluded.type, data = excluded.data, bytes = excluded.bytes");
            upsert.Bind(1, id).BindText(2, name).BindText(3, folded).Bind(4, stored.type);
            // The data column holds text, an integer or a blob according to kind, which Decode
            // reads back according to type.
            switch (stored.kind) {
                case StoredValue::Kind::Text:
                    upsert.BindText(5, stored.text);
                    break;
                case StoredValue::Kind::Integer:
                    upsert.Bind(5, stored.number);
                    break;
                case StoredValue::Kind::Blob:
                    upsert.BindBlob(5, stored.text.data(), stored.text.size());
                    break;
            }
            upsert.Bind(6, stored.apiBytes).Run();
            // Each write refreshes the key's written time.
            registry.Touch(id, Now());
            return ERROR_SUCCESS;
        });
    });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    if (!ValueNameOk(valueName)) return ERROR_INVALID_PARAMETER;
    return WithStore(key, [&](Registry& registry) {
        std::string folded = FoldedValueName(valueName);
        return registry.Store().Transact(true, [&] {
            std::int64_t id = 0;
            if (LONG error = registry.Base(key, false, id)) return error;
            Query find =
                registry.Store().Prepare("SELECT id FROM vals WHERE key = ? AND folded = ?");
            // Deleting a missing value gives ERROR_FILE_NOT_FOUND.
            if (!find.Bind(1, id).BindText(2, folded).Step()) return ERROR_FILE_NOT_FOUND;
            std::int64_t row = find.Int(0);
            registry.Store().Prepare("DELETE FROM vals WHERE id = ?").Bind(1, row).Run();
            registry.Touch(id, Now());
            return ERROR_SUCCESS;
        });
    });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    // Unlike RegDeleteTreeW, a subKey is required.
    if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<std::wstring_view> names;
    if (!snapvue::registry::SplitKeyPath(subKey, names)) return ERROR_INVALID_PARAMETER;
    // Deleting a predefined root itself is refused before the store is touched.
    if (names.empty() && IsPredefined(key)) return ERROR_ACCESS_DENIED;
    return WithStore(key, [&](Registry& registry) {
        Db& db = registry.Store();
        return db.Transact(true, [&] {
            std::int64_t base = 0, id = 0;
            bool created = false;
            if (LONG error = registry.Base(key, false, base)) return error;
            if (LONG error = registry.Walk(base, names, false, id, created)) return error;
            std::int64_t parent = ParentOf(db, id);
            // A key without a parent is a root and cannot be deleted.
            if (parent == 0) return ERROR_ACCESS_DENIED;
            Query children = db.Prepare("SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
            // Only a key without subkeys can be deleted; its values go with it.
            if (children.Bind(1, id).Step()) return ERROR_ACCESS_DENIED;
            DeleteBelow(db, id, false);
            registry.Touch(parent, Now());
            return ERROR_SUCCESS;
        });
    });
}

// A null or empty subKey empties the key itself: its subkeys and values go, the key stays and its
// time is updated. Otherwise the named key and everything below it go, and its parent's time is
// updated.
LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    std::vector<std::wstring_view> names;
    if (subKey != nullptr && !snapvue::registry::SplitKeyPath(subKey, names)) {
        return ERROR_INVALID_PARAMETER;
    }
    return WithStore(key, [&](Registry& registry) {
        Db& db = registry.Store();
        return db.Transact(true, [&] {
            std::int64_t base = 0, id = 0;
            bool created = false;
            if (LONG error = registry.Base(key, false, base)) return error;
            if (LONG error = registry.Walk(base, names, false, id, created)) return error;
            std::int64_t parent = ParentOf(db, id);
            DeleteBelow(db, id, names.empty());
            registry.Touch(names.empty() ? id : parent, Now());
            return ERROR_SUCCESS;
        });
    });
}

// Subkeys are enumerated in folded-name order, so index 0 is the first by folded name; adding or
// removing keys shifts the indexes.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPWSTR keyClass,
                   LPDWORD classChars, PFILETIME lastWriteTime) {
    if (name == nullptr || nameChars == nullptr) return ERROR_INVALID_PARAMETER;
    if (keyClass != nullptr && classChars == nullptr) return ERROR_INVALID_PARAMETER;
    return WithStore(key, [&](Registry& registry) {
        std::wstring found;
        std::int64_t written = 0;
        LONG status = registry.Store().Transact(false, [&] {
            std::int64_t id = 0;
            if (LONG error = registry.Base(key, false, id)) return error;
            Query query = registry.Store().Prepare(
                "SELECT name, written FROM keys WHERE parent = ? ORDER BY folded LIMIT 1 OFFSET ?");
            if (!query.Bind(1, id).Bind(2, index).Step()) return ERROR_NO_MORE_ITEMS;
            found = snapvue::Utf8ToWide(query.Text(0));
            written = query.Int(1);
            return ERROR_SUCCESS;
        });
        if (status != ERROR_SUCCESS) return status;
        // A name buffer that is too small gives ERROR_MORE_DATA, with nothing else written.
        if (LONG error = CopyName(found, name, nameChars)) return error;
        if (LONG error = CopyEmptyClass(keyClass, classChars)) return error;
        SetFileTime(lastWriteTime, written);
        return ERROR_SUCCESS;
    });
}

// Values are enumerated by row id, that is in order of creation; rewriting an existing name keeps
// its row and so its place.
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameChars, LPDWORD,
                   LPDWORD type, LPBYTE data, LPDWORD dataBytes) {
    if (valueName == nullptr || valueNameChars == nullptr) return ERROR_INVALID_PARAMETER;
    if (data != nullptr && dataBytes == nullptr) return ERROR_INVALID_PARAMETER;
    return WithStore(key, [&](Registry& registry) {
        std::wstring found;
        ApiValue value;
        LONG status = registry.Store().Transact(false, [&] {
            std::int64_t id = 0;
            if (LONG error = registry.Base(key, false, id)) return error;
            Query query = registry.Store().Prepare(
                "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
            if (!query.Bind(1, id).Bind(2, index).Step()) return ERROR_NO_MORE_ITEMS;
            found = snapvue::Utf8ToWide(query.Text(0));
            value = Decode(query, 1, 2);
            return ERROR_SUCCESS;
        });
        if (status != ERROR_SUCCESS) return status;
        // The name is copied before the data, so with a too-small data buffer the name is still
        // filled in.
        if (LONG error = CopyName(found, valueName, valueNameChars)) return error;
        if (type != nullptr) *type = value.type;
        return CopyData(value, data, dataBytes);
    });
}

LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classChars, LPDWORD, LPDWORD subKeys,
                      LPDWORD maxSubKeyChars, LPDWORD maxClassChars, LPDWORD values,
                      LPDWORD maxValueNameChars, LPDWORD maxValueBytes,
                      LPDWORD securityDescriptorBytes, PFILETIME lastWriteTime) {
    if (keyClass != nullptr && classChars == nullptr) return ERROR_INVALID_PARAMETER;
    return WithStore(key, [&](Registry& registry) {
        // Same order as outs below: subkeys, longest subkey name, values, longest value name,
        // largest value size.
        std::int64_t counts[5] = {};
        std::int64_t written = 0;
        LONG status = registry.Store().Transact(false, [&] {
            std::int64_t id = 0;
            if (LONG error = registry.Base(key, false, id)) return error;
            Db& db = registry.Store();
            Query keys = db.Prepare(
                "SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent = ?");
            keys.Bind(1, id).Step();
            counts[0] = keys.Int(0);
            counts[1] = keys.Int(1);
            Query vals = db.Prepare(
                "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(bytes), 0)"
                " FROM vals WHERE key = ?");
            vals.Bind(1, id).Step();
            counts[2] = vals.Int(0);
            counts[3] = vals.Int(1);
            // max(bytes) is the stored API size, so the largest value size needs no decoding.
            counts[4] = vals.Int(2);
            Query self = db.Prepare("SELECT written FROM keys WHERE id = ?");
            // A key whose row has vanished reports a written time of 0.
            written = self.Bind(1, id).Step() ? self.Int(0) : 0;
            return ERROR_SUCCESS;
        });
        if (status != ERROR_SUCCESS) return status;
        if (LONG error = CopyEmptyClass(keyClass, classChars)) return error;
        LPDWORD outs[5] = {subKeys, maxSubKeyChars, values, maxValueNameChars, maxValueBytes};
        for (int i = 0; i < 5; ++i) {
            if (outs[i] != nullptr) *outs[i] = static_cast<DWORD>(counts[i]);
        }
        // No classes or security descriptors are kept, so both report 0.
        if (maxClassChars != nullptr) *maxClassChars = 0;
        if (securityDescriptorBytes != nullptr) *securityDescriptorBytes = 0;
        SetFileTime(lastWriteTime, written);
        return ERROR_SUCCESS;
    });
}

namespace snapvue {

// Closes the connection under the lock; the next registry call opens it again through Ready.
void CloseRegistryStore() {
    Registry& registry = Registry::Instance();
    std::lock_guard lock(registry.Mutex());
    registry.Store().Close();
}

// The path of the open store, or else where it would be, without creating the folder; empty when
// none can be formed or on any exception.
std::string RegistryStorePath() {
    try {
        Registry& registry = Registry::Instance();
        std::lock_guard lock(registry.Mutex());
        if (registry.Store().IsOpen()) return registry.Store().Path();
        return StorePath(false);
    } catch (...) {
        return {};
    }
}

}  // namespace snapvue
