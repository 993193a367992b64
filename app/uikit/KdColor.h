// Colours of the application's own windows and controls, packed as 0xRRGGBB.
#pragma once

#include <QColor>

#include <cstdint>

// The packed colour, opaque unless an alpha (0 to 1) is given.
inline QColor colorWithDeviceRGB(uint32_t rgb, qreal alpha = 1.0) {
    QColor colour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    colour.setAlphaF(alpha);
    return colour;
}

// A grey with red, green and blue n/255, opaque.
inline QColor kdGrey(int n) {
    return QColor(n, n, n);
}
