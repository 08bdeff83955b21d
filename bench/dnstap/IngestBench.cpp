// The dnstap sensor's ingest: sightings per second from a dnstap stream into SQLite, and
// pinpostd's peak memory, beside the sqlite3 shell loading the same sightings into the same
// schema in the same run. The stream is written here with libfstrm's file writer (one
// CLIENT_RESPONSE a message, one A record a response) and sent to pinpostd's Unix socket by
// fstrm_replay, as a resolver would send it. Sightings the sensor dropped (its queue full while
// the store writes) are counted, not waited for.
//
// Two streams, each measured the same way:
//   - all unique: every answer a new (name, address) pair, the worst case for the store;
//   - repeating: as a resolver's clients ask, most answers (`repeat` of them) are for a pair
//     answered before, picked with a skew toward the first (popular) ones.
// "Written" is the time from the first frame sent until the store's sum of tallies last grew:
// pinpostd is stopped once the stream has been sent, writes everything it queued and ends.
//
//   dnstap_ingest_bench [messages] [repeat] [unique|repeating]
//       (default 300,000 messages, 0.9 of them repeats, both streams; the work folder is $TMPDIR
//       or /tmp; $PINPOSTD names another pinpostd to measure, another build's for an A/B)

#include "ChildProcess.h"
#include "DnstapBytes.h"
#include "LocalDaemon.h"
#include "services/ProcessMemory.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstrm.h>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pinpost;
using namespace std::chrono_literals;

namespace {

constexpr const char* kContentType = "protobuf:dnstap.Dnstap";
constexpr std::uint64_t kStartTime = 1700000000;

std::uint64_t SplitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double Uniform(std::uint64_t& state) {
    return static_cast<double>(SplitMix(state) >> 11) * 0x1.0p-53;
}

struct Pair {
    std::string name, address;
};

struct Stream {
    std::uint64_t messages = 0;
    std::uint64_t pairs = 0; // distinct
};

// The capture file for fstrm_replay, and the same sightings as CSV of the table's columns (the
// name written backwards too, so that the shell keeps both indexes as the store does; the zone
// times empty). A message's time moves on a second every thousand messages.
bool Generate(std::uint64_t messages, double repeat, const std::string& capture,
              const std::string& csv, Stream& made) {
    fstrm_file_options* fileOptions = fstrm_file_options_init();
    fstrm_file_options_set_file_path(fileOptions, capture.c_str());
    fstrm_writer_options* writerOptions = fstrm_writer_options_init();
    fstrm_writer_options_add_content_type(writerOptions, kContentType, std::strlen(kContentType));
    fstrm_writer* writer = fstrm_file_writer_init(fileOptions, writerOptions);
    fstrm_file_options_destroy(&fileOptions);
    fstrm_writer_options_destroy(&writerOptions);
    if (writer == nullptr)
        return false;
    std::FILE* table = std::fopen(csv.c_str(), "w");
    std::uint64_t state = 20261216;
    std::vector<Pair> pairs;
    for (std::uint64_t i = 0; i < messages; ++i) {
        const std::uint64_t time = kStartTime + i / 1000;
        const bool fresh = pairs.empty() || Uniform(state) >= repeat;
        if (fresh) {
            const std::uint64_t r = SplitMix(state);
            char name[64], address[32];
            std::snprintf(name, sizeof name, "h%zu.d%" PRIu64 ".example", pairs.size(), r % 200000);
            std::snprintf(address, sizeof address, "10.%u.%u.%u", unsigned((r >> 32) & 63),
                          unsigned((r >> 40) & 255), unsigned((r >> 48) & 255));
            pairs.push_back({name, address});
        }
        const double u = Uniform(state);
        const Pair& sent =
            fresh ? pairs.back()
                  : pairs[static_cast<std::size_t>(u * u * u * static_cast<double>(pairs.size()))];
        const std::string dns = dnstap::testbytes::DnsResponse(
            sent.name + ".", "A", {sent.name + ". 300 IN A " + sent.address});
        const std::string payload = dnstap::testbytes::DnstapMessage(6, dns, time);
        if (fstrm_writer_write(writer, payload.data(), payload.size()) != fstrm_res_success)
            return false;
        const std::string reversed(sent.name.rbegin(), sent.name.rend());
        std::fprintf(table, "%s,%s,%" PRIu64 ",%" PRIu64 ",1,,,%s\n", sent.address.c_str(),
                     sent.name.c_str(), time, time, reversed.c_str());
    }
    std::fclose(table);
    made = {messages, pairs.size()};
    return fstrm_writer_destroy(&writer) == fstrm_res_success;
}

// The store's distinct pairs and the sightings they tally.
struct Tally {
    std::uint64_t pairs = 0, sightings = 0;
};

Tally CountRows(const std::string& path) {
    sqlite3* db = nullptr;
    Tally tally;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*), coalesce(sum(times), 0) FROM seen", -1, &query,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(query) == SQLITE_ROW) {
            tally.pairs = static_cast<std::uint64_t>(sqlite3_column_int64(query, 0));
            tally.sightings = static_cast<std::uint64_t>(sqlite3_column_int64(query, 1));
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return tally;
}

// The processor time a process has used so far (user and system), in seconds: on a shared
// machine it says more of the work done than the wall time does.
double ProcessorSeconds(pid_t pid) {
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (stat == nullptr)
        return 0;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* after = read ? std::strrchr(line, ')') : nullptr; // the name may hold blanks
    unsigned long user = 0, system = 0;
    if (after == nullptr ||
        std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                    &system) != 2)
        return 0;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs a program to its end, giving its wall time in seconds (negative when it failed).
