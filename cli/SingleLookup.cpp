#include "SingleLookup.h"

#include "CollectingView.h"
#include "Exception.h"
#include "FullStop.h"
#include "Search.h"

namespace pinpost::cli {

LookupRecord LookUpOne(const std::string& target, lookup::WebExchange& web,
                       lookup::PatternMatcher& matcher, const lookup::ServiceUrls& services) {
    CollectingView view(target);
    // The window's catch-all, for one target: what it would show in the failure box.
    try {
        lookup::RunSearch(view, web, matcher, services);
    } catch (const Exception& failure) {
        view.Record().error = WithFullStop(failure.Message());
    } catch (const std::exception& failure) {
        view.Record().error = WithFullStop(failure.what());
    }
    return std::move(view.Record());
}

} // namespace pinpost::cli
