/*
 * Turns edit settings into JSON operation texts, runs page pictures through the image engine and
 * keeps the result as an uncompressed TIFF beside the model's path to it. A page is loaded from
 * its edited file when that exists, otherwise from its raw rows, so successive edits build on one
 * another. An apply run goes load, operation text, engine, TIFF, thumbnail, and sets the page's
 * edited path last. A revert run drops that path and the conversion marks, then rebuilds the
 * thumbnail from the raw rows. Both runs share one loop, which turns an ErrorKey or a failed
 * allocation into an error panel and still finishes the run.
 */
#include "app/controller/editing/PageEditEngine.h"

#include "app/controller/LZ_Zoom/LZ_Zoom.h"
#include "app/controller/editing/RastoTurbo.h"
#include "app/controller/output/ImageEncoders.h"
#include "app/controller/output/PageWriterDispatch.h"
#include "app/foundation/ErrorKey.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/Localization.h"
#include "app/foundation/PgwUtilsMethod.h"

#include "foundation/AtomicFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace pgw {

namespace {

using rasto_turbo::RastoImage;

// The dispatcher takes the depth first and the width second, the reverse of this helper.
int32_t rowBytes(int32_t width, int32_t bpp) {
    return PageWriterDispatch::bytesPerRowByImgSetting(bpp, width);
}

// Releases an engine image on every way out.
struct ImageHolder {
    // Stays null when the engine call hands nothing over, and the destructor then has nothing to
    // release.
    RastoImage* image = nullptr;
    ~ImageHolder() {
        if (image)
            image->release();
    }
};

// The typical sample's or the custom values' treatment.
struct ProcChoice {
    int32_t brightness = 0;
    int32_t contrast = 0;
    bool gray = false;
    bool bw = false;
};

// At most one of the two conversions comes out set. With custom values black-and-white wins when
// both are ticked; a typical sample has a single treatment and contrast 0.
ProcChoice procChoice(const EditImageInfoModel& edit) {
    if (!edit.isTypicalMode) {
        return {edit.brightnessValue, edit.contrastValue, edit.isGray && !edit.isBW, edit.isBW};
    }
    // An index outside the table is pulled to its nearest end: -1 picks the first sample, one past
    // the end picks the last.
    const int32_t sample = std::clamp(edit.sampleType, 0, int32_t(kTypicalSamples.size()) - 1);
    const TypicalSample& s = kTypicalSamples[size_t(sample)];
    return {s.brightness, 0, s.treatment == TypicalSample::Gray, s.treatment == TypicalSample::BlackAndWhite};
}

// Accepts a file name made of the prefix and one to nine digits, after any folders: "/a/tmpImg_12"
// gives 12, while "tmpImg_" and "tmpImg_12.tif" give nothing.
std::optional<int64_t> pageNumberOf(const std::string& rawPath) {
    static constexpr const char* kPrefix = "tmpImg_";
    const size_t slash = rawPath.find_last_of('/');
    const std::string name = slash == std::string::npos ? rawPath : rawPath.substr(slash + 1);
    if (name.rfind(kPrefix, 0) != 0)
        return std::nullopt;
    const std::string digits = name.substr(std::strlen(kPrefix));
    // These checks must come before the conversion: std::stoll throws on text without digits and
    // on overflow, and it would quietly accept a sign or trailing letters.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoll(digits);
}

} // namespace

// --- Operation texts ------------------------------------------------------

std::string PageEditEngine::imageProcString(const EditImageInfoModel& edit, ImageInfoModel* page) {
    // The engine runs the members in the order they are written, so the tone change acts before
    // the grey or black-and-white step. Brightness 20 with grey gives
    // {"Brightness":{"brightness":20,"contrast":0},"CvtColor":{"type":1}}.
    const ProcChoice c = procChoice(edit);
    std::string text = "{\"Brightness\":{\"brightness\":" + std::to_string(c.brightness) +
                       ",\"contrast\":" + std::to_string(c.contrast) + "}";
    if (c.gray)
        text += ",\"CvtColor\":{\"type\":1}";
    if (c.bw)
        text += ",\"Binarize\":{\"whitezero\":false}";
    text += "}";
    // Without a page the text is built alone and no marks change.
    if (page) {
        page->isConvertedGray = c.gray;
        page->isConvertedBW = c.bw;
    }
    return text;
}

