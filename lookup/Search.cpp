/*
 * Runs a lookup as a chain of three blocking exchanges. The first page turns the target into an
 * address, which is written back to the view and read from there to build the two later requests.
 * One matcher serves all pages, so pattern and subject are set again for each use.
 */
#include "Search.h"

namespace pinpost::lookup {

namespace {

// Group 2 of the first match of `pattern` in `page`, or nothing.
bool FirstMatchGroup2(PatternMatcher& matcher, const char* pattern, const std::string& page,
                      std::string& out) {
    matcher.SetRegEx(pattern);
    matcher.SetSubject(page);
    if (!matcher.Match())
        return false;
    out = matcher.SubExpression(2);
    return true;
}

// A field the page lacks is shown as kNotFound and does not stop the lookup.
void FillLocationField(PatternMatcher& matcher, const char* pattern, const std::string& page,
                       LookupView& view, void (LookupView::*set)(const std::string&)) {
    std::string value;
    (view.*set)(FirstMatchGroup2(matcher, pattern, page, value) ? value : kNotFound);
}

} // namespace

void RunSearch(LookupView& view, WebExchange& web, PatternMatcher& matcher,
               const ServiceUrls& services) {
    view.ShowStatus(status::kGettingIp);
    const std::string namePage =
        web.PostForm(services.nameToAddress + "/hostname-ip", kTargetField, view.GetTarget());

    std::string address;
    // Both later requests need the address, so without one the lookup ends here, with target,
    // location and host names as they were.
    if (!FirstMatchGroup2(matcher, patterns::kAddress, namePage, address)) {
        view.ShowStatus(status::kError);
        view.ShowStatus("");
        return;
    }
    view.SetTarget(address);

    view.ShowStatus(status::kLocating);
    const std::string locationPage =
        web.GetPage(services.location + "/lookups/iplocation.asp?ipaddress=" + view.GetTarget());
    FillLocationField(matcher, patterns::kCity, locationPage, view, &LookupView::SetCity);
    FillLocationField(matcher, patterns::kCountry, locationPage, view, &LookupView::SetCountry);
    FillLocationField(matcher, patterns::kState, locationPage, view, &LookupView::SetState);

    view.ShowStatus(status::kGettingDns);
    // The list is emptied before the request, so an exchange that throws leaves no host names of
    // an earlier target.
    view.ClearHostNames();
    const std::string reversePage =
        web.GetPage(services.reverseIp + "/reverse_ip/" + view.GetTarget());
    // Setting the subject also rewinds the search, which MatchAgain relies on to begin at the
    // page's first byte.
    matcher.SetRegEx(patterns::kHostName);
    matcher.SetSubject(reversePage);
    while (matcher.MatchAgain())
        for (int group = 1; group <= matcher.SubExpressionCount(); ++group)
            view.AddHostName(matcher.SubExpression(group));

    view.ShowStatus("");
}

} // namespace pinpost::lookup
