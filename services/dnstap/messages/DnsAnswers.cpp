#include "DnsAnswers.h"

#include "IpAddress.h"

#include <algorithm>
#include <cstring>
#include <ldns/ldns.h>
#include <memory>
#include <optional>
#include <string>

namespace pinpost::dnstap {

namespace {

// A chain longer than this is a loop or an attack; resolvers give up far sooner.
constexpr int kLongestChain = 16;

struct RecordFree {
    void operator()(ldns_rr* record) const { ldns_rr_free(record); }
};
using RecordPtr = std::unique_ptr<ldns_rr, RecordFree>;

// The next record of `section` at `pos`, read by ldns; nothing when the message ends or breaks
// there.
RecordPtr ReadRecord(std::string_view message, std::size_t& pos, ldns_pkt_section section) {
    ldns_rr* record = nullptr;
    if (ldns_wire2rr(&record, reinterpret_cast<const std::uint8_t*>(message.data()), message.size(),
                     &pos, section) != LDNS_STATUS_OK) {
        ldns_rr_free(record);
        return nullptr;
    }
    return RecordPtr(record);
}

// A domain name in wire form (labels, uncompressed, as ldns holds them) in the store's folded
// text; nothing for the root or a label the text form cannot carry plainly.
std::optional<std::string> FoldedName(const ldns_rdf* rdf) {
    if (rdf == nullptr || ldns_rdf_get_type(rdf) != LDNS_RDF_TYPE_DNAME)
        return std::nullopt;
    const std::uint8_t* data = ldns_rdf_data(rdf);
    const std::size_t size = ldns_rdf_size(rdf);
    std::string text;
    std::size_t at = 0;
    while (at < size && data[at] != 0) {
        const std::size_t length = data[at++];
        if (length > size - at)
            return std::nullopt;
        if (!text.empty())
            text += '.';
        for (std::size_t i = 0; i < length; ++i) {
            const char c = static_cast<char>(data[at + i]);
            if (c <= ' ' || c >= '\x7f' || c == '.')
                return std::nullopt;
            text += c;
        }
        at += length;
    }
    return store::FoldHostName(text);
}

std::optional<std::string> AddressOf(const ldns_rr* record) {
    const ldns_rdf* rdata = ldns_rr_rdf(record, 0);
    if (rdata == nullptr)
        return std::nullopt;
    const std::uint8_t* data = ldns_rdf_data(rdata);
    if (ldns_rr_get_type(record) == LDNS_RR_TYPE_A && ldns_rdf_size(rdata) == 4) {
        in_addr v4{};
        std::memcpy(&v4, data, 4);
        return store::IpAddress(v4).ToString();
    }
    if (ldns_rr_get_type(record) == LDNS_RR_TYPE_AAAA && ldns_rdf_size(rdata) == 16) {
        in6_addr v6{};
        std::memcpy(&v6, data, 16);
        return store::IpAddress(v6).ToString();
    }
    return std::nullopt;
}

} // namespace

AnswerVerdict ReadDnsAnswers(std::string_view message, UnixSeconds seenAt,
                             std::vector<store::Sighting>& seen) {
    // The header, then the question and the answer section record by record: the authority
    // and additional sections name no address for the question, so they are not read at all.
    if (message.size() < LDNS_HEADER_SIZE)
        return AnswerVerdict::Unreadable;
    const auto* wire = reinterpret_cast<const std::uint8_t*>(message.data());
    const std::size_t questions = LDNS_QDCOUNT(wire), answers = LDNS_ANCOUNT(wire);
    std::size_t pos = LDNS_HEADER_SIZE;
    RecordPtr asked;
    for (std::size_t i = 0; i < questions; ++i) {
        RecordPtr question = ReadRecord(message, pos, LDNS_SECTION_QUESTION);
        if (!question)
            return AnswerVerdict::Unreadable;
        if (i == 0)
            asked = std::move(question);
    }
    // Each record of a kind that matters is read once into folded text, then the chain is
    // walked over that.
    struct Record {
        std::optional<std::string> owner;
        ldns_rr_type type;
        RecordPtr rr;
    };
    std::vector<Record> records;
    for (std::size_t i = 0; i < answers; ++i) {
        RecordPtr rr = ReadRecord(message, pos, LDNS_SECTION_ANSWER);
        if (!rr)
            return AnswerVerdict::Unreadable;
        const ldns_rr_type type = ldns_rr_get_type(rr.get());
        if (ldns_rr_get_class(rr.get()) == LDNS_RR_CLASS_IN &&
            (type == LDNS_RR_TYPE_A || type == LDNS_RR_TYPE_AAAA || type == LDNS_RR_TYPE_CNAME))
            records.push_back({std::nullopt, type, std::move(rr)});
    }
    if (!LDNS_QR_WIRE(wire) || LDNS_RCODE_WIRE(wire) != LDNS_RCODE_NOERROR || questions != 1 ||
        ldns_rr_get_class(asked.get()) != LDNS_RR_CLASS_IN)
        return AnswerVerdict::NotAnswer;
    const std::optional<std::string> askedName = FoldedName(ldns_rr_owner(asked.get()));
    if (!askedName)
        return AnswerVerdict::Read;
    for (Record& record : records)
        record.owner = FoldedName(ldns_rr_owner(record.rr.get()));

    std::string current = *askedName;
    std::vector<std::string> visited;
    for (int step = 0; step < kLongestChain; ++step) {
        visited.push_back(current);
        std::optional<std::string> next;
        for (const Record& record : records) {
            if (record.owner != current)
                continue;
            if (record.type == LDNS_RR_TYPE_CNAME) {
                if (!next)
                    next = FoldedName(ldns_rr_rdf(record.rr.get(), 0));
                continue;
            }
            const auto address = AddressOf(record.rr.get());
            if (!address)
                continue;
            seen.push_back({*address, current, seenAt});
            if (current != *askedName)
                seen.push_back({*address, *askedName, seenAt});
        }
        if (!next || std::find(visited.begin(), visited.end(), *next) != visited.end())
            break; // the chain ends, or loops back
        current = std::move(*next);
    }
    return AnswerVerdict::Read;
}

} // namespace pinpost::dnstap
