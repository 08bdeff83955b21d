#pragma once

#include "ChildProcess.h"

#include <string>

namespace pinpost::testsupport {

// Path of a small city database written for this test run by make-test-geodb.pl (once per
// process, in a temporary folder). Its networks, laid out as DB-IP's records are:
//   198.51.100.0/24   Oslo / Oslo / NO
//   203.0.113.0/25    Zürich / Zurich / CH
//   203.0.113.128/25  "A&B <i>x</i>" / no state / XK
// Fails the calling test when the database cannot be made.
std::string TestGeoDatabasePath();

// Writes that database to `path` with make-test-geodb.pl (at most a minute); its exit status is
// 0 when it did.
ProgramResult MakeTestGeoDatabase(const std::string& path);

} // namespace pinpost::testsupport
