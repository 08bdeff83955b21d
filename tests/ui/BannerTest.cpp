/*
 * Checks the banner's size and samples one pixel near the middle of each edge, with colour bounds
 * rather than exact values, since JPEG colours are approximate.
 */
#include "Assets.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(Banner, DecodesTo400By100WithTheFrameInBrightGreen) {
    const QImage banner = pinpost::ui::BannerImage();
    ASSERT_EQ(banner.size(), QSize(400, 100));
    for (QPoint p : {QPoint(0, 50), QPoint(399, 50), QPoint(200, 0), QPoint(200, 99)}) {
        const QColor c = banner.pixelColor(p);
        EXPECT_GT(c.green(), 200) << p.x() << "," << p.y();
        EXPECT_LT(c.red(), 90);
        EXPECT_LT(c.blue(), 90);
    }
}

} // namespace
