#pragma once

#include "LookupRecord.h"

#include <string>
#include <string_view>
#include <vector>

namespace pinpost::cli {

// The ways a record is written; each result ends in a line feed. Pure functions. Text, CSV and
// field lines write every control character of a value as "?" (OutputText.h); JSON escapes it.

// A block for people: one "name: value" line a field, the host names one a line, and an empty
// line after the block. Fields the lookup never reached are left out; a location field the
// page lacked shows "Not Found", as the window does.
std::string TextBlock(const LookupRecord& record);

// The fields of a record, in the order JSON and CSV write them.
const std::vector<std::string_view>& RecordFieldNames();

// One JSON object on one line with every field of RecordFieldNames(): "target"; "address",
// "city", "country", "state" (null when the lookup did not reach them or the page lacked them);
// "hosts" (an array); "hosts_more" (a number); "error", "error_kind", "error_stage" and
// "window_error" (null for a lookup that succeeded); "country_code", "latitude", "longitude"
// (numbers), "asn" (a number) and "as_org", from the location page's further rows (null
// without them). Bytes that are not UTF-8 are written as
// U+FFFD.
std::string JsonLine(const LookupRecord& record);

// CSV (RFC 4180, CR LF line ends): the header, then one row a record with the host names joined
// by a space and an empty cell for null. A cell that starts with "=", "+", "-" or "@" gets a
// leading "'", so that no spreadsheet runs it as a formula.
std::string CsvHeader();
std::string CsvRow(const LookupRecord& record);

// The named fields (names of RecordFieldNames()) separated by tabs, host names joined by ",",
// null as nothing.
std::string FieldLine(const LookupRecord& record, const std::vector<std::string>& fields);

} // namespace pinpost::cli
