#pragma once

#include <QPixmap>
#include <QString>

class QStyle;

namespace pinpost::ui {

// The picture Qt's Fusion style (the style Qt draws with where the desktop names none) draws
// every group box's frame from: a PNG among Qt's own resources, which Fusion loads by path each
// time it paints a frame.
extern const QString kGroupBoxFramePicture;

// Makes sure the frame picture waits in QPixmapCache when `style` is Fusion, before a group box
// is first painted; returns the pixmap cached (null for another style, or a picture that cannot
// be read, where the style loads it itself as before).
//
// QPixmap looks a file up in the cache first, under a key made of its path, time and size.
// Loaded on a miss, it is read by QImageReader, which first loads every image-format plugin
// installed to ask whether one of them reads PNG: GIF, ICO and JPEG with libjpeg, for one small
// picture, about 200 KB of the plain window's memory. Decoded here by libpng instead and cached
// under the key QPixmap uses, the picture is found there and no plugin is loaded.
QPixmap PreloadGroupBoxFrame(const QStyle& style);

} // namespace pinpost::ui
