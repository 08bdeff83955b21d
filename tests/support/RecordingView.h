#pragma once

#include "LookupView.h"

#include <optional>
#include <string>
#include <vector>

namespace pinpost::testsupport {

// A LookupView that keeps the fields like a window would and records every call in order, as
// "Operation(argument)" lines, so a test can check the whole sequence a lookup made.
class RecordingView : public lookup::LookupView {
public:
    std::string target, city, country, state;
    std::vector<std::string> hostNames;
    std::string status;
    std::vector<std::string> calls;
    // When set, the target field takes this text whatever SetTarget is given, as a field that
    // rewrites its text would: what the lookup reads back then differs from what it wrote.
    std::optional<std::string> targetRewrittenTo;

    std::string GetTarget() override {
        calls.push_back("GetTarget");
        return target;
    }
    void SetTarget(const std::string& text) override {
        Set("SetTarget", target, text);
        if (targetRewrittenTo)
            target = *targetRewrittenTo;
    }
    void SetCity(const std::string& text) override { Set("SetCity", city, text); }
    void SetCountry(const std::string& text) override { Set("SetCountry", country, text); }
    void SetState(const std::string& text) override { Set("SetState", state, text); }
    void ClearHostNames() override {
        calls.push_back("ClearHostNames");
        hostNames.clear();
    }
    void AddHostName(const std::string& text) override {
        calls.push_back("AddHostName(" + text + ")");
        hostNames.push_back(text);
    }
    void ShowStatus(const std::string& text) override { Set("ShowStatus", status, text); }

private:
    void Set(const char* operation, std::string& field, const std::string& text) {
        calls.push_back(std::string(operation) + "(" + text + ")");
        field = text;
    }
};

} // namespace pinpost::testsupport
