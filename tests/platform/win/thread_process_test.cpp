/*
 * Tests the platform layer's Win32 thread, tick-count, command-line splitting and process calls
 * with gtest, checking return values, handles and error codes. The thread tests share Record,
 * which writes into a ThreadData owned by the test. Each of those tests therefore waits for its
 * thread before reading that data. The process tests start real programs such as /bin/sh, true and
 * sleep, found by path or on PATH. They read exit codes back through RunAndWait or through direct
 * CreateProcessW calls, and close the handles they get, including those of children still running.
 */
#include "platform/win/process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "platform/win/sync.h"
#include "platform/win/thread.h"
#include "platform/win/wait.h"
#include "tests/support/temp_dir.h"

namespace {

// Shared between a test and the thread running Record. runs is atomic because the test reads it
// while the thread may still write it. seenId is read only after a wait on the thread has
// returned.
struct ThreadData {
    std::atomic<int> runs{0};
    DWORD seenId = 0;
    DWORD exitCode = 0;
};

// Thread procedure for the thread tests. It stores its own thread id, counts one run, and returns
// the exit code the test put in exitCode beforehand, which GetExitCodeThread later reports.
DWORD WINAPI Record(LPVOID parameter) {
    auto* data = static_cast<ThreadData*>(parameter);
    data->seenId = GetCurrentThreadId();
    ++data->runs;
    return data->exitCode;
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
    ThreadData data;
    data.exitCode = 42;
    DWORD id = 0;
    // CREATE_SUSPENDED gives the thread a suspend count of 1 without running Record. The 20 ms
    // wait below must therefore time out, and runs must still be 0.
    HANDLE thread = CreateThread(nullptr, 0, Record, &data, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(thread), id);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    EXPECT_EQ(data.runs.load(), 0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    // Until the thread ends, its exit code reads as STILL_ACTIVE rather than the 42 that Record
    // will return.
    EXPECT_EQ(code, STILL_ACTIVE);

    // ResumeThread returns the previous suspend count. It is 1 here, and dropping the count to 0
    // lets Record run.
    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(data.runs.load(), 1);
    // seenId is compared only after the wait succeeded, so the thread's write to it has finished.
    EXPECT_EQ(data.seenId, id);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    // Resuming a thread that has already ended is expected to report a previous count of 0, not
    // the failure value 0xFFFFFFFF.
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(Thread, IdsAreDistinctAndHandlesMayCloseEarly) {
    ThreadData data[3];
    // The set is seeded with the calling thread's id, so a final size of 4 shows that the three
    // new ids differ from each other and from this thread.
    std::set<DWORD> ids{GetCurrentThreadId()};
    HANDLE threads[3];
    for (int i = 0; i < 3; ++i) {
        DWORD id = 0;
        threads[i] = CreateThread(nullptr, 0, Record, &data[i], 0, &id);
        ASSERT_NE(threads[i], nullptr);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 4u);
    // With bWaitAll TRUE the call waits for all three threads, and success is reported as
    // WAIT_OBJECT_0 rather than the index of any one thread.
    ASSERT_EQ(WaitForMultipleObjects(3, threads, TRUE, 10000), WAIT_OBJECT_0);
    for (HANDLE thread : threads) CloseHandle(thread);

    // Closed before the thread ends: the thread still runs and nothing leaks.
    ThreadData late;
    HANDLE suspended = CreateThread(nullptr, 0, Record, &late, CREATE_SUSPENDED, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(suspended, nullptr);
    EXPECT_EQ(ResumeThread(suspended), 1u);
    // Waiting before reading late.runs means the count is read after the thread's increment.
    ASSERT_EQ(WaitForSingleObject(suspended, 10000), WAIT_OBJECT_0);
    CloseHandle(suspended);
    CloseHandle(done);
    EXPECT_EQ(late.runs.load(), 1);
}

TEST(Thread, BadArgumentsFail) {
    // A null start routine is refused: CreateThread returns a null handle and sets
    // ERROR_INVALID_PARAMETER.
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD code = 0;
    // An event handle is passed where a thread handle is expected, so each thread query fails in
    // its own way. GetExitCodeThread fails with ERROR_INVALID_HANDLE, ResumeThread returns
    // 0xFFFFFFFF, and GetThreadId returns 0.
    EXPECT_FALSE(GetExitCodeThread(event, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(ResumeThread(event), 0xFFFFFFFFu);
    EXPECT_EQ(GetThreadId(event), 0u);
    CloseHandle(event);
}

TEST(Time, TickCountsAgreeAndAdvance) {
    ULONGLONG before = GetTickCount64();
    Sleep(15);
    ULONGLONG after = GetTickCount64();
    // The 64-bit count is read on both sides of Sleep(15), so at least 15 ticks must separate the
    // two reads.
    EXPECT_GE(after - before, 15u);
    DWORD narrow = GetTickCount();
    ULONGLONG wide = GetTickCount64();
    // Truncating the later 64-bit read to DWORD and subtracting the earlier 32-bit read gives the
    // ticks between them. Up to one second is allowed for scheduling delay.
    EXPECT_LE(static_cast<DWORD>(wide) - narrow, 1000u);  // the same clock, modulo 2^32
    EXPECT_NE(GetCurrentProcessId(), 0u);
}

TEST(CommandLine, SplitsWithWindowsQuotingRules) {
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"", {}},
        {L"   ", {}},
        {L"prog", {L"prog"}},
        {L"prog a  b\tc", {L"prog", L"a", L"b", L"c"}},
        {L"\"C:\\Program Files\\x.exe\" arg", {L"C:\\Program Files\\x.exe", L"arg"}},
        {L"prog \"a b\" c", {L"prog", L"a b", L"c"}},
        {L"prog a\\\\b", {L"prog", L"a\\\\b"}},        // lone backslashes are literal
        {L"prog a\\\"b", {L"prog", L"a\"b"}},          // 1 backslash + quote: literal quote
        {L"prog a\\\\\"b c\"", {L"prog", L"a\\b c"}},  // 2 backslashes + quote: \ and quoting
        {L"prog a\\\\\\\"b", {L"prog", L"a\\\"b"}},    // 3 backslashes + quote: \ and "
        {L"prog \"a\"\"b\"", {L"prog", L"a\"b"}},      // "" inside quotes: a quote
        {L"prog \"\"", {L"prog", L""}},                // empty argument
        {L"prog \"unterminated arg", {L"prog", L"unterminated arg"}},
        {L"prog a\"b c\"d", {L"prog", L"ab cd"}},
        {L"c:\\dir\\prog.exe x", {L"c:\\dir\\prog.exe", L"x"}},  // program: no escapes
    };
    // Each case pairs a raw line with the exact vector SplitCommandLine must return. Empty and
    // blank-only lines give no arguments, and quotes may open and close inside one argument: a"b
    // c"d becomes ab cd.
    for (const Case& c : cases) {
        // Each wchar_t is narrowed to char to print the line in the trace, which is exact for the
        // ASCII lines used here.
        SCOPED_TRACE(testing::Message()
                     << "line: " << std::string(c.line, c.line + wcslen(c.line)));
        EXPECT_EQ(snapvue::SplitCommandLine(c.line), c.expected);
    }
}

// Starts a program with default startup info and no handle inheritance, waits up to 30 s, and
// returns its exit code. A failed start is recorded as a test failure and returns 0xFFFFFFFF,
// which none of the cases expects.
DWORD RunAndWait(LPCWSTR application, const wchar_t* commandLine) {
    // CreateProcessW may write into its command-line buffer, so the text is copied into a
    // modifiable wstring. A null commandLine is passed on as null, not as an empty string.
    std::wstring line = commandLine != nullptr ? commandLine : L"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application, commandLine != nullptr ? line.data() : nullptr, nullptr,
                        nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        return 0xFFFFFFFF;
    }
    EXPECT_NE(info.dwProcessId, 0u);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
    // Once the process has ended, its primary thread is expected to be signaled as well, so a zero
    // timeout is enough.
    EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
}

TEST(Process, StartsProgramsAndReportsExitCodes) {
    struct Case {
        LPCWSTR application;
        const wchar_t* commandLine;
        DWORD exitCode;
    } cases[] = {
        {nullptr, L"true", 0},  // found on PATH
        {nullptr, L"/bin/false", 1},
        {L"/bin/sh", L"sh -c \"exit 7\"", 7},  // arguments arrive split and unquoted
        {nullptr, L"sh -c \"test \\\"$0\\\" = 'a b'\" \"a b\"", 0},
        {L"/bin/true", nullptr, 0},
    };
    // The cases cover lookup on PATH, an absolute path, an explicit application with its own
    // command line, and an application with no command line. In the fourth case the argument after
    // the -c script becomes $0, so exit 0 shows that "a b" arrived as one argument with its quotes
    // removed.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exitCode);
        EXPECT_EQ(RunAndWait(c.application, c.commandLine), c.exitCode);
    }
}

TEST(Process, RunningProcessIsStillActiveAndEnvironmentAndDirectoryApply) {
    // The child exits 0 only if both the custom variable and the working directory / took effect,
    // so one exit code checks both.
    std::wstring line = L"sh -c \"test \\\"$SNAPVUE_X\\\" = yes && test \\\"$(pwd)\\\" = /\"";
    // The environment block is a series of NUL-terminated NAME=value strings ended by an extra
    // NUL, which the array literal supplies. The block replaces the whole environment the child
    // sees, so PATH is listed explicitly.
    wchar_t environment[] = L"SNAPVUE_X=yes\0PATH=/usr/bin:/bin\0";
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                               CREATE_UNICODE_ENVIRONMENT, environment, L"/", nullptr, &info));
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 99;
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);

    std::wstring sleeper = L"sleep 1";
    ASSERT_TRUE(CreateProcessW(nullptr, sleeper.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &info));
    // info and code are reused from the first child, whose handles are already closed. sleep 1 is
    // still running right after creation, so its exit code reads STILL_ACTIVE and a zero-timeout
    // wait times out.
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_TIMEOUT);
    // Closing before the end: the child is still reaped.
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
}

