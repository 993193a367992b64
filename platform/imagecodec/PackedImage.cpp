/*
 * Holds the size rules the codecs share: the shortest row for a depth, the check of a borrowed
 * view and the allocation of an owned image. Valid and Make both build on MinBytesPerRow, whose 0
 * marks a depth they refuse.
 */
#include "imagecodec/PackedImage.h"

#include <new>

namespace qx::codec {

size_t MinBytesPerRow(uint32_t width, uint32_t bitsPerPixel) {
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24)
        return 0;
    // Rounds up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2.
    return static_cast<size_t>((uint64_t{width} * bitsPerPixel + 7) / 8);
}

bool Valid(const PackedView& view) {
    if (view.width == 0 || view.height == 0 || view.width > kMaxSide || view.height > kMaxSide ||
        view.pixels == nullptr)
        return false;
    const size_t minRow = MinBytesPerRow(view.width, view.bitsPerPixel);
    // Dividing by the height, known to be nonzero here, keeps the product in the last check from
    // wrapping.
    if (minRow == 0 || view.bytesPerRow < minRow || view.bytesPerRow > SIZE_MAX / view.height)
        return false;
    return view.size >= view.bytesPerRow * view.height;
}

std::optional<PackedImage> PackedImage::Make(uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                                             size_t bytesPerRow) {
    const size_t minRow = MinBytesPerRow(width, bitsPerPixel);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || minRow == 0)
        return std::nullopt;
    if (bytesPerRow == 0)
        bytesPerRow = minRow;
    // Caps the total at kMaxPixelBytes before memory is asked for.
    if (bytesPerRow < minRow || bytesPerRow > kMaxPixelBytes / height)
        return std::nullopt;
    PackedImage image;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bitsPerPixel;
    image.bytesPerRow = bytesPerRow;
    try {
        image.pixels.assign(bytesPerRow * height, 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return image;
}

} // namespace qx::codec
