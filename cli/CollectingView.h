#pragma once

#include "LookupRecord.h"
#include "LookupView.h"

namespace pinpost::cli {

// The command line's LookupView: a target field that starts with the given target, and every
// value the lookup writes kept in a record instead of shown.
class CollectingView final : public lookup::LookupView {
public:
    explicit CollectingView(std::string target);

    std::string GetTarget() override { return m_targetField; }
    void SetTarget(const std::string& text) override;
    void SetCity(const std::string& text) override { m_record.city = text; }
    void SetCountry(const std::string& text) override { m_record.country = text; }
    void SetState(const std::string& text) override { m_record.state = text; }
    void ClearHostNames() override { m_record.hosts.clear(); }
    void AddHostName(const std::string& text) override { m_record.hosts.push_back(text); }
    // Only the failure status is kept: the lookup shows it when no address came back, and it
    // is the one sign of that failure the window gives.
    void ShowStatus(const std::string& text) override;

    LookupRecord& Record() { return m_record; }

private:
    std::string m_targetField;
    LookupRecord m_record;
};

} // namespace pinpost::cli