// Reads the trims as they stand in the edit, so fillTrims has to run first for the same picture.
// The slant changes sign on the way: 2.5 is written as -2.500000.
std::string PageEditEngine::imageTransformString(const EditImageInfoModel& edit) {
    char degree[64];
    std::snprintf(degree, sizeof degree, "%f", double(-edit.slantValue));
    // Cutting off the fraction can only widen the kept area. Trims of 10.5 and 29.5 around 60 kept
    // pixels become 10 and 29, which keeps 61, so the minimum still holds.
    auto n = [](float v) { return std::to_string(int64_t(v)); };
    return std::string("{\"Straighten\":{\"degree\":") + degree + ",\"trim_top\":" + n(edit.trim_T) +
           ",\"trim_bottom\":" + n(edit.trim_B) + ",\"trim_left\":" + n(edit.trim_L) +
           ",\"trim_right\":" + n(edit.trim_R) + "}}";
}

// The engine takes 90 and 270 only; another value makes it refuse the operation, and the picture
// comes back as none.
std::string PageEditEngine::imageRotateString(const EditImageInfoModel& edit) {
    return "{\"Rotate\":{\"rotate\":" + std::to_string(edit.rotateValue) + "}}";
}

std::string PageEditEngine::imageResizeString(int32_t width, int32_t height) {
    return "{\"ResCon\":{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
           ",\"xdpi\":72,\"ydpi\":72}}";
}

// The crop is stored as fractions of the page, so one edit fits pages of different sizes. On a
// width of 1000, origin 0.98 and length 0.01 keep 60 pixels; starting at 980 they would overrun,
// so the start moves back to 940 and the trims are 940 and 0.
void PageEditEngine::fillTrims(EditImageInfoModel& edit, int32_t width, int32_t height) {
    const RatioRect r = edit.ratioOfCropInfo();
    // One axis: a kept length of at least 60 pixels, but never more than the
    // page (a page under 60 pixels is kept whole), placed inside the page.
    auto axis = [](float origin, float length, int32_t size, float* lead, float* trail) {
        // The page size is applied last so that it wins over the minimum: a side of 40 pixels
        // keeps 40, not 60.
        const double kept = std::min<double>(std::max<double>(kMinTrimPixels, length * double(size)), size);
        double start = std::max(0.0, origin * double(size));
        if (start + kept > size)
            start = size - kept;
        start = std::max(0.0, start);
        *lead = float(start);
        *trail = float(size - (kept + start));
    };
    axis(r.x, r.width, width, &edit.trim_L, &edit.trim_R);
    axis(r.y, r.height, height, &edit.trim_T, &edit.trim_B);
}

// --- Pictures ---------------------------------------------------------------

BitmapRef PageEditEngine::createImageWithImageAndParam(const BitmapRef& given,
                                                       const std::optional<std::string>& operations) {
    if (!given || !operations)
        return nullptr;
    // A view's picture with an alpha channel goes in as plain colour.
    BitmapRef picture = given;
    // The engine accepts depths of 1, 8 and 24 only. The fourth byte is dropped without blending
    // and the other three keep their order.
    if (given->bitsPerPixel == 32) {
        auto rgb = std::make_shared<Bitmap>();
        rgb->width = given->width;
        rgb->height = given->height;
        rgb->bitsPerPixel = 24;
        // The new rows are packed, 30 bytes for 10 pixels, while the source is walked by its own
        // bytesPerRow and may have padding.
        rgb->bytesPerRow = given->width * 3;
        rgb->pixels.resize(size_t(rgb->bytesPerRow) * size_t(rgb->height));
        for (int32_t y = 0; y < given->height; ++y) {
            const uint8_t* s = given->pixels.data() + size_t(y) * size_t(given->bytesPerRow);
            uint8_t* d = rgb->pixels.data() + size_t(y) * size_t(rgb->bytesPerRow);
            for (int32_t x = 0; x < given->width; ++x, s += 4, d += 3)
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
        }
        picture = rgb;
    }
    // The description comes from the pixels themselves, so the engine can
    // never be told of rows the block does not hold.
    const std::string description = "{\"width\":" + std::to_string(picture->width) +
                                    ",\"height\":" + std::to_string(picture->height) +
                                    ",\"sync\":" + std::to_string(picture->bytesPerRow) +
                                    ",\"bpp\":" + std::to_string(picture->bitsPerPixel) +
                                    ",\"xdpi\":72,\"ydpi\":72,\"metric\":\"minblack\"}";
    // Declared after the picture and therefore destroyed before it, so the wrapped pixels outlive
    // the engine image that points at them.
    ImageHolder in, out;
    // The engine wants a writable pointer but treats the input rows as read only, so the caller's
    // picture is unchanged.
    auto* pixels = const_cast<uint8_t*>(picture->pixels.data());
    if (RastoImage::newRastoImage(&in.image, pixels, picture->pixels.size(), description.c_str()) != 0)
        fail("Err_MemFullError");
    // A refusal is returned as none and not thrown; applyToPage turns that into an error itself.
    if (rasto_turbo::Rasto_ImageProcess(in.image, &out.image, operations->c_str(), 0) != 0)
        return nullptr;
    try {
        auto result = std::make_shared<Bitmap>();
        result->width = out.image->width();
        result->height = out.image->height();
        result->bitsPerPixel = out.image->bitsPerPixel();
        result->bytesPerRow = out.image->bytesPerRow();
        // Moves the rows out instead of copying a full page; the holder then releases an image
        // that no longer has any.
        result->pixels = out.image->takeRows();
        return result;
    } catch (const std::bad_alloc&) {
        fail("Err_MemFullError");
    }
}

