/*
 * Copies a line into a reused, padded buffer and parses it there as one JSON object.
 */
#include "JsonLine.h"

#include <cstring>

namespace pinpost::store {

bool JsonLine::ParseObject(std::string_view line, simdjson::dom::object& object) {
    m_padded.resize(line.size() + simdjson::SIMDJSON_PADDING);
    std::memcpy(m_padded.data(), line.data(), line.size());
    std::memset(m_padded.data() + line.size(), 0, simdjson::SIMDJSON_PADDING);
    simdjson::dom::element document;
    // simdjson's get returns an error code, zero on success, hence the negations. The `false` says
    // that the buffer is padded already.
    return !m_parser.parse(m_padded.data(), line.size(), false).get(document) &&
           !document.get_object().get(object);
}

} // namespace pinpost::store
