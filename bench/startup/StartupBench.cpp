// startup_bench: how long pinpostapp takes from exec to its window on screen and painted, and its
// peak memory, beside the smallest Qt Widgets window (startup_minimal_window) in the same run.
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
// and watches the root window for MapNotify as an X client of its own. It also hears every
// drawing on the screen (a DAMAGE object on the root window, raw rectangles): a program's first
// complete paint is when the drawing since the map has covered every pixel of its window. The
// time to the map alone would reward a program that maps early and paints late; the time to
// the paint would show it. Three programs are run
// in turn, the order rotated every round so that none always follows another: the minimal
// window, pinpostapp with the packed skin in Data beside it, and pinpostapp alone in a folder
// without Data (the plain look). A run's times are from just before fork to the MapNotify of the
// program's window and to its first complete paint; its peak resident memory comes from wait4
// after the program, left at least 200 ms after the map, is stopped. On a loaded machine these
// times mostly measure the wait for a core, so each run's CPU time up to the map and up to the
// paint is kept too (all its threads', read with the program stopped at each). Printed:
// medians, quartiles, and the ratios to the minimal window.
//
// --callgrind runs each program once under valgrind's callgrind instead, which counts the
// instructions it runs up to its request to map the window (a profile is dumped just before
// xcb_map_window) and up to the first picture it sends to the server (dumped before the first
// xcb_shm_put_image or xcb_put_image: the painted window going to the screen). The count hardly
// moves with the machine's load, so a change of a few percent shows where the times above are
// lost in the noise; the profiles are kept in the folder printed, for callgrind_annotate.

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
#include <time.h>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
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
    std::vector<double> paintMilliseconds;
    std::vector<double> peakMiB;
    std::vector<double> cpuMilliseconds;
    std::vector<double> paintCpuMilliseconds;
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

// An X client that hears every top-level window being mapped, and every drawing on the screen.
class ScreenWatcher {
public:
    explicit ScreenWatcher(const std::string& display) {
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
        const xcb_query_extension_reply_t* damage =
            xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            Fail("Xvfb has no DAMAGE extension");
        m_damageNotify = static_cast<uint8_t>(damage->first_event + XCB_DAMAGE_NOTIFY);
        std::free(xcb_damage_query_version_reply(m_connection,
                                                 xcb_damage_query_version(m_connection,
                                                                          XCB_DAMAGE_MAJOR_VERSION,
                                                                          XCB_DAMAGE_MINOR_VERSION),
                                                 nullptr));
        // On the root window a damage object hears drawing into every window on the screen.
        const xcb_damage_damage_t everything = xcb_generate_id(m_connection);
        cookie = xcb_damage_create_checked(m_connection, everything, screen->root,
                                           XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            std::free(error);
            Fail("cannot watch the screen for drawing");
        }
    }
    ~ScreenWatcher() { xcb_disconnect(m_connection); }
    ScreenWatcher(const ScreenWatcher&) = delete;
    ScreenWatcher& operator=(const ScreenWatcher&) = delete;

    // Drops what arrived before a run started.
    void Drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    // The time a top-level window (not an override-redirect popup) is mapped, or false. Drawing
    // heard after the map is kept for WaitForPaint.
    bool WaitForMap(Clock::time_point deadline, Clock::time_point& mapped) {
        m_window = XCB_NONE;
        m_drawn.clear();
        m_covered.clear();
        return Wait(deadline, [&](xcb_generic_event_t* event) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->override_redirect)
                    return false;
                mapped = Clock::now();
                m_window = map->window;
                return true;
            }
            return false;
        });
    }

    // The time the drawing since the map has covered every pixel of the mapped window, or false.
    bool WaitForPaint(Clock::time_point deadline, Clock::time_point& painted) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr);
        if (!geometry)
            return false;
        m_area = {geometry->x, geometry->y, geometry->width, geometry->height};
        std::free(geometry);
        m_covered.assign(static_cast<std::size_t>(m_area.width) * m_area.height, false);
        m_left = m_covered.size();
        for (const xcb_rectangle_t& rectangle : m_drawn)
            Cover(rectangle);
        m_drawn.clear();
        if (m_left == 0) {
            painted = Clock::now();
            return true;
        }
        return Wait(deadline, [&](xcb_generic_event_t*) {
            if (m_left != 0)
                return false;
            painted = Clock::now();
            return true;
        });
    }