// The tighter side decides the scale. 800x400 in a 200x200 box takes 0.25 and becomes 200x100;
// 1024x2 in 128x128 takes 0.125, and its height of 0 is raised to 1.
PixelSize PageEditEngine::fitKeepRatio(PixelSize size, PixelSize box, bool mayGrow) {
    // Returning the size as it is avoids a division by zero for an empty picture.
    if (size.width <= 0 || size.height <= 0 || box.width <= 0 || box.height <= 0)
        return size;
    double scale = std::min(double(box.width) / size.width, double(box.height) / size.height);
    if (!mayGrow)
        scale = std::min(scale, 1.0);
    return {std::max(1, int32_t(size.width * scale)), std::max(1, int32_t(size.height * scale))};
}

BitmapRef PageEditEngine::resizeImage(const BitmapRef& picture, PixelSize box) {
    if (!picture)
        return nullptr;
    // Growth is allowed here, so a small picture is enlarged to the box; the revert run passes
    // false and leaves it small.
    const PixelSize target = fitKeepRatio({picture->width, picture->height}, box, true);
    return createImageWithImageAndParam(picture, imageResizeString(target.width, target.height));
}

BitmapRef PageEditEngine::bitmapFromRep(const ImageRep& rep) {
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = rep.pixelsWide;
    bitmap->height = rep.pixelsHigh;
    bitmap->bitsPerPixel = rep.bitsPerPixel();
    bitmap->bytesPerRow = rep.bytesPerRow;
    // A copy, so the result stays valid when the caller drops the representation.
    bitmap->pixels = rep.pixels;
    return bitmap;
}

// Only 24-bit pictures become three-sample RGB. A 1-bit picture keeps one bit per sample, and
// other depths are described as one 8-bit white-based sample.
ImageRep PageEditEngine::repFromBitmap(const Bitmap& bitmap) {
    ImageRep rep;
    rep.pixelsWide = bitmap.width;
    rep.pixelsHigh = bitmap.height;
    rep.bitsPerSample = bitmap.bitsPerPixel == 1 ? 1 : 8;
    rep.samplesPerPixel = bitmap.bitsPerPixel == 24 ? 3 : 1;
    rep.bytesPerRow = bitmap.bytesPerRow;
    rep.colorSpace =
        bitmap.bitsPerPixel == 24 ? ImageRep::ColorSpace::DeviceRGB : ImageRep::ColorSpace::DeviceWhite;
    rep.pixels = bitmap.pixels;
    rep.setSize(bitmap.width, bitmap.height); // a 72-dpi rendition
    return rep;
}

