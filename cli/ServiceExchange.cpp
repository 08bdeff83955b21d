/*
 * Carries out a lookup's three exchanges, with a separate web client for each stage. PostForm and
 * GetPage both go through Call, which consults the service health first, runs the request, and
 * turns an ExchangeError into a LookupFailure before passing it on. BeginLookup must run before
 * each target, because GetPage tells the location page from the reverse page only by counting. The
 * free functions at the end read extra details out of the pages that arrive.
 */
#include "ServiceExchange.h"

#include "ExchangeError.h"
#include "FailureCause.h"
#include "FullStop.h"
#include "HtmlEntities.h"
#include "OutputText.h"

#include <charconv>

namespace pinpost::cli {

namespace {

// The enumerators have no explicit values, so the stages index m_defaults as 0, 1 and 2 in their
// declared order.
std::size_t Index(LookupStage stage) {
    return static_cast<std::size_t>(stage);
}

lookup::WebClient MakeClient(const lookup::WebTimeouts& timeouts) {
    return lookup::WebClient(std::make_shared<lookup::SystemClock>(), timeouts);
}

} // namespace

ServiceExchange::ServiceExchange(const lookup::ServiceUrls& services,
                                 const lookup::WebTimeouts& timeouts, ServiceHealth& health)
    : m_services(services), m_timeouts(timeouts), m_health(health), m_name(MakeClient(timeouts)),
      m_location(MakeClient(timeouts)), m_reverse(MakeClient(timeouts)) {
    // Remembers for each stage whether its URL is the built-in one, which the failure explanation
    // needs later.
    const lookup::ServiceUrls builtIn = lookup::BuiltInServiceUrls();
    m_defaults[Index(LookupStage::NameToAddress)] = services.nameToAddress == builtIn.nameToAddress;
    m_defaults[Index(LookupStage::Location)] = services.location == builtIn.location;
    m_defaults[Index(LookupStage::ReverseIp)] = services.reverseIp == builtIn.reverseIp;
}

void ServiceExchange::BeginLookup() {
    m_stage = LookupStage::NameToAddress;
    // Makes the next GetPage a location request again; without it the second target's location
    // page would be taken for a reverse page.
    m_gets = 0;
    m_failure.reset();
    m_knownDown = false;
    m_tookDown = false;
    m_hostsMore = 0;
    m_extras = {};
}

// Follows m_stage, so it names the right service only after Call has set the stage.
const std::string& ServiceExchange::StageUrl() const {
    switch (m_stage) {
    case LookupStage::NameToAddress:
        return m_services.nameToAddress;
    case LookupStage::Location:
        return m_services.location;
    case LookupStage::ReverseIp:
        break;
    }
    return m_services.reverseIp;
}

std::string ServiceExchange::Call(LookupStage stage, const std::function<std::string()>& call) {
    m_stage = stage;
    // A service known to be down is not contacted: the stored failure is reused and thrown as the
    // window's text.
    if (auto down = m_health.DownFailure(stage)) {
        m_failure = std::move(down);
        m_knownDown = true;
        throw Exception(m_failure->windowText);
    }
    try {
        std::string page = call();
        m_health.Answered(stage);
        return page;
    } catch (const lookup::ExchangeError& failure) {
        const FailureCause cause =
            ExplainExchangeFailure(failure.Message(), failure.StatusCode(), failure.SocketError(),
                                   m_defaults[Index(stage)], m_timeouts);
        // Fields in order: stage, kind, message, window text. A message reads like "location
        // service", the URL, then ": HTTP 404 Not Found".
        m_failure = LookupFailure{std::string(StageName(stage)), cause.kind,
                                  std::string(StageName(stage)) + " service " + StageUrl() + ": " +
                                      cause.cause,
                                  OnOneLine(WithFullStop(failure.Message()))};
        // The first job to find the service down says so; the others fail alike, said once.
        if (cause.serviceDown) {
            m_tookDown = m_health.MarkDown(stage, *m_failure);
            m_knownDown = !m_tookDown;
        } else if (cause.kind == "timeout") {
            // A time-out alone does not prove the service down; the health object decides.
            // m_knownDown stays false, so this target's failure is still reported in full.
            m_tookDown = m_health.TimedOut(stage, *m_failure);
        } else {
            m_health.Answered(stage); // badly, but it answers
        }
        // Rethrows the original exception, so the caller sees the same error as from the web
        // client itself.
        throw;
    }
}

std::string ServiceExchange::PostForm(const std::string& url, const std::string& fieldName,
                                      const std::string& fieldValue) {
    return Call(
        LookupStage::NameToAddress, [&] { return m_name.PostForm(url, fieldName, fieldValue); });
}

std::string ServiceExchange::GetPage(const std::string& url) {
    // The first GET of a lookup asks for the location, any later one for the reverse page. The
    // count rises even when the request fails.
    if (m_gets++ == 0) {
        std::string page = Call(LookupStage::Location, [&] { return m_location.GetPage(url); });
        m_extras = ExtrasOnLocationPage(page);
        return page;
    }
    std::string page = Call(LookupStage::ReverseIp, [&] { return m_reverse.GetPage(url); });
    m_hostsMore = HostsMoreOnReversePage(page);
    return page;
}

namespace {

// The text of the first row labelled `label`, entities decoded; nothing without one.
std::optional<std::string> RowValue(std::string_view page, std::string_view label) {
    const std::string start = "<tr><td>" + std::string(label) + "</td><td align=";
    const std::size_t row = page.find(start);
    if (row == std::string_view::npos)
        return std::nullopt;
    // Limits the search to the row's own line, so a missing end marker is not made up for by one
    // in a later row.
    const std::size_t lineEnd = page.find_first_of("\r\n", row);
    const std::string_view line = page.substr(
        row, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - row);
    const std::size_t open = line.find("><b>", start.size());
    // Searching from the right keeps a value whole even if it contains the same marker.
    const std::size_t close = line.rfind("</b></td>");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 4)
        return std::nullopt;
    // Decoded only after the value is cut out, so a decoded angle bracket cannot pass for markup.
    return DecodeHtmlEntities(line.substr(open + 4, close - open - 4));
}

std::optional<double> Degrees(const std::optional<std::string>& text, double limit) {
    if (!text || text->empty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be a number, so "48.85N" gives nothing. The limit itself is allowed:
    // with 90, "90" passes and "90.5" does not.
    if (error != std::errc() || end != text->data() + text->size() || value < -limit ||
        value > limit)
        return std::nullopt;
    return value;
}

} // namespace

LocationExtras ExtrasOnLocationPage(std::string_view page) {
    LocationExtras extras;
    extras.countryCode = RowValue(page, "Country code");
    extras.latitude = Degrees(RowValue(page, "Latitude"), 90);
    extras.longitude = Degrees(RowValue(page, "Longitude"), 180);
    if (const auto asn = RowValue(page, "AS number")) {
        std::string_view digits = *asn;
        // The prefix is optional: "AS64500" and "64500" both give 64500. Trailing text or a number
        // too large for 64 bits leaves the field empty.
        if (digits.starts_with("AS"))
            digits.remove_prefix(2);
        std::uint64_t number = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty())
            extras.asn = number;
    }
    extras.asOrg = RowValue(page, "AS organisation");
    return extras;
}

std::optional<std::uint64_t> HostsMoreOnReversePage(std::string_view page) {
    constexpr std::string_view kBefore = "<p>and ";
    constexpr std::string_view kAfter = " more not listed here</p>";
    // Goes on to the next occurrence when no number and closing words follow, since the same
    // opening may appear elsewhere on the page.
    for (std::size_t at = page.find(kBefore); at != std::string_view::npos;
         at = page.find(kBefore, at + 1)) {
        const char* first = page.data() + at + kBefore.size();
        const char* last = page.data() + page.size();
        std::uint64_t more = 0;
        // Stops at the first character that is no digit, so for "12 more" the end pointer is at
        // the space where the closing words must start.
        const auto [end, error] = std::from_chars(first, last, more);
        if (error == std::errc() && end != first &&
            std::string_view(end, static_cast<std::size_t>(last - end)).starts_with(kAfter))
            return more;
    }
    // More than it lists, without a count.
    if (page.find("<p>and more not listed here</p>") != std::string_view::npos)
        return std::nullopt;
    // No such note on the page means that the list is complete.
    return 0;
}

} // namespace pinpost::cli
