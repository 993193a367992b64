/*
 * Makes a preview bitmap from a page's edited TIFF if that exists and decodes, and otherwise from
 * its raw file. build() chooses the source, works out the target size and hands scale() a callback
 * that yields the next row, so the scaling loop does not depend on where rows come from. A missing
 * row or a failed bitmap allocation comes back as a null bitmap, which build() turns into an empty
 * result.
 */
#include "PreviewPicture.h"

#include "app/controller/LZ_Zoom/LZ_Zoom.h"
#include "app/controller/output/ImageEncoders.h"
#include "app/foundation/KD_Func.h"
#include "ui/ImageUtils.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>

namespace pgw {

namespace {

// Bilevel pages show at four times their fitted size so that thin strokes survive.
constexpr double kDetailFactor = 4.0;

// Rows are packed to whole bytes with no further padding: 10 pixels take 2 bytes at 1 bit and 30
// bytes at 24 bits.
int32_t rowBytesOf(int32_t width, int32_t bpp) {
    return bpp < 8 ? (width + 7) / 8 : bpp / 8 * width;
}

// unique_ptr does not call its deleter for null, so fclose never sees a file that failed to open.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Every source row from `nextRow` through the scaler into a new bitmap;
// nothing when a row is missing or memory is short.  A scaler that cannot
// open leaves the bitmap cleared, as it is shown all the same.
std::shared_ptr<Bitmap> scale(int32_t srcW, int32_t srcH, int32_t bpp, QSize target,
                              const std::function<const uint8_t*()>& nextRow) {
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = target.width();
    bitmap->height = target.height();
    bitmap->bitsPerPixel = bpp < 8 ? 1 : bpp;
    bitmap->bytesPerRow = rowBytesOf(target.width(), bitmap->bitsPerPixel);
    try {
        // The factors are widened before multiplying, so a large bitmap does not overflow 32 bits.
        bitmap->pixels.assign(size_t(bitmap->bytesPerRow) * size_t(bitmap->height), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    LZ_Zoom zoom;
    if (zoom.Open(target.width(), target.height(), srcW, srcH, bpp, 2) != 0) {
        return bitmap;
    }
    int32_t out = 0;
    for (int32_t y = 0; y < srcH; ++y) {
        const uint8_t* row = nextRow();
        if (row == nullptr) {
            return nullptr;
        }
        zoom.Send(row);
        // One source row can complete no output line or several, so the ready ones are drained
        // after each Send. The check on `out` keeps a surplus line from being written past the
        // bitmap's end.
        while (zoom.ReadyLines() > 0 && out < bitmap->height) {
            zoom.Read(bitmap->pixels.data() + size_t(out++) * size_t(bitmap->bytesPerRow));
        }
    }
    zoom.Close();
    return bitmap;
}

} // namespace

QSizeF PreviewPictureBuilder::fittedSize(QSizeF source, QSizeF area) {
    if (source.width() < area.width() && source.height() < area.height()) {
        return source;
    }
    return qx::ui::resizeKeepRatio(source, area);
}

QSize PreviewPictureBuilder::targetSize(QSizeF fitted, int32_t bitsPerPixel, bool fit) {
    const double factor = bitsPerPixel == 1 || !fit ? kDetailFactor : 1.0;
    // Rounding up keeps a thin page from shrinking to zero pixels. A fitted size of 533.2 x 754
    // gives 2133 x 3016 for a bilevel page and 534 x 754 for a fitted grey one.
    return {int(std::ceil(fitted.width() * factor)), int(std::ceil(fitted.height() * factor))};
}

std::optional<PreviewPicture> PreviewPictureBuilder::build(const ImageInfoModel& page, QSizeF area,
                                                           bool fit) {
    std::optional<ImageRep> edited;
    if (const auto path = page.imgInfo_DstImagePath.get(); path && KD_Func::isExistsFile(*path)) {
        edited = ImageEncoders::decodeTIFF(*path); // one that does not load is passed over
    }
    // Size and depth must come from the same source as the rows, since an edited file can differ
    // from the scanned page in both.
    const int32_t srcW = edited ? edited->pixelsWide : page.imgInfo_Width;
    const int32_t srcH = edited ? edited->pixelsHigh : page.imgInfo_Height;
    const int32_t bpp = edited ? edited->bitsPerPixel() : page.imgInfo_bpp;
    if (srcW <= 0 || srcH <= 0 || (bpp != 1 && bpp != 8 && bpp != 24)) {
        return std::nullopt;
    }
    const QSize target = targetSize(fittedSize(QSizeF(srcW, srcH), area), bpp, fit);
    if (target.isEmpty()) {
        return std::nullopt;
    }
    PreviewPicture result;
    result.expanded = !fit;
    result.fitSize = QSizeF(srcW, srcH);
    if (edited) {
        // The lambda advances this counter by reference; scale() asks for at most srcH rows, so it
        // reads rows 0 to srcH - 1.
        int32_t y = 0;
        result.picture = scale(srcW, srcH, bpp, target, [&]() -> const uint8_t* { return edited->row(y++); });
        result.realSize = QSizeF(srcW, srcH);
    } else {
        const auto raw = page.imgInfo_TmpImagePath.get();
        std::unique_ptr<std::FILE, FileCloser> file(raw ? std::fopen(raw->c_str(), "rb") : nullptr);
        if (!file) {
            return std::nullopt;
        }
        std::vector<uint8_t> row;
        try {
            row.resize(size_t(rowBytesOf(srcW, bpp)));
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        // One buffer serves all rows, so the returned pointer holds good until the next call. A
        // short read counts as a missing row and ends the whole build.
        result.picture = scale(srcW, srcH, bpp, target, [&]() -> const uint8_t* {
            return std::fread(row.data(), 1, row.size(), file.get()) == row.size() ? row.data() : nullptr;
        });
        result.realSize = QSizeF(page.imgInfo_Width, page.imgInfo_Height);
    }
    if (!result.picture) {
        return std::nullopt;
    }
    return result;
}

} // namespace pgw
