// Child processes, started without a shell. The process handle is signalled when the child
// exits; the children are reaped by the platform (no zombies), whether or not their handles are
// still open.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/handle.h"

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

inline constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
inline constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

// The program is applicationName when given (used as a path, not searched), else the first
// argument of commandLine, searched on PATH when it holds no "/". The arguments are commandLine
// split by SplitCommandLine (applicationName alone when commandLine is null). environment is a
// block of "name=value" strings ending with an empty one, wide with CREATE_UNICODE_ENVIRONMENT,
// else narrow; null inherits ours. currentDirectory null keeps ours. Inheritance, creation flags
// other than CREATE_UNICODE_ENVIRONMENT, security and startupInfo are ignored (no standard
// handle redirection). On success *processInfo gets a process handle and a thread handle (both
// signalled at exit; GetExitCodeThread works on the latter), and the ids (the thread id is the
// process id). FALSE and ERROR_FILE_NOT_FOUND when the program does not exist, ERROR_ACCESS_DENIED
// when it cannot be run, ERROR_INVALID_PARAMETER without program or without processInfo,
// ERROR_DIRECTORY when the directory is not one.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInfo);
// The exit code, STILL_ACTIVE while it runs; a child ended by signal N gives 128 + N. FALSE and
// ERROR_INVALID_HANDLE for a handle that is not a process, ERROR_INVALID_PARAMETER for null.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

namespace snapvue {

// Splits a command line as Windows programs do: arguments are separated by spaces and tabs
// outside double quotes; 2n backslashes before a quote give n backslashes and the quote opens or
// closes quoting, 2n+1 give n backslashes and a literal quote; other backslashes are literal;
// inside quotes, "" gives a literal quote. The first argument (the program) ends at the first
// space outside quotes and takes backslashes literally.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

}  // namespace snapvue
