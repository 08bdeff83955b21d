/*
 * Translates failures from two numberings, errno values and c-ares statuses, into Windows Sockets
 * numbers, and those numbers into message text. One table serves both directions: a code is looked
 * up together with its source to get a number, and a number is looked up to get its text.
 * SocketFailure joins number and text into the exception that callers throw. The table is
 * constant, so the functions share no changing state and may be called in any order.
 */
#include "SocketErrors.h"

#include <ares.h>
#include <cerrno>

namespace pinpost::lookup {

namespace {

// Keeps the two numberings apart, because their small integers overlap: on Linux both EINTR and
// ARES_ENOTFOUND are 4, yet they must give 10004 and 11001.
enum class Source { System, Resolver };

// One condition: where its code comes from (an errno value or a c-ares status), the Windows
// Sockets number users know it by, and the number's text. A number's text stands on its first
// row only; a condition without a row of its own shares a row's number.
struct Condition {
    Source source;
    int code;
    std::int32_t number;
    // Null where the number's text stands on another row, or where the table has no text for it,
    // as with 11002 and 11004.
    const char* text;
};

// Lookups take the first matching row, so a second row with the same source and code would never
// be reached. EAGAIN needs no row on Linux, where it has the same value as EWOULDBLOCK.
constexpr Condition kConditions[] = {
    {Source::System, EINTR, 10004, "Interrupted system call."},
    {Source::System, EBADF, 10009, "Bad file number."},
    {Source::System, EACCES, 10013, "Access denied."},
    {Source::System, EPERM, 10013, nullptr},
    {Source::System, EFAULT, 10014, "Buffer fault."},
    {Source::System, EINVAL, 10022, "Invalid argument."},
    {Source::System, EMFILE, 10024, "Too many open files."},
    {Source::System, ENFILE, 10024, nullptr},
    {Source::System, EWOULDBLOCK, 10035, "Operation would block."},
    {Source::System, EINPROGRESS, 10036, "Operation now in progress."},
    {Source::System, EALREADY, 10037, "Operation already in progress."},
    {Source::System, ENOTSOCK, 10038, "Socket operation on non-socket."},
    {Source::System, EDESTADDRREQ, 10039, "Destination address required."},
    {Source::System, EMSGSIZE, 10040, "Message too long."},
    {Source::System, EPROTOTYPE, 10041, "Protocol wrong type for socket."},
    {Source::System, ENOPROTOOPT, 10042, "Bad protocol option."},
    {Source::System, EPROTONOSUPPORT, 10043, "Protocol not supported."},
    {Source::System, ESOCKTNOSUPPORT, 10044, "Socket type not supported."},
    {Source::System, EOPNOTSUPP, 10045, "Operation not supported on socket."},
    {Source::System, EPFNOSUPPORT, 10046, "Protocol family not supported."},
    {Source::System, EAFNOSUPPORT, 10047, "Address family not supported by protocol family."},
    {Source::System, EADDRINUSE, 10048, "Address already in use."},
    {Source::System, EADDRNOTAVAIL, 10049, "Cannot assign requested address."},
    {Source::System, ENETDOWN, 10050, "Network is down."},
    {Source::System, ENETUNREACH, 10051, "Network is unreachable."},
    {Source::System, ENETRESET, 10052, "Net dropped connection or reset."},
    {Source::System, ECONNABORTED, 10053, "Software caused connection abort."},
    {Source::System, ECONNRESET, 10054, "Connection reset by peer."},
    // Writing to a connection the peer has torn down.
    {Source::System, EPIPE, 10054, nullptr},
    {Source::System, ENOBUFS, 10055, "No buffer space available."},
    {Source::System, ENOMEM, 10055, nullptr},
    {Source::System, EISCONN, 10056, "Socket is already connected."},
    {Source::System, ENOTCONN, 10057, "Socket is not connected."},
    {Source::System, ESHUTDOWN, 10058, "Cannot send or receive after socket is closed."},
    {Source::System, ETOOMANYREFS, 10059, "Too many references, cannot splice."},
    {Source::System, ETIMEDOUT, 10060, "Connection timed out."},
    {Source::System, ECONNREFUSED, 10061, "Connection refused."},
    {Source::System, ELOOP, 10062, "Too many levels of symbolic links."},
    {Source::System, ENAMETOOLONG, 10063, "File name too long."},
    {Source::System, EHOSTDOWN, 10064, "Host is down."},
    {Source::System, EHOSTUNREACH, 10065, "No route to host."},
    {Source::System, ENOTEMPTY, 10066, "Directory not empty"},
    {Source::Resolver, ARES_ENOTFOUND, wsa::kHostNotFound, "Host not found."},
    // No such name can exist.
    {Source::Resolver, ARES_EBADNAME, wsa::kHostNotFound, nullptr},
    // A name server that does not answer, or not yet.
    {Source::Resolver, ARES_ETIMEOUT, wsa::kTryAgain, nullptr},
    {Source::Resolver, ARES_ECONNREFUSED, wsa::kTryAgain, nullptr},
    {Source::Resolver, ARES_ESERVFAIL, wsa::kTryAgain, nullptr},
    {Source::Resolver, ARES_ENODATA, wsa::kNoData, nullptr},
    {Source::Resolver, ARES_ENOMEM, 10055, nullptr},
};

// A system call failed in a way the numbering has no name for.
constexpr std::int32_t kUnnamedSystemError = 10107;

// Scans for the row where source and code both match, and returns `otherwise` if there is none.
// EPERM from the system gives 10013, the number it shares with EACCES.
std::int32_t NumberOf(Source source, int code, std::int32_t otherwise) {
    for (const Condition& condition : kConditions)
        if (condition.source == source && condition.code == code)
            return condition.number;
    return otherwise;
}

} // namespace

// Pass only the errno of a call that failed: 0 has no row and would come out as 10107, just as
// ENOENT does.
std::int32_t WsaNumberFromErrno(int error) {
    return NumberOf(Source::System, error, kUnnamedSystemError);
}

// A status without a row, such as ARES_EFORMERR, becomes 11003. ARES_SUCCESS has no row either, so
// callers must test for success first.
std::int32_t WsaNumberFromAres(int status) {
    return NumberOf(Source::Resolver, status, wsa::kNoRecovery);
}

// Rows without text are skipped, so a number shared by several conditions finds the one row that
// words it: 10054 gives the ECONNRESET text, although EPIPE has the same number.
std::string WsaText(std::int32_t number) {
    for (const Condition& condition : kConditions)
        if (condition.number == number && condition.text != nullptr)
            return condition.text;
    // Reached for 10107, 11002, 11003 and 11004, among others.
    return {};
}

// Returns the exception instead of throwing it, so the call site has to write `throw`. The number
// is passed on its own as well as inside the message, which spares handlers from parsing text.
// 10061 reads "Socket Error # 10061", a line break, "Connection refused."; for a number without
// text, such as 11002, the message ends at the line break.
ExchangeError SocketFailure(std::int32_t number) {
    return ExchangeError("Socket Error # " + std::to_string(number) + "\r\n" + WsaText(number), 0,
                         number);
}

} // namespace pinpost::lookup
