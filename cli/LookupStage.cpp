/*
 * Maps a stage to its fixed name; the views point at string literals, so they never dangle.
 */
#include "LookupStage.h"

namespace pinpost::cli {

std::string_view StageName(LookupStage stage) {
    switch (stage) {
    case LookupStage::NameToAddress:
        return "name-to-address";
    case LookupStage::Location:
        return "location";
    case LookupStage::ReverseIp:
        break;
    }
    return "reverse-IP";
}

} // namespace pinpost::cli
