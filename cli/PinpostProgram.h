#pragma once

namespace pinpost::cli {

// The whole of pinpost: parses the command line, reads the targets, looks them up and writes
// the records to standard output and each failure to standard error. Returns the exit status:
// 0 when every lookup succeeded, 1 when any failed, 2 for bad usage.
int RunPinpost(int argc, const char* const* argv);

} // namespace pinpost::cli
