// The passive-DNS store at ten million rows, each figure beside a peer measured in the same run:
//   import: `pinpostd import` of a JSON-lines.gz file against the sqlite3 shell's .import of
//           the same rows as CSV into the same schema (rows per second, peak memory);
//   size:   bytes per row of the SQLite file, and of the PostgreSQL table with its indexes;
//   reverse page: p50 and p99 latency under wrk, one client and 16, at addresses holding 1, 100
//           and 10,000 names, beside nginx serving a static page of the same size;
//   passive-DNS queries: p50 and p99 of /pdns/query/ by address, by name and by *.domain, one
//           client and 16, beside nginx serving the same bytes;
//   export: `pinpostd export` of the whole store (rows per second, peak memory), the import of
//           that export into an empty store, and whether exporting that again gives the same bytes;
//   the same import and listing against PostgreSQL.
// The data set is generated here from a fixed seed; nothing is committed.
//
//   store_bench [rows] [--no-postgres] [--no-shell] [--no-export] [--no-sqlite-queries]
//               [--keep DIR | --reuse DIR] [--postgres-setting NAME=VALUE]... [--postgres-tcp]
//     rows: default 10,000,000; the work folder is $TMPDIR or /tmp. --no-postgres leaves out
//     the PostgreSQL part, the longest, where time is short; --no-shell the sqlite3 shell's
//     import (as long as ours at ten million rows); --no-export the export and its import;
//     --no-sqlite-queries the reverse page and queries from SQLite.
//     --keep DIR works in DIR and leaves the data set, the SQLite store and the PostgreSQL
//     cluster (DIR/postgres, its database imported) there; --reuse DIR starts from such a
//     folder, skipping the generation and the imports, and starts the kept cluster again, so
//     that the queries alone can be measured again (a ten-million-row import takes about half
//     an hour into SQLite and ten minutes into PostgreSQL; the queries a few minutes). A
//     cluster the folder lacks is made and imported into. --postgres-setting gives the bench's
//     cluster a server setting (shared_buffers=1GB), for its effect to be measured.
//     pinpostd reaches the cluster through its Unix socket, as a local user of Debian's
//     postgresql package does by default (postgresql:///DATABASE; that package lets local users
//     in without a password only there); --postgres-tcp through TCP on the loopback address
//     instead, as a server on another machine is reached.
//     $PINPOSTD, when set, names the pinpostd to measure (the store alone, timed in this
//     process, is then left out).

#include "ChildProcess.h"
#include "CofLines.h"
#include "LocalDaemon.h"
#include "LocalNginx.h"
#include "LocalPostgres.h"
#include "PassiveDnsStore.h"
#include "services/Wrk.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace pinpost;
using namespace std::chrono_literals;

