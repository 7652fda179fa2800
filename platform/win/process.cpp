/*
 * Starts child processes with posix_spawn and turns a Windows-style command line into an argument
 * vector. CreateProcessW picks the program, searches PATH for a name without "/", checks it with
 * stat and access, checks the working directory, and converts the arguments and any environment
 * block into narrow strings with null-terminated pointer arrays. After a successful spawn a single
 * ThreadObject stands for the child, and both returned handles refer to it. A detached thread
 * waits for the child and records its exit code under the dispatcher lock, and GetExitCodeProcess
 * reads the same fields under that lock.
 */
#include "platform/win/process.h"

#include <errno.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "platform/base/utf8.h"
#include "platform/win/environment.h"
#include "platform/win/thread.h"
#include "platform/win/thread_object.h"

extern char** environ;

namespace {

using snapvue::detail::ThreadObject;

// The last error CreateProcessW sets when currentDirectory does not name an existing directory.
constexpr LONG kErrorDirectory = 267;

bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// The program path for a name without "/": the first executable file on PATH.
std::string SearchPath(const std::string& name) {
    std::optional<std::wstring> path = snapvue::GetEnvironment(L"PATH");
    // An unset PATH falls back to searching /usr/bin, then /bin.
    std::string list = path ? snapvue::WideToUtf8(*path) : std::string("/usr/bin:/bin");
    std::size_t start = 0;
    for (;;) {
        std::size_t end = list.find(':', start);
        // When no ":" is left, substr with npos takes the rest of the list; an empty entry means
        // the current directory, so PATH "/opt:" with name "tool" tries "/opt/tool" and then
        // "./tool".
        std::string dir = list.substr(start, end == std::string::npos ? end : end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat info {};
        // A directory or a non-executable file with a matching name is skipped, and the search
        // goes on to the next folder.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) return std::string();
        start = end + 1;
    }
}

// Strings of an environment block, wide or narrow.
std::vector<std::string> ReadEnvironment(LPVOID block, bool wide) {
    std::vector<std::string> result;
    if (wide) {
        // Walks consecutive NUL-terminated strings until an empty one, so the block must end with
        // an extra NUL.
        for (auto* p = static_cast<const wchar_t*>(block); *p != L'\0'; p += std::wcslen(p) + 1) {
            result.push_back(snapvue::WideToUtf8(p));
        }
    } else {
        for (auto* p = static_cast<const char*>(block); *p != '\0'; p += std::strlen(p) + 1) {
            result.emplace_back(p);
        }
    }
    return result;
}

// The pointers point into strings, so they stay valid only while strings is neither resized nor
// destroyed; the trailing null ends the array as posix_spawn requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The shared_ptr keeps the object alive until the child is reaped, even after every handle is
// closed.
void Reap(std::shared_ptr<ThreadObject> process, pid_t pid) {
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid, &status, 0);
    } while (result == -1 && errno == EINTR);
    // If waitpid fails for a reason other than EINTR, the recorded exit code stays 0.
    DWORD exitCode = 0;
    if (result == pid && WIFEXITED(status)) {
        exitCode = static_cast<DWORD>(WEXITSTATUS(status));
    } else if (result == pid && WIFSIGNALED(status)) {
        // A child killed by signal 9 reports 137.
        exitCode = 128u + static_cast<DWORD>(WTERMSIG(status));
    }
    // End runs under the dispatcher lock, the same lock GetExitCodeProcess holds while it reads
    // m_ended and m_exitCode.
    std::lock_guard<std::mutex> guard(snapvue::detail::DispatcherLock());
    process->End(exitCode);
}

}  // namespace