ImageRep PageEditEngine::imageRepByImageInfoModel(const ImageInfoModel* page) {
    if (!page)
        fail("Err_UnknownError");
    // A recorded path whose file has disappeared falls through to the raw page. A file that exists
    // but cannot be decoded is an error instead, so earlier edits are not silently lost.
    if (auto edited = page->imgInfo_DstImagePath.get(); edited && KD_Func::isExistsFile(*edited)) {
        auto rep = ImageEncoders::decodeTIFF(*edited);
        if (!rep)
            fail("Err_MemFullError");
        return std::move(*rep);
    }
    auto raw = page->imgInfo_TmpImagePath.get();
    if (!raw || !KD_Func::isExistsFile(*raw))
        fail("Err_UnknownError");
    const int32_t bpp = page->imgInfo_bpp;
    auto rep = ImageRep::make(page->imgInfo_Width, page->imgInfo_Height, bpp < 8 ? 1 : bpp,
                              rowBytes(page->imgInfo_Width, bpp));
    if (!rep)
        fail("Err_MemFullError");
    // Read only: the raw page is never written here.
    FILE* fp = std::fopen(raw->c_str(), "rb");
    if (!fp)
        fail("Err_FileDecodeFailed");
    // The raw file is read from its first byte straight into the rows, so its row length must
    // equal the one computed from width and depth.
    const size_t got = std::fread(rep->pixels.data(), 1, rep->pixels.size(), fp);
    std::fclose(fp);
    // A short file would leave rows of the edited page undefined.
    if (got != rep->pixels.size())
        fail("Err_FileDecodeFailed");
    rep->setSize(rep->pixelsWide, rep->pixelsHigh);
    return std::move(*rep);
}

// A conversion mark outranks the scanned depth, black-and-white first. Without marks the depth is
// rounded down to one the controls know: 32 gives 24, 16 gives 8, 4 gives 1.
int32_t PageEditEngine::curPreDispImageBpp(const ImageInfoModel* page) {
    if (!page)
        return 24;
    if (page->isConvertedBW)
        return 1;
    if (page->isConvertedGray)
        return 8;
    return page->imgInfo_bpp >= 24 ? 24 : page->imgInfo_bpp >= 8 ? 8 : 1;
}

// The number ties the two files together: raw page tmpImg_7 puts 7 into the edited file's name
// format.
std::string PageEditEngine::editedPathFor(const ImageInfoModel& page) {
    auto raw = page.imgInfo_TmpImagePath.get();
    auto number = raw ? pageNumberOf(*raw) : std::nullopt;
    if (!number)
        fail("Err_UnknownError");
    auto format = PgwUtilsMethod::tmpDstImageFilePathFormat();
    std::string path = format ? FormatText(*format, int64_t(*number)) : std::string();
    if (path.empty())
        fail("Err_MakeFileNameFailed");
    return path;
}

// --- Editing runs -------------------------------------------------------------

bool PageEditEngine::applyToPage(PageEditHost& host, int64_t index, EditImageInfoModel& edit) {
    auto page = host.imgInfoAtIndex(index);
    if (!page)
        fail("Err_UnknownError");
    ImageRep rep = imageRepByImageInfoModel(page.get());
    BitmapRef picture = bitmapFromRep(rep);
    // Frees one of the two full-size copies before the engine needs memory for its result.
    rep = {};
    std::string operations;
    switch (edit.imageProcessType) {
    case 0:
        // Must stand before the text is built, because building it overwrites the page's
        // conversion marks. A skipped page keeps its file, marks and thumbnail.
        if (picture->bitsPerPixel < 8 || page->isConvertedBW)
            return false;
        operations = imageProcString(edit, page.get());
        break;
    case 1:
        // The edit is shared by the whole run, so its trims are worked out again from each page's
        // own pixel size.
        fillTrims(edit, picture->width, picture->height);
        operations = imageTransformString(edit);
        break;
    default:
        operations = imageRotateString(edit);
        break;
    }
    BitmapRef edited = createImageWithImageAndParam(picture, operations);
    picture.reset();
    if (!edited)
        fail("Err_MemFullError");
    const std::string path = editedPathFor(*page);
    // The TIFF is complete in memory before any file is moved, so a failure up to here leaves the
    // earlier edited file in place.
    auto tiff = ImageEncoders::tiffRepresentation(repFromBitmap(*edited), TiffCompression::None);
    if (!tiff)
        fail("Err_MemFullError");

    // The earlier edited file stays aside until the new one is complete.
    const std::string aside = path + "+";
    const bool hadEarlier = KD_Func::isExistsFile(path);
    if (hadEarlier)
        PgwUtilsMethod::enhancedMovePath(path, aside);
    if (qx::foundation::WriteFileAtomically(path, *tiff)) {
        if (hadEarlier)
            KD_Func::isRemoveFile(aside);
        host.setThumbnail(index, resizeImage(edited, host.thumbnailBox(false)));
        page->imgInfo_DstImagePath.set(path);
        return true;
    }
    // Whatever the failed write left is removed first, to free the name for the earlier file.
    KD_Func::isRemoveFile(path);
    if (hadEarlier)
        PgwUtilsMethod::enhancedMovePath(aside, path);
    // Looks at the disk again instead of relying on hadEarlier, so the model's path agrees with
    // what is really there even if moving back failed.
    if (KD_Func::isExistsFile(path)) {
        if (auto back = ImageEncoders::decodeTIFF(path))
            host.setThumbnail(index, resizeImage(bitmapFromRep(*back), host.thumbnailBox(false)));
        page->imgInfo_DstImagePath.set(path);
    } else {
        page->imgInfo_DstImagePath.set(std::nullopt);
    }
    fail("Err_FileCreateFailed");
}

