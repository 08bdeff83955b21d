#include "HostsFile.h"

#include "AsciiText.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace pinpost::answers {

namespace {

// Calls `visit` with the address and the names of every line that has both until it returns
// true.
void ForEachEntry(std::string_view content,
                  const std::function<bool(const store::IpAddress&,
                                           const std::vector<std::string_view>&)>& visit) {
    std::vector<std::string_view> fields;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view{} : content.substr(end + 1);
        line = line.substr(0, line.find('#'));

        fields.clear();
        std::size_t at = 0;
        while (at < line.size()) {
            while (at < line.size() && ascii::IsSpace(line[at]))
                ++at;
            const std::size_t start = at;
            while (at < line.size() && !ascii::IsSpace(line[at]))
                ++at;
            if (at > start)
                fields.push_back(line.substr(start, at - start));
        }
        if (fields.size() < 2)
            continue;
        const auto address = store::IpAddress::Parse(fields.front());
        if (!address)
            continue;
        if (visit(*address, {fields.begin() + 1, fields.end()}))
            return;
    }
}

} // namespace

std::vector<std::string> HostsNamesFor(std::string_view content, const store::IpAddress& address) {
    std::vector<std::string> names;
    ForEachEntry(content, [&](const store::IpAddress& lineAddress, const auto& lineNames) {
        if (lineAddress != address)
            return false;
        for (const std::string_view name : lineNames) {
            const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
                return ascii::EqualsIgnoreCase(n, name);
            });
            if (!known)
                names.emplace_back(name);
        }
        return false;
    });
    return names;
}

std::optional<store::IpAddress> HostsAddressOf(std::string_view content, std::string_view name) {
    std::optional<store::IpAddress> firstV6;
    std::optional<store::IpAddress> found;
    ForEachEntry(content, [&](const store::IpAddress& lineAddress, const auto& lineNames) {
        if (std::none_of(lineNames.begin(), lineNames.end(),
                         [&](std::string_view n) { return ascii::EqualsIgnoreCase(n, name); }))
            return false;
        if (lineAddress.IsV4()) {
            found = lineAddress;
            return true;
        }
        if (!firstV6)
            firstV6 = lineAddress;
        return false;
    });
    return found ? found : firstV6;
}

std::string ReadHostsFile(const std::string& path, std::size_t maxBytes) {
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string content;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        content.resize(maxBytes);
        std::size_t filled = 0;
        while (filled < maxBytes) {
            const ssize_t got = read(fd, content.data() + filled, maxBytes - filled);
            if (got <= 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        content.resize(filled);
    }
    close(fd);
    return content;
}

} // namespace pinpost::answers
