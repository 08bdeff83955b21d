#pragma once

#include "StoreEngine.h"

#include <cstddef>
#include <string>

namespace pinpost::store {

// A query's records as the Common Output Format's text, one a line, written as the store hands
// them on: the body of a passive-DNS answer.
class CofLines final : public PairSink {
public:
    void Expect(std::size_t records) override;
    void Take(const PairRecord& record) override;

    std::string& Text() { return m_text; }

private:
    std::string m_text;
};

} // namespace pinpost::store
