// The design font's files are made known to fontconfig only where it has no Tahoma of its own.
#include "Fonts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <string_view>

namespace {

// The application's fonts fontconfig holds from the fonts-wine folder.
int WineFontsAdded() {
    int count = 0;
    if (FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication))
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
                std::string_view(reinterpret_cast<const char*>(file))
                    .starts_with("/usr/share/wine"))
                ++count;
        }
    return count;
}

TEST(Fonts, TahomaIsAddedToFontconfigOnlyWhileItKnowsNone) {
    pinpost::ui::AddTahomaToFontconfig();
    const int added = WineFontsAdded();
    // fonts-wine is one of the program's packages: regular and bold.
    ASSERT_GE(added, 2);
    // Known now, so a second call adds nothing: a Tahoma of the user's own is never doubled.
    pinpost::ui::AddTahomaToFontconfig();
    EXPECT_EQ(WineFontsAdded(), added);
}

} // namespace
