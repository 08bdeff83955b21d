#pragma once

#include "LookupRecord.h"
#include "LookupView.h"

namespace pinpost::cli {

// The command line's LookupView: a target field that starts with the given target, and every
// value the lookup writes kept in a record as plain text (entities decoded, "Not Found" as
// nothing) instead of shown. The target field itself keeps the page's text, since the lookup
// builds its next URLs from it, as the window does.
class CollectingView final : public lookup::LookupView {
public:
    explicit CollectingView(std::string target);

    std::string GetTarget() override { return m_targetField; }
    void SetTarget(const std::string& text) override;
    void SetCity(const std::string& text) override;
    void SetCountry(const std::string& text) override;
    void SetState(const std::string& text) override;
    void ClearHostNames() override { m_record.hosts.clear(); }
    void AddHostName(const std::string& text) override;
    // Only the failure status is kept: the lookup shows it when no address came back, and it
    // is the one sign of that failure the window gives.
    void ShowStatus(const std::string& text) override;

    // The name service's page held no address.
    bool NoAddress() const { return m_noAddress; }
    LookupRecord& Record() { return m_record; }

private:
    std::string m_targetField;
    bool m_noAddress = false;
    LookupRecord m_record;
};

} // namespace pinpost::cli
