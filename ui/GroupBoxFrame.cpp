#include "GroupBoxFrame.h"

#include "Exception.h"
#include "SkinPicture.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmapCache>
#include <QStyle>

namespace pinpost::ui {

const QString kGroupBoxFramePicture =
    QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");

namespace {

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
    QFile picture(kGroupBoxFramePicture);
    if (!picture.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = picture.readAll();
    QImage image;
    try {
        image = DecodeSkinPicture("fusion_groupbox.png", bytes.toStdString());
    } catch (const Exception&) {
        return {};
    }
    cached = QPixmap::fromImage(image);
    QPixmapCache::insert(key, cached);
    return cached;
}

} // namespace pinpost::ui