namespace {

// Addresses with a known number of names; every other row goes to a random address of a /10.
struct Crowd {
    const char* address;
    int names;
};
constexpr Crowd kCrowds[] = {{"10.255.255.1", 1}, {"10.255.255.2", 100}, {"10.255.255.3", 10000}};

std::uint64_t SplitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Writes the data set twice: JSON lines, gzip-compressed, for pinpostd import; CSV for the
// sqlite3 shell of the table's columns but the two zone times, which a sighting leaves NULL (the
// shell's .import would store an empty field as an empty string).
void Generate(std::uint64_t rows, const std::string& jsonGz, const std::string& csv) {
    gzFile json = gzopen(jsonGz.c_str(), "wb1");
    std::FILE* table = std::fopen(csv.c_str(), "w");
    std::uint64_t state = 20261216;
    std::uint64_t row = 0;
    char address[32];
    char line[256];
    const std::int64_t firstTime = 1600000000;
    const auto emit = [&](const char* at, std::uint64_t i) {
        const std::int64_t time = firstTime + static_cast<std::int64_t>(i);
        const std::uint64_t domain = SplitMix(state) % 200000;
        int n = std::snprintf(line, sizeof line,
                              "{\"timestamp\":\"%" PRId64 "\",\"name\":\"h%" PRIu64 ".d%" PRIu64
                              ".example\",\"type\":\"a\",\"value\":\"%s\"}\n",
                              time, i, domain, at);
        gzwrite(json, line, static_cast<unsigned>(n));
        const std::string name =
            "h" + std::to_string(i) + ".d" + std::to_string(domain) + ".example";
        const std::string reversed(name.rbegin(), name.rend());
        n = std::snprintf(line, sizeof line, "%s,%s,%" PRId64 ",%" PRId64 ",1,%s\n", at,
                          name.c_str(), time, time, reversed.c_str());
        std::fwrite(line, 1, static_cast<std::size_t>(n), table);
    };
    for (const Crowd& crowd : kCrowds)
        for (int i = 0; i < crowd.names && row < rows; ++i)
            emit(crowd.address, row++);
    while (row < rows) {
        const std::uint64_t r = SplitMix(state) % (1u << 22);
        std::snprintf(address, sizeof address, "10.%u.%u.%u", unsigned(r >> 16),
                      unsigned((r >> 8) & 255), unsigned(r & 255));
        emit(address, row++);
    }
    gzclose(json);
    std::fclose(table);
}

// The pinpostd measured: $PINPOSTD when set (to compare two builds on one kept store), else the
// one built beside this bench.
std::string Pinpostd() {
    const char* chosen = std::getenv("PINPOSTD");
    return chosen && *chosen ? chosen : PINPOSTD_PATH;
}

struct Run {
    int status = -1;
    double seconds = 0;
    long peakKiB = 0;
};

// Runs a program to its end with its output on ours, timing it and reading its peak memory.
Run Measure(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKiB = usage.ru_maxrss;
    return run;
}

// The machine's load over the last minute, printed beside each figure: on a shared machine it
// says how far the figure can be trusted.
std::string Load() {
    std::ifstream loadavg("/proc/loadavg");
    std::string oneMinute;
    loadavg >> oneMinute;
    return "load " + oneMinute;
}

void ReportImport(const char* who, const Run& run, std::uint64_t rows) {
    std::printf("  %-34s %6.1f s  %9.0f rows/s  peak %6.1f MB  (%s)%s\n", who, run.seconds,
                static_cast<double>(rows) / run.seconds, static_cast<double>(run.peakKiB) / 1024,
                Load().c_str(), run.status == 0 ? "" : "  (FAILED)");
}

std::string Capture(const std::vector<std::string>& argv) {
    return testsupport::RunChild(argv, 600s).output;
}

// Latency of the reverse page at each crowd, from a pinpostd on `store`, beside nginx serving
// the page of the largest crowd as a file.
void ReportListing(const std::string& store, const std::string& folder) {
    const std::string hosts = folder + "/empty-hosts";
    std::ofstream(hosts).flush();
    const auto daemon = testsupport::LocalDaemon::Start(
        Pinpostd(), {.hostsFile = hosts, .store = store, .moreOptions = {"--no-learn"}});
    if (!daemon) {
        std::printf("  pinpostd did not start\n");
        return;
    }
    const std::string base = daemon->Services().reverseIp;
    // Warm: every connection the store pool will hold is open before anything is timed.
    bench::RunWrk(base + "/reverse_ip/10.255.255.2", 16, 1);
    std::printf("  %-14s %-8s %9s %9s %10s\n", "names at addr", "clients", "p50 ms", "p99 ms",
                "req/s");
    for (const Crowd& crowd : kCrowds) {
        const std::string url = base + "/reverse_ip/" + crowd.address;
        for (const int clients : {1, 16}) {
            const auto figures = bench::RunWrk(url, clients, 5);
            std::printf("  %-14d %-8d %9.3f %9.3f %10.0f  (%s)%s\n", crowd.names, clients,
                        figures.p50Milliseconds, figures.p99Milliseconds, figures.requestsPerSecond,
                        Load().c_str(), figures.errors ? "  (errors)" : "");
        }
    }
    // The peer: nginx serving the largest page as it stands.
    const std::string page = Capture({"/usr/bin/curl", "-s", base + "/reverse_ip/10.255.255.3"});
    std::string whyNot;
    const auto nginx = testsupport::LocalNginx::Start({{"page.html", page}}, "", whyNot);
    if (!nginx) {
        std::printf("  nginx: %s\n", whyNot.c_str());
        return;
    }
    for (const int clients : {1, 16}) {
        const auto figures = bench::RunWrk(nginx->Url("/page.html"), clients, 5);
        std::printf("  %-14s %-8d %9.3f %9.3f %10.0f  (%s)\n", "nginx, file", clients,
                    figures.p50Milliseconds, figures.p99Milliseconds, figures.requestsPerSecond,
                    Load().c_str());
    }
}

// The first record's "rrname" in COF lines.
std::string FirstName(const std::string& lines) {
    const std::string key = "\"rrname\":\"";
    const auto at = lines.find(key);
    if (at == std::string::npos)
        return {};
    const auto start = at + key.size();
    return lines.substr(start, lines.find('"', start) - start);
}

// The query and its answer's text alone, in this process, one after another for `seconds`: what
// of pinpostd's latency is the store's. p50 and p99 in milliseconds.
std::pair<double, double> TimeInProcess(const store::PassiveDnsStore& pdns,
                                        const std::string& value, double seconds) {
    const auto query = store::PassiveDnsStore::MakeQuery(value, store::RecordType::Any, 1000, 0);
    std::vector<double> took;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::size_t bytes = 0;
    while (query && std::chrono::steady_clock::now() < end) {
        const auto start = std::chrono::steady_clock::now();
        // As pinpostd's answer does.
        store::CofLines lines;
        pdns.Query(*query, lines);
        bytes += lines.Text().size();
        took.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    if (took.empty())
        return {0, 0};
    std::sort(took.begin(), took.end());
    return {took[took.size() / 2], took[took.size() * 99 / 100]};
}

// Latency of the passive-DNS query API, beside nginx serving each answer's bytes as a file.
void ReportQueries(const std::string& store, const std::string& folder) {
    const std::string hosts = folder + "/empty-hosts";
    std::ofstream(hosts).flush();
    testsupport::ChildProcess daemon({Pinpostd(), "--name", "127.0.0.1:0", "--location",
                                      "127.0.0.2:0", "--reverse", "127.0.0.3:0", "--hosts", hosts,
                                      "--no-resolver", "--no-learn", "--store", store});
    const auto startup = testsupport::ReadDaemonStartup(daemon);
    if (!startup.ready) {
        std::printf("  pinpostd did not start\n");
        return;
    }
    const std::string base =
        "http://127.0.0.3:" + std::to_string(startup.reversePort) + "/pdns/query/";
    const std::string name = FirstName(Capture({"/usr/bin/curl", "-s", base + "10.255.255.1"}));
    const std::string domain = name.substr(name.find('.') + 1);
    const std::pair<std::string, std::string> queries[] = {
        {"address, 100 names", "10.255.255.2"},
        {"address, 10,000 (limit 1000)", "10.255.255.3"},
        {"name", name},
        {"*.domain", "%2A." + domain},
        {"*.example (limit 1000)", "%2A.example"},
    };
    bench::RunWrk(base + "10.255.255.2", 16, 1);
    std::printf("  %-38s %-8s %9s %9s %10s\n", "query", "clients", "p50 ms", "p99 ms", "req/s");
    std::map<std::string, std::string> files;
    for (std::size_t i = 0; i < std::size(queries); ++i) {
        const auto& [what, value] = queries[i];
        for (const int clients : {1, 16}) {
            const auto figures = bench::RunWrk(base + value, clients, 5);
            std::printf("  %-38s %-8d %9.3f %9.3f %10.0f  (%s)%s\n", what.c_str(), clients,
                        figures.p50Milliseconds, figures.p99Milliseconds, figures.requestsPerSecond,
                        Load().c_str(), figures.errors ? "  (errors)" : "");
        }
        files["q" + std::to_string(i)] = Capture({"/usr/bin/curl", "-s", base + value});
    }
    // The store alone, opened here as pinpostd opens it: what is left of the latency is the
    // HTTP side's and the machine's. This bench's own store code would not be the measured
    // pinpostd's (and might upgrade an older store), so not with $PINPOSTD.
    if (Pinpostd() == PINPOSTD_PATH) {
        const auto pdns = store::PassiveDnsStore::Open(store);
        for (const auto& [what, value] : queries) {
            const std::string plain = value.starts_with("%2A") ? "*" + value.substr(3) : value;
            TimeInProcess(*pdns, plain, 0.5); // warm
            const auto [p50, p99] = TimeInProcess(*pdns, plain, 5);
            std::printf("  %-38s %-8d %9.3f %9.3f  (%s)\n", ("alone, " + what).c_str(), 1, p50, p99,
                        Load().c_str());
        }
    }
    std::string whyNot;
    const auto nginx = testsupport::LocalNginx::Start(files, "", whyNot);
    if (!nginx) {
        std::printf("  nginx: %s\n", whyNot.c_str());
        return;
    }
    for (std::size_t i = 0; i < std::size(queries); ++i) {
        for (const int clients : {1, 16}) {
            const auto figures = bench::RunWrk(nginx->Url("/q" + std::to_string(i)), clients, 5);
            std::printf("  %-38s %-8d %9.3f %9.3f %10.0f  (%s)\n",
                        ("nginx, " + queries[i].first).c_str(), clients, figures.p50Milliseconds,
                        figures.p99Milliseconds, figures.requestsPerSecond, Load().c_str());
        }
    }
}

// `pinpostd export` of the store, the import of what it wrote, and that store exported again.
void ReportExport(const std::string& store, const std::string& folder, std::uint64_t rows) {
    const std::string cof = folder + "/export.jsonl", again = folder + "/again.jsonl";
    const std::string copy = folder + "/copy.sqlite";
    const Run exported =
        Measure({"/bin/sh", "-c",
                 "exec " + Pinpostd() + " export --store '" + store + "' > '" + cof + "'"});
    ReportImport("pinpostd export (COF lines)", exported, rows);
    const Run imported = Measure({Pinpostd(), "import", "--store", copy, cof});
    ReportImport("pinpostd import of the export", imported, rows);
    Measure({"/bin/sh", "-c",
             "exec " + Pinpostd() + " export --store '" + copy + "' > '" + again + "'"});
    const int same = Measure({"/usr/bin/cmp", "-s", cof, again}).status;
    std::printf("  exported again: %s\n", same == 0 ? "the same bytes" : "DIFFERENT BYTES");
    std::filesystem::remove(cof);
    std::filesystem::remove(again);
    std::filesystem::remove(copy);
}

struct Options {
    std::uint64_t rows = 10000000;
    bool postgres = true, shell = true, exportToo = true, sqliteQueries = true;
    std::string keep, reuse;
    std::string postgresSettings; // "-c name=value ..."
    bool postgresTcp = false;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--no-postgres")
            options.postgres = false;
        else if (arg == "--no-shell")
            options.shell = false;
        else if (arg == "--no-export")
            options.exportToo = false;
        else if (arg == "--no-sqlite-queries")
            options.sqliteQueries = false;
        else if (arg == "--postgres-tcp")
            options.postgresTcp = true;
        else if (arg == "--keep" && hasValue)
            options.keep = argv[++i];
        else if (arg == "--reuse" && hasValue)
            options.reuse = argv[++i];
        else if (arg == "--postgres-setting" && hasValue &&
                 std::string_view(argv[i + 1]).find('=') != std::string_view::npos &&
                 std::string_view(argv[i + 1]).find_first_of(" '\\\"") == std::string_view::npos)
            options.postgresSettings += std::string(" -c ") + argv[++i];
        else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos)
            options.rows = std::stoull(arg);
        else
            throw std::invalid_argument("unknown or incomplete option " + arg);
    }
    if (!options.keep.empty() && !options.reuse.empty())
        throw std::invalid_argument("--keep and --reuse exclude each other");
    return options;
}