namespace snapvue {

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
    std::vector<std::wstring> arguments;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && IsSpace(line[i])) ++i;
    // A line that is empty or only blanks gives no arguments at all.
    if (i >= n) return arguments;

    // The program: quoted up to the next quote, else up to white space; no escapes.
    std::wstring program;
    // Quotes only toggle quoting and are dropped, and backslashes are copied as they are, so "C:\a
    // b\x.exe" -v gives the program C:\a b\x.exe.
    bool quoted = false;
    for (; i < n; ++i) {
        wchar_t c = line[i];
        if (c == L'"') {
            quoted = !quoted;
        } else if (IsSpace(c) && !quoted) {
            break;
        } else {
            program += c;
        }
    }
    arguments.push_back(std::move(program));

    for (;;) {
        while (i < n && IsSpace(line[i])) ++i;
        if (i >= n) break;
        // An argument written as "" still yields an empty string, because it is pushed even when
        // nothing was appended.
        std::wstring argument;
        bool inQuotes = false;
        while (i < n) {
            wchar_t c = line[i];
            if (c == L'\\') {
                std::size_t slashes = 0;
                while (i < n && line[i] == L'\\') {
                    ++slashes;
                    ++i;
                }
                // For a\\\"b (three backslashes before the quote), one backslash and a literal
                // quote are appended, giving a\"b. With two backslashes, one is appended and the
                // quote is left for the next pass, where it toggles quoting.
                if (i < n && line[i] == L'"') {
                    argument.append(slashes / 2, L'\\');
                    if (slashes % 2 == 1) {
                        argument += L'"';
                        ++i;
                    }
                } else {
                    argument.append(slashes, L'\\');
                }
            } else if (c == L'"') {
                // Inside quotes, "" gives one literal quote and quoting stays open.
                if (inQuotes && i + 1 < n && line[i + 1] == L'"') {
                    argument += L'"';
                    i += 2;
                } else {
                    inQuotes = !inQuotes;
                    ++i;
                }
            } else if (IsSpace(c) && !inQuotes) {
                break;
            } else {
                argument += c;
                ++i;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

}  // namespace snapvue

// The unnamed parameters are accepted but never read.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW, LPPROCESS_INFORMATION processInfo) {
    if (processInfo == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        std::vector<std::wstring> wideArguments;
        if (commandLine != nullptr) wideArguments = snapvue::SplitCommandLine(commandLine);
        // With a null or blank command line, the only argument is applicationName.
        if (wideArguments.empty() && applicationName != nullptr) {
            wideArguments.push_back(applicationName);
        }
        std::wstring wideProgram = applicationName != nullptr ? std::wstring(applicationName)
                                   : wideArguments.empty()    ? std::wstring()
                                                              : wideArguments[0];
        if (wideProgram.empty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::string program = snapvue::WideToUtf8(wideProgram);
        // Any program name without "/" is searched on PATH, whether it came from applicationName
        // or from the first argument.
        if (program.find('/') == std::string::npos) {
            program = SearchPath(program);
            if (program.empty()) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return FALSE;
            }
        }
        struct stat info {};
        if (stat(program.c_str(), &info) != 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        // The file exists at this point, so a directory or a non-executable file is reported as
        // access denied rather than as not found.
        if (!S_ISREG(info.st_mode) || access(program.c_str(), X_OK) != 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        std::string directory;
        // The directory is checked before the spawn, so a bad directory gets its own error instead
        // of a spawn failure.
        if (currentDirectory != nullptr) {
            directory = snapvue::WideToUtf8(currentDirectory);
            if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
                SetLastError(kErrorDirectory);
                return FALSE;
            }
        }

        std::vector<std::string> arguments;
        for (const std::wstring& argument : wideArguments) {
            arguments.push_back(snapvue::WideToUtf8(argument));
        }
        // argv points into arguments, so arguments must stay untouched until posix_spawn returns.
        std::vector<char*> argv = Pointers(arguments);
        std::vector<std::string> variables;
        std::vector<char*> envp;
        // A null block passes environ, so the child inherits this process's variables.
        if (environment != nullptr) {
            variables =
                ReadEnvironment(environment, (creationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);
            envp = Pointers(variables);
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        pid_t pid = 0;
        // posix_spawn returns an error number instead of setting errno; any error other than
        // ENOENT or ENOMEM is reported as access denied.
        int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(),
                                environment != nullptr ? envp.data() : environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            SetLastError(error == ENOENT   ? ERROR_FILE_NOT_FOUND
                         : error == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY
                                           : ERROR_ACCESS_DENIED);
            return FALSE;
        }

        // From here on the child exists, and later failures cannot undo the spawn.
        auto process = std::make_shared<ThreadObject>();
        process->m_threadId = static_cast<DWORD>(pid);
        process->m_started = true;
        process->m_process = true;
        // The reaper owns the child from here, so it is waited for even if we fail below.
        std::thread(Reap, process, pid).detach();
        // Both handles refer to the same object, so the thread handle works with GetExitCodeThread
        // and is signalled at the same time.
        HANDLE processHandle = snapvue::detail::InsertHandle(process);
        HANDLE threadHandle = snapvue::detail::InsertHandle(process);
        if (processHandle == nullptr || threadHandle == nullptr) {
            // Only the handle that was actually inserted is closed.
            if (processHandle != nullptr) CloseHandle(processHandle);
            if (threadHandle != nullptr) CloseHandle(threadHandle);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        *processInfo = PROCESS_INFORMATION{processHandle, threadHandle, static_cast<DWORD>(pid),
                                           static_cast<DWORD>(pid)};
        return TRUE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

// Process handles and thread handles from CreateProcessW both pass this check, because they share
// one object; other ThreadObjects have m_process false and are rejected.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    auto object = snapvue::detail::LookupHandleAs<ThreadObject>(process);
    if (!object || !object->m_process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(snapvue::detail::DispatcherLock());
    *exitCode = object->m_ended ? object->m_exitCode : STILL_ACTIVE;
    return TRUE;
}
