// Filtering outside a scan (a preview, a thumbnail, a finished page before it is
// delivered) and the current page offered as a thumbnail.
#include <algorithm>
#include <cstring>
#include <new>

#include "CKelvQX.h"
#include "DeviceError.h"
#include "PageRecords.h"
#include "pipeline/RastoQXT72.h"

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;
using qx::foundation::Dictionary;

namespace {

// Runs pages through the library's simplex filter outside a scan, either on a caller's pixel
// buffer or on the page FirstImage returns. Both ways copy the pixels into one CImg, have an
// SFilterRequest turn the dictionary and scanParam into the library's linked records, and call
// NormalFilterSimplex. The buffer variant writes back through the caller's pointers, while the
// page variant replaces the page's chunks, sizes and blank flag under the page's mutex. The
// thumbnail calls read that same page: ask for the size first, then copy into a buffer of at least
// that many bytes.
constexpr uint32_t kSmallRecordSize = 8;
constexpr uint32_t kNeutralTone = 128;

// A missing key and a value of another type both give the fallback, so a caller cannot tell a
// wrongly typed entry from an absent one.
int32_t Number(const Dictionary& d, const char* key, int32_t fallback) {
    auto it = d.find(key);
    return it != d.end() && it->second.isNumber() ? static_cast<int32_t>(it->second.intValue()) : fallback;
}

// A gamma table is taken only when it is whole.
const uint8_t* Table(const Dictionary& d, const char* key) {
    auto it = d.find(key);
    const qx::foundation::Bytes* bytes = it != d.end() ? it->second.bytes() : nullptr;
    return bytes != nullptr && bytes->size() == 256 ? bytes->data() : nullptr;
}

// The records of one filter request; they point into each other.
struct SFilterRequest {
    tagFILTERSIMPLEXINFO info{};
    tagGRCINFO tone{};
    tagSRGBCONVERSIONINFO srgb{};
    tagEMPHASISEDGEINFO edge{};
    tagROTATE90XINFO rotation{};
    tagTEXTIMAGEDIRECTIONINFO direction{};
    tagEPUBFILTERINFO epub{};
    tagBINIPFILTERINFO binIP{};
    tagGRAYTOBINARYINFO binary{};
    tagBLANKPAGEINFO blank{};
    tagSHADINGINFO shading;

    SFilterRequest() = default;
    // A copy's info would still point at the records of the object it was copied from.
    SFilterRequest(const SFilterRequest&) = delete;
    SFilterRequest& operator=(const SFilterRequest&) = delete;

