// The style's pictures in the pixmap cache under the key Qt's own loading uses.
#include "ui/style_pictures.h"

#include <QPixmap>
#include <QPixmapCache>
#include <gtest/gtest.h>

namespace haldrix::ui {
namespace {

const QString kGroupBoxPicture =
    QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");

// Should Qt change how it names a file's picture in the cache, the style would read the file
// itself again (and load every image plugin at the first group box): this is where that shows.
TEST(StylePicturesTest, TheKeyIsTheOneQtsLoadingByNameUses) {
    QPixmapCache::clear();
    const QPixmap loaded(kGroupBoxPicture); // Qt's own loading puts it into the cache
    ASSERT_FALSE(loaded.isNull());
    QPixmap found;
    EXPECT_TRUE(QPixmapCache::find(PixmapCacheKey(kGroupBoxPicture), &found));
    EXPECT_EQ(found.cacheKey(), loaded.cacheKey());
}

TEST(StylePicturesTest, CachedPictureIsTheOneQtWouldRead) {
    QPixmapCache::clear();
    CacheStylePictures();
    QPixmap cached;
    ASSERT_TRUE(QPixmapCache::find(PixmapCacheKey(kGroupBoxPicture), &cached));
    QPixmapCache::clear();
    const QPixmap read(kGroupBoxPicture);
    EXPECT_EQ(cached.toImage(), read.toImage());
}

} // namespace
} // namespace haldrix::ui