// Generates the data set and imports it into SQLite, beside the sqlite3 shell; false when
// pinpostd's import failed.
bool ImportIntoSqlite(const Options& options, const std::string& folder, const std::string& jsonGz,
                      const std::string& ours) {
    const std::uint64_t rows = options.rows;
    const std::string csv = folder + "/fdns.csv";
    auto start = std::chrono::steady_clock::now();
    Generate(rows, jsonGz, csv);
    std::printf("  generated in %.1f s: %.0f MB JSON lines (gzip), %.0f MB CSV\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                static_cast<double>(std::filesystem::file_size(jsonGz)) / 1e6,
                static_cast<double>(std::filesystem::file_size(csv)) / 1e6);

    // SQLite: pinpostd import beside the sqlite3 shell, same schema, same pragmas.
    std::printf("\nImport into SQLite\n");
    const std::string shell = folder + "/shell.sqlite";
    const Run imported = Measure({Pinpostd(), "import", "--store", ours, jsonGz});
    ReportImport("pinpostd import (JSON lines, gzip)", imported, rows);
    const auto bytes = std::filesystem::file_size(ours);
    std::printf("  store size: %.0f MB, %.1f bytes per row\n", static_cast<double>(bytes) / 1e6,
                static_cast<double>(bytes) / rows);
    if (options.shell) {
        // The schema pinpostd made, given to the shell's file: the table first, its indexes
        // after the load, as a shell user who knows SQLite would load a large file (and as
        // pinpostd does into an empty store).
        const auto schemaOf = [&](const char* type) {
            return Capture({"/usr/bin/sqlite3", ours,
                            std::string("SELECT group_concat(sql, ';' || char(10)) || ';' FROM "
                                        "sqlite_schema WHERE tbl_name = 'seen' AND sql IS NOT "
                                        "NULL AND type = '") +
                                type + "'"});
        };
        Capture({"/usr/bin/sqlite3", shell, "PRAGMA journal_mode = WAL", schemaOf("table")});
        // The CSV goes through a staging table, as a shell user would load it: .import cannot
        // leave the zone times NULL.
        const Run shellRun = Measure(
            {"/usr/bin/sqlite3", shell, "PRAGMA synchronous = NORMAL", "PRAGMA cache_size = -65536",
             "CREATE TEMP TABLE staging (address, name, first_seen, last_seen, times, "
             "name_reversed)",
             ".import --csv " + csv + " staging",
             "INSERT INTO seen SELECT address, name, first_seen, last_seen, times, NULL, "
             "NULL, name_reversed FROM staging",
             schemaOf("index")});
        ReportImport("sqlite3 shell .import (CSV)", shellRun, rows);
        std::printf("  ratio: pinpostd import is %.2fx the shell's rows/s\n",
                    shellRun.seconds / imported.seconds);
        std::printf("  shell's file: %.1f bytes per row\n",
                    static_cast<double>(std::filesystem::file_size(shell)) / rows);
        std::filesystem::remove(shell);
    }
    std::filesystem::remove(csv);
    std::ofstream(folder + "/rows") << rows << '\n';
    return imported.status == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as it comes, in a long run
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr,
                     "store_bench: %s\nusage: store_bench [rows] [--no-postgres] [--no-shell] "
                     "[--no-export] [--no-sqlite-queries] [--keep DIR | --reuse DIR] "
                     "[--postgres-setting NAME=VALUE]... [--postgres-tcp]\n",
                     e.what());
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        !options.reuse.empty() ? options.reuse
        : !options.keep.empty()
            ? options.keep
            : std::string(tmp ? tmp : "/tmp") + "/pinpost-store-bench-" + std::to_string(getpid());
    const std::string jsonGz = folder + "/fdns.jsonl.gz", ours = folder + "/pinpostd.sqlite";
    bool imported = true;
    if (options.reuse.empty()) {
        std::filesystem::create_directories(folder);
        std::printf("store_bench: %" PRIu64 " rows, in %s\n", options.rows, folder.c_str());
        imported = ImportIntoSqlite(options, folder, jsonGz, ours);
    } else {
        std::ifstream rowsFile(folder + "/rows");
        const bool sqliteNeeded = options.sqliteQueries || options.exportToo;
        if (!(rowsFile >> options.rows) || !std::filesystem::exists(jsonGz) ||
            (sqliteNeeded && !std::filesystem::exists(ours))) {
            std::fprintf(stderr,
                         "store_bench: %s holds no store kept by --keep (no rows, fdns.jsonl.gz "
                         "or pinpostd.sqlite file in it)\n",
                         folder.c_str());
            return 1;
        }
        std::printf("store_bench: %" PRIu64 " rows, reusing the store in %s\n", options.rows,
                    folder.c_str());
    }
    const std::uint64_t rows = options.rows;

    if (options.sqliteQueries) {
        std::printf("\nReverse page from SQLite\n");
        ReportListing(ours, folder);
        std::printf("\nPassive-DNS queries from SQLite\n");
        ReportQueries(ours, folder);
    }
    if (options.exportToo) {
        std::printf("\nExport from SQLite\n");
        ReportExport(ours, folder, rows);
    }

    // PostgreSQL: a throwaway cluster, or the one kept in the folder; the same import and
    // listing.
    std::printf("\nPostgreSQL\n");
    std::string whyNot = "left out (--no-postgres)";
    const bool keepCluster = !options.keep.empty() || !options.reuse.empty();
    auto postgres = !options.postgres ? nullptr
                    : keepCluster
                        ? testsupport::LocalPostgres::StartKept(folder + "/postgres", whyNot,
                                                                options.postgresSettings)
                        : testsupport::LocalPostgres::Start(whyNot, options.postgresSettings);
    if (!postgres) {
        std::printf("  not measured: %s\n", whyNot.c_str());
    } else {
        std::printf("  %s\n", options.postgresSettings.empty()
                                  ? "server settings: the defaults, fsync off"
                                  : ("server settings:" + options.postgresSettings).c_str());
        // A kept cluster's database is imported once; its marker, written once the import has
        // ended well, names it.
        const std::string marker = folder + "/postgres/imported";
        std::string database;
        if (keepCluster)
            std::ifstream(marker) >> database;
        const bool reused = !database.empty();
        if (!reused) {
            database = postgres->CreateDatabase();
            database = database.substr(database.rfind('/') + 1);
        }
        const std::string uri =
            options.postgresTcp ? postgres->DatabaseUri(database) : postgres->SocketUri(database);
        std::printf("  pinpostd connects %s\n", options.postgresTcp
                                                    ? "over TCP on the loopback address"
                                                    : "through the server's Unix socket");
        if (reused) {
            std::printf("  reusing the imported database %s\n", database.c_str());
        } else {
            const Run pgImport = Measure({Pinpostd(), "import", "--store", uri, jsonGz});
            ReportImport("pinpostd import (JSON lines, gzip)", pgImport, rows);
            if (keepCluster && pgImport.status == 0)
                std::ofstream(marker) << database << '\n';
        }
        // As an administrator would after a bulk load, so that the writes it left behind are
        // not flushed during the queries (the import has vacuumed and analysed the table).
        const auto settle = std::chrono::steady_clock::now();
        Capture({postgres->BinDir() + "/psql", "-At", uri, "-c", "CHECKPOINT"});
        std::printf(
            "  CHECKPOINT: %.1f s\n",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - settle).count());
        const std::string size = Capture({postgres->BinDir() + "/psql", "-At", uri, "-c",
                                          "SELECT pg_total_relation_size('seen')"});
        std::printf("  table with its indexes: %.0f MB, %.1f bytes per row\n",
                    std::stod(size.empty() ? "0" : size) / 1e6,
                    std::stod(size.empty() ? "0" : size) / static_cast<double>(rows));
        std::printf("\nReverse page from PostgreSQL\n");
        ReportListing(uri, folder);
        std::printf("\nPassive-DNS queries from PostgreSQL\n");
        ReportQueries(uri, folder);
    }
    if (options.keep.empty() && options.reuse.empty())
        std::filesystem::remove_all(folder);
    return imported ? 0 : 1;
}