namespace {

// Every selected page in order, with its progress line and browser reload;
// the first failure ends the run and is shown.  Then the pause and the end.
template <class PerPage> void overSelection(PageEditHost& host, PerPage perPage) {
    const std::vector<int64_t> selection = host.selectedPages();
    const auto total = int32_t(selection.size());
    host.pause(1.0);
    try {
        int32_t done = 0;
        // Skipped pages count as done too, so three pages report 1, 2 and 3 of 3. Pages finished
        // before a failure keep their edits.
        for (int64_t index : selection) {
            perPage(index);
            host.progress(++done, total);
            host.reloadPageBrowser();
        }
    } catch (const ErrorKey&) {
        host.showErrorPanel(std::current_exception());
    } catch (const std::bad_alloc&) {
        host.showErrorPanel(std::make_exception_ptr(ErrorKey("Err_MemFullError")));
    }
    // Reached after a caught error as well, so the host can close its progress window either way.
    host.pause(1.0);
    host.finish();
}

} // namespace

void PageEditEngine::executeAllImageProcess(PageEditHost& host, EditImageInfoModel& edit) {
    overSelection(host, [&](int64_t index) { applyToPage(host, index, edit); });
}

void PageEditEngine::revertOriginImages(PageEditHost& host) {
    overSelection(host, [&](int64_t index) {
        auto page = host.imgInfoAtIndex(index);
        if (!page)
            fail("Err_UnknownError");
        // The marks go with the edited file; left set, they would make curPreDispImageBpp report a
        // converted depth for the plain scan.
        page->isConvertedGray = false;
        page->isConvertedBW = false;
        if (auto edited = page->imgInfo_DstImagePath.get())
            KD_Func::isRemoveFile(*edited);
        page->imgInfo_DstImagePath.set(std::nullopt);

        // The thumbnail anew from the raw rows, one row at a time.
        auto raw = page->imgInfo_TmpImagePath.get();
        // A raw file that cannot be opened raises no error: the page is still reverted and keeps
        // its old thumbnail.
        FILE* fp = raw ? std::fopen(raw->c_str(), "rb") : nullptr;
        if (fp) {
            const int32_t bpp = page->imgInfo_bpp;
            const int32_t w = page->imgInfo_Width, h = page->imgInfo_Height;
            const PixelSize target = fitKeepRatio({w, h}, host.thumbnailBox(bpp < 8), false);
            auto thumb = std::make_shared<Bitmap>();
            thumb->width = target.width;
            thumb->height = target.height;
            thumb->bitsPerPixel = bpp < 8 ? 1 : bpp;
            thumb->bytesPerRow = rowBytes(target.width, bpp);
            thumb->pixels.assign(size_t(thumb->bytesPerRow) * size_t(thumb->height), 0);
            std::vector<uint8_t> row(size_t(std::max(rowBytes(w, bpp), 0)));
            LZ_Zoom zoom;
            int32_t next = 0;
            if (w > 0 && h > 0 && zoom.Open(target.width, target.height, w, h, bpp, 2) == 0) {
                for (int32_t y = 0; y < h && std::fread(row.data(), 1, row.size(), fp) == row.size(); ++y) {
                    zoom.Send(row.data());
                    // One page row may complete no thumbnail row or several, so the scaler is
                    // emptied after each send. The bound on next keeps writes inside the
                    // thumbnail.
                    while (zoom.ReadyLines() > 0 && next < thumb->height)
                        zoom.Read(thumb->pixels.data() + size_t(next++) * size_t(thumb->bytesPerRow));
                }
                zoom.Close();
            }
            std::fclose(fp);
            // A page whose rows did not all come keeps the thumbnail it had.
            if (next == thumb->height)
                host.setThumbnail(index, thumb);
        }
    });
}

} // namespace pgw
