// One application object for the whole test program, as in the real one; without a display
// the tests draw off screen.

#include "TApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    pinpost::ui::TApplication application(argc, argv);
    application.Initialize();
    return RUN_ALL_TESTS();
}
