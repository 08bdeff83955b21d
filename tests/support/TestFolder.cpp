/*
 * Builds the folder's name from the prefix, the process id and, inside a running test, the suite
 * and test names.
 */
#include "TestFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace pinpost::testsupport {

TestFolder::TestFolder(const std::string& prefix) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix + "-" + std::to_string(::getpid());
    if (test)
        name += std::string("-") + test->test_suite_name() + "-" + test->name();
    // Parameterized tests have slashes in their names, which would make nested folders.
    for (char& c : name)
        if (c == '/')
            c = '-';
    m_root = std::filesystem::temp_directory_path() / name;
    // An earlier process with the same id may have left a folder behind.
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root);
}

TestFolder::~TestFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

} // namespace pinpost::testsupport
