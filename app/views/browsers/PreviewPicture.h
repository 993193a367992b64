// The preview's picture of one scanned page, made on the main thread from
// its edited file or else from its raw page file, streamed row by row
// through the line scaler into a bitmap of the target size: the page is
// never loaded whole.
#pragma once

#include "app/foundation/Bitmap.h"
#include "app/foundation/ImageInfoModel.h"

#include <QSize>
#include <QSizeF>

#include <optional>

namespace pgw {

struct PreviewPicture {
    BitmapRef picture;
    QSizeF fitSize;  // the source's size in pixels, as the preview fits it
    QSizeF realSize; // the page's size in pixels
    bool expanded = false;
};

class PreviewPictureBuilder {
public:
    // The source size when both sides are strictly smaller than the area,
    // else the source fitted into it keeping its ratio.
    static QSizeF fittedSize(QSizeF source, QSizeF area);
    // Bilevel pages and expanded previews at four times the fitted size.
    static QSize targetSize(QSizeF fitted, int32_t bitsPerPixel, bool fit);
    // Nothing when the page has no readable source or no memory is left; a
    // raw file shorter than its page gives nothing either.
    static std::optional<PreviewPicture> build(const ImageInfoModel& page, QSizeF area, bool fit);
};

} // namespace pgw
