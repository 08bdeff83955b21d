/*
 * Creates or reopens a PostgreSQL cluster in a folder, starts its server with pg_ctl and hands out
 * connection URIs. Start and StartKept differ only in where the folder comes from and whether it
 * is kept; both pass a half-built object to StartIn, which does the rest. The server's programs go
 * through Run, which sets the user and working folder. Two fields steer the cleanup: a non-zero
 * `m_port` means there is a server to stop, and `m_kept` decides how it is stopped and whether the
 * folder stays.
 */
#include "LocalPostgres.h"

#include "ChildProcess.h"
#include "Loopback.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unistd.h>

namespace pinpost::testsupport {

namespace {

using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// The newest installed server's binaries: /usr/lib/postgresql/<major>/bin.
std::string ServerBinaries() {
    std::string best;
    int bestMajor = -1;
    // With an error_code, a missing folder yields an empty listing instead of an exception, and
    // the result is then an empty string.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        const std::string name = entry.path().filename().string();
        // Versions are compared as numbers, since as text "9" would come after "16". A name that
        // does not start with a number counts as 0, and a version without pg_ctl is passed over.
        const int major = std::atoi(name.c_str());
        if (major > bestMajor && std::filesystem::exists(entry.path() / "bin" / "pg_ctl")) {
            bestMajor = major;
            best = (entry.path() / "bin").string();
        }
    }
    return best;
}

} // namespace

// The command is built from the back by inserting at the front. Under root it reads: setpriv with
// its options, env with --chdir, the program, then `args`. The change of folder thus already
// happens as nobody, who owns that folder. `status` is 0 on success.
std::string LocalPostgres::Run(const std::string& program, std::vector<std::string> args,
                               int& status) const {
    // From the cluster's folder: the server's programs fail in a working folder they cannot read.
    args.insert(args.begin(), {"/usr/bin/env", "--chdir=" + m_dir, m_bin + "/" + program});
    if (::geteuid() == 0) {
        args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                                   "--regid=" + std::to_string(kNogroup), "--clear-groups"});
    }
    // Longer than the 60 seconds pg_ctl is given to start the server, so pg_ctl reports its own
    // timeout first.
    const ProgramResult result = RunChild(args, 120s);
    status = result.status;
    return result.output;
}

std::unique_ptr<LocalPostgres> LocalPostgres::Start(std::string& whyNot,
                                                    const std::string& settings) {
    char pattern[] = "/tmp/pinpost-postgres-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        whyNot = "no temporary folder";
        return nullptr;
    }
    std::unique_ptr<LocalPostgres> cluster(new LocalPostgres);
    cluster->m_dir = pattern;
    return StartIn(std::move(cluster), settings, whyNot);
}

std::unique_ptr<LocalPostgres> LocalPostgres::StartKept(const std::string& folder,
                                                        std::string& whyNot,
                                                        const std::string& settings) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        whyNot = "cannot make " + folder + ": " + error.message();
        return nullptr;
    }
    std::unique_ptr<LocalPostgres> cluster(new LocalPostgres);
    // Must be absolute: Run changes into this folder, and a relative path in --pgdata would be
    // looked up again from there.
    cluster->m_dir = std::filesystem::absolute(folder).string();
    cluster->m_kept = true;
    return StartIn(std::move(cluster), settings, whyNot);
}

