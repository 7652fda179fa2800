/*
 * Checks how the help viewer is located and called. The install root is taken from the program's
 * path, two folders up, and asking twice for the running program's root gives the same answer.
 * ComposeHelpPath joins that root, a fixed Help folder and chm, an inner file and a topic with
 * "::\" separators, using a default inner file when none is given. ShowHelp runs the program named
 * by SNAPVUE_HELP_VIEWER with the composed path and writes a line to the file named by
 * SNAPVUE_TRACE.
 */
#include "host/help.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/install_root.h"
#include "platform/base/utf8.h"
#include "platform/win/environment.h"
#include "tests/support/temp_dir.h"

namespace {

using snapvue::ComposeHelpPath;

// The root is the parent of the executable's folder: /opt/tool/bin/snapvue gives /opt/tool, and a
// program with no folder above its own folder has no root.
TEST(InstallRoot, IsTheFolderAboveTheProgramsFolder) {
    struct Case {
        std::wstring executable;
        std::optional<std::wstring> root;
    } cases[] = {
        {L"/opt/tool/bin/snapvue", L"/opt/tool"},
        {L"/bin/snapvue", L""},  // the file system's root: help goes to /Help
        {L"/snapvue", std::nullopt},
        {L"snapvue", std::nullopt},
        {L"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.executable));
        EXPECT_EQ(snapvue::InstallRootFromExecutable(c.executable), c.root);
    }
}

TEST(InstallRoot, OfTheRunningProgramIsKept) {
    std::wstring first, second;
    ASSERT_TRUE(snapvue::GetInstallRoot(&first));
    ASSERT_TRUE(snapvue::GetInstallRoot(&second));
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first.empty());
    // A null out pointer is refused.
    EXPECT_FALSE(snapvue::GetInstallRoot(nullptr));
}

TEST(HelpPath, ComposesFolderChmAndTopic) {
    struct Case {
        const wchar_t* topic;
        const wchar_t* file;
        std::wstring expected;
    } cases[] = {
        {L"Use_Advanced_Authentication.htm", nullptr,
         L"/opt/t/Help/GeneralHelp.chm::\\MainUsersGuide.chm::\\Use_Advanced_Authentication.htm"},
        {L"Page.htm", L"", L"/opt/t/Help/GeneralHelp.chm::\\MainUsersGuide.chm::\\Page.htm"},
        {L"Page.htm", L"Other.chm", L"/opt/t/Help/GeneralHelp.chm::\\Other.chm::\\Page.htm"},
        // A topic naming its own file gets no default file.
        {L"Own.chm::\\Page.htm", nullptr,
         L"/opt/t/Help/GeneralHelp.chm::\\::\\Own.chm::\\Page.htm"},
        {nullptr, nullptr, L"/opt/t/Help/GeneralHelp.chm::\\MainUsersGuide.chm::\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(snapvue::WideToUtf8(c.expected));
        EXPECT_EQ(ComposeHelpPath(L"/opt/t", c.topic, c.file), c.expected);
    }
    // The root of the file system still has a help folder.
    EXPECT_EQ(ComposeHelpPath(L"", L"T.htm", nullptr),
              L"/Help/GeneralHelp.chm::\\MainUsersGuide.chm::\\T.htm");
}

std::string ReadWhenPresent(const std::filesystem::path& path) {
    // The viewer runs as its own process; give it a few seconds to write.
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reads once the file exists, or after about five seconds (500 tries of 10 ms) anyway, so a
    // missing file fails the comparison instead of hanging.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ShowHelp, HandsThePathToTheConfiguredViewerAndTracesIt) {
    snapvue::test::TempDir dir;
    std::filesystem::path shown = dir.Path() / "shown.txt";
    // The script writes its first argument to a temporary file and then renames it, so the poll
    // never reads a half-written path.
    std::filesystem::path viewer = dir.WriteFile(
        "viewer.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + shown.string() + ".tmp\" && mv \"" +
                         shown.string() + ".tmp\" \"" + shown.string() + "\"\n");
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    std::filesystem::path trace = dir.Path() / "trace.log";
    SetEnvironmentVariableW(L"SNAPVUE_HELP_VIEWER", snapvue::Utf8ToWide(viewer.string()).c_str());
    SetEnvironmentVariableW(L"SNAPVUE_TRACE", snapvue::Utf8ToWide(trace.string()).c_str());

    // No parent window and no file name, so the default inner file is used, just as in the
    // expected path composed below.
    snapvue::ShowHelp(nullptr, L"Use_Advanced_Authentication.htm", nullptr);

    std::wstring root;
    ASSERT_TRUE(snapvue::GetInstallRoot(&root));
    std::string expected =
        snapvue::WideToUtf8(*ComposeHelpPath(root, L"Use_Advanced_Authentication.htm", nullptr));
    EXPECT_EQ(ReadWhenPresent(shown), expected);
    std::ifstream traceFile(trace);
    std::string line;
    std::getline(traceFile, line);
    // The first trace line quotes the full path handed to the viewer.
    EXPECT_EQ(line, "CS Help: Help file: \"" + expected + "\".");
    SetEnvironmentVariableW(L"SNAPVUE_TRACE", nullptr);
}

}  // namespace
