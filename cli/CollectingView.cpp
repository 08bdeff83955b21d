#include "CollectingView.h"

#include "HtmlEntities.h"
#include "Search.h"

namespace pinpost::cli {

namespace {

// A location value as data: what the page did not have is nothing.
std::optional<std::string> LocationValue(const std::string& text) {
    if (text == lookup::kNotFound)
        return std::nullopt;
    return DecodeHtmlEntities(text);
}

} // namespace

CollectingView::CollectingView(std::string target) : m_targetField(target) {
    m_record.target = std::move(target);
}

void CollectingView::SetTarget(const std::string& text) {
    m_targetField = text;
    m_record.address = DecodeHtmlEntities(text);
}

void CollectingView::SetCity(const std::string& text) {
    m_record.located = true;
    m_record.city = LocationValue(text);
}

void CollectingView::SetCountry(const std::string& text) {
    m_record.located = true;
    m_record.country = LocationValue(text);
}

void CollectingView::SetState(const std::string& text) {
    m_record.located = true;
    m_record.state = LocationValue(text);
}

void CollectingView::AddHostName(const std::string& text) {
    m_record.hosts.push_back(DecodeHtmlEntities(text));
}

void CollectingView::ShowStatus(const std::string& text) {
    if (text == lookup::status::kError)
        m_noAddress = true;
}

} // namespace pinpost::cli
