// startup_bench: how long pinpostapp takes from exec to its window on screen, and its peak
// memory, beside the smallest Qt Widgets window (startup_minimal_window) in the same run.
//
//   startup_bench [--trace] [runs [pinpostapp]]
//   startup_bench --callgrind [pinpostapp]
//
// runs: of each program, 51 by default. pinpostapp: another build of the program to measure in
// place of this build's (an older one, say), with this build's skin. --trace lets the programs'
// own error output through and prints every run's fork and MapNotify times on CLOCK_MONOTONIC in
// ns, to line up with time stamps a program prints of its own.
//
// It starts a private Xvfb (no window manager, so a window maps as soon as the program asks)
// and watches the root window for MapNotify as an X client of its own. Three programs are run
// in turn, the order rotated every round so that none always follows another: the minimal
// window, pinpostapp with the packed skin in Data beside it, and pinpostapp alone in a folder
// without Data (the plain look). A run's time is from just before fork to the MapNotify of the
// program's window; its peak resident memory comes from wait4 after the program, left 200 ms to
// paint, is stopped. On a loaded machine the time to map mostly measures the wait for a core, so
// each run's CPU time up to the map is kept too (/proc/<pid>/schedstat, read with the program
// stopped at the MapNotify). Printed: medians, quartiles, and the ratios to the minimal window.
//
// --callgrind runs each program once under valgrind's callgrind instead, which counts the
// instructions it runs up to its request to map the window (a profile is dumped just before
// xcb_map_window). The count hardly moves with the machine's load, so a change of a few percent
// shows where the times above are lost in the noise; the profiles are kept in the folder printed,
// for callgrind_annotate.

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultRuns = 51;
constexpr auto kMapTimeout = std::chrono::seconds(20);
constexpr auto kCallgrindMapTimeout = std::chrono::seconds(300);
constexpr auto kPaintTime = std::chrono::milliseconds(200);

struct Program {
    std::string name;
    std::string path;
    std::vector<double> milliseconds;
    std::vector<double> peakMiB;
    std::vector<double> cpuMilliseconds;
};

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// A private Xvfb; it picks a free display itself and writes its number to a pipe.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0)
            Fail("pipe failed");
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            Fail("Xvfb did not start: is the xvfb package installed?");
        m_display = ":" + number;
    }
    ~Xvfb() {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// An X client that hears every top-level window being mapped.
class MapWatcher {
public:
    explicit MapWatcher(const std::string& display) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            m_connection = xcb_connect(display.c_str(), nullptr);
            if (!xcb_connection_has_error(m_connection))
                break;
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!m_connection)
            Fail("cannot connect to Xvfb at " + display);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(m_connection, screen->root,
                                                                        XCB_CW_EVENT_MASK, &mask);
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            std::free(error);
            Fail("cannot watch the root window");
        }
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }
    MapWatcher(const MapWatcher&) = delete;
    MapWatcher& operator=(const MapWatcher&) = delete;

    // Drops what arrived before a run started.
    void Drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    // The time a top-level window (not an override-redirect popup) is mapped, or false.
    bool WaitForMap(Clock::time_point deadline, Clock::time_point& mapped) {
        const int fd = xcb_get_file_descriptor(m_connection);
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool isMap =
                    (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                    !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
                std::free(event);
                if (isMap) {
                    mapped = Clock::now();
                    return true;
                }
            }
            if (xcb_connection_has_error(m_connection))
                Fail("the connection to Xvfb broke");
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, static_cast<int>(left.count()));
        }
    }

private:
    xcb_connection_t* m_connection = nullptr;
};

bool g_trace = false;
// Set by --callgrind: the folder the profiles go to.
std::string g_callgrindFolder;

std::string ProfilePath(const Program& program) {
    std::string name = program.name;
    std::replace(name.begin(), name.end(), ' ', '-');
    return g_callgrindFolder + "/" + name + ".callgrind";
}

