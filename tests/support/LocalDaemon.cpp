#include "LocalDaemon.h"

namespace pinpost::testsupport {

using namespace std::chrono_literals;

namespace {

std::vector<std::string> CommandLine(const std::string& program, const DaemonSetup& setup) {
    std::vector<std::string> argv{program};
    for (const auto& [option, value] :
         {std::pair{"--name", &setup.name}, std::pair{"--location", &setup.location},
          std::pair{"--reverse", &setup.reverse}, std::pair{"--db", &setup.database},
          std::pair{"--db6", &setup.database6}, std::pair{"--hosts", &setup.hostsFile},
          std::pair{"--store", &setup.store}})
        if (!value->empty())
            argv.insert(argv.end(), {option, *value});
    if (!setup.resolver)
        argv.push_back("--no-resolver");
    argv.insert(argv.end(), setup.moreOptions.begin(), setup.moreOptions.end());
    return argv;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

std::unique_ptr<LocalDaemon> LocalDaemon::Start(const std::string& program,
                                                const DaemonSetup& setup) {
    auto process = std::make_unique<ChildProcess>(CommandLine(program, setup));
    DaemonStartup startup = ReadDaemonStartup(*process);
    if (!startup.ready || !startup.namePort || !startup.locationPort || !startup.reversePort)
        return nullptr;
    return std::unique_ptr<LocalDaemon>(new LocalDaemon(std::move(process), std::move(startup)));
}

std::unique_ptr<LocalDaemon> LocalDaemon::Start(const std::string& program,
                                                const std::string& database,
                                                const std::string& hostsFile,
                                                const std::vector<std::string>& moreOptions) {
    DaemonSetup setup;
    setup.database = database;
    setup.hostsFile = hostsFile;
    setup.moreOptions = moreOptions;
    return Start(program, setup);
}

ProgramResult LocalDaemon::StartRefused(const std::string& program, const DaemonSetup& setup) {
    ChildProcess process(CommandLine(program, setup));
    const DaemonStartup startup = ReadDaemonStartup(process);
    ProgramResult result;
    result.output = Joined(startup.lines);
    if (startup.ready)
        return result; // the destructor stops it
    result.output += process.ReadAll(5s);
    result.status = process.Wait(5s).value_or(-1);
    return result;
}

std::optional<int> LocalDaemon::Stop(int signal) {
    m_process->Signal(signal);
    return m_process->Wait(15s);
}

} // namespace pinpost::testsupport
