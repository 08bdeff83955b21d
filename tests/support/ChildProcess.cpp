/*
 * Runs programs as children of the test and collects their output within a deadline. ChildProcess
 * reads a live child through a pipe: Fill moves bytes into a buffer, from which ReadLine and
 * ReadAll take them, while Wait reaps the child once and keeps its status for the other methods.
 * RunChild wraps that for a single run. RunChildWithInput uses memory files instead of a pipe and
 * kills the child at the deadline. Both ways build the argument list before fork and finish in
 * Exec.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace pinpost::testsupport {

using Clock = std::chrono::steady_clock;

namespace {

// execv's argument list, made before the fork: the child of a threaded process must not allocate.
std::vector<char*> ExecArguments(const std::vector<std::string>& argv) {
    // The pointers refer to the strings in argv, which must live until execv; the null pointer
    // ends the list.
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

// In the forked child, once its descriptors are in place.
[[noreturn]] void Exec(std::vector<char*>& args) {
    // The signal mask and dispositions of the test runner must not leak into the child.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output copied from
    // the test runner.
    _exit(127);
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int pipeEnds[2];
    // Both ends close on exec, so other children can't hold the pipe open. The copy dup2 makes
    // lacks the flag and stays open as standard output.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> args = ExecArguments(argv);
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        Exec(args);
    }
    // While the parent held a write end, reading would never reach the end of output.
    close(pipeEnds[1]);
    m_output = pipeEnds[0];
}

ChildProcess::~ChildProcess() {
    if (!Wait(std::chrono::milliseconds(0))) {
        Signal(SIGTERM);
        if (!Wait(std::chrono::seconds(5))) {
            Signal(SIGKILL);
            Wait(std::chrono::seconds(5));
        }
    }
    if (m_output >= 0)
        close(m_output);
}

// True means that bytes were added. False may be the deadline or the end, but only the end sets
// m_ended, so a timed out read can be tried again.
bool ChildProcess::Fill(Clock::time_point deadline) {
    if (m_ended)
        return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A negative timeout would make poll wait forever. Zero is let through and polls once without
    // waiting.
    if (left.count() < 0)
        return false;
    pollfd ready{m_output, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
        return false;
    char chunk[4096];
    const ssize_t got = read(m_output, chunk, sizeof chunk);
    if (got <= 0) {
        m_ended = true;
        return false;
    }
    m_buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The buffer comes first: one read may bring several lines, and they are returned even
        // after the child's output has ended.
        const std::size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        // A last line without LF stays in the buffer, where ReadAll finds it.
        if (!Fill(deadline))
            return std::nullopt;
    }
}

std::string ChildProcess::ReadAll(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Fill(deadline)) {
    }
    return std::exchange(m_buffer, {});
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // A child can be reaped only once, so later calls answer from m_status.
    while (!m_status) {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (done < 0 || Clock::now() >= deadline)
            break;
        usleep(10'000);
    }
    return m_status;
}

bool ChildProcess::Running() {
    return !Wait(std::chrono::milliseconds(0));
}

void ChildProcess::Signal(int signal) {
    // Once the child is reaped, its pid may belong to another process.
    if (!m_status)
        kill(m_pid, signal);
}

ProgramResult RunChild(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    ChildProcess child(argv);
    ProgramResult result;
    // Reading comes before waiting, since a child with a full pipe would not end. If it is still
    // running after two more seconds the status is -1, and the destructor ends it.
    result.output = child.ReadAll(timeout);
    result.status = child.Wait(std::chrono::seconds(2)).value_or(-1);
    return result;
}

namespace {

// A file in memory: what the child reads or writes needs no reader on the other end while it
// runs, so no pipe can fill up and stall it.
int MemoryFile(const char* name, const std::string& content) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("memfd_create failed");
    for (std::size_t written = 0; written < content.size();) {
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n <= 0)
            throw std::runtime_error("writing a memory file failed");
        written += static_cast<std::size_t>(n);
    }
    // The child's descriptor shares this offset, so without the rewind it would find no input.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string ReadWhole(int fd) {
    std::string content;
    // The child's writes have moved the shared offset to the end. The descriptor is closed here,
    // so callers must not use it again.
    lseek(fd, 0, SEEK_SET);
    char chunk[65536];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
        content.append(chunk, static_cast<std::size_t>(n));
    close(fd);
    return content;
}

} // namespace

ProgramStreams RunChildWithInput(const std::vector<std::string>& argv, const std::string& input,
                                 std::chrono::milliseconds timeout) {
    const int in = MemoryFile("stdin", input);
    const int out = MemoryFile("stdout", "");
    const int err = MemoryFile("stderr", "");
    std::vector<char*> args = ExecArguments(argv);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        Exec(args);
    }
    close(in);
    ProgramStreams result;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (Clock::now() >= deadline) {
            // The second waitpid blocks until the killed child is reaped. The status stays -1, and
            // output written so far is still returned.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(5'000);
    }
    result.output = ReadWhole(out);
    result.errors = ReadWhole(err);
    return result;
}

} // namespace pinpost::testsupport
