#include "ApplicationTitle.h"

#include <gtest/gtest.h>

namespace {

struct TitleCase {
    const char* path;
    const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.path;
}

class ApplicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, FollowsTheExecutablesFileName) {
    const TitleCase& c = GetParam();
    EXPECT_EQ(pinpost::ui::ApplicationTitle(QString::fromUtf8(c.path)).toStdString(), c.title);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ApplicationTitleTest,
    ::testing::Values(
        // Cut at the first full stop, further dots and the extension included.
        TitleCase{"/opt/tools/Net.Finder.exe", "Net"},
        // Everything after the first character lower-cased, the first kept.
        TitleCase{"/usr/bin/MyTool.exe", "Mytool"}, TitleCase{"/usr/bin/LOOKUP", "Lookup"},
        // No full stop: the name whole.
        TitleCase{"/usr/local/bin/pinpostapp", "pinpostapp"},
        // A first character that is not a letter is kept as it is.
        TitleCase{"/usr/bin/7Zip.exe", "7zip"}, TitleCase{"/usr/bin/_Tool", "_tool"},
        // Only the file name counts, not dots or capitals in folders.
        TitleCase{"/Home.Dir/ABC/Tool", "Tool"},
        // A bare name without folder.
        TitleCase{"PinPost", "Pinpost"},
        // Lower-casing is Unicode-aware and leaves the first character alone.
        TitleCase{"/usr/bin/ÉCOLE.bin", "École"}, TitleCase{"/usr/bin/ΑΒΓ", "Αβγ"},
        // A first character outside the basic plane keeps both of its halves.
        TitleCase{"/usr/bin/\U0001D400BC", "\U0001D400bc"},
        // A name that starts with its dot leaves nothing.
        TitleCase{"/usr/bin/.Hidden", ""}));

TEST(ExecutableFileNameTest, IsTheTextAfterTheLastSeparator) {
    EXPECT_EQ(pinpost::ui::ExecutableFileName("/usr/bin/pinpostapp"), "pinpostapp");
    EXPECT_EQ(pinpost::ui::ExecutableFileName("Net.Finder.exe"), "Net.Finder.exe");
}

} // namespace
