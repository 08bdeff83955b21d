#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pinpost::dnstap::testbytes {

// A DNS response in wire format, written by ldns: one question (class IN) and the answer
// records given in zone file form ("www.example. 300 IN A 192.0.2.1").
std::string DnsResponse(const std::string& question, const std::string& type,
                        const std::vector<std::string>& answers, bool isResponse = true,
                        std::uint8_t rcode = 0);

// A dnstap protocol buffer holding one Message of `messageType` (the schema's number:
// 4 RESOLVER_RESPONSE, 5 CLIENT_QUERY, 6 CLIENT_RESPONSE ...) with `dns` as its response
// message, packed by the generated code.
std::string DnstapMessage(int messageType, const std::string& dns,
                          std::optional<std::uint64_t> responseTime = 1'700'000'000);

// Frame Streams bytes: a data frame, and control frames (READY 4, START 2, STOP 3) with content
// types.
std::string DataFrame(const std::string& payload);
std::string ControlFrame(std::uint32_t type, const std::vector<std::string>& contentTypes = {});
std::string BigEndian32(std::uint32_t value);

inline constexpr std::uint32_t kAccept = 1, kStart = 2, kStop = 3, kReady = 4, kFinish = 5;

} // namespace pinpost::dnstap::testbytes