private:
    // Runs `done` on each event (drawing is recorded first) until it says so or time is up.
    template <typename Done> bool Wait(Clock::time_point deadline, Done done) {
        const int fd = xcb_get_file_descriptor(m_connection);
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                Record(event);
                const bool finished = done(event);
                std::free(event);
                if (finished)
                    return true;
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

    void Record(xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != m_damageNotify || m_window == XCB_NONE)
            return;
        const xcb_rectangle_t area = reinterpret_cast<xcb_damage_notify_event_t*>(event)->area;
        if (m_covered.empty())
            m_drawn.push_back(area);
        else
            Cover(area);
    }

    // Marks the pixels of the window that `drawn` (in screen coordinates) covers.
    void Cover(const xcb_rectangle_t& drawn) {
        const int left = std::max<int>(drawn.x, m_area.x);
        const int top = std::max<int>(drawn.y, m_area.y);
        const int right = std::min<int>(drawn.x + drawn.width, m_area.x + m_area.width);
        const int bottom = std::min<int>(drawn.y + drawn.height, m_area.y + m_area.height);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const auto at = static_cast<std::size_t>(y - m_area.y) * m_area.width +
                                static_cast<std::size_t>(x - m_area.x);
                if (!m_covered[at]) {
                    m_covered[at] = true;
                    --m_left;
                }
            }
    }

    xcb_connection_t* m_connection = nullptr;
    uint8_t m_damageNotify = 0;
    xcb_window_t m_window = XCB_NONE;
    // Drawing heard between the map and the window's geometry.
    std::vector<xcb_rectangle_t> m_drawn;
    xcb_rectangle_t m_area{};
    std::vector<bool> m_covered;
    std::size_t m_left = 0;
};

bool g_trace = false;
// Set by --callgrind: the folder the profiles go to.
std::string g_callgrindFolder;

std::string ProfilePath(const Program& program) {
    std::string name = program.name;
    std::replace(name.begin(), name.end(), ' ', '-');
    return g_callgrindFolder + "/" + name + ".callgrind";
}

