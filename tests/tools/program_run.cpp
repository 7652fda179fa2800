/*
 * Runs a program as a child process with posix_spawn, its standard input opened on /dev/null and
 * its standard output and error sent to two pipes. The parent closes its copies of the write ends
 * and then polls both read ends without blocking, adding each chunk it reads to the result until
 * both streams reach their end. At the deadline the child gets SIGKILL, and reading goes on only
 * while data keeps arriving within a second. Finally waitpid collects the child, and its status
 * becomes either an exit code or a signal. Pipe closes any end still open when it goes out of
 * scope.
 */
#include "tests/tools/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace containertest {
namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    bool Open() {
        int ends[2];
        // O_CLOEXEC keeps both ends out of the child; only the copies made by dup2 onto 1 and 2
        // survive the exec, because dup2 clears the flag on the new descriptor.
        if (pipe2(ends, O_CLOEXEC) != 0) return false;
        read = ends[0];
        write = ends[1];
        return true;
    }
    void CloseRead() {
        if (read >= 0) close(read);
        read = -1;
    }
    void CloseWrite() {
        if (write >= 0) close(write);
        write = -1;
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
};

// Reads what is there; false at the end of the stream.
bool Drain(int fd, std::string* into) {
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into->append(buffer, static_cast<size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        // A read of 0 is the end of the stream and gives false, as does any error other than
        // EAGAIN; EAGAIN means nothing is waiting yet while the writer is still open, so it gives
        // true and the caller keeps the descriptor.
        return got < 0 && errno == EAGAIN;
    }
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      std::chrono::milliseconds limit) {
    ProgramRun run;
    Pipe out, err;
    // If either pipe cannot be made, the result comes back with started still false.
    if (!out.Open() || !err.Open()) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    std::vector<std::string> argvStorage;
    argvStorage.push_back(program);
    argvStorage.insert(argvStorage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings held by argvStorage, so argvStorage must not change until
    // posix_spawn returns.
    for (std::string& each : argvStorage) argv.push_back(each.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, whether or not the spawn worked; otherwise the read
    // ends would never see the end of the stream and the loop would run until the limit.
    out.CloseWrite();
    err.CloseWrite();
    if (spawned != 0) return run;
    run.started = true;
    // Non-blocking reads let Drain return EAGAIN instead of stalling on a readiness report that
    // has no data behind it.
    fcntl(out.read, F_SETFL, O_NONBLOCK);
    fcntl(err.read, F_SETFL, O_NONBLOCK);

    const auto deadline = start + limit;
    while (out.read >= 0 || err.read >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The kill is sent only once; from then on the loop waits for the pipes to close.
        if (left.count() <= 0 && !run.killed) {
            kill(pid, SIGKILL);
            run.killed = true;
        }
        // A closed end is stored as -1, which poll skips and reports with revents 0.
        pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        // Before the kill, the wait is the time left, at least 1 ms so that poll never busy-spins
        // on 0; after the kill it is a flat 1000 ms.
        int timeout = run.killed ? 1000 : static_cast<int>(std::max<long long>(left.count(), 1));
        int ready = poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) break;
        if (ready == 0 && run.killed) break;  // a grandchild holds the pipes: stop reading
        // POLLHUP also sets revents, and the read that follows it returns 0, which closes that
        // end.
        if (out.read >= 0 && fds[0].revents != 0 && !Drain(out.read, &run.out)) out.CloseRead();
        if (err.read >= 0 && fds[1].revents != 0 && !Drain(err.read, &run.err)) err.CloseRead();
    }
    int status = 0;
    // This blocks until the child ends and retries only when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // elapsed is measured from just before the spawn to after the reap, so it includes the time
    // spent draining the pipes.
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (WIFEXITED(status)) {
        run.exited = true;
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

}  // namespace containertest
