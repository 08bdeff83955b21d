// c-ares, which only a Search needs: opened at the first name the client resolves.

#include "LateLibrary.h"

#include <ares.h>

namespace {

// This one list makes both the struct and the code that fills it: each name becomes a pointer with
// the type ares.h declares, then a lookup in the library. A forwarder below whose name is not
// listed does not compile, as Cares() has no such member.
#define PINPOST_CARES(X)                                                                           \
    X(ares_library_init)                                                                           \
    X(ares_init_options)                                                                           \
    X(ares_destroy)                                                                                \
    X(ares_set_servers_ports_csv)                                                                  \
    X(ares_getaddrinfo)                                                                            \
    X(ares_freeaddrinfo)                                                                           \
    X(ares_getsock)                                                                                \
    X(ares_timeout)                                                                                \
    X(ares_process_fd)

// Cares() looks up all the names on whichever forwarder is called first. If the library or a name
// is missing, that call throws and the static stays unset, so the next call tries again.
PINPOST_LATE_FUNCTIONS(CaresFunctions, Cares, PINPOST_CARES, "libcares.so.2")

} // namespace

extern "C" {

// Calls the pointer held in the struct. Without "Cares()." the same name would mean this function,
// which would call itself without end.
PINPOST_LATE_DEFINITION int ares_library_init(int flags) {
    return Cares().ares_library_init(flags);
}

PINPOST_LATE_DEFINITION int ares_init_options(ares_channel* channel, struct ares_options* options,
                                              int mask) {
    return Cares().ares_init_options(channel, options, mask);
}

// Queries still open have their callbacks run during this call, so what their arg points to must
// still exist.
PINPOST_LATE_DEFINITION void ares_destroy(ares_channel channel) {
    Cares().ares_destroy(channel);
}

PINPOST_LATE_DEFINITION int ares_set_servers_ports_csv(ares_channel channel, const char* servers) {
    return Cares().ares_set_servers_ports_csv(channel, servers);
}

// The callback may run before this returns, when c-ares can answer or fail at once, so arg must be
// ready beforehand.
PINPOST_LATE_DEFINITION void ares_getaddrinfo(ares_channel channel, const char* node,
                                              const char* service,
                                              const struct ares_addrinfo_hints* hints,
                                              ares_addrinfo_callback callback, void* arg) {
    Cares().ares_getaddrinfo(channel, node, service, hints, callback, arg);
}

PINPOST_LATE_DEFINITION void ares_freeaddrinfo(struct ares_addrinfo* info) {
    Cares().ares_freeaddrinfo(info);
}

// The result is a bit mask that tells which entries of sockets to watch for reading and which for
// writing, not a count of them.
PINPOST_LATE_DEFINITION int ares_getsock(ares_channel channel, ares_socket_t* sockets, int count) {
    return Cares().ares_getsock(channel, sockets, count);
}

// Returns whichever limit is shorter, most itself or wait filled in, so callers must use the
// returned pointer rather than read wait.
PINPOST_LATE_DEFINITION struct timeval* ares_timeout(ares_channel channel, struct timeval* most,
                                                     struct timeval* wait) {
    return Cares().ares_timeout(channel, most, wait);
}

// Queries that have timed out are also dealt with here, so it needs calling when no socket is
// ready too, with ARES_SOCKET_BAD for both.
PINPOST_LATE_DEFINITION void ares_process_fd(ares_channel channel, ares_socket_t readable,
                                             ares_socket_t writable) {
    Cares().ares_process_fd(channel, readable, writable);
}

} // extern "C"