double TimeRun(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = testsupport::RunChild(argv, 600s);
    return result.status == 0 ? Seconds(start) : -1;
}

// One stream through pinpostd and through the shell; false when a part failed.
bool Measure(const std::string& folder, const char* label, std::uint64_t messages, double repeat) {
    std::filesystem::create_directories(folder);
    const std::string capture = folder + "/stream.fstrm", csv = folder + "/rows.csv";
    const std::string store = folder + "/pinpostd.sqlite", socket = folder + "/dnstap.sock";
    Stream stream;
    if (!Generate(messages, repeat, capture, csv, stream)) {
        std::printf("  the capture could not be written\n");
        return false;
    }
    std::printf("%s: %" PRIu64 " messages, %" PRIu64 " distinct pairs (%.0f%% repeats); "
                "capture %.1f MB\n",
                label, stream.messages, stream.pairs,
                100.0 * static_cast<double>(stream.messages - stream.pairs) /
                    static_cast<double>(stream.messages),
                static_cast<double>(std::filesystem::file_size(capture)) / 1e6);

    const char* program = std::getenv("PINPOSTD");
    auto daemon = testsupport::LocalDaemon::Start(
        program ? program : PINPOSTD_PATH,
        {.store = store, .moreOptions = {"--no-learn", "--dnstap", "unix:" + socket}});
    if (!daemon) {
        std::printf("  pinpostd did not start\n");
        return false;
    }
    bench::ResidentSampler memory(daemon->Pid());
    const auto start = std::chrono::steady_clock::now();
    const auto replay = testsupport::RunChild(
        {"/usr/bin/fstrm_replay", "-t", kContentType, "-r", capture, "-u", socket}, 600s);
    const double sent = Seconds(start);
    const long peakKiB = std::max(memory.LargestKiB(), bench::PeakResidentKiB(daemon->Pid()));
    // Stopped, it writes what it queued, then ends; written is when the store's tally last grew.
    ::kill(daemon->Pid(), SIGTERM);
    Tally tally;
    double written = sent, processor = 0;
    for (bool running = true; running;) {
        const double used = ProcessorSeconds(daemon->Pid());
        running = daemon->Running();
        if (running)
            processor = used;
        const Tally now = CountRows(store);
        if (now.sightings != tally.sightings) {
            tally = now;
            written = Seconds(start);
        }
        std::this_thread::sleep_for(20ms);
    }
    const auto stopped = daemon->Stop(SIGTERM);
    std::printf("  fstrm_replay sent every frame in %.2f s: %.0f messages/s (%s)\n", sent,
                static_cast<double>(messages) / sent, replay.status == 0 ? "ok" : "FAILED");
    std::printf("  pinpostd: %" PRIu64 " sightings (%" PRIu64 " pairs) written in %.2f s: "
                "%.0f sightings/s; %" PRIu64 " dropped; peak memory %.1f MB%s\n",
                tally.sightings, tally.pairs, written,
                static_cast<double>(tally.sightings) / written, messages - tally.sightings,
                static_cast<double>(peakKiB) / 1024,
                stopped && *stopped == 0 ? "" : " (it did not end cleanly)");

    // The peer: the sqlite3 shell loading the same sightings into the same schema, same
    // pragmas. Unique rows go straight in; repeated ones are tallied by the shell on the way.
    const std::string shell = folder + "/shell.sqlite";
    const std::string schema =
        testsupport::RunChild({"/usr/bin/sqlite3", store, ".schema"}, 60s).output;
    testsupport::RunChild({"/usr/bin/sqlite3", shell, "PRAGMA journal_mode = WAL", schema}, 60s);
    std::vector<std::string> load = {"/usr/bin/sqlite3", shell, "PRAGMA synchronous = NORMAL",
                                     "PRAGMA cache_size = -65536"};
    if (stream.pairs == stream.messages) {
        load.push_back(".import --csv " + csv + " seen");
    } else {
        load.push_back("CREATE TEMP TABLE sightings AS SELECT * FROM seen WHERE 0");
        load.push_back(".import --csv " + csv + " sightings");
        load.push_back("INSERT INTO seen SELECT address, name, min(first_seen), max(last_seen), "
                       "count(*), NULL, NULL, name_reversed FROM sightings "
                       "GROUP BY address, name");
    }
    const double shellSeconds = TimeRun(load);
    std::printf("  pinpostd's processor time: %.2f s, %.1f us a message taken in\n", processor,
                processor * 1e6 / static_cast<double>(messages));
    std::printf("  sqlite3 shell loading the same sightings (CSV): %.2f s: %.0f sightings/s\n",
                shellSeconds, static_cast<double>(messages) / shellSeconds);
    std::printf("  ratio: the sensor writes %.2fx the shell's sightings/s\n",
                (static_cast<double>(tally.sightings) / written) /
                    (static_cast<double>(messages) / shellSeconds));
    std::filesystem::remove_all(folder);
    return replay.status == 0 && shellSeconds > 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t messages = argc > 1 ? std::stoull(argv[1]) : 300000;
    const double repeat = argc > 2 ? std::stod(argv[2]) : 0.9;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        std::string(tmp ? tmp : "/tmp") + "/pinpost-dnstap-bench-" + std::to_string(getpid());
    std::printf("dnstap_ingest_bench: one A answer a message, in %s\n", folder.c_str());
    const std::string only = argc > 3 ? argv[3] : "";
    const bool unique =
        only == "repeating" || Measure(folder + "/unique", "all unique", messages, 0);
    const bool repeating =
        only == "unique" || Measure(folder + "/repeating", "repeating", messages, repeat);
    std::filesystem::remove_all(folder);
    return unique && repeating ? 0 : 1;
}
