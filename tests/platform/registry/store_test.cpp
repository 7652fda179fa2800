/*
 * Exercises the registry store that the registry calls keep in an SQLite file, checking that
 * values and open handles outlive closing and reopening the store and that key and value names
 * match regardless of case. It also checks the store's file modes, its on-disk format, its error
 * codes for unusable stores, how it picks its default path and how it behaves across fork,
 * concurrent processes and threads. The StoreFile fixture points SNAPVUE_REGISTRY at a file in a
 * fresh temporary folder and then calls CloseRegistryStore, so the next registry call opens that
 * file. Tests that switch stores repeat the same two steps in that order.
 */
#include "platform/registry/store.h"

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/reg_key.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/temp_dir.h"

// posix_spawn below needs the current environment, including variables set with setenv just before
// the call.
extern char** environ;

namespace {

using snapvue::test::GetText;
using snapvue::test::MakeKey;
using snapvue::test::SavedEnv;
using snapvue::test::SetDword;
using snapvue::test::SetText;

// Each test gets store files of its own in a temporary folder.
class StoreFile : public testing::Test {
protected:
    void SetUp() override { Use(m_dir.Path() / "store.db"); }
    // Runs before members are destroyed, so the store closes before m_dir deletes its folder.
    void TearDown() override { snapvue::CloseRegistryStore(); }

    // Makes path the store that the next registry call opens.
    static void Use(const std::filesystem::path& path) {
        setenv("SNAPVUE_REGISTRY", path.c_str(), 1);
        // Must come after setenv: the open connection is dropped and the next registry call reads
        // the new path.
        snapvue::CloseRegistryStore();
    }

