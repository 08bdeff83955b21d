#include "DnstapFrame.h"

#include "DnsAnswers.h"
#include "dnstap.pb-c.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pinpost::dnstap {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// Memory for one frame's unpacked message, reused frame after frame by each thread: protobuf-c
// asks for every field of a message apart, and the heap's cost per frame showed in profiles.
// What does not fit comes from the heap, and so does everything under AddressSanitizer, which
// then checks each piece.
class FrameArena {
public:
    FrameArena()
        : m_bytes(std::make_unique<std::max_align_t[]>(kSize / sizeof(std::max_align_t))) {}

    // Every earlier allocation is freed, or left to the heap.
    ProtobufCAllocator* Start() {
        m_used = 0;
        return &m_allocator;
    }

private:
    static constexpr std::size_t kSize = 64 * 1024;

    static void* Allocate(void* self, std::size_t size) {
        auto& arena = *static_cast<FrameArena*>(self);
        const std::size_t rounded =
            (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
        if (kUnderAddressSanitizer || rounded > kSize - arena.m_used)
            return std::malloc(size);
        void* at = reinterpret_cast<std::byte*>(arena.m_bytes.get()) + arena.m_used;
        arena.m_used += rounded;
        return at;
    }
    static void Free(void* self, void* pointer) {
        auto& arena = *static_cast<FrameArena*>(self);
        const auto start = reinterpret_cast<std::uintptr_t>(arena.m_bytes.get());
        const auto at = reinterpret_cast<std::uintptr_t>(pointer);
        if (at - start >= kSize) // outside the arena, the heap's
            std::free(pointer);
    }

    std::unique_ptr<std::max_align_t[]> m_bytes;
    std::size_t m_used = 0;
    ProtobufCAllocator m_allocator{Allocate, Free, this};
};

struct DnstapFree {
    ProtobufCAllocator* allocator;
    void operator()(Dnstap__Dnstap* message) const {
        dnstap__dnstap__free_unpacked(message, allocator);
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
    thread_local FrameArena arena;
    ProtobufCAllocator* allocator = arena.Start();
    const std::unique_ptr<Dnstap__Dnstap, DnstapFree> frame(
        dnstap__dnstap__unpack(allocator, payload.size(),
                               reinterpret_cast<const std::uint8_t*>(payload.data())),
        DnstapFree{allocator});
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
