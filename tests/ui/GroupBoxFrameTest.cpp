// The group boxes' frame picture, decoded and cached before the plain window's first paint: the
// toolkit's own load of it must find it, and it must be the picture the toolkit's reader gives.
#include "GroupBoxFrame.h"

#include <QImage>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>
#include <memory>

namespace pinpost::ui {
namespace {

TEST(GroupBoxFrame, TheStylesOwnLoadFindsThePictureDecodedBeforeIt) {
    QPixmapCache::clear();
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPixmap cached = PreloadGroupBoxFrame(*fusion);
    ASSERT_FALSE(cached.isNull());
    // What the style does each time it paints a frame: found in the cache, not read again.
    const QPixmap loaded(kGroupBoxFramePicture);
    EXPECT_EQ(loaded.cacheKey(), cached.cacheKey());
    // The picture as the toolkit's reader gives it, in the form its pixmap holds.
    const QImage read = QPixmap::fromImage(QImage(kGroupBoxFramePicture)).toImage();
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(cached.toImage(), read);
    // A second call finds the same pixmap instead of decoding another.
    EXPECT_EQ(PreloadGroupBoxFrame(*fusion).cacheKey(), cached.cacheKey());
}

// Styles that draw their frames without the picture (the skin's is a proxy of the toolkit's)
// cost no decoding.
TEST(GroupBoxFrame, OtherStylesDecodeNothing) {
    QPixmapCache::clear();
    const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_NE(windows, nullptr);
    EXPECT_TRUE(PreloadGroupBoxFrame(*windows).isNull());
    const QProxyStyle proxy(QStringLiteral("Fusion"));
    EXPECT_TRUE(PreloadGroupBoxFrame(proxy).isNull());
}

} // namespace
} // namespace pinpost::ui
