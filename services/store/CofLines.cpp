#include "CofLines.h"

#include "CofRecords.h"

namespace pinpost::store {

void CofLines::Expect(std::size_t records) {
    // A sighting's line is about 130 bytes (two ten-digit times); room for a little more, so
    // that the text is not moved while it is written (a thousand records: a copy of 128 KB).
    m_text.reserve(records * 160);
}

void CofLines::Take(const PairRecord& record) {
    AppendCofRecord(m_text, record);
    m_text += '\n';
}

} // namespace pinpost::store
