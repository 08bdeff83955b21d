#pragma once

#include "DaemonOptions.h"

#include <ostream>

namespace pinpost::daemon {

// `pinpostd export --store LOCATION [--since TIME]`: the store on `out` in the passive-DNS
// Common Output Format, one record a line, ordered by address and name, streaming (memory stays
// bounded whatever the store's size). Importing the lines into an empty store and exporting it
// again gives the same bytes. Returns the exit status: 0, or 1 when the store cannot be read
// (told on `err`).
int RunExport(const ExportOptions& options, std::ostream& out, std::ostream& err);

} // namespace pinpost::daemon
