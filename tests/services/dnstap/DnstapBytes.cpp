/*
 * Builds the bytes that the dnstap tests feed to the code under test. The layers nest: DnsResponse
 * makes a DNS packet, DnstapMessage wraps it in a protocol buffer, and DataFrame puts a length
 * before that for the stream. ControlFrame makes the handshake and closing frames from the same
 * BigEndian32 numbers. The functions share no state, and each returns its bytes as a string that
 * may hold zero bytes.
 */
#include "DnstapBytes.h"

#include "dnstap.pb-c.h"

#include <ldns/ldns.h>
#include <stdexcept>

namespace pinpost::dnstap::testbytes {

std::string DnsResponse(const std::string& question, const std::string& type,
                        const std::vector<std::string>& answers, bool isResponse,
                        std::uint8_t rcode) {
    ldns_pkt* packet =
        ldns_pkt_query_new(ldns_dname_new_frm_str(question.c_str()),
                           ldns_get_rr_type_by_name(type.c_str()), LDNS_RR_CLASS_IN, LDNS_RD);
    ldns_pkt_set_qr(packet, isResponse);
    ldns_pkt_set_rcode(packet, rcode);
    for (const std::string& text : answers) {
        ldns_rr* record = nullptr;
        if (ldns_rr_new_frm_str(&record, text.c_str(), 0, nullptr, nullptr) != LDNS_STATUS_OK)
            throw std::invalid_argument("not a record: " + text);
        // The packet takes ownership of the record and counts it in its header, so ldns_pkt_free
        // below frees the records too.
        ldns_pkt_push_rr(packet, LDNS_SECTION_ANSWER, record);
    }
    std::uint8_t* wire = nullptr;
    std::size_t size = 0;
    // ldns allocates the buffer; its bytes are copied into a string before it is freed.
    ldns_pkt2wire(&wire, packet, &size);
    std::string bytes(reinterpret_cast<const char*>(wire), size);
    LDNS_FREE(wire);
    ldns_pkt_free(packet);
    return bytes;
}

std::string DnstapMessage(int messageType, const std::string& dns,
                          std::optional<std::uint64_t> responseTime) {
    Dnstap__Message message = DNSTAP__MESSAGE__INIT;
    message.type = static_cast<Dnstap__Message__Type>(messageType);
    message.has_response_message = 1;
    // The generated struct wants a mutable pointer, but packing only reads through it. Nothing is
    // copied, so `dns` must outlive the pack call.
    message.response_message.data = reinterpret_cast<std::uint8_t*>(const_cast<char*>(dns.data()));
    message.response_message.len = dns.size();
    // Without the has_ flag the field is left out of the packed bytes, which is how a message
    // without a time is made.
    if (responseTime) {
        message.has_response_time_sec = 1;
        message.response_time_sec = *responseTime;
    }
    Dnstap__Dnstap frame = DNSTAP__DNSTAP__INIT;
    frame.type = DNSTAP__DNSTAP__TYPE__MESSAGE;
    frame.message = &message;
    std::string bytes(dnstap__dnstap__get_packed_size(&frame), '\0');
    dnstap__dnstap__pack(&frame, reinterpret_cast<std::uint8_t*>(bytes.data()));
    return bytes;
}

std::string BigEndian32(std::uint32_t value) {
    // Each cast keeps the low eight bits: 200 gives 00 00 00 c8.
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The payload should not be empty: a length of zero is the mark that opens a control frame.
std::string DataFrame(const std::string& payload) {
    return BigEndian32(static_cast<std::uint32_t>(payload.size())) + payload;
}

std::string ControlFrame(std::uint32_t type, const std::vector<std::string>& contentTypes) {
    std::string body = BigEndian32(type);
    for (const std::string& contentType : contentTypes) {
        body += BigEndian32(1); // FSTRM_CONTROL_FIELD_CONTENT_TYPE
        body += BigEndian32(static_cast<std::uint32_t>(contentType.size()));
        body += contentType;
    }
    // The zero escape comes first, then the body's length, then the body. A STOP without content
    // types is 12 bytes: 0, 4 and 3, four bytes each.
    return BigEndian32(0) + BigEndian32(static_cast<std::uint32_t>(body.size())) + body;
}

} // namespace pinpost::dnstap::testbytes
