/*
 * Computes fitted sizes, turns desktop icons and existing images into new two-density images, and
 * reads 1-bit rows turned or mirrored. The image makers share one path: get the picture at scales
 * 1 and 2, then hand both to Image::fromBitmaps, which answers null when neither holds pixels. No
 * state is kept between calls.
 */
#include "ui/ImageUtils.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QIcon>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx::ui {

namespace {

constexpr qreal kMenuIconSide = 16.0;
// Pixel side of the desktop icons handed out as images.
constexpr int kFileIconSide = 32;

QSizeF fit(QSizeF size, QSizeF box, bool mayGrow) {
    if (size.width() <= 0 || size.height() <= 0 || box.width() <= 0 || box.height() <= 0) {
        return size;
    }
    const qreal scale = std::min(box.width() / size.width(), box.height() / size.height());
    if (!mayGrow && scale >= 1.0) {
        return size;
    }
    return QSizeF(std::max<qreal>(1.0, size.width() * scale), std::max<qreal>(1.0, size.height() * scale));
}

ImageRef imageOfIcon(const QIcon& icon) {
    if (icon.isNull()) {
        return nullptr;
    }
    const QSize side(kFileIconSide, kFileIconSide);
    QImage normal = icon.pixmap(side, 1.0).toImage();
    QImage dense = icon.pixmap(side, 2.0).toImage();
    return Image::fromBitmaps({normal, dense});
}

bool bitAt(const uint8_t* row, int x) {
    // The leftmost pixel is the top bit, so pixel 10 is in byte 1 under mask 0x20.
    return (row[x / 8] & (0x80 >> (x % 8))) != 0;
}

void setBit(uint8_t* row, int x) {
    row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
}

} // namespace

QSizeF sizeForPreviewFitImage(QSizeF size, QSizeF box) {
    return fit(size, box, false);
}

QSizeF resizeKeepRatio(QSizeF size, QSizeF box) {
    return fit(size, box, true);
}

ImageRef imageForMenuIcon(const ImageRef& image) {
    if (!image || image->representations().size() < 2) {
        return image;
    }
    const auto& reps = image->representations();
    auto chosen = std::find_if(reps.begin(), reps.end(), [](const ImageRepRef& rep) {
        return rep->size() == QSizeF(kMenuIconSide, kMenuIconSide);
    });
    const ImageRepRef& rep = chosen != reps.end() ? *chosen : reps.front();
    // Wrapping the chosen representation in a 16 x 16 image makes render scale it to that size,
    // whatever its own.
    Image single(QSizeF(kMenuIconSide, kMenuIconSide));
    single.addRepresentation(rep);
    return Image::fromBitmaps({single.render(1.0), single.render(2.0)});
}

ImageRef remakeNewImage(const ImageRef& image) {
    if (!image) {
        return image;
    }
    ImageRef copy = Image::fromBitmaps({image->render(1.0), image->render(2.0)});
    // An image too small to cover a pixel renders null at both scales, so there is no copy to
    // return.
    return copy ? copy : image;
}

ImageRef fileIcnImage(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        return nullptr;
    }
    return imageOfIcon(QFileIconProvider().icon(info));
}

ImageRef defaultOSFolderIcnImage() {
    return imageOfIcon(QFileIconProvider().icon(QAbstractFileIconProvider::Folder));
}

QColor colorWithDeviceWithComp(const float* c) {
    if (c == nullptr) {
        return QColor(255, 255, 255);
    }
    return QColor::fromRgbF(c[0], c[1], c[2], c[3]);
}

float frameWidthFitString(const QString& text, const QFont* font, float marginFraction) {
    if (text.isEmpty() || font == nullptr) {
        return 0.0f;
    }
    const QFontMetricsF metrics(*font);
    return static_cast<float>(std::ceil(metrics.horizontalAdvance(text) + metrics.height() * marginFraction));
}

void rotate_Image1Bpp(uint8_t* dst, int line, const uint8_t* src, int srcW, int srcH, int direction) {
    if (dst == nullptr || src == nullptr || srcW <= 0 || srcH <= 0) {
        return;
    }
    const int rowBytes = (srcW + 7) / 8;
    switch (direction) {
    case 0:
    case 1: {
        if (line < 0 || line >= srcW) {
            return;
        }
        // A source column becomes a line, so dst needs (srcH + 7) / 8 bytes here, but rowBytes in
        // direction 2.
        std::memset(dst, 0, static_cast<size_t>((srcH + 7) / 8));
        const int column = direction == 0 ? line : srcW - 1 - line;
        for (int k = 0; k < srcH; ++k) {
            const int sourceRow = direction == 0 ? srcH - 1 - k : k;
            if (bitAt(src + static_cast<ptrdiff_t>(sourceRow) * rowBytes, column)) {
                setBit(dst, k);
            }
        }
        return;
    }
    // Here src already points at the wanted row, so line is not used.
    case 2:
        std::memset(dst, 0, static_cast<size_t>(rowBytes));
        for (int k = 0; k < srcW; ++k) {
            if (bitAt(src, srcW - 1 - k)) {
                setBit(dst, k);
            }
        }
        return;
    default:
        return;
    }
}

} // namespace qx::ui
