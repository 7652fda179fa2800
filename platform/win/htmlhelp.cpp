/*
 * Shows a help topic by starting the external program named in SNAPVUE_HELP_VIEWER, with the file
 * path as its only argument. A detached thread then reaps the program.
 */
#include "platform/win/htmlhelp.h"

#include <spawn.h>
#include <sys/wait.h>

#include <optional>
#include <string>
#include <thread>

#include "platform/base/utf8.h"
#include "platform/win/environment.h"
#include "platform/win/trace.h"

extern char** environ;

HWND HtmlHelpW(HWND, LPCWSTR file, UINT command, DWORD_PTR) {
    if (command != HH_DISPLAY_TOPIC || file == nullptr || *file == L'\0') return nullptr;
    std::optional<std::wstring> viewer = snapvue::GetEnvironment(L"SNAPVUE_HELP_VIEWER");
    if (!viewer || viewer->empty()) return nullptr;

    std::string program = snapvue::WideToUtf8(*viewer);
    std::string path = snapvue::WideToUtf8(file);
    // argv[0] is the viewer name itself, as a shell would pass it.
    char* argv[] = {program.data(), path.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH when the name has no slash, and the child gets this process's
    // environment.
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        snapvue::Trace(L"Help viewer \"%ls\" could not be started.", viewer->c_str());
        return nullptr;
    }
    // Reap the viewer whenever it ends, so that it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return nullptr;
}
