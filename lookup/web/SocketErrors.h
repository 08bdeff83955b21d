#pragma once

#include "ExchangeError.h"

#include <cstdint>
#include <string>

namespace pinpost::lookup {

// Windows Sockets numbers, the numbering users of the tool know socket failures by.
namespace wsa {
inline constexpr std::int32_t kConnectionRefused = 10061;
inline constexpr std::int32_t kTimedOut = 10060;
inline constexpr std::int32_t kConnectionReset = 10054;
inline constexpr std::int32_t kHostNotFound = 11001;
inline constexpr std::int32_t kTryAgain = 11002;
inline constexpr std::int32_t kNoRecovery = 11003;
inline constexpr std::int32_t kNoData = 11004;
} // namespace wsa

// The number of the same condition as a Linux errno value.
std::int32_t WsaNumberFromErrno(int error);
// The number for a c-ares status: a name that does not exist, one without an address, a name
// server that does not answer in time.
std::int32_t WsaNumberFromAres(int status);
// The table text for a number; empty for numbers outside the table.
std::string WsaText(std::int32_t number);
// "Socket Error # <number>" CR LF "<text>", with the socket error field set.
ExchangeError SocketFailure(std::int32_t number);

} // namespace pinpost::lookup