// Owns `cluster` throughout, so a return of null destroys it, and a folder that is not kept goes
// with it.
std::unique_ptr<LocalPostgres> LocalPostgres::StartIn(std::unique_ptr<LocalPostgres> cluster,
                                                      const std::string& settings,
                                                      std::string& whyNot) {
    cluster->m_bin = ServerBinaries();
    if (cluster->m_bin.empty()) {
        whyNot = "no PostgreSQL server under /usr/lib/postgresql (package postgresql)";
        return nullptr;
    }
    const std::string& dir = cluster->m_dir;
    // Needed before initdb, which runs as nobody under root and has to create the data folder in
    // here. What it creates belongs to nobody already.
    if (::geteuid() == 0 && ::chown(dir.c_str(), kNobody, kNogroup) != 0) {
        whyNot = "cannot hand " + dir + " to nobody";
        return nullptr;
    }
    const std::string data = dir + "/data";
    int status = 0;
    std::string output;
    // initdb writes PG_VERSION into the data folder, so its presence marks an existing cluster,
    // which is started again as it is.
    if (!std::filesystem::exists(data + "/PG_VERSION")) {
        output = cluster->Run("initdb",
                              {"--pgdata=" + data, "--username=pinpost", "--auth=trust",
                               "--encoding=UTF8", "--locale=C.UTF-8", "--no-sync"},
                              status);
        if (status != 0) {
            whyNot = "initdb failed: " + output;
            return nullptr;
        }
    }
    // The port is free when asked for but may be taken before the server binds it: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        cluster->m_port = UnusedPort();
        // With --wait, pg_ctl returns success only once the server is ready, so no polling is
        // needed. The caller's settings come last and so win over the ones set here. Turning off
        // fsync and full_page_writes gives up protection against a system crash for speed.
        output = cluster->Run(
            "pg_ctl",
            {"--pgdata=" + data, "--log=" + dir + "/log", "--wait", "--timeout=60",
             "--options=-c listen_addresses=127.0.0.1 -c port=" + std::to_string(cluster->m_port) +
                 " -c unix_socket_directories=" + dir + " -c fsync=off -c full_page_writes=off " +
                 settings,
             "start"},
            status);
        if (status == 0)
            return cluster;
    }
    // No server runs, so the destructor must not try to stop one.
    cluster->m_port = 0;
    whyNot = "pg_ctl start failed: " + output;
    return nullptr;
}

LocalPostgres::~LocalPostgres() {
    if (m_port != 0) {
        int status = 0;
        // Immediate mode skips the shutdown checkpoint, which is fine for data about to be
        // deleted; a kept cluster gets fast mode, which disconnects clients but writes everything
        // out.
        Run("pg_ctl",
            {"--pgdata=" + m_dir + "/data", m_kept ? "--mode=fast" : "--mode=immediate", "--wait",
             "stop"},
            status);
    }
    if (!m_dir.empty() && !m_kept) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
}

std::string LocalPostgres::CreateDatabase() {
    // The counter moves on even when createdb fails, so this object does not use a name twice.
    const std::string name = "store" + std::to_string(++m_databases);
    int status = 0;
    Run("createdb",
        {"--host=127.0.0.1", "--port=" + std::to_string(m_port), "--username=pinpost", name},
        status);
    if (status != 0)
        return {};
    return DatabaseUri(name);
}

// Needs no password, as initdb was told to trust connections. `name` goes in unencoded.
std::string LocalPostgres::DatabaseUri(const std::string& name) const {
    return "postgresql://pinpost@127.0.0.1:" + std::to_string(m_port) + "/" + name;
}

std::string LocalPostgres::SocketUri(const std::string& name) const {
    // A URI's host may be a folder, percent-encoded: every byte but letters, digits and -._~
    // (a kept cluster's folder is the caller's, and may hold any).
    std::string folder;
    // Unsigned, because isalnum is undefined for negative values and the shift below must give an
    // index from 0 to 15.
    for (const unsigned char c : m_dir) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            folder += static_cast<char>(c);
        } else {
            constexpr char kHex[] = "0123456789ABCDEF";
            // High half first: "/" is 0x2F, which gives 2 and 15 and so "%2F".
            folder += {'%', kHex[c >> 4], kHex[c & 15]};
        }
    }
    // The port stays in the URI although no TCP is used, because the name of the socket file
    // contains it.
    return "postgresql://pinpost@" + folder + ":" + std::to_string(m_port) + "/" + name;
}

} // namespace pinpost::testsupport
