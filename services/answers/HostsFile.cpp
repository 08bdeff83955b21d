/*
 * Parses hosts text into two indexes, names by address and addresses by name, and reads such text
 * from disk within a size bound. ForEachEntry splits the text into lines and fields without
 * copying, and the HostsTable constructor fills both maps from its visits, so file order decides
 * which spelling and which address win. The free functions build a whole table for a single
 * question, which suits one-off use only.
 */
#include "HostsFile.h"

#include "AsciiText.h"

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace pinpost::answers {

namespace {

// Calls `visit` with the address and the names of every line that has both, in file order.
void ForEachEntry(std::string_view content,
                  const std::function<void(const store::IpAddress&,
                                           const std::vector<std::string_view>&)>& visit) {
    std::vector<std::string_view> fields;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        // The last line may lack its newline; the rest then becomes empty and ends the loop.
        content = end == std::string_view::npos ? std::string_view{} : content.substr(end + 1);
        // With no "#" the find gives npos, and substr keeps the whole line.
        line = line.substr(0, line.find('#'));

        fields.clear();
        std::size_t at = 0;
        while (at < line.size()) {
            while (at < line.size() && ascii::IsSpace(line[at]))
                ++at;
            const std::size_t start = at;
            while (at < line.size() && !ascii::IsSpace(line[at]))
                ++at;
            // Blanks at the end of a line leave start at the line's end, which must not count as a
            // field.
            if (at > start)
                fields.push_back(line.substr(start, at - start));
        }
        if (fields.size() < 2)
            continue;
        const auto address = store::IpAddress::Parse(fields.front());
        if (!address)
            continue;
        // The names are views into the caller's text, so a visitor that keeps one must copy it.
        visit(*address, {fields.begin() + 1, fields.end()});
    }
}

// The family, then the address's bytes: keys of one family have one length, so a key followed by
// a name never reads as another key followed by another name.
std::string AddressKey(const store::IpAddress& address) {
    return address.IsV4() ? "4" + std::string(reinterpret_cast<const char*>(&address.V4()), 4)
                          : "6" + std::string(reinterpret_cast<const char*>(&address.V6()), 16);
}

} // namespace

HostsTable::HostsTable(std::string_view content) {
    std::unordered_set<std::string> listed; // address key, then the name in lower case
    ForEachEntry(content, [&](const store::IpAddress& address, const auto& names) {
        const std::string key = AddressKey(address);
        // Looked up once per line, and only when a name is new, so a line of repeats adds no empty
        // list.
        std::vector<std::string>* namesHere = nullptr;
        for (const std::string_view name : names) {
            std::string lower = ascii::ToLower(name);
            // The set spans the whole file, so a name repeated for the same address on a later
            // line is dropped as well.
            if (listed.insert(key + lower).second) {
                if (!namesHere)
                    namesHere = &m_names[key];
                namesHere->emplace_back(name);
            }
            NameAddresses& addresses = m_addresses[std::move(lower)];
            std::optional<store::IpAddress>& first = address.IsV4() ? addresses.v4 : addresses.v6;
            if (!first)
                first = address;
        }
    });
}

std::vector<std::string> HostsTable::NamesFor(const store::IpAddress& address) const {
    const auto found = m_names.find(AddressKey(address));
    return found == m_names.end() ? std::vector<std::string>{} : found->second;
}

std::optional<store::IpAddress> HostsTable::AddressOf(std::string_view name) const {
    const auto found = m_addresses.find(ascii::ToLower(name));
    if (found == m_addresses.end())
        return std::nullopt;
    return found->second.v4 ? found->second.v4 : found->second.v6;
}

std::vector<std::string> HostsNamesFor(std::string_view content, const store::IpAddress& address) {
    return HostsTable(content).NamesFor(address);
}

std::optional<store::IpAddress> HostsAddressOf(std::string_view content, std::string_view name) {
    return HostsTable(content).AddressOf(name);
}

std::string ReadHostsFile(const std::string& path, std::size_t maxBytes) {
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string content;
    struct stat info {};
    // The check is made on the open descriptor rather than the path, so it concerns the very file
    // that is read, even if the path is replaced meanwhile.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        content.resize(maxBytes);
        std::size_t filled = 0;
        while (filled < maxBytes) {
            const ssize_t got = read(fd, content.data() + filled, maxBytes - filled);
            // The end of the file and a read error both stop here, and what was read so far is
            // kept.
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