    // Fills a fresh request only: pointers are set where a key asks for a filter and are not reset
    // otherwise, so a second Build would keep choices of the first. The order counts too, because
    // later keys withdraw records that earlier ones attached.
    void Build(const Kdi::tagIMAGEINFO& image, const Dictionary& d, const tagScanParam& scan,
               bool checkBlank) {
        info.ulSize = kFilterSimplexInfoSize;
        info.InputImageInfo = image;
        // Only the geometry goes into the request. The output record is copied from the input
        // after this line, so neither carries a pixel pointer.
        info.InputImageInfo.pImg = nullptr;
        info.OutputImageInfo = info.InputImageInfo;
        tagNORMALFILTERINFO& n = info.NormalFilterInfo;
        n.ulSize = kNormalFilterInfoSize80;
        info.SpecialFilterInfo.ulSize = kSpecialFilterInfoSize;
        info.SpecialFilterInfo.pShadingInfo = &shading;

        const int32_t brightness = Number(d, "Brightness", 0);
        const int32_t contrast = Number(d, "Contrast", 0);
        const uint8_t* tables[4] = {Table(d, "GrayGammaTable"), Table(d, "RedGammaTable"),
                                    Table(d, "GreenGammaTable"), Table(d, "BlueGammaTable")};
        const bool anyTable = tables[0] || tables[1] || tables[2] || tables[3];
        tone.ulSize = kGRCInfoSize;
        tone.ucBrightness = static_cast<uint8_t>(brightness);
        tone.ucContrast = ContrastValue(contrast);
        uint8_t* to[4] = {tone.ucGrayTable, tone.ucRedTable, tone.ucGreenTable, tone.ucBlueTable};
        for (int i = 0; i < 4; ++i) {
            if (tables[i] != nullptr) {
                std::memcpy(to[i], tables[i], 256);
            } else {
                // A table that was not given becomes the identity, so that a lone red table leaves
                // gray, green and blue values as they are.
                for (int v = 0; v < 256; ++v) {
                    to[i][v] = static_cast<uint8_t>(v);
                }
            }
        }
        const bool hardware = UsesHardwareTone(scan);
        // With hardware tone and no table the record stays detached, and Brightness and Contrast
        // can then reach the filter only through the GrayToBin record below.
        if (!hardware || anyTable) {
            n.pGRCInfo = &tone;
        }
        if (!hardware) {
            srgb.ulSize = kSRGBConversionInfoSize;
            info.SpecialFilterInfo.pSRGBConversionInfo = &srgb;
            // PhotoMode counts only without hardware tone and when no gamma table came with the
            // request.
            if (!anyTable) {
                n.bPhotoMode = Number(d, "PhotoMode", 0) != 0;
            }
        }
        // The low 16 bits switch the filter on and the high 16 bits go into the record: 0x00030001
        // passes 3, while 0x00030000 attaches nothing.
        if (const int32_t e = Number(d, "EmphasisEdge", 0); (e & 0xFFFF) != 0) {
            edge = {kSmallRecordSize, static_cast<uint32_t>(e) >> 16};
            n.pEmphasisEdgeInfo = &edge;
        }
        if (const int32_t o = Number(d, "Orientation", 1); o != 1) {
            // Orientation counts quarter turns from 1: 2 gives 90, 3 gives 180 and 4 gives 270
            // degrees.
            rotation = {kSmallRecordSize, o * 90 - 90};
            n.pRotate90xInfo = &rotation;
        }
        n.bColorSaturation = Number(d, "ColorSaturation", 0) != 0;
        if (Number(d, "TextImageDirection", 0) != 0) {
            direction = {kTextImageDirectionInfoSize, 3, 0, 0, 0.0};
            n.pTextImageDirectionInfo = &direction;
            // The direction record takes the place of a fixed turn, so this has to come after the
            // Orientation step.
            n.pRotate90xInfo = nullptr;
        }
        if (const int32_t level = Number(d, "EPubFilter", 0); level != 0) {
            epub = {kSmallRecordSize, static_cast<uint32_t>(level)};
            n.pEPubFilterInfo = &epub;
        }
        if (Number(d, "BinIPFilter", 0) != 0) {
            const int32_t type = scan.binIPFilter;
            // The key only switches the filter on; its type comes from the scan parameters, and a
            // type outside 1 to 3 becomes 0.
            binIP = {kSmallRecordSize, type >= 1 && type <= 3 ? static_cast<uint32_t>(type) : 0};
            n.pBinIPFilterInfo = &binIP;
        }
        // The fallback is -1 because 0 is a method of its own. Methods other than 1 and 8 end in
        // the last branch, where AutoResolution chooses 13 over 0.
        if (const int32_t method = Number(d, "GrayToBin", -1); method >= 0) {
            binary.ulSize = kGrayToBinaryInfoSize;
            // A brightness or contrast of 0 counts as not set and becomes 128, while a brightness
            // of 140 passes unchanged.
            binary.ulBrightness = brightness != 0 ? static_cast<uint32_t>(brightness) : kNeutralTone;
            binary.ulContrast = contrast != 0 ? ContrastValue(contrast) : kNeutralTone;
            if (method == 1) {
                binary.Method = 1;
            } else if (method == 8) {
                binary.Method = 8;
                // Method 8 takes the contrast as given, not through ContrastValue. It also drops
                // the edge record attached above and keeps the tone record only for its tables,
                // with brightness and contrast cleared.
                binary.ulContrast = static_cast<uint32_t>(contrast);
                n.pEmphasisEdgeInfo = nullptr;
                tone.ucBrightness = tone.ucContrast = 0;
                n.pGRCInfo = anyTable ? &tone : nullptr;
            } else {
                binary.Method = Number(d, "AutoResolution", 0) != 0 ? 13 : 0;
            }
            n.pGrayToBinaryInfo = &binary;
            info.OutputImageInfo.lBps = 1;
            info.OutputImageInfo.lSpp = 1;
            // The row length and image size copied from the input do not fit one-bit rows, so they
            // are cleared.
            info.OutputImageInfo.lSync = 0;
            info.OutputImageInfo.tImageSize = 0;
            // The flag runs opposite to the key: with Inverse absent or 0, bInverse is set.
            n.bInverse = Number(d, "Inverse", 0) == 0;
            n.bColorSaturation = 0;
        }
        if (const int32_t blankCheck = Number(d, "CheckBlankPage", 0);
            checkBlank && (blankCheck & 0xFFFF) != 0) {
            // Packed like EmphasisEdge: 0x000A0001 switches the check on with the value 10. The
            // page variant reads the verdict from this record after the filter call.
            blank = {kBlankPageInfoSize, static_cast<int32_t>(static_cast<uint32_t>(blankCheck) >> 16), 0};
            n.pBlankPageInfo = &blank;
        }
    }
};

// Rows of `image` into a caller's buffer; one-bit rows become a byte a pixel.
void CopyRowsOut(const Kdi::tagIMAGEINFO& image, uint8_t* to, uint32_t bytesPerRow) {
    for (int32_t y = 0; y < image.lHeight; ++y) {
        const uint8_t* row = image.pImg + static_cast<size_t>(y) * image.lSync;
        uint8_t* out = to + static_cast<size_t>(y) * bytesPerRow;
        if (image.lBps == 1) {
            // bytesPerRow counts pixels here, since each bit becomes a byte; the smaller count
            // keeps both rows in bounds.
            const uint32_t n = std::min<uint32_t>(bytesPerRow, static_cast<uint32_t>(image.lWidth));
            for (uint32_t x = 0; x < n; ++x) {
                // The highest bit comes first: pixel 10 is in byte 1 under the mask 0x80 >> 2 =
                // 0x20, and a set bit becomes 255.
                out[x] = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 0xFF : 0x00;
            }
        } else {
            std::memcpy(out, row, std::min<uint32_t>(bytesPerRow, static_cast<uint32_t>(image.lSync)));
        }
    }
}

} // namespace

