// The window as a screen reader reads it: the real program under Xvfb with accessibility on, a
// private session bus and the AT-SPI bus it starts, and the objects read over AT-SPI by a
// Python client, as assistive technology on this desktop reads them.

#include "AccessibleTree.h"
#include "SessionBus.h"
#include "UserPath.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace pinpost::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kProgram = "pinpostapp_e2e";

AccessibleTree ReadUntil(const std::function<bool(const AccessibleTree&)>& done) {
    return ReadAccessibleTreeUntil(kProgram, done, 20s);
}

class ScreenReader : public UserPath {
protected:
    void BeforeProgramStarts() override {
        m_bus = SessionBus::Start();
        ASSERT_TRUE(m_bus) << "dbus-daemon gave no session bus";
    }

    void TearDown() override {
        UserPath::TearDown();
        m_bus.reset();
    }

    std::unique_ptr<SessionBus> m_bus;
};

struct FieldCase {
    const char* name;
    std::string label; // the label shown beside it, which names it as well
    std::string text;  // after the lookup of zurich.test
};

const FieldCase kFields[] = {
    {"Target", "Target : ", "203.0.113.9"},
    {"City", " City : ", "Zürich"},
    {"Country", "Country : ", "Switzerland"},
    {"State", " State : ", "Zurich"},
};

TEST_F(ScreenReader, ReadsEachFieldByItsLabelAndTheListByItsCaption) {
    ASSERT_TRUE(Search("zurich.test"));
    const auto objects = ReadUntil([](const AccessibleTree& read) {
        const Accessible* city = Find(read, "text", "City");
        return city && city->text == "Zürich";
    });

    for (const FieldCase& field : kFields) {
        SCOPED_TRACE(field.name);
        const Accessible* read = Find(objects, "text", field.name);
        ASSERT_NE(read, nullptr) << "no text field named " << field.name;
        EXPECT_EQ(read->text, field.text);
        EXPECT_NE(std::find(read->labelledBy.begin(), read->labelledBy.end(), field.label),
                  read->labelledBy.end())
            << "not labelled by \"" << field.label << '"';
    }
    EXPECT_NE(Find(objects, "push button", "Search"), nullptr);

    const Accessible* list = Find(objects, "list", "DNS Found");
    ASSERT_NE(list, nullptr);
    std::vector<std::string> entries;
    for (const Accessible* entry : Children(objects, *list))
        entries.push_back(entry->name);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "zurich.test"), entries.end())
        << ::testing::PrintToString(entries);
}

// With pinpostd gone, the lookup fails at its first stage: the status bar keeps saying so and
// the failure box is read out as well.
TEST_F(ScreenReader, ReadsTheStatusBarAndTheFailureBox) {
    m_daemon.reset();
    ASSERT_TRUE(m_window->Type("oslo.test"));
    ASSERT_TRUE(m_window->Key("Tab"));
    ASSERT_TRUE(m_window->AwaitFocus("sButton1")) << m_window->Transcript();
    ASSERT_TRUE(m_window->Key("space"));

    const auto objects = ReadUntil([](const AccessibleTree& read) {
        return StatusBarText(read) == "[+] Getting IP ..." &&
               Find(read, "label", "Socket Error # 10061\r\nConnection refused.") != nullptr;
    });
    EXPECT_EQ(StatusBarText(objects), "[+] Getting IP ...");
    EXPECT_NE(Find(objects, "label", "Socket Error # 10061\r\nConnection refused."), nullptr);
}

} // namespace
} // namespace pinpost::e2e
