#include "GroupBoxFrame.h"

#include "Exception.h"
#include "PngDecoder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmapCache>
#include <QStyle>
#include <string>

namespace pinpost::ui {

const QString kGroupBoxFramePicture =
    QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");

namespace {

constexpr int kMaxSide = 1024;

// A number as QPixmap writes it into its cache keys: each byte as it lies in memory, low
// nibble first.
template <typename Number> QString KeyHex(Number value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    QString hex;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof value; ++i) {
        hex += QLatin1Char(kDigits[bytes[i] & 0xf]);
        hex += QLatin1Char(kDigits[bytes[i] >> 4]);
    }
    return hex;
}

// The key under which QPixmap(path) looks for a pixmap (an ordinary one, not a bitmap) of
// `file` in QPixmapCache, and caches it once read.
QString PixmapCacheKey(const QFileInfo& file) {
    constexpr unsigned kPixmapType = 0;
    return QStringLiteral("qt_pixmap") + file.absoluteFilePath() +
           KeyHex(static_cast<unsigned>(file.lastModified().toSecsSinceEpoch())) +
           KeyHex(static_cast<quint64>(file.size())) + KeyHex(kPixmapType);
}

// The picture as Qt's PNG reader gives it: 32-bit ARGB, not premultiplied, or 32-bit RGB.
QImage Decode(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    skin::PngImage png;
    try {
        png = skin::DecodePng(std::string_view(bytes.constData(), bytes.size()), kMaxSide);
    } catch (const Exception&) {
        return {};
    }
    const auto* pixels = reinterpret_cast<const uchar*>(png.pixels.data());
    if (png.alpha)
        return QImage(pixels, png.width, png.height, png.width * 4, QImage::Format_RGBA8888)
            .convertToFormat(QImage::Format_ARGB32);
    return QImage(pixels, png.width, png.height, png.width * 3, QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

QPixmap PreloadGroupBoxFrame(const QStyle& style) {
    if (style.name() != QLatin1String("fusion"))
        return {};
    const QFileInfo file(kGroupBoxFramePicture);
    if (!file.exists())
        return {};
    const QString key = PixmapCacheKey(file);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QImage image = Decode(kGroupBoxFramePicture);
    if (image.isNull())
        return {};
    cached = QPixmap::fromImage(image);
    QPixmapCache::insert(key, cached);
    return cached;
}

} // namespace pinpost::ui