void CKelvQX::SetOcrPath(const char* path) {
    setOcrPath(path);
}

// On an error return the caller's buffer and values are as they were. If the result has another
// size, *image is set to an array made with new[], so the caller must have kept the old pointer to
// free it.
uint32_t CKelvQX::ApplyImageFilter(uint8_t** image, uint32_t* width, uint32_t* height, uint32_t* bytesPerRow,
                                   uint32_t bitsPerSample, uint32_t samplesPerPixel, uint32_t resolution,
                                   const Dictionary& parameters) {
    if (image == nullptr || *image == nullptr || width == nullptr || height == nullptr ||
        bytesPerRow == nullptr) {
        return 2;
    }
    CImg in;
    const int32_t res = static_cast<int32_t>(resolution);
    if (!in.createImg(static_cast<int32_t>(*width), static_cast<int32_t>(*height),
                      static_cast<int32_t>(bitsPerSample), static_cast<int32_t>(samplesPerPixel), 0, res,
                      res) ||
        in.isNull()) {
        return 3;
    }
    Kdi::tagIMAGEINFO* rec = in;
    // The library's row length may differ from the caller's, so rows are copied one at a time,
    // each up to the shorter of the two.
    for (int32_t y = 0; y < rec->lHeight; ++y) {
        std::memcpy(rec->pImg + static_cast<size_t>(y) * rec->lSync,
                    *image + static_cast<size_t>(y) * *bytesPerRow,
                    std::min<uint32_t>(*bytesPerRow, static_cast<uint32_t>(rec->lSync)));
    }
    auto request = std::make_unique<SFilterRequest>();
    // No blank check here: this variant has nowhere to report the verdict.
    request->Build(*rec, parameters, scanParam, false);
    CImg out;
    if (NormalFilterSimplex(out, in, &request->info, true) != 0 || out.isNull()) {
        return DeviceError::kCalibrationFailed;
    }
    const Kdi::tagIMAGEINFO* result = out;
    // One-bit results are handed out as a byte a pixel: 2480 pixels take 2480 bytes a row, not
    // 310.
    const uint32_t newRow =
        result->lBps == 1 ? static_cast<uint32_t>(result->lWidth) : static_cast<uint32_t>(result->lSync);
    if (static_cast<uint32_t>(result->lWidth) != *width ||
        static_cast<uint32_t>(result->lHeight) != *height || newRow != *bytesPerRow) {
        uint8_t* buffer = new (std::nothrow) uint8_t[static_cast<size_t>(newRow) * result->lHeight];
        if (buffer == nullptr) {
            return 2;
        }
        *image = buffer; // the caller frees the old buffer
        *width = static_cast<uint32_t>(result->lWidth);
        *height = static_cast<uint32_t>(result->lHeight);
        *bytesPerRow = newRow;
    }
    CopyRowsOut(*result, *image, *bytesPerRow);
    return 0;
}

