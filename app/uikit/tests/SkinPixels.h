// Painting skin operations into images and reading colours back.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <functional>

namespace uikit::test {

// An image of `size` logical pixels, transparent, painted by `paint`.
inline QImage paintInto(QSize size, const std::function<void(QPainter&)>& paint) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paint(p);
    p.end();
    return image;
}

// The opaque colour 0xRRGGBB at a pixel, or -1 when the pixel is not fully covered.
inline int64_t rgbAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    if (c.alpha() != 255) {
        return -1;
    }
    return static_cast<int64_t>(c.rgb() & 0xFFFFFF);
}

inline int alphaAt(const QImage& image, int x, int y) {
    return image.pixelColor(x, y).alpha();
}

// Antialiasing leaves a faint trace beside a curve and blends the pixels a
// curved stroke only partly covers.
constexpr int kClearAlpha = 32;
constexpr int kBlendTolerance = 12;

inline bool isClear(const QImage& image, int x, int y) {
    return alphaAt(image, x, y) < kClearAlpha;
}

// The colour at a pixel mostly covered, within a few steps of `rgb`.
inline bool isNear(const QImage& image, int x, int y, uint32_t rgb) {
    const QColor c = image.pixelColor(x, y);
    return c.alpha() > 160 && std::abs(c.red() - static_cast<int>((rgb >> 16) & 0xFF)) <= kBlendTolerance &&
           std::abs(c.green() - static_cast<int>((rgb >> 8) & 0xFF)) <= kBlendTolerance &&
           std::abs(c.blue() - static_cast<int>(rgb & 0xFF)) <= kBlendTolerance;
}

} // namespace uikit::test
