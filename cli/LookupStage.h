#pragma once

#include <string_view>

namespace pinpost::cli {

// The three exchanges of a lookup, in their order.
enum class LookupStage { NameToAddress, Location, ReverseIp };

// "name-to-address", "location", "reverse-IP": how the stage is named in messages and in the
// records' "error_stage" field.
std::string_view StageName(LookupStage stage);

} // namespace pinpost::cli
