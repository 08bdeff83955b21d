// Reading one dnstap message: which answers become sightings, under which names, with which time.

#include "DnstapFrame.h"

#include "DnsAnswers.h"
#include "DnstapBytes.h"

#include <gtest/gtest.h>
#include <set>
#include <tuple>

namespace pinpost::dnstap {
namespace {

using namespace testbytes;

// Message type numbers of the dnstap schema. The table expects sightings from the resolver, client
// and forwarder responses, and none from a client query or an authoritative response.
constexpr int kResolverResponse = 4, kClientQuery = 5, kClientResponse = 6, kForwarderResponse = 8,
              kAuthResponse = 2;
// Later than the default response time of DnstapMessage, 1,700,000,000, so the time of a sighting
// tells whether it came from the message or from the reader's clock argument.
constexpr UnixSeconds kNow = 1'800'000'000;

using Seen = std::set<std::tuple<std::string, std::string, UnixSeconds>>; // name, address, time

// Turns the sightings into a set so that the comparison ignores their order. Equal sightings
// collapse into one, so a repeated sighting would not fail the test.
Seen SightingsOf(const std::vector<store::Sighting>& seen) {
    Seen set;
    for (const auto& one : seen)
        set.insert({one.name, one.address, one.seenAt});
    return set;
}

// One row of the table: the bytes of a frame, and the verdict and sightings that reading it must
// give.
struct FrameCase {
    const char* name;
    std::string payload;
    // Kept apart from the sightings because Answered can go with none: a name whose label holds a
    // dot or a control byte is read but recorded nowhere.
    FrameVerdict verdict;
    Seen seen;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of FrameCase. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const FrameCase& frame, std::ostream* out) {
    *out << frame.name;
}

// In the chain case alias.example leads through middle.example to host.cdn.example, which has two
// addresses. Both go to the first and the last name, which makes four sightings, and
// middle.example gets none. In the loop case a.example and b.example point at each other, so
// following the chain has to stop at a name already met; the address held by b.example is still
// given to both.
std::vector<FrameCase> FrameCases() {
    // The plain answer that many rows reuse. Its last four bytes are the address, so the row that
    // cuts three bytes leaves the record's data incomplete.
    const std::string www = DnsResponse("www.example.", "A", {"www.example. 300 IN A 192.0.2.1"});
    // Two rows work on DNS header offsets. Byte 11 is the low byte of the additional record count,
    // so setting it to 1 promises a record that never comes, and the answer before it must still
    // be read. In the pointer loop the question starts at offset 12, right after the header, and
    // its bytes c0 0c point to offset 12 again. Literals with zero bytes or garbage are given an
    // explicit length, since a plain C string would end at the first zero.
    return {
        {"AClientResponseGivesItsAddressAtTheResponseTime",
         DnstapMessage(kClientResponse, www),
         FrameVerdict::Answered,
         {{"www.example", "192.0.2.1", 1'700'000'000}}},
        {"AResolverResponseToo",
         DnstapMessage(kResolverResponse, www),
         FrameVerdict::Answered,
         {{"www.example", "192.0.2.1", 1'700'000'000}}},
        {"AForwarderResponseToo",
         DnstapMessage(kForwarderResponse, www),
         FrameVerdict::Answered,
         {{"www.example", "192.0.2.1", 1'700'000'000}}},
        {"AMessageWithoutTimesIsSeenNow",
         DnstapMessage(kClientResponse, www, std::nullopt),
         FrameVerdict::Answered,
         {{"www.example", "192.0.2.1", kNow}}},
        {"AaaaInItsCanonicalTextAndNamesFolded",
         DnstapMessage(kClientResponse, DnsResponse("V6.Example.", "AAAA",
                                                    {"V6.Example. 60 IN AAAA 2001:DB8:0:0:0:0:0:1",
                                                     "v6.example. 60 IN AAAA ::ffff:192.0.2.9"})),
         FrameVerdict::Answered,
         {{"v6.example", "2001:db8::1", 1'700'000'000},
          {"v6.example", "::ffff:192.0.2.9", 1'700'000'000}}},
        {"ACnameChainGivesItsAddressesToTheNameAskedAndTheCanonicalName",
         DnstapMessage(kClientResponse,
                       DnsResponse("alias.example.", "A",
                                   {"alias.example. 60 IN CNAME middle.example.",
                                    "middle.example. 60 IN CNAME host.cdn.example.",
                                    "host.cdn.example. 60 IN A 198.51.100.5",
                                    "host.cdn.example. 60 IN A 198.51.100.6"})),
         FrameVerdict::Answered,
         {{"alias.example", "198.51.100.5", 1'700'000'000},
          {"alias.example", "198.51.100.6", 1'700'000'000},
          {"host.cdn.example", "198.51.100.5", 1'700'000'000},
          {"host.cdn.example", "198.51.100.6", 1'700'000'000}}},
        {"RecordsForNamesOffTheChainAreNotBelieved",
         DnstapMessage(kResolverResponse, DnsResponse("www.example.", "A",
                                                      {"www.example. 300 IN A 192.0.2.1",
                                                       "bank.example. 300 IN A 203.0.113.66"})),
         FrameVerdict::Answered,
         {{"www.example", "192.0.2.1", 1'700'000'000}}},
        {"ACnameLoopEnds",
         DnstapMessage(kClientResponse, DnsResponse("a.example.", "A",
                                                    {"a.example. 60 IN CNAME b.example.",
                                                     "b.example. 60 IN CNAME a.example.",
                                                     "b.example. 60 IN A 192.0.2.7"})),
         FrameVerdict::Answered,
         {{"a.example", "192.0.2.7", 1'700'000'000}, {"b.example", "192.0.2.7", 1'700'000'000}}},
        {"ALabelWithADotInItNamesNothing",
         DnstapMessage(kClientResponse,
                       DnsResponse("a\\.b.example.", "A", {"a\\.b.example. 60 IN A 192.0.2.8"})),
         FrameVerdict::Answered,
         {}},
        {"ALabelWithAControlByteNamesNothing",
         DnstapMessage(kClientResponse, DnsResponse("a\\009b.example.", "A",
                                                    {"a\\009b.example. 60 IN A 192.0.2.8"})),
         FrameVerdict::Answered,
         {}},
        {"AQueryIsNotRecorded", DnstapMessage(kClientQuery, www), FrameVerdict::Ignored, {}},
        {"AMessageTypeUnknownToTheSchemaIsIgnored",
         DnstapMessage(99, www),
         FrameVerdict::Ignored,
         {}},
        {"AnAuthoritativeServersResponseIsNotRecorded",
         DnstapMessage(kAuthResponse, www),
         FrameVerdict::Ignored,
         {}},
        {"AnNxdomainResponseIsNotRecorded",
         DnstapMessage(kClientResponse, DnsResponse("www.example.", "A", {}, true, 3)),
         FrameVerdict::Ignored,
         {}},
        {"AQueryInsideAResponseMessageIsNotRecorded",
         DnstapMessage(kClientResponse, DnsResponse("www.example.", "A",
                                                    {"www.example. 300 IN A 192.0.2.1"}, false)),
         FrameVerdict::Ignored,
         {}},
        {"ACutDnsMessageIsUnreadable",
         DnstapMessage(kClientResponse, www.substr(0, www.size() - 3)),
         FrameVerdict::Unreadable,
         {}},
        {"AnAnswerIsReadWhateverFollowsItsAnswerSection",
         // The header announces an additional record that is not there.
         DnstapMessage(kClientResponse, www.substr(0, 11) + '\x01' + www.substr(12)),
         FrameVerdict::Answered,
         {{"www.example", "192.0.2.1", 1'700'000'000}}},
        {"ACompressionPointerLoopIsUnreadable",
         // Header, one question whose name is a pointer to itself.
         DnstapMessage(kClientResponse, std::string("\x12\x34\x81\x80\x00\x01\x00\x00\x00\x00"
                                                    "\x00\x00\xc0\x0c\x00\x01\x00\x01",
                                                    18)),
         FrameVerdict::Unreadable,
         {}},
        {"BytesThatAreNoDnstap",
         std::string("\xff\xff\xff\xff garbage", 12),
         FrameVerdict::NotDnstap,
         {}},
        {"AnEmptyFrameIsNoDnstap", "", FrameVerdict::NotDnstap, {}},
    };
}

class DnstapFrameTable : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DnstapFrameTable, ReadsWhatTheResolverAnswered) {
    const FrameCase& frame = GetParam();
    // Starts empty, so in the Ignored, Unreadable and NotDnstap rows the comparison also proves
    // that the reader added nothing.
    std::vector<store::Sighting> seen;
    EXPECT_EQ(ReadDnstapFrame(frame.payload, kNow, seen), frame.verdict);
    EXPECT_EQ(SightingsOf(seen), frame.seen);
    // Every sighting in the form the store keys on.
    for (const auto& one : seen) {
        // Folding a folded name changes nothing, so a name that differs from its own folding was
        // handed over raw, as "V6.Example" would be.
        EXPECT_EQ(store::FoldHostName(one.name), one.name);
        // The same test for addresses: 2001:db8::1 has to come back unchanged, while the long
        // spelling used in the table's input would not.
        EXPECT_EQ(store::CanonicalAddress(one.address), one.address);
    }
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores. The table is built when the tests are registered, so a record text that DnsResponse
// rejects throws there, before any test runs.
INSTANTIATE_TEST_SUITE_P(Cases, DnstapFrameTable, ::testing::ValuesIn(FrameCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pinpost::dnstap
