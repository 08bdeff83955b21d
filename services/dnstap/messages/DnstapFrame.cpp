#include "DnstapFrame.h"

#include "DnsAnswers.h"
#include "dnstap.pb-c.h"

#include <cstring>
#include <memory>

namespace pinpost::dnstap {

namespace {

struct DnstapFree {
    void operator()(Dnstap__Dnstap* message) const {
        dnstap__dnstap__free_unpacked(message, nullptr);
    }
};

// protobuf-c stores an enum field's number as it came, known to the schema or not; reading it
// through the enum type would be undefined for an unknown one, so its bytes are read as an int.
template <typename Enum> int NumberOf(const Enum& field) {
    static_assert(sizeof(Enum) == sizeof(int));
    int number = 0;
    std::memcpy(&number, &field, sizeof number);
    return number;
}

bool IsRecordedResponse(int type) {
    switch (type) {
    case DNSTAP__MESSAGE__TYPE__RESOLVER_RESPONSE:
    case DNSTAP__MESSAGE__TYPE__FORWARDER_RESPONSE:
    case DNSTAP__MESSAGE__TYPE__CLIENT_RESPONSE:
        return true;
    default:
        return false;
    }
}

} // namespace

FrameVerdict ReadDnstapFrame(std::string_view payload, UnixSeconds now,
                             std::vector<store::Sighting>& seen) {
    const std::unique_ptr<Dnstap__Dnstap, DnstapFree> frame(dnstap__dnstap__unpack(
        nullptr, payload.size(), reinterpret_cast<const std::uint8_t*>(payload.data())));
    if (!frame)
        return FrameVerdict::NotDnstap;
    if (NumberOf(frame->type) != DNSTAP__DNSTAP__TYPE__MESSAGE || frame->message == nullptr)
        return FrameVerdict::Ignored;
    const Dnstap__Message& message = *frame->message;
    if (!IsRecordedResponse(NumberOf(message.type)) || !message.has_response_message)
        return FrameVerdict::Ignored;
    UnixSeconds seenAt = now;
    if (message.has_response_time_sec)
        seenAt = static_cast<UnixSeconds>(message.response_time_sec);
    else if (message.has_query_time_sec)
        seenAt = static_cast<UnixSeconds>(message.query_time_sec);
    const std::string_view dns(reinterpret_cast<const char*>(message.response_message.data),
                               message.response_message.len);
    switch (ReadDnsAnswers(dns, seenAt, seen)) {
    case AnswerVerdict::Read:
        return FrameVerdict::Answered;
    case AnswerVerdict::NotAnswer:
        return FrameVerdict::Ignored;
    case AnswerVerdict::Unreadable:
        break;
    }
    return FrameVerdict::Unreadable;
}

} // namespace pinpost::dnstap