    // Declared before m_dir, so SNAPVUE_REGISTRY is restored after the temporary folder is
    // removed.
    SavedEnv m_savedStore{"SNAPVUE_REGISTRY"};
    snapvue::test::TempDir m_dir;
};

TEST_F(StoreFile, ValuesAndHandlesSurviveReopening) {
    // The accented path is opened again with other letter cases, which checks that name matching
    // folds case beyond ASCII.
    HKEY key = MakeKey(HKEY_CURRENT_USER, L"Software\\Persist\\\u00C9t\u00E9");
    // The emoji lies above U+FFFF, so the text must round-trip characters outside the basic plane.
    ASSERT_EQ(SetText(key, L"Text", L"caf\u00E9 \U0001F600"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, L"Expand", L"%TEMP%", REG_EXPAND_SZ), ERROR_SUCCESS);
    // The high bit is set, so the check at the end catches a sign or width change in stored
    // integers.
    ASSERT_EQ(SetDword(key, L"Number", 0x80000001), ERROR_SUCCESS);
    // Zero and 255 bytes check that binary data is kept byte for byte and is not cut at a NUL.
    const BYTE blob[] = {0, 255, 0, 7};
    ASSERT_EQ(RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
    RegCloseKey(MakeKey(HKEY_CLASSES_ROOT, L"Persisted.Class"));

    // Closed while key is still open; the path is then read back from the environment, not from an
    // open connection.
    snapvue::CloseRegistryStore();
    EXPECT_EQ(snapvue::RegistryStorePath(), (m_dir.Path() / "store.db").string());

    // The handle made before closing still works on the reopened store.
    EXPECT_EQ(GetText(key, L"TEXT"), L"caf\u00E9 \U0001F600");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Handle closed, so this reopen finds the key by path alone, spelled with different case.
    snapvue::CloseRegistryStore();
    snapvue::RegKey reopened;
    ASSERT_EQ(reopened.Open(HKEY_CURRENT_USER, L"SOFTWARE\\persist\\\u00E9T\u00C9"), ERROR_SUCCESS);
    std::wstring text;
    DWORD number = 0;
    EXPECT_EQ(reopened.QueryString(L"Expand", text), ERROR_SUCCESS);
    EXPECT_EQ(text, L"%TEMP%");
    EXPECT_EQ(reopened.QueryDword(L"Number", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 0x80000001u);
    BYTE back[4] = {};
    DWORD bytes = sizeof back;
    // bytes comes back as the stored length, so the comparison also catches a size change.
    ASSERT_EQ(RegQueryValueExW(reopened.Get(), L"Blob", nullptr, nullptr, back, &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(back, back + bytes), std::vector<BYTE>(blob, blob + sizeof blob));
    EXPECT_TRUE(snapvue::test::KeyExists(HKEY_CLASSES_ROOT, L"persisted.class"));
}

// The store stays readable with the sqlite3 tool: text as UTF-8, DWORD as an integer.
TEST_F(StoreFile, NewStoreIsReadableByItsOwnerOnly) {
    const mode_t previous = umask(0);  // the mode must not depend on the caller's mask
    RegCloseKey(MakeKey(HKEY_CURRENT_USER, L"Software\\Private"));
    umask(previous);
    // The main file must exist; the WAL and shared-memory side files are checked only when they
    // exist.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        struct stat info {};
        std::string path = (m_dir.Path() / "store.db").string() + suffix;
        if (suffix[0] != '\0' && stat(path.c_str(), &info) != 0) continue;  // not made yet
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // Only permission bits are compared: owner read and write, nothing for group or others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST_F(StoreFile, StoreKeepsTextAsUtf8AndNumbersAsIntegers) {
    HKEY key = MakeKey(HKEY_CURRENT_USER, L"Readable");
    ASSERT_EQ(SetText(key, L"Text", L"caf\u00E9"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, L"Number", 12345), ERROR_SUCCESS);
    RegCloseKey(key);
    // Closes the store's own connection before the test opens the file directly, read-only.
    snapvue::CloseRegistryStore();

    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2((m_dir.Path() / "store.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    // typeof(data) reports the SQLite storage class, and CAST AS BLOB yields the stored bytes, so
    // "café" appears as its UTF-8 bytes.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT vals.name, typeof(data), CAST(data AS BLOB) FROM vals"
                                 " JOIN keys ON keys.id = vals.key WHERE keys.name = 'Readable'"
                                 " ORDER BY vals.name",
                                 -1, &query, nullptr),
              SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(query) == SQLITE_ROW) {
        // Reads each column by its byte length rather than up to a NUL.
        auto text = [&](int column) {
            return std::string(static_cast<const char*>(sqlite3_column_blob(query, column)),
                               sqlite3_column_bytes(query, column));
        };
        rows.push_back(text(0) + "|" + text(1) + "|" + text(2));
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    // ORDER BY vals.name puts Number before Text.
    EXPECT_EQ(rows, (std::vector<std::string>{"Number|integer|12345", "Text|text|caf\xC3\xA9"}));
}

// A handle belongs to the store it was made in: elsewhere it reports ERROR_KEY_DELETED (1018), and
// it works again once its own store returns.
TEST_F(StoreFile, HandlesOfAnotherStoreAnswerKeyDeleted) {
    HKEY first = MakeKey(HKEY_CURRENT_USER, L"First");
    ASSERT_EQ(SetText(first, L"v", L"one"), ERROR_SUCCESS);

    Use(m_dir.Path() / "other.db");
    EXPECT_EQ(GetText(first, L"v"), L"<error 1018>");
    EXPECT_FALSE(snapvue::test::KeyExists(HKEY_CURRENT_USER, L"First"));
    // A key with the same path in the other store does not revive the old handle.
    RegCloseKey(MakeKey(HKEY_CURRENT_USER, L"First"));
    EXPECT_EQ(SetText(first, L"v", L"lost"), ERROR_KEY_DELETED);

    Use(m_dir.Path() / "store.db");
    EXPECT_EQ(GetText(first, L"v"), L"one");
    EXPECT_EQ(RegCloseKey(first), ERROR_SUCCESS);
}

TEST_F(StoreFile, UnusableStoresGiveErrorsAndLaterCallsRecover) {
    HKEY good = MakeKey(HKEY_CURRENT_USER, L"Good");
    std::filesystem::create_directories(m_dir.Path() / "folder");
    std::string garbage(4096, 'x');
    m_dir.WriteFile("garbage.db", garbage);

    // A database of some other schema version is not ours.
    std::string future = (m_dir.Path() / "future.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(future.c_str(), &db), SQLITE_OK);
    // The meta table claims schema 99, so the file is valid SQLite that the store must reject as
    // not its own.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE meta(name TEXT PRIMARY KEY, value);"
                           "INSERT INTO meta VALUES ('schema', 99), ('store', 1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    struct Case {
        std::string file;
        LONG expected;
    } cases[] = {
        {"folder", ERROR_CANTOPEN},
        {"missing-folder/store.db", ERROR_CANTOPEN},
        {"garbage.db", ERROR_BADDB},
        {"future.db", ERROR_BADDB},
    };
    // Each case fails key creation, a write under a predefined root and a read through a handle
    // made earlier, all with the same code.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Use(m_dir.Path() / c.file);
        HKEY key = nullptr;
        EXPECT_EQ(
            RegCreateKeyExW(HKEY_CURRENT_USER, L"K", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            c.expected);
        // A failed create leaves the output handle null.
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(SetText(HKEY_CLASSES_ROOT, L"v", L"x"), c.expected);
        EXPECT_EQ(GetText(good, L"v"), L"<error " + std::to_wstring(c.expected) + L">");
        // Closing a predefined root handle succeeds even with no usable store.
        EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS) << "needs no store";
    }
    // Rejecting the garbage file leaves it untouched, not truncated or overwritten.
    EXPECT_EQ(std::filesystem::file_size(m_dir.Path() / "garbage.db"), garbage.size());

    // Returning to a good store recovers, and the handle made before the failures still works.
    Use(m_dir.Path() / "store.db");
    EXPECT_EQ(SetText(good, L"v", L"back"), ERROR_SUCCESS);
    EXPECT_EQ(GetText(good, L"v"), L"back");
    EXPECT_EQ(RegCloseKey(good), ERROR_SUCCESS);
}

TEST_F(StoreFile, DefaultStoreFollowsXdgDataHomeThenHome) {
    SavedEnv savedXdg("XDG_DATA_HOME");
    SavedEnv savedHome("HOME");
    // Without SNAPVUE_REGISTRY the default path applies; the fixture's SavedEnv restores the
    // variable afterwards.
    unsetenv("SNAPVUE_REGISTRY");
    const std::filesystem::path root = m_dir.Path();
    const std::string xdg = (root / "xdg").string();
    struct Case {
        const char* xdg;  // null: unset
        std::filesystem::path expected;
    } cases[] = {
        {xdg.c_str(), root / "xdg/snapvue/registry.db"},
        {nullptr, root / "home/.local/share/snapvue/registry.db"},
        {"", root / "home/.local/share/snapvue/registry.db"},
        {"relative/ignored", root / "home/.local/share/snapvue/registry.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        // Both folders are removed each round, so the exists checks see only this case's file, and
        // the store must create any missing parent folders.
        std::filesystem::remove_all(root / "xdg");
        std::filesystem::remove_all(root / "home");
        std::filesystem::create_directories(root / "home");
        setenv("HOME", (root / "home").c_str(), 1);
        if (c.xdg != nullptr) {
            setenv("XDG_DATA_HOME", c.xdg, 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        // Closing makes the next call work out the path again from the changed variables.
        snapvue::CloseRegistryStore();
        EXPECT_EQ(snapvue::RegistryStorePath(), c.expected.string());
        EXPECT_FALSE(std::filesystem::exists(c.expected)) << "asking for the path opens nothing";
        // The first write opens the store, and that creates the file.
        EXPECT_EQ(SetDword(HKEY_CURRENT_USER, L"v", 1), ERROR_SUCCESS);
        EXPECT_TRUE(std::filesystem::exists(c.expected));
        EXPECT_EQ(snapvue::RegistryStorePath(), c.expected.string());
        snapvue::CloseRegistryStore();
    }
}

TEST_F(StoreFile, ForkedChildUsesAConnectionOfItsOwn) {
    HKEY key = MakeKey(HKEY_CURRENT_USER, L"Forked");
    ASSERT_EQ(SetText(key, L"parent", L"before"), ERROR_SUCCESS);
    // The child inherits the parent's open handle and store state, and must still read and write
    // through them.
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        bool ok = GetText(key, L"parent") == L"before" &&
                  SetText(key, L"child", L"from child") == ERROR_SUCCESS;
        // _exit skips static destructors and gtest's exit handling in the child; only the exit
        // status reports the result.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    // The parent sees the child's write and can still write afterwards.
    EXPECT_EQ(GetText(key, L"child"), L"from child");
    EXPECT_EQ(SetText(key, L"parent", L"after"), ERROR_SUCCESS);
    EXPECT_EQ(GetText(key, L"parent"), L"after");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Writes `count` values named after `writer` into HKCU\Shared\Values, creating keys that
// other writers create at the same moment.
void WriteShare(int writer, int count) {
    snapvue::RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Shared\\Values"), ERROR_SUCCESS);
    for (int i = 0; i < count; ++i) {
        // Names and numbers encode writer and index: writer 2, index 7 gives "w2-7" holding
        // 200007.
        std::wstring name = L"w" + std::to_wstring(writer) + L"-" + std::to_wstring(i);
        ASSERT_EQ(key.SetDword(name.c_str(), static_cast<DWORD>(writer * 100000 + i)),
                  ERROR_SUCCESS)
            << "writer " << writer << " value " << i;
        // Every tenth index creates Shared\Keys\k(i/10), the same names in every writer, so
        // writers race to create the same keys; 150 values give k0 to k14.
        if (i % 10 == 0) {
            std::wstring path = L"Shared\\Keys\\k" + std::to_wstring(i / 10);
            snapvue::RegKey sub;
            ASSERT_EQ(sub.Create(HKEY_CURRENT_USER, path.c_str()), ERROR_SUCCESS);
        }
    }
}

// Checks that every writer's values are all there.
void ExpectAllShares(int writers, int count) {
    snapvue::RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"Shared\\Values"), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Every name is distinct, so the count is writers times count, e.g. 4 × 150 = 600.
    EXPECT_EQ(values, static_cast<DWORD>(writers * count));
    // Counts mismatches instead of expecting each one, keeping the output short.
    int wrong = 0;
    for (int writer = 0; writer < writers; ++writer) {
        for (int i = 0; i < count; ++i) {
            std::wstring name = L"w" + std::to_wstring(writer) + L"-" + std::to_wstring(i);
            DWORD number = 0;
            if (key.QueryDword(name.c_str(), number) != ERROR_SUCCESS ||
                number != static_cast<DWORD>(writer * 100000 + i)) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    DWORD subKeys = 0;
    snapvue::RegKey keys;
    ASSERT_EQ(keys.Open(HKEY_CURRENT_USER, L"Shared\\Keys"), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKeyW(keys.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Rounds up: 150 values give indexes 0, 10, …, 140, so 15 keys.
    EXPECT_EQ(subKeys, static_cast<DWORD>((count + 9) / 10));
}

constexpr int kChildren = 3;
constexpr int kPerWriter = 150;

// Run only as a child of ConcurrentProcessesLoseNoWrites, which names the store, the writer
// and a pipe whose end tells all children to start at once.
TEST(RegistryChild, WritesItsShare) {
    const char* store = getenv("SNAPVUE_TEST_CHILD_STORE");
    // Skipped in normal runs, where the parent has not set the variables.
    if (store == nullptr) GTEST_SKIP() << "runs as a child of ConcurrentProcessesLoseNoWrites";
    // Points this process at the parent's store before the first registry call.
    setenv("SNAPVUE_REGISTRY", store, 1);
    snapvue::CloseRegistryStore();
    int writer = atoi(getenv("SNAPVUE_TEST_CHILD_WRITER"));
    int start = atoi(getenv("SNAPVUE_TEST_CHILD_START"));
    char byte = 0;
    // read returns 0 only at end of file, once no process holds the write end; it blocks until the
    // parent closes it.
    ASSERT_EQ(read(start, &byte, 1), 0) << "the parent closes the pipe to start";
    WriteShare(writer, kPerWriter);
}

TEST_F(StoreFile, ConcurrentProcessesLoseNoWrites) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // FD_CLOEXEC keeps the children from inheriting the write end; otherwise each child would hold
    // one and never see end of file.
    ASSERT_EQ(fcntl(pipeEnds[1], F_SETFD, FD_CLOEXEC), 0);
    // The children rerun this same test binary, filtered to the child test.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=RegistryChild.WritesItsShare";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    std::vector<pid_t> children;
    {
        // These restore the three variables when the block ends, after every child has been
        // spawned with them.
        SavedEnv store("SNAPVUE_TEST_CHILD_STORE"), writer("SNAPVUE_TEST_CHILD_WRITER"),
            start("SNAPVUE_TEST_CHILD_START");
        setenv("SNAPVUE_TEST_CHILD_STORE", (m_dir.Path() / "store.db").c_str(), 1);
        // The read end has no FD_CLOEXEC, so its number stays valid in the children.
        setenv("SNAPVUE_TEST_CHILD_START", std::to_string(pipeEnds[0]).c_str(), 1);
        for (int child = 1; child <= kChildren; ++child) {
            setenv("SNAPVUE_TEST_CHILD_WRITER", std::to_string(child).c_str(), 1);
            pid_t pid = 0;
            ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
            children.push_back(pid);
        }
    }
    close(pipeEnds[0]);
    // Closing the last write end ends the pipe for every child at the same moment.
    close(pipeEnds[1]);  // every child starts now
    // The parent writes as writer 0 alongside the children, so four writers in all.
    WriteShare(0, kPerWriter);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    ExpectAllShares(kChildren + 1, kPerWriter);
}

TEST_F(StoreFile, ConcurrentThreadsLoseNoWrites) {
    constexpr int kThreads = 4;
    // Each thread waits until all kThreads have arrived, so the writes overlap.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &start] {
            start.arrive_and_wait();
            WriteShare(t, kPerWriter);
            // Readers and handle churn beside the writers.
            for (int i = 0; i < 20; ++i) {
                snapvue::RegKey key;
                EXPECT_EQ(key.Open(HKEY_CURRENT_USER, L"Shared\\Values"), ERROR_SUCCESS);
                wchar_t name[32];
                // The size is in characters and matches name; names such as "w3-149" fit easily.
                DWORD chars = 32;
                EXPECT_EQ(
                    RegEnumValueW(key.Get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
                    ERROR_SUCCESS);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    ExpectAllShares(kThreads, kPerWriter);
    // One more reopen: everything was written to the file.
    snapvue::CloseRegistryStore();
    ExpectAllShares(kThreads, kPerWriter);
}

}  // namespace
