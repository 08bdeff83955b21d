// pinpostd: Pinpost's three services, served locally until SIGINT or SIGTERM; SIGHUP reopens
// the city databases, reads the AS tables again and writes what was learnt. Also `pinpostd import`,
// `pinpostd export` and `pinpostd harvest`.

#include "DaemonOptions.h"
#include "DnstapInput.h"
#include "Exception.h"
#include "ExportCommand.h"
#include "HarvestCommand.h"
#include "ImportCommand.h"
#include "LookupBackend.h"
#include "ServiceHost.h"
#include "SocketOwner.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace pinpost;
using namespace pinpost::daemon;

namespace {

constexpr int kCannotStart = 1;
// A service address is held by another user's program (EX_TEMPFAIL): the user unit does not
// start pinpostd again and again for it (RestartPreventExitStatus).
constexpr int kHeldByAnotherUser = 75;

// Every failure pinpostd meets while it serves is told here, one line each, in one voice.
void PrintFailure(const Exception& failure) {
    std::cerr << "pinpostd: " + failure.Message() + "\n" << std::flush;
}

// The city database at `path`, or null without one. A database that cannot be opened stops the
// start, with the fix in the message.
std::shared_ptr<const answers::GeoDatabase> OpenGeoDatabase(const std::string& path,
                                                            const char* option) {
    if (path.empty())
        return nullptr;
    try {
        return std::make_shared<const answers::GeoDatabase>(path);
    } catch (const Exception& failure) {
        throw Exception(failure.Message() +
                        "; run scripts/fetch-geodb.sh to fetch DB-IP's city "
                        "databases into data/, or leave out " +
                        option);
    }
}

// The AS tables given, or null without any. A table that cannot be read stops the start, with
// the fix in the message.
std::shared_ptr<const answers::AsnTable> OpenAsnTable(const DaemonOptions& options) {
    std::vector<std::string> paths;
    for (const std::string* path : {&options.asnPath, &options.asn6Path})
        if (!path->empty())
            paths.push_back(*path);
    if (paths.empty())
        return nullptr;
    try {
        auto table = std::make_shared<const answers::AsnTable>(answers::AsnTable::FromFiles(paths));
        // Reading left freed blocks (the name index, the arrays' growth) in the heap: give
        // them back, or they stay counted against pinpostd for as long as it runs.
        malloc_trim(0);
        std::cout << "pinpostd: AS numbers from";
        for (const std::string& path : paths)
            std::cout << " " << path;
        std::cout << " (" << table->RangeCount()
                  << " ranges), AS data by RouteViews, NRO and DB-IP (CC BY 4.0)" << std::endl;
        return table;
    } catch (const Exception& failure) {
        throw Exception(failure.Message() +
                        "; run scripts/fetch-geodb.sh to fetch the AS tables into data/, or leave "
                        "out --asn and --asn6");
    }
}

void PrintBuildDates(const DaemonOptions& options, const answers::GeoDatabase* geo,
                     const answers::GeoDatabase* geo6) {
    // The build date tells the user how current the answers are; DB-IP publishes monthly.
    for (const auto& [db, path] :
         {std::pair{geo, &options.geoDatabasePath}, std::pair{geo6, &options.geo6DatabasePath}}) {
        if (db != nullptr) {
            std::cout << "pinpostd: geolocation from " << *path << " (" << db->DatabaseType()
                      << ", built " << db->BuildDate() << "), IP Geolocation by DB-IP\n";
        }
    }
    std::cout.flush();
}

// The name servers as c-ares reads a list of them: "address:port" entries, commas between.
std::string NameServerList(const DaemonOptions& options) {
    std::string list;
    for (const http::Endpoint& server : options.nameServers)
        list += (list.empty() ? "" : ",") + http::FormatEndpoint(server);
    return list;
}

// Thrown when another user's program holds a service address: each user's session starts its
// own pinpostd, and only the first can listen.
struct HeldByAnotherUser : Exception {
    using Exception::Exception;
};

void ThrowWhenHeldByAnotherUser(const DaemonOptions& options) {
    for (const http::Endpoint* endpoint :
         {&options.nameToAddress, &options.location, &options.reverseIp}) {
        const auto owner = http::ListenerOwner(endpoint->host, endpoint->port);
        if (owner && *owner != getuid()) {
            throw HeldByAnotherUser(
                http::FormatEndpoint(*endpoint) + " is held by a program of " +
                http::DescribeUser(*owner) +
                ", most likely their pinpostd: only one user's pinpostd can listen there and it "
                "answers no one else, so this user's lookups fail until it stops (see "
                "/usr/share/doc/pinpostd/README.Debian)");
        }
    }
}

int Serve(const DaemonOptions& options) {
    // Blocked before any thread starts, so every thread inherits the mask and the signals
    // reach only the sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGUSR1); // the dnstap input's counts
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Each service may hold 4096 connections; the usual soft limit of 1024 descriptors
    // would run out first, so take what the hard limit allows.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    auto geo = OpenGeoDatabase(options.geoDatabasePath, "--db");
    if (!geo)
        std::cout << "pinpostd: no --db given: the location service knows no IPv4 address\n";
    auto geo6 = OpenGeoDatabase(options.geo6DatabasePath, "--db6");
    if (!geo6)
        std::cout << "pinpostd: no --db6 given: the location service knows no IPv6 address\n";
    answers::CountryNames countries =
        answers::CountryNames::FromIsoCodesFile(options.countriesPath);
    if (countries.size() == 0) {
        std::cout << "pinpostd: no country table at " << options.countriesPath
                  << ": countries are shown by their two-letter codes\n";
    }

    std::shared_ptr<store::PassiveDnsStore> store;
    if (!options.storeLocation.empty()) {
        try {
            store = store::PassiveDnsStore::Open(options.storeLocation);
        } catch (const Exception& failure) {
            throw Exception(failure.Message() +
                            "; check that its folder exists and is writable (or the database "
                            "server is running), or leave out --store");
        }
    }

    const auto backend = std::make_shared<answers::LookupBackend>(
        geo, geo6, std::move(countries), options.hostsPath,
        options.useResolver ? answers::Resolver(options.resolveTimeout, NameServerList(options))
                            : answers::Resolver::None(),
        store, options.learn, PrintFailure);
    backend->ReplaceAsnTable(OpenAsnTable(options));
    http::ServerLimits limits;
    limits.ownUserOnly = options.ownUserOnly;
    answers::ServiceHost host(backend, limits, options.serverNames);
    try {
        host.Bind(options.nameToAddress, options.location, options.reverseIp);
    } catch (const Exception& failure) {
        ThrowWhenHeldByAnotherUser(options);
        throw Exception(failure.Message() +
                        "; another program (a pinpostd already running?) may hold the address: "
                        "stop it, or choose another with --name, --location or --reverse");
    }
    host.Start();
    const char* names[] = {"name-to-address", "location", "reverse-IP"};
    for (std::size_t i = 0; i < host.Bound().size(); ++i) {
        std::cout << "pinpostd: " << names[i] << " http://" << http::FormatEndpoint(host.Bound()[i])
                  << "\n";
    }
    PrintBuildDates(options, geo.get(), geo6.get());
    if (store) {
        std::cout << "pinpostd: host names seen at addresses from " << store->Description()
                  << (options.learn ? ", learning from every answer"
                                    : ", not learning (--no-learn)")
                  << "\n";
    }
    std::unique_ptr<dnstap::DnstapInput> dnstapInput;
    if (options.dnstap) {
        dnstapInput = std::make_unique<dnstap::DnstapInput>(*options.dnstap, store,
                                                            dnstap::DnstapLimits{}, PrintFailure);
        std::cout << "pinpostd: dnstap " << dnstap::FormatDnstapAddress(dnstapInput->Address())
                  << ", recording resolvers' answers\n";
    }
    std::cout << "pinpostd: ready" << std::endl;
    geo.reset();
    geo6.reset();

    const auto reportDnstap = [&] {
        if (dnstapInput)
            std::cerr << "pinpostd: "
                      << dnstap::DescribeCounts(dnstap::FormatDnstapAddress(dnstapInput->Address()),
                                                dnstapInput->Counts())
                      << std::endl;
    };
    // The dnstap counts every minute and on SIGUSR1; SIGHUP reloads; SIGINT and SIGTERM stop.
    using Clock = std::chrono::steady_clock;
    auto nextReport = Clock::now() + std::chrono::minutes(1);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::max(nextReport - Clock::now(), Clock::duration::zero()));
        const timespec wait{static_cast<time_t>(left.count() / 1'000'000'000),
                            static_cast<long>(left.count() % 1'000'000'000)};
        const int received = sigtimedwait(&signals, nullptr, &wait);
        if (received == SIGINT || received == SIGTERM)
            break;
        if (received != SIGHUP) {
            if (received == SIGUSR1 || Clock::now() >= nextReport) {
                reportDnstap();
                if (received != SIGUSR1)
                    nextReport += std::chrono::minutes(1);
            }
            continue;
        }
        // A database that cannot be opened now leaves the one in use in place.
        try {
            auto newGeo = OpenGeoDatabase(options.geoDatabasePath, "--db");
            auto newGeo6 = OpenGeoDatabase(options.geo6DatabasePath, "--db6");
            PrintBuildDates(options, newGeo.get(), newGeo6.get());
            backend->ReplaceGeoDatabases(std::move(newGeo), std::move(newGeo6));
        } catch (const Exception& failure) {
            PrintFailure(Exception(failure.Message() + "; going on with the databases in use"));
        }
        try {
            backend->ReplaceAsnTable(OpenAsnTable(options));
        } catch (const Exception& failure) {
            PrintFailure(Exception(failure.Message() + "; going on with the AS tables in use"));
        }
        backend->FlushLearning();
        std::cout << "pinpostd: reloaded" << std::endl;
    }
    dnstapInput.reset(); // what it queued is written before the store closes
    host.Stop();
    const answers::LearningRefusals refused = backend->LearningRefused();
    if (refused != answers::LearningRefusals{}) {
        std::cout << "pinpostd: learning refused " << refused.notHostNames
                  << " names that are no host names, " << refused.overAddressCap
                  << " new names past " << answers::LearningGate::kMostNewNamesPerAddress
                  << " an hour at one address, " << refused.overTotalCap << " past "
                  << answers::LearningGate::kMostNewPairs << " an hour in all" << std::endl;
    }
    // What was learnt is written as the back end goes.
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // glibc gives each thread that allocates an arena of its own, up to eight a core, and an
    // arena keeps what its threads freed: with 48 workers each holding the peak of its last
    // requests, that was most of the program's memory. Two arenas serve two cores' worth of
    // workers at once; set before any thread starts.
    mallopt(M_ARENA_MAX, 2);
    const ParsedDaemonCommandLine parsed = ParseDaemonCommandLine(argc, argv, std::cout, std::cerr);
    if (!parsed.commandLine)
        return parsed.status;
    const DaemonCommandLine& commandLine = *parsed.commandLine;
    switch (commandLine.command) {
    case DaemonCommandLine::Command::Import:
        return RunImport(commandLine.import, std::cout, std::cerr);
    case DaemonCommandLine::Command::Export:
        return RunExport(commandLine.exportTo, std::cout, std::cerr);
    case DaemonCommandLine::Command::Harvest:
        return RunHarvest(commandLine.harvest, std::cout, std::cerr);
    case DaemonCommandLine::Command::Serve:
        break;
    }
    try {
        return Serve(commandLine.serve);
    } catch (const HeldByAnotherUser& failure) {
        PrintFailure(failure);
        return kHeldByAnotherUser;
    } catch (const Exception& failure) {
        PrintFailure(failure);
        return kCannotStart;
    }
}