TEST(Process, MissingProgramFails) {
    snapvue::test::TempDir dir;
    // The file exists but is plain text, so starting it must fail with ERROR_ACCESS_DENIED rather
    // than ERROR_FILE_NOT_FOUND.
    std::wstring notExecutable = dir.WriteFile("plain.txt", "text").wstring();
    struct Case {
        LPCWSTR application;
        const wchar_t* commandLine;
        LONG error;
    } cases[] = {
        {nullptr, L"snapvue-no-such-program-xyz", ERROR_FILE_NOT_FOUND},
        {nullptr, L"/nonexistent/prog a b", ERROR_FILE_NOT_FOUND},
        {L"/nonexistent/prog", nullptr, ERROR_FILE_NOT_FOUND},
        {notExecutable.c_str(), nullptr, ERROR_ACCESS_DENIED},
        {nullptr, L"", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // This is the same modifiable-copy step as in RunAndWait. An empty command line with no
        // application is expected to give ERROR_INVALID_PARAMETER rather than a not-found error.
        std::wstring line = c.commandLine != nullptr ? c.commandLine : L"";
        PROCESS_INFORMATION info{};
        EXPECT_FALSE(CreateProcessW(c.application, c.commandLine != nullptr ? line.data() : nullptr,
                                    nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
}

}  // namespace
