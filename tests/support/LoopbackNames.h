#pragma once

#include "HostResolver.h"
#include "SystemResolver.h"

#include <string>
#include <vector>

namespace pinpost::testsupport {

// Gives named hosts the loopback address; every other host goes to the system's rules.
class LoopbackNames final : public lookup::HostResolver {
public:
    explicit LoopbackNames(std::vector<std::string> names) : m_names(std::move(names)) {}
    std::uint32_t ResolveIpv4(const std::string& host,
                              std::chrono::milliseconds timeout) const override {
        for (const auto& name : m_names)
            if (name == host)
                return 0x7F000001u;
        return lookup::SystemResolver().ResolveIpv4(host, timeout);
    }

private:
    std::vector<std::string> m_names;
};

} // namespace pinpost::testsupport
