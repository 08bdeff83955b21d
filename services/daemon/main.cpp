// pinpostd: Pinpost's three services, served locally until SIGINT or SIGTERM.

#include "DaemonOptions.h"
#include "Exception.h"
#include "ImportCommand.h"
#include "LookupBackend.h"
#include "ServiceHost.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <sys/resource.h>

using namespace pinpost;
using namespace pinpost::daemon;

namespace {

// Every failure pinpostd meets while it serves is told here, one line each, in one voice.
void PrintFailure(const Exception& failure) {
    std::cerr << "pinpostd: " + failure.Message() + "\n" << std::flush;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "import")
        return RunImport(std::vector<std::string>(args.begin() + 1, args.end()), std::cout,
                         std::cerr);
    try {
        const DaemonOptions options = ParseDaemonOptions(args);
        if (options.help) {
            std::cout << DaemonUsage();
            return 0;
        }

        // Blocked before any thread starts, so every thread inherits the mask and the signals
        // reach only the sigwait below.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

        // Each service may hold 4096 connections; the usual soft limit of 1024 descriptors
        // would run out first, so take what the hard limit allows.
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
        }

        std::shared_ptr<const answers::GeoDatabase> geo;
        if (options.geoDatabasePath.empty())
            std::cout << "pinpostd: no --db given: the location service knows no IPv4 address\n";
        else
            geo = std::make_shared<const answers::GeoDatabase>(options.geoDatabasePath);
        std::shared_ptr<const answers::GeoDatabase> geo6;
        if (options.geo6DatabasePath.empty())
            std::cout << "pinpostd: no --db6 given: the location service knows no IPv6 address\n";
        else
            geo6 = std::make_shared<const answers::GeoDatabase>(options.geo6DatabasePath);
        answers::CountryNames countries =
            answers::CountryNames::FromIsoCodesFile(options.countriesPath);
        if (countries.size() == 0) {
            std::cout << "pinpostd: no country table at " << options.countriesPath
                      << ": countries are shown by their two-letter codes\n";
        }

        std::shared_ptr<store::PassiveDnsStore> store;
        if (!options.storeLocation.empty())
            store = store::PassiveDnsStore::Open(options.storeLocation);

        const auto backend = std::make_shared<const answers::LookupBackend>(
            geo, geo6, std::move(countries), options.hostsPath,
            options.useResolver ? answers::Resolver(options.resolveTimeout)
                                : answers::Resolver::None(),
            store, options.learn, PrintFailure);
        answers::ServiceHost host(backend, http::ServerLimits{}, options.serverNames);
        host.Bind(options.nameToAddress, options.location, options.reverseIp);
        host.Start();
        const char* names[] = {"name-to-address", "location", "reverse-IP"};
        for (std::size_t i = 0; i < host.Bound().size(); ++i) {
            std::cout << "pinpostd: " << names[i] << " http://"
                      << http::FormatEndpoint(host.Bound()[i]) << "\n";
        }
        // The build date tells the user how current the answers are; DB-IP publishes monthly.
        for (const auto& [db, path] : {std::pair{geo.get(), &options.geoDatabasePath},
                                       std::pair{geo6.get(), &options.geo6DatabasePath}}) {
            if (db != nullptr) {
                std::cout << "pinpostd: geolocation from " << *path << " (" << db->DatabaseType()
                          << ", built " << db->BuildDate() << "), IP Geolocation by DB-IP\n";
            }
        }
        if (store) {
            std::cout << "pinpostd: host names seen at addresses from " << store->Description()
                      << (options.learn ? ", learning from every answer"
                                        : ", not learning (--no-learn)")
                      << "\n";
        }
        std::cout << "pinpostd: ready" << std::endl;

        int received = 0;
        sigwait(&stopSignals, &received);
        host.Stop();
        const answers::LearningRefusals refused = backend->LearningRefused();
        if (refused != answers::LearningRefusals{}) {
            std::cout << "pinpostd: learning refused " << refused.notHostNames
                      << " names that are no host names, " << refused.overAddressCap
                      << " new names past " << answers::LearningGate::kMostNewNamesPerAddress
                      << " an hour at one address, " << refused.overTotalCap << " past "
                      << answers::LearningGate::kMostNewPairs << " an hour in all" << std::endl;
        }
        return 0;
    } catch (const pinpost::Exception& failure) {
        PrintFailure(failure);
        return 2;
    }
}
