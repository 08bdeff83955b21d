#pragma once

#include <string>

namespace pinpost::lookup {

// What the lookup reads from and writes to the window. All text is UTF-8.
class LookupView {
public:
    virtual ~LookupView() = default;

    virtual std::string GetTarget() = 0;
    virtual void SetTarget(const std::string& text) = 0;
    virtual void SetCity(const std::string& text) = 0;
    virtual void SetCountry(const std::string& text) = 0;
    virtual void SetState(const std::string& text) = 0;
    virtual void ClearHostNames() = 0;
    // Appends one entry; equal entries are kept side by side.
    virtual void AddHostName(const std::string& text) = 0;
    // Must show the text on screen before it returns: the lookup blocks the event loop.
    virtual void ShowStatus(const std::string& text) = 0;
};

} // namespace pinpost::lookup
