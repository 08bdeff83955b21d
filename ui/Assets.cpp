#include "Assets.h"

#include "JpegDecoder.h"

#include <QFile>
#include <mutex>

// The resources live in a static library: a reference from code that is surely linked keeps
// the linker from dropping them. Q_INIT_RESOURCE must be used outside any namespace.
static void InitAssetsResource() {
    Q_INIT_RESOURCE(assets);
}

namespace pinpost::ui {

void InitAssets() {
    static std::once_flag once;
    std::call_once(once, InitAssetsResource);
}

QImage BannerImage() {
    InitAssets();
    QFile file(QStringLiteral(":/pinpost/banner.jpg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const skin::RgbImage rgb = skin::DecodeJpeg(std::string_view(bytes.constData(), bytes.size()));
    // Copied so that the image owns its pixels once `rgb` goes away.
    return QImage(reinterpret_cast<const uchar*>(rgb.pixels.data()), rgb.width, rgb.height,
                  rgb.width * 3, QImage::Format_RGB888)
        .copy();
}

} // namespace pinpost::ui
