// The store survives a writer killed in the middle of its writes: a process rewrites a group of
// settings values generation after generation and is killed with SIGKILL at a random moment;
// the store then opens with every value whole and no older than the last generation the writer
// reported finished.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/store.h"
#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using snapvue::test::MakeKey;
using snapvue::test::SavedEnv;

constexpr const wchar_t* kSettingsKey = L"Software\\Tervane\\VekTest\\SnapShot";
constexpr int kValues = 6;

std::wstring ValueName(int k) {
    return L"Setting" + std::to_wstring(k);
}

// The text of value k in generation g: long enough to span database pages, and every part of it
// names its generation, so a half-written value cannot pass for a whole one.
std::wstring Pattern(DWORD generation, int k) {
    std::wstring unit = L"<" + std::to_wstring(generation) + L":" + std::to_wstring(k) + L">";
    std::wstring text;
    while (text.size() < 3000) text += unit;
    return text;
}

// The generation value k holds, or -1 when it is missing or not a whole pattern.
long long GenerationOf(HKEY key, int k) {
    DWORD bytes = 0, type = 0;
    std::wstring name = ValueName(k);
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ || bytes < sizeof(wchar_t)) {
        return -1;
    }
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &bytes) != ERROR_SUCCESS) {
        return -1;
    }
    text.resize(bytes / sizeof(wchar_t) - 1);
    size_t colon = text.find(L':');
    if (text.empty() || text[0] != L'<' || colon == std::wstring::npos) return -1;
    DWORD generation = static_cast<DWORD>(std::stoul(text.substr(1, colon - 1)));
    return text == Pattern(generation, k) ? static_cast<long long>(generation) : -1;
}

// Run only as a child of SurvivesWritersKilledMidWrite: rewrites the values until killed and
// writes the number of each finished generation to the pipe it is given.
TEST(RegistryCrashChild, WritesUntilKilled) {
    const char* store = getenv("SNAPVUE_TEST_CRASH_STORE");
    if (store == nullptr) GTEST_SKIP() << "runs as a child of SurvivesWritersKilledMidWrite";
    setenv("SNAPVUE_REGISTRY", store, 1);
    snapvue::CloseRegistryStore();
    int progress = atoi(getenv("SNAPVUE_TEST_CRASH_PIPE"));
    DWORD first = static_cast<DWORD>(atoll(getenv("SNAPVUE_TEST_CRASH_FIRST")));
    HKEY key = MakeKey(HKEY_CURRENT_USER, kSettingsKey);
    for (DWORD generation = first;; ++generation) {
        for (int k = 0; k < kValues; ++k) {
            ASSERT_EQ(snapvue::test::SetText(key, ValueName(k).c_str(), Pattern(generation, k)),
                      ERROR_SUCCESS);
        }
        ASSERT_EQ(write(progress, &generation, sizeof generation),
                  static_cast<ssize_t>(sizeof generation));
    }
}

class CrashSafety : public testing::Test {
protected:
    void TearDown() override { snapvue::CloseRegistryStore(); }
    snapvue::test::TempDir m_dir;
};

TEST_F(CrashSafety, SurvivesWritersKilledMidWrite) {
    const std::filesystem::path store = m_dir.Path() / "store.db";
    SavedEnv registry("SNAPVUE_REGISTRY");
    setenv("SNAPVUE_REGISTRY", store.c_str(), 1);
    snapvue::CloseRegistryStore();

    std::mt19937 random(20261213);
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=RegistryCrashChild.WritesUntilKilled";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    long long finished = -1;  // the last generation a writer reported finished
    constexpr int kKills = 15;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        pid_t pid = 0;
        {
            SavedEnv storeName("SNAPVUE_TEST_CRASH_STORE"), pipeName("SNAPVUE_TEST_CRASH_PIPE"),
                firstName("SNAPVUE_TEST_CRASH_FIRST");
            setenv("SNAPVUE_TEST_CRASH_STORE", store.c_str(), 1);
            setenv("SNAPVUE_TEST_CRASH_PIPE", std::to_string(pipeEnds[1]).c_str(), 1);
            setenv("SNAPVUE_TEST_CRASH_FIRST", std::to_string(finished + 1).c_str(), 1);
            ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
        }
        close(pipeEnds[1]);
        // Let the writer finish a random number of generations, then kill it wherever it is.
        const int generations = 1 + static_cast<int>(random() % 4);
        for (int seen = 0; seen < generations; ++seen) {
            DWORD generation = 0;
            ASSERT_EQ(read(pipeEnds[0], &generation, sizeof generation),
                      static_cast<ssize_t>(sizeof generation))
                << "the writer stopped reporting";
            finished = generation;
        }
        usleep(static_cast<useconds_t>(random() % 20000));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
        // Generations it finished after the last one read.
        DWORD generation = 0;
        while (read(pipeEnds[0], &generation, sizeof generation) ==
               static_cast<ssize_t>(sizeof generation)) {
            finished = generation;
        }
        close(pipeEnds[0]);

        // A fresh open of the store, as the next process would make.
        snapvue::CloseRegistryStore();
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
        for (int k = 0; k < kValues; ++k) {
            long long held = GenerationOf(key, k);
            EXPECT_GE(held, finished) << "value " << k << " lost or half-written";
            EXPECT_LE(held, finished + 1) << "value " << k;
        }
        RegCloseKey(key);
    }
}

}  // namespace
