#pragma once

#include <filesystem>
#include <string>

namespace pinpost::testsupport {

// A folder of the running test's own under the system's temporary folder, named after the
// process and the test so that tests run side by side never share one. Made empty; removed
// with all it holds when destroyed.
class TestFolder {
public:
    explicit TestFolder(const std::string& prefix);
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    // The path of `name` in the folder.
    std::string Path(const std::string& name) const { return (m_root / name).string(); }
    const std::filesystem::path& Root() const { return m_root; }

private:
    std::filesystem::path m_root;
};

} // namespace pinpost::testsupport
