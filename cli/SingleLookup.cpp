#include "SingleLookup.h"

#include "CollectingView.h"
#include "Exception.h"
#include "FullStop.h"
#include "OutputText.h"
#include "Search.h"

namespace pinpost::cli {

LookupRecord LookUpOne(const std::string& target, ServiceExchange& web,
                       lookup::PatternMatcher& matcher, const lookup::ServiceUrls& services) {
    CollectingView view(target);
    web.BeginLookup();
    // The window's catch-all, for one target.
    try {
        lookup::RunSearch(view, web, matcher, services);
    } catch (const std::exception& failure) {
        LookupRecord& record = view.Record();
        if (web.Failure()) {
            record.failure = web.Failure();
            record.serviceKnownDown = web.FailedOnKnownDownService();
            record.tookServiceDown = web.TookServiceDown();
        } else {
            const std::string stage(StageName(web.Stage()));
            record.failure = LookupFailure{stage, "other",
                                           stage + " service " + web.StageUrl() + ": " +
                                               OnOneLine(failure.what()),
                                           OnOneLine(WithFullStop(failure.what()))};
        }
    }
    LookupRecord record = std::move(view.Record());
    if (view.NoAddress())
        record.failure = LookupFailure{
            std::string(StageName(LookupStage::NameToAddress)), "no_address",
            "name-to-address service " + services.nameToAddress + ": no address for this name",
            lookup::status::kError};
    else
        record.hostsMore = web.HostsMore();
    const LocationExtras& extras = web.Extras();
    record.countryCode = extras.countryCode;
    record.latitude = extras.latitude;
    record.longitude = extras.longitude;
    record.asn = extras.asn;
    record.asOrg = extras.asOrg;
    return record;
}

} // namespace pinpost::cli
