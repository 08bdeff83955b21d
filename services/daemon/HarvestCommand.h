#pragma once

#include "DaemonOptions.h"

#include <ostream>

namespace pinpost::daemon {

// `pinpostd harvest --store LOCATION FILE...`: resolves the names the files list (one a line, or
// "rank,name") and records every A and AAAA answer in the store. With --since, names the store
// has known since then are not asked again, so an interrupted harvest goes on where it stopped.
// On a terminal, standard error shows the progress; standard output gets the summary. Returns
// the exit status: 0 when every name was answered, 1 when some went unanswered (run it again
// with --since to ask them) or a file or the store failed.
int RunHarvest(const HarvestOptions& options, std::ostream& out, std::ostream& err);

} // namespace pinpost::daemon
