/*
 * Lets tests run by root start servers under user and group id 65534, by wrapping the command and
 * changing a path's owner.
 */
#include "Unprivileged.h"

#include <unistd.h>

namespace pinpost::testsupport {

namespace {
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
} // namespace

std::vector<std::string> AsNobodyWhenRoot(std::vector<std::string> argv) {
    if (::geteuid() == 0) {
        // The wrapper goes in front, so the original program and its arguments become the command
        // setpriv runs.
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                                   "--regid=" + std::to_string(kNogroup), "--clear-groups"});
    }
    return argv;
}

bool HandToNobodyWhenRoot(const std::string& path) {
    // Without root nothing is changed and the result is true.
    return ::geteuid() != 0 || ::chown(path.c_str(), kNobody, kNogroup) == 0;
}

} // namespace pinpost::testsupport
