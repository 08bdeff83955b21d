#pragma once

#include <string>
#include <vector>

namespace pinpost::testsupport {

// Servers a test starts refuse to run as root, or should not: under root (CI) they run as
// "nobody". The command wrapped in setpriv when the test runs as root, as it is otherwise.
std::vector<std::string> AsNobodyWhenRoot(std::vector<std::string> argv);
// Hands `path` (a folder the server writes in) to nobody when the test runs as root.
bool HandToNobodyWhenRoot(const std::string& path);

} // namespace pinpost::testsupport
