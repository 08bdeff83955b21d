#pragma once

#include "ChildProcess.h"

#include <string>

namespace pinpost::testsupport {

// The two small city databases make-test-geodb.pl writes, laid out as DB-IP's files are. Both
// say they were built on 2024-05-01.
//   Ipv4 ("city ipv4"):
//     198.51.100.0/24   Oslo / Oslo / NO
//     203.0.113.0/25    Zürich / Zurich / CH
//     203.0.113.128/25  "A&B <i>x</i>" / no state / XK
//   Ipv6 ("city ipv6"):
//     2001:db8:1::/48   Reykjavík / Capital Region / IS
//     2001:db8:2::/48   Zürich / Zurich / CH
enum class TestGeoFamily { Ipv4, Ipv6 };

// Path of that database written for this test run (once per process and family, in a temporary
// folder). Fails the calling test when the database cannot be made.
std::string TestGeoDatabasePath(TestGeoFamily family = TestGeoFamily::Ipv4);

// Writes that database to `path` with make-test-geodb.pl (at most a minute); its exit status is
// 0 when it did.
ProgramResult MakeTestGeoDatabase(const std::string& path,
                                  TestGeoFamily family = TestGeoFamily::Ipv4);

} // namespace pinpost::testsupport
