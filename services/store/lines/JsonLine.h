#pragma once

#include <simdjson.h>
#include <string>
#include <string_view>

namespace pinpost::store {

// One line read as a JSON object by simdjson's DOM parser, which picks the fastest code this
// processor runs at run time. The parser and the padded copy of the line are kept from line to
// line, so reading a data set allocates once.
class JsonLine {
public:
    // True when `line` is a JSON object; `object` then holds it until the next call.
    bool ParseObject(std::string_view line, simdjson::dom::object& object);

private:
    simdjson::dom::parser m_parser;
    std::string m_padded; // the line, followed by the padding the parser reads past its end
};

} // namespace pinpost::store
