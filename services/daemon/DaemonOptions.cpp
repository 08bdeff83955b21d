#include "DaemonOptions.h"

#include "Exception.h"

namespace pinpost::daemon {

DaemonOptions ParseDaemonOptions(const std::vector<std::string>& args) {
    DaemonOptions options = DefaultDaemonOptions();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--allow-non-loopback") {
            options.allowNonLoopback = true;
            continue;
        }
        if (option == "--no-resolver") {
            options.useResolver = false;
            continue;
        }
        if (option == "--no-learn") {
            options.learn = false;
            continue;
        }
        if (i + 1 >= args.size()) {
            throw Exception(option.starts_with("--") ? option + " needs a value"
                                                     : "unknown argument " + option);
        }
        const std::string& value = args[++i];
        if (option == "--name") {
            options.nameToAddress = http::ParseEndpoint(value);
        } else if (option == "--location") {
            options.location = http::ParseEndpoint(value);
        } else if (option == "--reverse") {
            options.reverseIp = http::ParseEndpoint(value);
        } else if (option == "--db") {
            options.geoDatabasePath = value;
        } else if (option == "--db6") {
            options.geo6DatabasePath = value;
        } else if (option == "--store") {
            options.storeLocation = value;
        } else if (option == "--server-name") {
            options.serverNames.push_back(value);
        } else if (option == "--hosts") {
            options.hostsPath = value;
        } else if (option == "--countries") {
            options.countriesPath = value;
        } else if (option == "--resolve-timeout-ms") {
            if (value.empty() || value.size() > 6 ||
                value.find_first_not_of("0123456789") != std::string::npos)
                throw Exception("--resolve-timeout-ms needs a number of milliseconds");
            options.resolveTimeout = std::chrono::milliseconds(std::stoi(value));
        } else {
            throw Exception("unknown option " + option);
        }
    }
    if (!options.allowNonLoopback) {
        for (const http::Endpoint* endpoint :
             {&options.nameToAddress, &options.location, &options.reverseIp}) {
            if (!http::IsLoopbackHost(endpoint->host)) {
                throw Exception(http::FormatEndpoint(*endpoint) +
                                " is not a loopback address; add --allow-non-loopback to serve "
                                "other machines");
            }
        }
    }
    return options;
}

std::string DaemonUsage() {
    const DaemonOptions defaults = DefaultDaemonOptions();
    return "Usage: pinpostd [options]\n"
           "       pinpostd import --store LOCATION FILE...  (see pinpostd import --help)\n"
           "Serves Pinpost's three look-up services from this machine's data.\n"
           "\n"
           "  --name HOST:PORT        name-to-address service (default " +
           http::FormatEndpoint(defaults.nameToAddress) +
           ")\n"
           "  --location HOST:PORT    IP location service (default " +
           http::FormatEndpoint(defaults.location) +
           ")\n"
           "  --reverse HOST:PORT     reverse-IP service (default " +
           http::FormatEndpoint(defaults.reverseIp) +
           ")\n"
           "                          a port of 0 takes any free port; the ports in use are\n"
           "                          printed at start\n"
           "  --db PATH               IPv4 city database in MaxMind DB format (DB-IP city\n"
           "                          lite, dbip-city-ipv4.mmdb); without it every IPv4\n"
           "                          address is unknown to the location service\n"
           "  --db6 PATH              IPv6 city database, the same for IPv6 addresses\n"
           "                          (dbip-city-ipv6.mmdb)\n"
           "  --hosts PATH            hosts file (default /etc/hosts)\n"
           "  --countries PATH        ISO 3166 table of iso-codes (default " +
           defaults.countriesPath +
           ")\n"
           "  --resolve-timeout-ms N  bound on each resolver call (default 3000)\n"
           "  --no-resolver           hosts file only: no DNS or other resolver look-ups\n"
           "  --store LOCATION        passive-DNS store: a SQLite file (created when missing)\n"
           "                          or a PostgreSQL URI (postgresql://...); the reverse-IP\n"
           "                          service lists the names it has seen at an address\n"
           "  --no-learn              do not record the names the name service answers for\n"
           "                          in the store\n"
           "  --allow-non-loopback    allow listening addresses outside 127.0.0.0/8 and ::1\n"
           "  --server-name NAME      a name clients reach the services by (a team server), taken\n"
           "                          as Host besides localhost and the listening addresses;\n"
           "                          may be given more than once\n";
}

} // namespace pinpost::daemon
