/*
 * Keeps what a lookup writes in a record; writing the target field also sets the record's address,
 * while its target stays as given.
 */
#include "CollectingView.h"

#include "Search.h"

namespace pinpost::cli {

CollectingView::CollectingView(std::string target) : m_targetField(target) {
    m_record.target = std::move(target);
}

void CollectingView::SetTarget(const std::string& text) {
    m_targetField = text;
    m_record.address = text;
}

void CollectingView::ShowStatus(const std::string& text) {
    if (text == lookup::status::kError)
        m_record.error = text;
}

} // namespace pinpost::cli
