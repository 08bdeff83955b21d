#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pinpost::e2e {

// One object of a program's windows as a screen reader reads it over AT-SPI.
struct Accessible {
    std::string path; // the names from the window down, joined by "/"
    std::string role; // AT-SPI's role name: "text", "push button", "list", "label" ...
    std::string name;
    std::optional<std::string> text; // the Text interface's whole text, when it has one
    std::vector<std::string> labelledBy;
};

using AccessibleTree = std::vector<Accessible>;

// Reads every object of the windows of the running program named `program` (its file name),
// with accessible-tree.py on the session bus of DBUS_SESSION_BUS_ADDRESS. Fails the calling
// test when the program cannot be read.
AccessibleTree ReadAccessibleTree(const std::string& program);

// Reads until `done` holds for what was read, at most `timeout`; the last reading either way.
AccessibleTree ReadAccessibleTreeUntil(const std::string& program,
                                       const std::function<bool(const AccessibleTree&)>& done,
                                       std::chrono::milliseconds timeout);

// The first object with this role and name; nullptr when there is none.
const Accessible* Find(const AccessibleTree& tree, const std::string& role,
                       const std::string& name);

// The objects directly below `parent`.
std::vector<const Accessible*> Children(const AccessibleTree& tree, const Accessible& parent);

// The text of the label in the first status bar; nothing when there is none.
std::optional<std::string> StatusBarText(const AccessibleTree& tree);

} // namespace pinpost::e2e
