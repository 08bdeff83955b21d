/*
 * Runs a Python reader of the accessibility bus as a child process and turns its output, one JSON
 * object per line, into a flat list. Parent and child are told apart by their paths alone. The
 * lookups hand out pointers into the list they are given, so it must outlive them and stay
 * unchanged.
 */
#include "AccessibleTree.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace pinpost::e2e {

using namespace std::chrono_literals;

AccessibleTree ReadAccessibleTree(const std::string& program) {
    const auto run = testsupport::RunChildWithInput(
        {PINPOST_SYSTEM_PYTHON, PINPOST_ACCESSIBLE_TREE, program, "20"}, "", 60s);
    // A failed run is recorded without leaving the function, so whatever was printed is still
    // parsed and returned.
    EXPECT_EQ(run.status, 0) << run.errors;
    AccessibleTree tree;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        // With exceptions off, a malformed line gives a discarded value, which is no object and so
        // is reported and skipped.
        const auto object = nlohmann::json::parse(line, nullptr, false);
        if (!object.is_object()) {
            ADD_FAILURE() << "not JSON: " << line;
            continue;
        }
        Accessible read{object.value("path", ""), object.value("role", ""),
                        object.value("name", ""), std::nullopt,
                        object.value("labelled_by", std::vector<std::string>{})};
        // An object without text keeps nullopt, which stays distinct from a text that is empty.
        if (object.contains("text") && object["text"].is_string())
            read.text = object["text"].get<std::string>();
        tree.push_back(std::move(read));
    }
    return tree;
}

AccessibleTree ReadAccessibleTreeUntil(const std::string& program,
                                       const std::function<bool(const AccessibleTree&)>& done,
                                       std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    AccessibleTree tree = ReadAccessibleTree(program);
    while (!done(tree) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        tree = ReadAccessibleTree(program);
    }
    return tree;
}

const Accessible* Find(const AccessibleTree& tree, const std::string& role,
                       const std::string& name) {
    for (const Accessible& object : tree)
        if (object.role == role && object.name == name)
            return &object;
    return nullptr;
}

std::vector<const Accessible*> Children(const AccessibleTree& tree, const Accessible& parent) {
    std::vector<const Accessible*> children;
    // Below "w/list", "w/list/a" is taken; "w/list/a/b" has a further slash, and "w/listing/a"
    // does not start with "w/list/".
    for (const Accessible& object : tree)
        if (object.path.starts_with(parent.path + "/") &&
            object.path.find('/', parent.path.size() + 1) == std::string::npos)
            children.push_back(&object);
    return children;
}

std::optional<std::string> StatusBarText(const AccessibleTree& tree) {
    // A bar without a label child is passed over for the next one.
    for (const Accessible& bar : tree)
        if (bar.role == "status bar")
            for (const Accessible* panel : Children(tree, bar))
                if (panel->role == "label")
                    return panel->name;
    return std::nullopt;
}

} // namespace pinpost::e2e