// The time all of a process's threads have run on a CPU, those that ended included, from its
// process CPU-time clock (the kernel lets any process read another's). A program that does
// part of its start-up on a second thread spends that thread's time too: the main thread's
// time alone (/proc/<pid>/schedstat) would hide it.
double CpuMilliseconds(pid_t pid) {
    clockid_t clock = 0;
    timespec used{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0)
        Fail("cannot read the CPU time of process " + std::to_string(pid));
    return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

long long Nanoseconds(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The CPU time of a process stopped for the reading.
double CpuMillisecondsStopped(pid_t pid) {
    kill(pid, SIGSTOP);
    const double cpu = CpuMilliseconds(pid);
    kill(pid, SIGCONT);
    return cpu;
}

void RunOnce(Program& program, const std::string& display, ScreenWatcher& watcher, bool record) {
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
                   "--dump-before=xcb_shm_put_image", "--dump-before=xcb_put_image", out.c_str(),
                   program.path.c_str(), static_cast<char*>(nullptr));
        } else {
            execl(program.path.c_str(), program.path.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    if (pid < 0)
        Fail("fork failed");
    const Clock::time_point deadline =
        started + (g_callgrindFolder.empty() ? kMapTimeout : kCallgrindMapTimeout);
    Clock::time_point mapped;
    Clock::time_point painted;
    double cpu = 0;
    double paintCpu = 0;
    const bool shown = watcher.WaitForMap(deadline, mapped);
    if (shown)
        cpu = CpuMillisecondsStopped(pid);
    const bool complete = shown && watcher.WaitForPaint(deadline, painted);
    if (complete) {
        paintCpu = CpuMillisecondsStopped(pid);
        std::this_thread::sleep_until(mapped + kPaintTime);
    }
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto since = [started](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(t - started).count();
    };
    if (g_trace && complete)
        std::fprintf(stderr, "%s: fork %lld map %lld (%.2f ms) painted %lld (%.2f ms)\n",
                     program.name.c_str(), Nanoseconds(started), Nanoseconds(mapped), since(mapped),
                     Nanoseconds(painted), since(painted));
    if (!shown)
        Fail(program.name + " did not map a window in time (" + program.path + ")");
    if (!complete)
        Fail(program.name + " did not paint its whole window in time (" + program.path + ")");
    if (record) {
        program.milliseconds.push_back(since(mapped));
        program.paintMilliseconds.push_back(since(painted));
        program.peakMiB.push_back(static_cast<double>(usage.ru_maxrss) / 1024.0);
        program.cpuMilliseconds.push_back(cpu);
        program.paintCpuMilliseconds.push_back(paintCpu);
    }
}

double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

// Callgrind dumps a profile part each time a --dump-before function is entered; each part says
// which in its "desc: Trigger:" line and counts from the last dump. Returns the instructions up
// to the map request and up to the first picture sent after it.
std::pair<double, double> MillionInstructions(const std::string& profile) {
    double total = 0;
    double toMap = -1;
    for (int part = 1;; ++part) {
        std::ifstream in(profile + "." + std::to_string(part));
        if (!in)
            break;
        std::string trigger;
        double count = -1;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("desc: Trigger:", 0) == 0)
                trigger = line;
            else if (line.rfind("totals:", 0) == 0)
                count = std::stod(line.substr(7));
        if (count < 0)
            break;
        total += count;
        if (toMap < 0 && trigger.find("xcb_map_window") != std::string::npos)
            toMap = total;
        else if (toMap >= 0 && trigger.find("put_image") != std::string::npos)
            return {toMap / 1e6, total / 1e6};
    }
    Fail("no profile of the map and the first paint in " + profile + ".*: is valgrind installed?");
}

void PrintInstructions(const std::vector<Program>& programs) {
    std::printf("instructions under callgrind: to the request to map the window, and to the first\n"
                "picture of the painted window sent to the server\n");
    std::printf("profiles: %s\n\n", g_callgrindFolder.c_str());
    std::printf("%-20s %12s %12s\n", "program", "to map", "to paint");
    std::vector<std::pair<double, double>> millions;
    for (const Program& program : programs) {
        millions.push_back(MillionInstructions(ProfilePath(program)));
        std::printf("%-20s %10.2f M %10.2f M\n", program.name.c_str(), millions.back().first,
                    millions.back().second);
    }
    std::printf("\n");
    for (std::size_t i = 1; i < programs.size(); ++i)
        std::printf("%-20s instructions to map %.3fx, to paint %.3fx of the minimal window\n",
                    programs[i].name.c_str(), millions[i].first / millions[0].first,
                    millions[i].second / millions[0].second);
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
        std::vector<Program> programs = {
            {"minimal window", MINIMAL_WINDOW_PATH, {}, {}, {}, {}, {}},
            {"pinpostapp skinned", skinnedPath, {}, {}, {}, {}, {}},
            {"pinpostapp plain", plainPath, {}, {}, {}, {}, {}}};
        const std::string loadBefore = LoadAverage();
        Xvfb xvfb;
        ScreenWatcher watcher(xvfb.Display());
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

        std::printf("start-up to MapNotify and to the first complete paint under Xvfb, %d "
                    "alternating runs each\n",
                    runs);
        std::printf("pinpostapp: %s\n", measured.c_str());
        std::printf("load average before: %s  after: %s\n\n", loadBefore.c_str(),
                    loadAfter.c_str());
        std::printf("%-20s %9s %8s %8s %9s %9s %9s %9s\n", "program", "map ms", "p25", "p75",
                    "paint ms", "CPU map", "CPU paint", "RSS MiB");
        for (const Program& program : programs)
            std::printf(
                "%-20s %9.1f %8.1f %8.1f %9.1f %9.1f %9.1f %9.2f\n", program.name.c_str(),
                Quantile(program.milliseconds, 0.5), Quantile(program.milliseconds, 0.25),
                Quantile(program.milliseconds, 0.75), Quantile(program.paintMilliseconds, 0.5),
                Quantile(program.cpuMilliseconds, 0.5), Quantile(program.paintCpuMilliseconds, 0.5),
                Quantile(program.peakMiB, 0.5));
        const auto ratio = [&programs](std::size_t i, std::vector<double> Program::*values) {
            return Quantile(programs[i].*values, 0.5) / Quantile(programs[0].*values, 0.5);
        };
        std::printf("\nratios to the minimal window (medians)\n");
        for (std::size_t i = 1; i < programs.size(); ++i)
            std::printf("%-20s map %.3fx  paint %.3fx  CPU map %.3fx  CPU paint %.3fx  peak RSS "
                        "%.3fx\n",
                        programs[i].name.c_str(), ratio(i, &Program::milliseconds),
                        ratio(i, &Program::paintMilliseconds), ratio(i, &Program::cpuMilliseconds),
                        ratio(i, &Program::paintCpuMilliseconds), ratio(i, &Program::peakMiB));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "startup_bench: %s\n", failure.what());
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return status;
}
