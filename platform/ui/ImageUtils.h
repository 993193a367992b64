// Sizing, copying and making images and colours for views and menus.
#pragma once

#include "ui/Image.h"

#include <QColor>
#include <QSizeF>
#include <QString>

#include <cstdint>

class QFont;

namespace qx::ui {

// Fits `size` into `box` keeping its ratio, shrinking only; each side at
// least 1. Unchanged when any side of either is 0 or less.
QSizeF sizeForPreviewFitImage(QSizeF size, QSizeF box);
// The same, growing or shrinking.
QSizeF resizeKeepRatio(QSizeF size, QSizeF box);

// A 16 x 16 menu icon: an image with fewer than two representations as it
// is, else its 16 x 16 representation (or its first) drawn at that size.
ImageRef imageForMenuIcon(const ImageRef& image);
// A new image drawn from `image`; `image` itself when it has nothing to draw.
ImageRef remakeNewImage(const ImageRef& image);
// The desktop's icon of an existing file or folder, or null.
ImageRef fileIcnImage(const QString& path);
// The desktop's generic folder icon.
ImageRef defaultOSFolderIcnImage();

// The colour of four components (red, green, blue, alpha, each 0 to 1);
// opaque white for none.
QColor colorWithDeviceWithComp(const float* components);

// The drawn width of `text` plus its drawn height times `marginFraction`,
// raised to a whole number; 0 for an empty text or no font.
float frameWidthFitString(const QString& text, const QFont* font, float marginFraction);

// One line of a 1-bit image (most significant bit first, source rows of
// (srcW + 7) / 8 bytes) turned: direction 0 makes destination line `line`
// from source column `line` read bottom to top; 1 from column srcW - 1 - line
// read top to bottom; 2 the source row at `src` read from its last pixel to
// its first. The destination is cleared first; other directions do nothing.
void rotate_Image1Bpp(uint8_t* dst, int line, const uint8_t* src, int srcW, int srcH, int direction);

} // namespace qx::ui
