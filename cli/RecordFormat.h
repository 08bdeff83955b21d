#pragma once

#include "LookupRecord.h"

#include <string>

namespace pinpost::cli {

// The three ways a record is written; each result ends in a line feed. Pure functions.

// A block for people: one "name: value" line a field, the host names one a line, the error's
// lines indented under its first, and an empty line after the block. Fields the lookup never
// set are left out.
std::string TextBlock(const LookupRecord& record);

// One JSON object on one line: "target", "address", "city", "country", "state" (null when the
// lookup never set them), "hosts" (an array) and, for a failed lookup only, "error". Bytes that
// are not UTF-8 are written as U+FFFD.
std::string JsonLine(const LookupRecord& record);

// CSV (RFC 4180, CR LF line ends): the header, then one row a record with the host names
// joined by a space and the error last (empty when the lookup succeeded).
std::string CsvHeader();
std::string CsvRow(const LookupRecord& record);

} // namespace pinpost::cli
