// The style's pictures read as PNG alone into the pixmap cache (ui/style_pictures.h).
#include "ui/style_pictures.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <cstddef>

namespace haldrix::ui {
namespace {

constexpr const char* kStylePictures[] = {
    ":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png", // every group box's frame
};

// QPixmap's cache keys write numbers as their bytes in memory order, the low digit of each first.
template <typename T> QString MemoryHex(T value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    QString text;
    for (std::size_t i = 0; i < sizeof value; ++i) {
        text += QLatin1Char(kDigits[bytes[i] & 0xf]);
        text += QLatin1Char(kDigits[bytes[i] >> 4]);
    }
    return text;
}

} // namespace

QString PixmapCacheKey(const QString& path) {
    const QFileInfo info(path);
    constexpr unsigned kPixmapType = 0; // a pixmap, not a bitmap
    return QStringLiteral("qt_pixmap") + info.absoluteFilePath() +
           MemoryHex(static_cast<unsigned>(info.lastModified().toSecsSinceEpoch())) +
           MemoryHex(static_cast<qint64>(info.size())) + MemoryHex(kPixmapType);
}

void CacheStylePictures() {
    for (const char* name : kStylePictures) {
        const QString path = QString::fromLatin1(name);
        QImageReader reader(path, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage picture = reader.read();
        if (!picture.isNull()) { // not in this Qt: Fusion draws without it as before
            QPixmapCache::insert(PixmapCacheKey(path), QPixmap::fromImage(picture));
        }
    }
}

} // namespace haldrix::ui