// The time a process has run on a CPU, from /proc/<pid>/schedstat (first field, in ns).
double CpuMilliseconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long nanoseconds = 0;
    if (!(in >> nanoseconds))
        Fail("cannot read /proc/" + std::to_string(pid) + "/schedstat");
    return static_cast<double>(nanoseconds) / 1e6;
}

long long Nanoseconds(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

void RunOnce(Program& program, const std::string& display, MapWatcher& watcher, bool record) {
    watcher.Drain();
    std::fflush(stderr);
    const Clock::time_point started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        if (!g_trace)
            dup2(null, 2);
        if (!g_callgrindFolder.empty()) {
            const std::string out = "--callgrind-out-file=" + ProfilePath(program);
            execlp("valgrind", "valgrind", "--tool=callgrind", "--dump-before=xcb_map_window",
                   out.c_str(), program.path.c_str(), static_cast<char*>(nullptr));
        } else {
            execl(program.path.c_str(), program.path.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    if (pid < 0)
        Fail("fork failed");
    Clock::time_point mapped;
    const bool shown = watcher.WaitForMap(
        started + (g_callgrindFolder.empty() ? kMapTimeout : kCallgrindMapTimeout), mapped);
    double cpu = 0;
    if (shown) {
        kill(pid, SIGSTOP);
        cpu = CpuMilliseconds(pid);
        kill(pid, SIGCONT);
        std::this_thread::sleep_for(kPaintTime);
    }
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (g_trace && shown)
        std::fprintf(stderr, "%s: fork %lld map %lld (%.2f ms)\n", program.name.c_str(),
                     Nanoseconds(started), Nanoseconds(mapped),
                     std::chrono::duration<double, std::milli>(mapped - started).count());
    if (!shown)
        Fail(program.name + " did not map a window in time (" + program.path + ")");
    if (record) {
        program.milliseconds.push_back(
            std::chrono::duration<double, std::milli>(mapped - started).count());
        program.peakMiB.push_back(static_cast<double>(usage.ru_maxrss) / 1024.0);
        program.cpuMilliseconds.push_back(cpu);
    }
}

double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

// The instructions of the first profile callgrind dumped (the one before the map request).
double MillionInstructions(const std::string& profile) {
    std::ifstream in(profile + ".1");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("totals:", 0) == 0)
            return std::stod(line.substr(7)) / 1e6;
    Fail("no profile in " + profile + ".1: is valgrind installed?");
}

void PrintInstructions(const std::vector<Program>& programs) {
    std::printf("instructions to the request to map the window, under callgrind\n");
    std::printf("profiles: %s\n\n", g_callgrindFolder.c_str());
    std::vector<double> millions;
    for (const Program& program : programs) {
        millions.push_back(MillionInstructions(ProfilePath(program)));
        std::printf("%-20s %10.2f million\n", program.name.c_str(), millions.back());
    }
    std::printf("\n");
    for (std::size_t i = 1; i < programs.size(); ++i)
        std::printf("%-20s instructions %.3fx of the minimal window\n", programs[i].name.c_str(),
                    millions[i] / millions[0]);
}

// pinpostapp finds its skin in Data beside its own file: one copy with it, one without.
std::array<std::string, 2> PrepareCopies(const fs::path& work, const fs::path& program) {
    const fs::path skinned = work / "skinned";
    const fs::path plain = work / "plain";
    fs::create_directories(skinned / "Data");
    fs::create_directories(plain);
    fs::copy_file(program, skinned / "pinpostapp");
    fs::copy_file(PINPOST_SKIN_PATH, skinned / "Data" / "matrix.asz");
    fs::copy_file(program, plain / "pinpostapp");
    return {(skinned / "pinpostapp").string(), (plain / "pinpostapp").string()};
}

} // namespace

int main(int argc, char* argv[]) {
    int first = 1;
    bool callgrind = false;
    if (argc > 1 && std::strcmp(argv[1], "--trace") == 0) {
        g_trace = true;
        first = 2;
    } else if (argc > 1 && std::strcmp(argv[1], "--callgrind") == 0) {
        callgrind = true;
        first = 2;
    }
    const int runs = callgrind ? 1 : argc > first ? std::atoi(argv[first]) : kDefaultRuns;
    if (runs < 1) {
        std::fprintf(stderr, "usage: startup_bench [--trace] [runs [pinpostapp]]\n"
                             "       startup_bench --callgrind [pinpostapp]\n");
        return 2;
    }
    char folder[] = "/tmp/startup-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work(folder);
    int status = 0;
    try {
        const int programArgument = callgrind ? first : first + 1;
        const fs::path measured =
            argc > programArgument ? fs::path(argv[programArgument]) : PINPOSTAPP_PATH;
        const auto [skinnedPath, plainPath] = PrepareCopies(work, measured);
        std::vector<Program> programs = {{"minimal window", MINIMAL_WINDOW_PATH, {}, {}, {}},
                                         {"pinpostapp skinned", skinnedPath, {}, {}, {}},
                                         {"pinpostapp plain", plainPath, {}, {}, {}}};
        const std::string loadBefore = LoadAverage();
        Xvfb xvfb;
        MapWatcher watcher(xvfb.Display());
        if (callgrind) {
            // Kept after the run, for callgrind_annotate.
            char profiles[] = "/tmp/startup-callgrind-XXXXXX";
            if (!mkdtemp(profiles))
                Fail("cannot make a folder for the profiles");
            g_callgrindFolder = profiles;
            for (Program& program : programs)
                RunOnce(program, xvfb.Display(), watcher, false);
            PrintInstructions(programs);
            std::error_code ignored;
            fs::remove_all(work, ignored);
            return 0;
        }
        // One unrecorded run of each puts the files in the page cache and warms fontconfig's.
        for (Program& program : programs)
            RunOnce(program, xvfb.Display(), watcher, false);
        for (int round = 0; round < runs; ++round)
            for (std::size_t i = 0; i < programs.size(); ++i)
                RunOnce(programs[(i + static_cast<std::size_t>(round)) % programs.size()],
                        xvfb.Display(), watcher, true);
        const std::string loadAfter = LoadAverage();

        std::printf("start-up to MapNotify under Xvfb, %d alternating runs each\n", runs);
        std::printf("pinpostapp: %s\n", measured.c_str());
        std::printf("load average before: %s  after: %s\n\n", loadBefore.c_str(),
                    loadAfter.c_str());
        std::printf("%-20s %10s %10s %10s %12s %12s\n", "program", "median ms", "p25 ms", "p75 ms",
                    "CPU ms", "peak RSS MiB");
        for (const Program& program : programs)
            std::printf("%-20s %10.1f %10.1f %10.1f %12.1f %12.2f\n", program.name.c_str(),
                        Quantile(program.milliseconds, 0.5), Quantile(program.milliseconds, 0.25),
                        Quantile(program.milliseconds, 0.75),
                        Quantile(program.cpuMilliseconds, 0.5), Quantile(program.peakMiB, 0.5));
        const double baseTime = Quantile(programs[0].milliseconds, 0.5);
        const double baseCpu = Quantile(programs[0].cpuMilliseconds, 0.5);
        const double baseMemory = Quantile(programs[0].peakMiB, 0.5);
        std::printf("\n");
        for (std::size_t i = 1; i < programs.size(); ++i)
            std::printf("%-20s time %.3fx  CPU %.3fx  peak RSS %.3fx  of the minimal window\n",
                        programs[i].name.c_str(),
                        Quantile(programs[i].milliseconds, 0.5) / baseTime,
                        Quantile(programs[i].cpuMilliseconds, 0.5) / baseCpu,
                        Quantile(programs[i].peakMiB, 0.5) / baseMemory);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "startup_bench: %s\n", failure.what());
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return status;
}
