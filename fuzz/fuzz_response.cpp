// Drives the response reader with arbitrary bytes cut at arbitrary places, and checks that the
// cut never changes the outcome: a TCP peer decides the splits, not us.
#include "Charset.h"
#include "ExchangeError.h"
#include "ResponseReader.h"
#include "Utf8.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Everything the two runs are compared on. Run fills status and fails only from a complete head,
// so a run that fails earlier keeps their defaults, and two such runs still compare equal.
struct Outcome {
    std::string error;
    bool done = false;
    bool headComplete = false;
    std::int32_t status = 0;
    bool fails = false;
    std::string body;
    std::size_t heads = 0;
};

// An odd selector shrinks the limits so far that inputs of a few hundred bytes can reach them; an
// even one keeps the reader's defaults.
pinpost::lookup::ResponseLimits SmallLimits(std::uint8_t selector) {
    pinpost::lookup::ResponseLimits limits;
    if (selector & 1) {
        limits.maxLine = 64;
        limits.maxHeadBytes = 512;
        limits.maxHeadLines = 12;
        limits.maxBodyBytes = 256;
    }
    return limits;
}

// The code pages the charset table maps its names to, each once: names of one code page decode
// alike.
const std::vector<int>& CodePagesOfEveryName() {
    // Built at the first call and kept, since every run with a complete head walks it. The set
    // folds aliases: latin1 and iso-8859-15 both map to 28591 and are tried once.
    static const std::vector<int> codePages = [] {
        std::set<int> distinct;
        for (const std::string_view name : pinpost::lookup::KnownCharsetNames())
            distinct.insert(pinpost::lookup::CodePageForCharset(name));
        return std::vector<int>(distinct.begin(), distinct.end());
    }();
    return codePages;
}

void CheckWellFormed(const std::string& text) {
    if (!pinpost::IsValidUtf8(text))
        std::abort();
}

// The cuts are absolute offsets, ascending and below the input's size. Cuts of 5 and 9 feed bytes
// 0 to 4, then 5 to 8, then the rest; no cuts feed everything at once.
Outcome Run(std::string_view input, const std::vector<std::size_t>& cuts,
            pinpost::lookup::ResponseLimits limits, bool close) {
    Outcome outcome;
    pinpost::lookup::ResponseReader reader(
        [&](const pinpost::lookup::ResponseHead&) { ++outcome.heads; }, limits);
    try {
        std::size_t start = 0;
        for (std::size_t cut : cuts) {
            reader.Feed(input.substr(start, cut - start));
            start = cut;
        }
        reader.Feed(input.substr(start));
        if (close)
            reader.FeedEnd();
        // This stays inside the try, so an ExchangeError from ending the body is recorded like one
        // from feeding.
        if (reader.HeadComplete() && reader.Framing() == pinpost::lookup::BodyFraming::Discard)
            reader.EndDiscard();
    } catch (const pinpost::lookup::ExchangeError& error) {
        outcome.error = error.Message();
    }
    outcome.done = reader.Done();
    outcome.headComplete = reader.HeadComplete();
    // An error does not skip these checks: when the head was complete before the failure, the body
    // read so far must still respect the limit and decode cleanly.
    if (reader.HeadComplete()) {
        outcome.status = reader.Head().statusCode;
        outcome.fails = reader.Fails();
        if (reader.Body().size() > limits.maxBodyBytes)
            std::abort();
        const std::string* type = reader.Head().Find("Content-Type");
        CheckWellFormed(pinpost::lookup::DecodeBody(reader.Body(), type ? *type : ""));
        // Page text is well-formed UTF-8 whatever charset the page names.
        for (int codePage : CodePagesOfEveryName())
            CheckWellFormed(pinpost::lookup::DecodeToUtf8(reader.Body(), codePage));
    }
    outcome.body = reader.Body();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two control bytes come before the response: bit 0 of the first picks the limits and bit 1
    // the closing call, and the second seeds the cuts.
    if (size < 2)
        return 0;
    const std::uint8_t selector = data[0];
    std::uint32_t seed = data[1] | 1u;
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
    const bool close = (selector & 2) != 0;
    const auto limits = SmallLimits(selector);

    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < input.size();) {
        seed = seed * 1103515245u + 12345u;
        // Each step is 1 to 17 bytes, so the loop always moves on and no piece is empty. The step
        // comes from the upper bits because the low bits of such a generator repeat after a short
        // period.
        at += 1 + (seed >> 16) % 17;
        if (at < input.size())
            cuts.push_back(at);
    }
    const Outcome split = Run(input, cuts, limits, close);
    const Outcome whole = Run(input, {}, limits, close);
    // Bodies are compared only when both runs succeed, as a failing run may have stored a
    // different part of the body depending on the cuts.
    if (split.error != whole.error || split.done != whole.done ||
        split.headComplete != whole.headComplete || split.status != whole.status ||
        split.fails != whole.fails || split.heads != whole.heads ||
        (split.error.empty() && split.body != whole.body))
        std::abort();
    return 0;
}
