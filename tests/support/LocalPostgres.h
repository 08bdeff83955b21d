#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pinpost::testsupport {

// A throwaway PostgreSQL cluster of Debian's postgresql package: initdb on a temporary folder,
// started with pg_ctl on a free loopback port, trusting local connections, stopped and removed
// when destroyed. PostgreSQL refuses to run as root, so under root (CI) it runs as "nobody".
class LocalPostgres {
public:
    // Null when the cluster could not be made or started; `whyNot` then says why. `settings`:
    // more server settings, as "-c name=value" options.
    static std::unique_ptr<LocalPostgres> Start(std::string& whyNot,
                                                const std::string& settings = {});
    // A cluster in `folder` that outlives this object, for a benchmark's data to be measured
    // again: made there when the folder holds none, else started again (on a new port). It is
    // stopped cleanly when destroyed, so that the next start has nothing to recover.
    static std::unique_ptr<LocalPostgres> StartKept(const std::string& folder, std::string& whyNot,
                                                    const std::string& settings = {});
    ~LocalPostgres();
    LocalPostgres(const LocalPostgres&) = delete;
    LocalPostgres& operator=(const LocalPostgres&) = delete;

    // A new, empty database; its connection URI ("postgresql://pinpost@127.0.0.1:PORT/NAME").
    // Empty when createdb failed.
    std::string CreateDatabase();
    // The connection URI of database `name`, made or not.
    std::string DatabaseUri(const std::string& name) const;
    // The same database reached through the server's Unix socket in the cluster's folder
    // ("postgresql://pinpost@%2Ftmp%2F...:PORT/NAME"), as a local client of Debian's package
    // reaches its server by default.
    std::string SocketUri(const std::string& name) const;

    unsigned Port() const { return m_port; }
    // The cluster's folder, which holds its socket.
    const std::string& Folder() const { return m_dir; }
    // The folder holding the server's binaries (initdb, pg_ctl, psql ...).
    const std::string& BinDir() const { return m_bin; }

private:
    LocalPostgres() = default;
    static std::unique_ptr<LocalPostgres> StartIn(std::unique_ptr<LocalPostgres> cluster,
                                                  const std::string& settings, std::string& whyNot);
    std::string Run(const std::string& program, std::vector<std::string> args, int& status) const;

    std::string m_bin;
    std::string m_dir;
    unsigned m_port = 0;
    int m_databases = 0;
    bool m_kept = false;
};

} // namespace pinpost::testsupport
