#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pinpost::testsupport {

// A program run with its standard output on a pipe. Every wait is bounded; the destructor ends
// the child (SIGTERM, then SIGKILL) and reaps it, so no test leaves one behind.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of output (without its LF); nothing on end of output or at the deadline.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // All remaining output up to end of output or the deadline.
    std::string ReadAll(std::chrono::milliseconds timeout);
    // Exit status once the child has ended within `timeout`; a signal counts as 128 + its number.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();
    void Signal(int signal);
    pid_t Pid() const { return m_pid; }

private:
    bool Fill(std::chrono::steady_clock::time_point deadline);

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffer;
    bool m_ended = false;
    std::optional<int> m_status;
};

// Runs a program to its end (at most `timeout`), giving its exit status and output.
struct ProgramResult {
    int status = -1;
    std::string output;
};
ProgramResult RunChild(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// Runs a program to its end (at most `timeout`, then it is killed) with `input` as its standard
// input, keeping its standard output and standard error apart. Status -1 when it did not end.
struct ProgramStreams {
    int status = -1;
    std::string output;
    std::string errors;
};
ProgramStreams RunChildWithInput(const std::vector<std::string>& argv, const std::string& input,
                                 std::chrono::milliseconds timeout);

} // namespace pinpost::testsupport
