#pragma once

#include "Exception.h"

#include <functional>

namespace pinpost {

// Where a library hands a failure it recovers from (a page answered without the store, a
// sighting not written) so that the program reports it in its own voice: pinpostd prints it on
// standard error. Libraries never print.
using ReportFailure = std::function<void(const Exception& failure)>;

} // namespace pinpost
