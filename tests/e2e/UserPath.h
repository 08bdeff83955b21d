#pragma once

#include "LocalDaemon.h"
#include "LocalDns.h"
#include "TestFolder.h"
#include "WindowDriver.h"
#include "XServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace pinpost::e2e {

// One X server, one pinpostd and one program per test. The daemon gets a city database made for
// the run, a hosts file of its own and a name server of its own for reverse look-ups, so the
// answers do not depend on this machine and no query leaves it.
class UserPath : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Called after the X server starts and before the program does: what a test needs in the
    // program's environment goes here.
    virtual void BeforeProgramStarts() {}

    // Types the target into the field that has the focus, moves to Search with Tab and presses
    // it with Space, as a user without a mouse does.
    std::optional<WindowFields> Search(const std::string& target);

    // pinpost's JSON record of `target`, asking the services the window asks.
    nlohmann::json CommandLineRecord(const std::string& target);

    // First: made before and removed after all that uses it.
    testsupport::TestFolder m_folder{"pinpost-e2e"};
    std::vector<std::string> m_bases;
    std::unique_ptr<testsupport::LocalNsd> m_nameServer;
    std::unique_ptr<XServer> m_x;
    std::unique_ptr<testsupport::LocalDaemon> m_daemon;
    std::unique_ptr<WindowDriver> m_window;
};

} // namespace pinpost::e2e
