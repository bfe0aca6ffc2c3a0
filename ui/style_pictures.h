// The pictures that Qt's Fusion style reads from its own resources when it first draws, read
// here as PNG alone: Fusion loads each by file name, and reading a file by name loads every
// image-format plugin (GIF, ICO, JPEG and the JPEG library) to ask whether it can read it.
//
// CacheStylePictures() puts the group box frame's picture into Qt's pixmap cache under the key
// that QPixmap's loading by file name looks for, so that Fusion takes it from there. Where
// that key is not the one this Qt uses, nothing changes: Fusion reads the file itself as before.
// Needs the application object; call it on its thread.
#pragma once

#include <QString>

namespace haldrix::ui {

void CacheStylePictures();

// The key under which QPixmap(path) finds a picture of that file in the pixmap cache.
QString PixmapCacheKey(const QString& path);

} // namespace haldrix::ui
