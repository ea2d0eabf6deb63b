/*
 * Starts a child with posix_spawn, its output led into pipes, and gathers what it prints until
 * both pipes end, the readers have enough lines or the deadline passes. After that the child is
 * reaped and its wait status becomes the exit code. One deadline covers both reading and waiting,
 * and a read descriptor of -1 is the shared sign that a stream is finished.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "wait_for.h"

extern char** environ;

namespace kvo::e2e {

namespace {

// Owns both ends of a pipe. An end set to -1 is closed, so closing twice does nothing and the
// destructor takes whatever is left, also when an exception leaves runProcess. O_CLOEXEC keeps the
// original descriptors out of the child's program; only the dup2 copies survive the exec.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

// The "=" is part of the comparison, so replacing PATH drops "PATH=/bin" but keeps "PATHS=x".
std::vector<std::string> mergedEnvironment(const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> merged;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : env)
            if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
        if (!replaced) merged.push_back(entry);
    }
    for (const auto& [name, value] : env) merged.push_back(name + "=" + value);
    return merged;
}

// The pointers lead into the strings themselves, so the vector must stay alive and unchanged until
// the spawn is done. The closing null ends the array for exec.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         std::chrono::milliseconds timeout, const std::function<void(int pid)>& started,
                         const OutputReaders& readers) {
    if (argv.empty()) throw std::invalid_argument("runProcess: no program");
    Pipe out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, readers.merged ? out.write : err.write, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> args = argv;
    std::vector<std::string> environment = mergedEnvironment(env);
    auto argPointers = pointers(args);
    auto envPointers = pointers(environment);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without this flag the set of default signals would have no effect.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, argPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number, so the text comes from rc and not from errno.
    if (rc != 0) throw std::runtime_error("posix_spawn " + argv[0] + ": " + std::strerror(rc));
    // The parent's write ends must go, or the pipes would never report their end while the parent
    // itself held them open.
    out.closeWrite();
    err.closeWrite();
    // Nothing writes to this pipe when merged; closed here, it leaves the loop waiting on standard
    // output alone.
    if (readers.merged) err.closeRead();
    if (started) started(pid);

    ProcessResult result;
    // The time-out only guards against a hang: slower under the sanitizers.
    const auto deadline = std::chrono::steady_clock::now() + kvo::test::scaled(timeout);
    while (out.read >= 0 || err.read >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // poll skips a negative descriptor, so a finished stream needs no special case.
        pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        Pipe* pipes[2] = {&out, &err};
        std::string* sinks[2] = {&result.out, &result.err};
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
                // Lines are counted over everything kept so far, after a whole chunk is appended:
                // with linesEach 1, a chunk "a\nb\n" is kept in full and then the pipe closes. The
                // child's next write there raises SIGPIPE.
                if (static_cast<std::size_t>(std::count(sinks[i]->begin(), sinks[i]->end(), '\n')) >=
                    readers.linesEach)
                    pipes[i]->closeRead();
            } else if (n == 0 || errno != EINTR) {
                pipes[i]->closeRead();
            }
        }
    }
    int status = 0;
    // A child whose readers went away is waited for within the time-out too.
    for (;;) {
        // After a kill the wait can block, since SIGKILL cannot be caught; before it, WNOHANG lets
        // the deadline be checked every 20 ms.
        const pid_t waited = waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
        if (waited == pid || (waited < 0 && errno != EINTR)) break;
        if (waited == 0 && std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            kill(pid, SIGKILL);
        } else if (waited == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    return result;
}

}  // namespace kvo::e2e
