#include "StoreEngine.h"

namespace pinpost::store {

std::string ReversedName(std::string_view name) {
    return std::string(name.rbegin(), name.rend());
}

} // namespace pinpost::store
