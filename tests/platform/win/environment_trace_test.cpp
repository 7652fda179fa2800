/*
 * Checks environment variables through the Win32 calls and the C runtime's wide forms, and the
 * trace log that one process-wide variable switches on. The Win32 calls follow the buffer
 * protocol: a buffer too small returns the size needed, terminator included; a buffer that fits
 * returns the length copied, without it. The trace test points the variable at a log file, writes
 * through OutputDebugStringW, Trace and MessageBeep, then sets "0". Only what was written in
 * between may reach the file, each write as one line.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/base/utf8.h"
#include "platform/win/environment.h"
#include "platform/win/last_error.h"
#include "platform/win/trace.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Environment, GetAndSetFollowTheBufferProtocol) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"SNAPVUE_TEST_VAR", L"caf\u00e9"));
    wchar_t small[4];
    // The value is four characters. A 4-wide buffer has no room for the terminator, so 5 comes
    // back; a 5-wide buffer fits and returns 4.
    EXPECT_EQ(GetEnvironmentVariableW(L"SNAPVUE_TEST_VAR", small, 4), 5u);  // needed, with NUL
    wchar_t exact[5];
    EXPECT_EQ(GetEnvironmentVariableW(L"SNAPVUE_TEST_VAR", exact, 5), 4u);
    EXPECT_STREQ(exact, L"caf\u00e9");
    EXPECT_EQ(GetEnvironmentVariableW(L"SNAPVUE_TEST_VAR", nullptr, 0), 5u);

    // A null value deletes the variable, so the read below fails with ERROR_ENVVAR_NOT_FOUND.
    ASSERT_TRUE(SetEnvironmentVariableW(L"SNAPVUE_TEST_VAR", nullptr));
    SetLastError(0);
    EXPECT_EQ(GetEnvironmentVariableW(L"SNAPVUE_TEST_VAR", exact, 5), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));

    struct Case {
        const wchar_t* name;
    } badNames[] = {{nullptr}, {L""}, {L"A=B"}};
    for (const Case& c : badNames) {
        SCOPED_TRACE(c.name == nullptr ? "null" : snapvue::WideToUtf8(c.name));
        SetLastError(0);
        EXPECT_FALSE(SetEnvironmentVariableW(c.name, L"x"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(Environment, WideRuntimeFormsSetAndRemove) {
    EXPECT_EQ(_wputenv(L"SNAPVUE_TEST_CP=a;b;"), 0);
    ASSERT_NE(_wgetenv(L"SNAPVUE_TEST_CP"), nullptr);
    EXPECT_STREQ(_wgetenv(L"SNAPVUE_TEST_CP"), L"a;b;");
    EXPECT_EQ(getenv("SNAPVUE_TEST_CP"), std::string("a;b;"));  // visible to the whole process
    // "NAME=" with nothing after the sign removes the variable. A null entry, an entry without
    // '=', and one starting with '=' return -1.
    EXPECT_EQ(_wputenv(L"SNAPVUE_TEST_CP="), 0);
    EXPECT_EQ(_wgetenv(L"SNAPVUE_TEST_CP"), nullptr);

    for (const wchar_t* bad : {static_cast<const wchar_t*>(nullptr), L"NOEQUALS", L"=value"}) {
        EXPECT_EQ(_wputenv(bad), -1);
    }
    EXPECT_EQ(_wgetenv(nullptr), nullptr);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Trace, SilentUnlessSwitchedOnThenAppendsWholeLines) {
    snapvue::test::TempDir dir;
    std::filesystem::path log = dir.Path() / "trace.log";

    SetEnvironmentVariableW(L"SNAPVUE_TRACE", nullptr);
    EXPECT_FALSE(snapvue::TraceEnabled());
    OutputDebugStringW(L"not written");

    SetEnvironmentVariableW(L"SNAPVUE_TRACE", snapvue::Utf8ToWide(log.string()).c_str());
    EXPECT_TRUE(snapvue::TraceEnabled());
    OutputDebugStringW(L"CS Help: Help file: \"x\".");
    // A text that already ends in a newline gets no second one in the log.
    OutputDebugStringW(L"ends with newline\n");
    snapvue::Trace(L"%ls=%d", L"count", 42);
    MessageBeep(0x30);
    snapvue::Trace(L"%ls", std::wstring(5000, L'w').c_str());  // longer than the first buffer

    SetEnvironmentVariableW(L"SNAPVUE_TRACE", L"0");
    OutputDebugStringW(L"switched off again");

    std::string expected =
        "CS Help: Help file: \"x\".\nends with newline\ncount=42\nMessageBeep(0x30)\n" +
        std::string(5000, 'w') + "\n";
    EXPECT_EQ(ReadFile(log), expected);
}

}  // namespace
