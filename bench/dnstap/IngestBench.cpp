// The dnstap sensor's ingest: sightings per second from a dnstap stream into SQLite, and
// pinpostd's peak memory, beside the sqlite3 shell loading the same rows into the same schema in
// the same run. The stream is written here with libfstrm's file writer (one CLIENT_RESPONSE a
// message, one A record a response, every name new) and sent to pinpostd's Unix socket by
// fstrm_replay, as a resolver would send it. Sightings the sensor dropped (its queue full while
// the store writes) are counted, not waited for.
//
//   dnstap_ingest_bench [messages]      (default 300,000; the work folder is $TMPDIR or /tmp)

#include "ChildProcess.h"
#include "DnstapBytes.h"
#include "LocalDaemon.h"
#include "services/ProcessMemory.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstrm.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pinpost;
using namespace std::chrono_literals;

namespace {

constexpr const char* kContentType = "protobuf:dnstap.Dnstap";

std::uint64_t SplitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The capture file for fstrm_replay, and the same sightings as CSV of the table's columns.
bool Generate(std::uint64_t messages, const std::string& capture, const std::string& csv) {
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
    const std::uint64_t time = 1700000000;
    for (std::uint64_t i = 0; i < messages; ++i) {
        const std::uint64_t r = SplitMix(state);
        char name[64], address[32];
        std::snprintf(name, sizeof name, "h%" PRIu64 ".d%" PRIu64 ".example", i, r % 200000);
        std::snprintf(address, sizeof address, "10.%u.%u.%u", unsigned((r >> 32) & 63),
                      unsigned((r >> 40) & 255), unsigned((r >> 48) & 255));
        const std::string dns = dnstap::testbytes::DnsResponse(
            std::string(name) + ".", "A", {std::string(name) + ". 300 IN A " + address});
        const std::string payload = dnstap::testbytes::DnstapMessage(6, dns, time);
        if (fstrm_writer_write(writer, payload.data(), payload.size()) != fstrm_res_success)
            return false;
        // Every column, the name written backwards too, so that the shell keeps both indexes as
        // the store does (the zone times empty).
        const std::string forward(name);
        const std::string reversed(forward.rbegin(), forward.rend());
        std::fprintf(table, "%s,%s,%" PRIu64 ",%" PRIu64 ",1,,,%s\n", address, name, time, time,
                     reversed.c_str());
    }
    std::fclose(table);
    return fstrm_writer_destroy(&writer) == fstrm_res_success;
}

std::uint64_t CountRows(const std::string& path) {
    sqlite3* db = nullptr;
    std::uint64_t count = 0;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM seen", -1, &query, nullptr) == SQLITE_OK &&
            sqlite3_step(query) == SQLITE_ROW)
            count = static_cast<std::uint64_t>(sqlite3_column_int64(query, 0));
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return count;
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

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t messages = argc > 1 ? std::stoull(argv[1]) : 300000;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        std::string(tmp ? tmp : "/tmp") + "/pinpost-dnstap-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string capture = folder + "/stream.fstrm", csv = folder + "/rows.csv";
    const std::string store = folder + "/pinpostd.sqlite", socket = folder + "/dnstap.sock";

    std::printf("dnstap_ingest_bench: %" PRIu64 " messages (one A answer each), in %s\n", messages,
                folder.c_str());
    if (!Generate(messages, capture, csv)) {
        std::printf("  the capture could not be written\n");
        return 1;
    }
    std::printf("  capture: %.1f MB\n",
                static_cast<double>(std::filesystem::file_size(capture)) / 1e6);

    const auto daemon = testsupport::LocalDaemon::Start(
        PINPOSTD_PATH,
        {.store = store, .moreOptions = {"--no-learn", "--dnstap", "unix:" + socket}});
    if (!daemon) {
        std::printf("  pinpostd did not start\n");
        return 1;
    }
    bench::ResidentSampler memory(daemon->Pid());
    const auto start = std::chrono::steady_clock::now();
    const auto replay = testsupport::RunChild(
        {"/usr/bin/fstrm_replay", "-t", kContentType, "-r", capture, "-u", socket}, 600s);
    const double sent = Seconds(start);
    // Written once the count stops moving for a second (what was dropped never comes).
    std::uint64_t rows = 0;
    double writtenAt = sent;
    for (auto still = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - still < 1s && rows < messages;) {
        std::this_thread::sleep_for(20ms);
        const std::uint64_t now = CountRows(store);
        if (now != rows) {
            rows = now;
            writtenAt = Seconds(start);
            still = std::chrono::steady_clock::now();
        }
    }
    const long peakKiB = memory.LargestKiB();
    std::printf("  fstrm_replay sent every frame in %.2f s (%s)\n", sent,
                replay.status == 0 ? "ok" : "FAILED");
    std::printf("  pinpostd: %" PRIu64 " sightings written in %.2f s: %.0f sightings/s; %" PRIu64
                " dropped; peak memory %.1f MB\n",
                rows, writtenAt, static_cast<double>(rows) / writtenAt, messages - rows,
                static_cast<double>(peakKiB) / 1024);

    // The peer: the sqlite3 shell loading the same rows into the same schema, same pragmas.
    const std::string shell = folder + "/shell.sqlite";
    const std::string schema =
        testsupport::RunChild({"/usr/bin/sqlite3", store, ".schema"}, 60s).output;
    testsupport::RunChild({"/usr/bin/sqlite3", shell, "PRAGMA journal_mode = WAL", schema}, 60s);
    const double shellSeconds =
        TimeRun({"/usr/bin/sqlite3", shell, "PRAGMA synchronous = NORMAL",
                 "PRAGMA cache_size = -65536", ".import --csv " + csv + " seen"});
    std::printf("  sqlite3 shell .import of the same rows (CSV): %.2f s: %.0f rows/s\n",
                shellSeconds, static_cast<double>(messages) / shellSeconds);
    std::printf("  ratio: the sensor writes %.2fx the shell's rows/s\n",
                (static_cast<double>(rows) / writtenAt) /
                    (static_cast<double>(messages) / shellSeconds));
    std::filesystem::remove_all(folder);
    return replay.status == 0 ? 0 : 1;
}