// Replaces the page's pixels by their filtered form, holding the page's mutex throughout so that
// no thumbnail call sees the change half done.
uint32_t CKelvQX::ApplyImageFilter(const Dictionary& parameters) {
    std::shared_ptr<SImageData> page = FirstImage();
    if (page == nullptr) {
        return 2;
    }
    std::lock_guard lock(page->mutex);
    if (page->chunks.empty()) {
        return 2;
    }
    const Kdi::tagIMAGEINFO first = *static_cast<const Kdi::tagIMAGEINFO*>(*page->chunks.front().image);
    CImg in;
    // The first chunk gives width and depth, but only pageHeight covers all the chunks together.
    if (!in.createImg(first.lWidth, static_cast<int32_t>(page->pageHeight), first.lBps, first.lSpp, 0,
                      first.lXResolution, first.lYResolution)) {
        return 3;
    }
    if (in.isNull()) {
        return 2;
    }
    Kdi::tagIMAGEINFO* rec = in;
    uint64_t at = 0;
    const uint64_t total = rec->tImageSize;
    for (SImageChunk& c : page->chunks) {
        const Kdi::tagIMAGEINFO* info = *c.image;
        // Should the chunks hold more rows than the joined image, the surplus is dropped rather
        // than written past its end.
        for (int32_t y = 0; y < info->lHeight && at + rec->lSync <= total; ++y) {
            std::memcpy(rec->pImg + at, info->pImg + static_cast<size_t>(y) * info->lSync,
                        std::min(rec->lSync, info->lSync));
            at += rec->lSync;
        }
    }
    // The pixels now live in the joined image, so the old chunks need not stay in memory beside
    // the filter's output.
    page->chunks.clear();
    auto request = std::make_unique<SFilterRequest>();
    request->Build(*rec, parameters, scanParam, true);
    CImg out;
    if (NormalFilterSimplex(out, in, &request->info, page->back == 0) != 0 || out.isNull()) {
        return DeviceError::kCalibrationFailed;
    }
    const Kdi::tagIMAGEINFO* result = out;
    page->bytesPerRow = static_cast<uint32_t>(result->lSync);
    page->pageWidth = static_cast<uint32_t>(result->lWidth);
    page->pageHeight = static_cast<uint32_t>(result->lHeight);
    page->filtered = 1;
    page->pageFlag = request->blank.bBlankPage;
    // A blank page keeps its sizes but gets no chunk, so CopyThumbnailImage copies no rows for it
    // and another filter call returns 2.
    if (page->pageFlag == 0) {
        SImageChunk chunk;
        chunk.image = std::make_unique<CImg>();
        chunk.image->attachImg(out);
        page->chunks.push_back(std::move(chunk));
    }
    return 0;
}

// Returns the number of bytes CopyThumbnailImage may write, or 0 without a page. Each out pointer
// may be null.
uint32_t CKelvQX::GetThumbnailImageInfo(uint32_t* width, uint32_t* height, uint32_t* bytesPerRow,
                                        uint32_t* bitsPerSample, uint32_t* samplesPerPixel) {
    std::shared_ptr<SImageData> page = FirstImage();
    if (page == nullptr) {
        return 0;
    }
    std::lock_guard lock(page->mutex);
    auto set = [](uint32_t* to, uint32_t v) {
        if (to != nullptr) {
            *to = v;
        }
    };
    set(width, page->pageWidth);
    set(height, page->pageHeight);
    set(bytesPerRow, page->bytesPerRow);
    // Without chunks the two depth values stay as the caller left them.
    if (!page->chunks.empty()) {
        const Kdi::tagIMAGEINFO* info = *page->chunks.front().image;
        set(bitsPerSample, static_cast<uint32_t>(info->lBps));
        set(samplesPerPixel, static_cast<uint32_t>(info->lSpp));
    }
    return page->bytesPerRow * page->pageHeight;
}

// Writes rows bytesPerRow apart, at most pageHeight of them. 0 means finished, but also that there
// was no page or no destination; another value is cancel's own answer, with the rows copied so far
// left in place.
int32_t CKelvQX::CopyThumbnailImage(uint8_t* destination, int32_t (*cancel)(void*), void* context) {
    std::shared_ptr<SImageData> page = FirstImage();
    if (page == nullptr || destination == nullptr) {
        return 0;
    }
    std::lock_guard lock(page->mutex);
    uint8_t* to = destination;
    uint32_t rows = 0;
    for (const SImageChunk& c : page->chunks) {
        const Kdi::tagIMAGEINFO* info = *c.image;
        for (int32_t y = 0; y < info->lHeight && rows < page->pageHeight; ++y, ++rows) {
            std::memcpy(to, info->pImg + static_cast<size_t>(y) * info->lSync,
                        std::min<uint32_t>(page->bytesPerRow, static_cast<uint32_t>(info->lSync)));
            to += page->bytesPerRow;
            // cancel runs after each row with the page's mutex held, so it must not call anything
            // that locks the same page.
            if (cancel != nullptr) {
                if (const int32_t answer = cancel(context); answer != 0) {
                    return answer;
                }
            }
        }
    }
    return 0;
}
