// The window as a screen reader reads it: the real program under Xvfb with accessibility on, a
// private session bus and the AT-SPI bus it starts, and the objects read over AT-SPI by a
// Python client, as assistive technology on this desktop reads them.

#include "ChildProcess.h"
#include "UserPath.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace pinpost::e2e {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::RunProgramWithInput;

// An object as the reader wrote it.
struct Accessible {
    std::string path;
    std::string role;
    std::string name;
    std::optional<std::string> text;
    std::vector<std::string> labelledBy;
};

class ScreenReader : public UserPath {
protected:
    // A session bus of the test's own; the AT-SPI bus is started on it when the program or the
    // reader first asks for it, and ends with it.
    void BeforeProgramStarts() override {
        m_bus = std::make_unique<ChildProcess>(std::vector<std::string>{
            PINPOST_DBUS_DAEMON, "--session", "--nofork", "--print-address=1"});
        const auto address = m_bus->ReadLine(15s);
        ASSERT_TRUE(address && !address->empty()) << "dbus-daemon gave no address";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
        ::unsetenv("AT_SPI_BUS_ADDRESS");
        ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    }

    void TearDown() override {
        UserPath::TearDown();
        m_bus.reset();
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    }

    // Every object of the program's windows, as read now.
    std::vector<Accessible> Read() {
        const auto run = RunProgramWithInput(
            {PINPOST_SYSTEM_PYTHON, PINPOST_ACCESSIBLE_TREE, "pinpostapp_e2e", "20"}, "", 60s);
        EXPECT_EQ(run.status, 0) << run.errors;
        std::vector<Accessible> objects;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            const auto object = nlohmann::json::parse(line, nullptr, false);
            if (!object.is_object()) {
                ADD_FAILURE() << "not JSON: " << line;
                continue;
            }
            Accessible read{object.value("path", ""), object.value("role", ""),
                            object.value("name", ""), std::nullopt,
                            object.value("labelled_by", std::vector<std::string>{})};
            if (object.contains("text") && object["text"].is_string())
                read.text = object["text"].get<std::string>();
            objects.push_back(std::move(read));
        }
        return objects;
    }

    // Reads until `done` holds for what was read, at most 20 s; the last reading either way.
    std::vector<Accessible>
    ReadUntil(const std::function<bool(const std::vector<Accessible>&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        std::vector<Accessible> objects = Read();
        while (!done(objects) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(200ms);
            objects = Read();
        }
        return objects;
    }

    std::unique_ptr<ChildProcess> m_bus;
};

const Accessible* Find(const std::vector<Accessible>& objects, const std::string& role,
                       const std::string& name) {
    for (const Accessible& object : objects)
        if (object.role == role && object.name == name)
            return &object;
    return nullptr;
}

// The objects directly below `parent`.
std::vector<const Accessible*> Children(const std::vector<Accessible>& objects,
                                        const Accessible& parent) {
    std::vector<const Accessible*> children;
    for (const Accessible& object : objects)
        if (object.path.starts_with(parent.path + "/") &&
            object.path.find('/', parent.path.size() + 1) == std::string::npos)
            children.push_back(&object);
    return children;
}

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
    const auto objects = ReadUntil([](const std::vector<Accessible>& read) {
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

    const auto statusText = [](const std::vector<Accessible>& read) -> std::optional<std::string> {
        for (const Accessible& bar : read)
            if (bar.role == "status bar")
                for (const Accessible* panel : Children(read, bar))
                    if (panel->role == "label")
                        return panel->name;
        return std::nullopt;
    };
    const auto objects = ReadUntil([&](const std::vector<Accessible>& read) {
        return statusText(read) == "[+] Getting IP ..." &&
               Find(read, "label", "Socket Error # 10061\r\nConnection refused.") != nullptr;
    });
    EXPECT_EQ(statusText(objects), "[+] Getting IP ...");
    EXPECT_NE(Find(objects, "label", "Socket Error # 10061\r\nConnection refused."), nullptr);
}

} // namespace
} // namespace pinpost::e2e
