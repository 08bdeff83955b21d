#pragma once

#include "DaemonOptions.h"

#include <ostream>
#include <string>
#include <vector>

namespace pinpost::daemon {

// `pinpostd import --store LOCATION FILE...`: loads forward-DNS data sets into the passive-DNS
// store, one file after another ("-" is standard input). On a terminal, standard error shows each
// file's progress; off one, standard output gets one summary line a file. The first bad lines of
// each file are shown on standard error. Returns the exit status: 0 when every file was read to its
// end, 1 when any could not be.
int RunImport(const ImportOptions& options, std::ostream& out, std::ostream& err);

} // namespace pinpost::daemon
