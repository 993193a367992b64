// Every entry point of the library, with each allocation it makes failing in
// turn: an entry answers its error code and never lets an exception out.
// Rows of the table below name the exported symbols they cover; the list
// RastoQXT72.exports may hold no function without a row.

#include "EntryWalk.h"
#include "FailingAlloc.h"
#include "analysis/KdiIp/CountEdge.h"
#include "analysis/KdiIp/DetectColor.h"
#include "analysis/KdiIp/DetectGray.h"
#include "analysis/KdiIp/DetectResolution.h"
#include "analysis/KdiIp/isblank.h"
#include "analysis/KdiIp/waku.h"
#include "filters/KdiIp/BinalizeHandle.h"
#include "filters/KdiIp/ColorSaturation.h"
#include "filters/KdiIp/EdgeFunc.h"
#include "filters/KdiIp/EdgeFuncOld.h"
#include "filters/KdiIp/ReduceMoireFilter.h"
#include "filters/KdiIp/RemoveShadow.h"
#include "filters/KdiIp/SaveBmp.h"
#include "filters/KdiIp/kdicolorgap.h"
#include "frame/Img.h"
#include "frame/ImgForOverwrite.h"
#include "frame/JpegCoder.h"
#include "frame/LastError.h"
#include "frame/PixelBlock.h"
#include "geometry/KdiIp/DetectSlantAndSizeEx.h"
#include "geometry/KdiIp/KdiDetectSlantAndSize.h"
#include "geometry/KdiIp/RotateImage.h"
#include "geometry/tests/GeometryScenes.h"
#include "pipeline/RastoQXT72.h"
#include "pipeline/tests/PipelineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using Kdi::Rasto::CImg;
using qx::test::AllocationFault;
using qx::test::EntryCase;

namespace {

// An image the kernels work on, with its own bytes.
struct Page {
    std::vector<unsigned char> bytes;
    // info holds a raw pointer into bytes. Moving a Page keeps it good, since a moved vector hands
    // over its buffer, but a copied Page would still point at the pixels of the one it came from.
    tagKDIIMAGEINFO info{};

    Page(int32_t width, int32_t height, int32_t bps, int32_t spp, uint32_t order = 0) {
        // Bytes per line, with a part-filled last byte rounded up. Order 1 keeps each channel in
        // lines of its own, so 20 RGB pixels take 20 bytes in each of 3 planes, while pixel order
        // takes 60 in one: 12 lines come to 720 bytes either way. A 1-bit line of 64 pixels is 8
        // bytes.
        const int32_t sync = order == 1 ? (width * bps + 7) / 8 : (width * bps * spp + 7) / 8;
        const int32_t planes = order == 1 ? spp : 1;
        bytes.resize(size_t(sync) * height * planes);
        // A fixed, uneven pattern: the same bytes on each pass, so a run that differs does so
        // because of the failed allocation.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>((i * 37) ^ (i / 11));
        info = {52,  bytes.data(), 0,     0,   width, height, sync, uint32_t(bytes.size()),
                bps, spp,          order, 300, 300};
    }
};

// An entry's answer: done, or its own out-of-memory code when an allocation
// failed under it.
void expectAnswer(const AllocationFault& fault, int32_t r, int32_t done, int32_t noMemory) {
    // A struck run may still be done, where an entry can finish without the block it was refused.
    // Without a fault, a no-memory answer is a failure.
    if (fault.struck()) {
        EXPECT_TRUE(r == done || r == noMemory) << r;
    } else {
        EXPECT_EQ(r, done);
    }
}

void lastError(AllocationFault& fault) {
    // Results are kept in locals while the fault is armed and checked after disarm, here and in
    // the cases below, because the checks may allocate for their own messages.
    fault.arm();
    IpSetLastError(87);
    const int kept = IpGetLastError();
    fault.disarm();
    EXPECT_EQ(kept, 87);
    // The word outlives this case, so it is cleared for those that read it next.
    IpSetLastError(0);
}

void slices(AllocationFault& fault) {
    fault.arm();
    const int32_t a = BrightnessToSlicelevel(128), b = BrightnessToSlicelevel(255);
    fault.disarm();
    // Exact values even in a struck run: nothing here has a no-memory answer to give.
    EXPECT_EQ(a, 132);
    EXPECT_EQ(b, -1);
}

// Compression and decompression through the plain coder functions.
void jpegCoder(AllocationFault& fault) {
    Page page(24, 16, 8, 3);
    std::vector<unsigned char> pixels(24 * 3 * 16);
    fault.arm();
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    jmp_buf jump;
    // Ties the error manager and the jump buffer to c. libjpeg reports an error through the
    // manager, so this has to come before the first coder call.
    createErrorMgr(&c, &err, &jump);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    int r = initJpegCompress(&c, &out, &outSize, 80, 24, 16, 3, 300, 300);
    // A step runs if the one before it answered 0, so a failed start is not followed by a write to
    // a half-made coder.
    if (r == 0)
        r = compressToJpegFile(&c, page.info.lSync, 16, page.bytes.data());
    if (r == 0)
        r = termJpegCompress(&c);
    // Fetched while still armed: the message calls are entries too, and they must give a string
    // even when nothing went wrong.
    const char* compressMessage = getLastErrorMsg();
    int d = -1;
    if (r == 0) {
        jpeg_decompress_struct dc{};
        createDecompErrorMgr(&dc, &err, &jump);
        d = initJpegDecompress(&dc, out, outSize, 16);
        if (d == 0)
            d = decompressFromJpegFile(&dc, 24 * 3, 16, pixels.data());
        if (d == 0)
            d = termJpegDecompress(&dc);
    }
    const char* decompressMessage = getDcmpLastErrorMsg();
    fault.disarm();
    // The coder's output buffer is left to the caller and is released with free. After a failed
    // compression out may still be null, which free accepts.
    std::free(out);
    EXPECT_NE(compressMessage, nullptr);
    EXPECT_NE(decompressMessage, nullptr);
    if (!fault.struck()) {
        EXPECT_EQ(r, 0);
        EXPECT_EQ(d, 0);
    }
}

// There is no answer to compare here: the case passes if each call, and each destructor at the end
// of the inner block, comes back without an exception.
void imageLifetime(AllocationFault& fault) {
    fault.arm();
    {
        CImg a;
        a.createImg(16, 4, 8, 1, 0);
        CImg b(a);
        CImg c;
        c = b;
        c.attachImg(b);
        a.deleteImg();
    }
    fault.disarm();
}

void imageCreation(AllocationFault& fault) {
    // 8 by 2 RGB pixels: 24 bytes a line and 48 in all, the figures calcMinSync and calcSize must
    // return below.
    Kdi::tagIMAGEINFO info{52, nullptr, 0, 0, 8, 2, 24, 48, 8, 3, 0, 300, 300};
    fault.arm();
    // True until the calculations have been compared. Despite its name it turns false when
    // checkInfo accepts the record and both sizes agree.
    bool refusedAll = true;
    {
        CImg img;
        const bool checked = CImg::checkInfo(info);
        const int32_t sync = CImg::calcMinSync(8, 8, 3, 0);
        const uint32_t size = CImg::calcSize(sync, 2, 3, 0);
        refusedAll = !checked || sync != 24 || size != 48;
        // The overloads run on one image in turn, so each also has to replace what the last one
        // left, or start from an empty image if that one failed.
        img.createImg(info);
        img.createImg(0, 0, 8, 2, 24, 8, 3, 0, 300, 300);
        img.createImg(8, 2, 24, 8, 3, 0, 300, 300);
        img.createImg(8, 2, 24, 8, 3, 0);
        img.createImg(8, 2, 8, 3, 0, 300, 300);
        img.createImg(8, 2, 8, 3, 0);
        CImg model;
        model.createImg(img);
        img.createJpg(8, 8, 3, 300, 300, 100);
        Kdi::Rasto::createImgForOverwrite(img, info);
        Kdi::Rasto::createImgForOverwrite(img, 8, 2, 8, 3, 0, 300, 300);
        Kdi::Rasto::createJpgForOverwrite(img, 8, 8, 3, 300, 300, 100);
    }
    // Placed after the inner block, so that both images are destroyed before the pool is emptied,
    // and before disarm, so that this entry is walked as well.
    Kdi::Rasto::releasePooledBlocks();
    fault.disarm();
    EXPECT_FALSE(refusedAll);
}

void imageAppend(AllocationFault& fault) {
    // Built before arming, so a fault can strike the joining alone. The widths differ, 10 against
    // 12, so the images cannot simply be put end to end.
    CImg upper, lower;
    upper.createImg(10, 3, 8, 1, 0);
    lower.createImg(12, 2, 8, 1, 0);
    fault.arm();
    const bool joined = upper.appendImg(lower);
    fault.disarm();
    if (!fault.struck()) {
        EXPECT_TRUE(joined);
    }
}

void imageToJpeg(AllocationFault& fault) {
    CImg img;
    img.createImg(32, 16, 8, 3, 0, 300, 300);
    fault.arm();
    const bool coded = img.convertToJpg(80);
    fault.disarm();
    if (!fault.struck()) {
        EXPECT_TRUE(coded);
    }
    // Checked in struck runs too: the answer and the image have to agree, so a failed conversion
    // keeps the order 0 it was created with.
    const Kdi::tagIMAGEINFO* r = img;
    EXPECT_EQ(r->ulRGBOrder, coded ? 3u : 0u) << "coded, or left as it was";
}

// One page in three bands through a kernel made from a request, then released.
void edgeBands(tagEDGEINFO request, Page page, AllocationFault& fault) {
    // The last band takes the remainder: 12 lines split into 4, 4 and 4, and 13 would give 4, 4
    // and 5.
    const int32_t band = page.info.lHeight / 3;
    tagKDIIMAGEINFO parts[3];
    for (int i = 0; i < 3; ++i)
        parts[i] = GetBand(page.info, i * band, i == 2 ? page.info.lHeight - 2 * band : band);
    fault.arm();
    // request is this function's own copy, so the handle made for it does not reach the caller's
    // record and has to be released here.
    CreateEdgeFuncHandle(&request);
    int results[3];
    int errors[3];
    // Destination and source are two headers for the same band, so the kernel works in place.
    tagKDIIMAGEINFO d = parts[0], s = parts[0];
    results[0] = EdgeFuncStartEx(&d, &s, &request);
    // Read straight after its call, because the next call may set the word again.
    errors[0] = IpGetLastError();
    d = parts[1], s = parts[1];
    results[1] = EdgeFuncContEx(&d, &s, &request);
    errors[1] = IpGetLastError();
    tagKDIIMAGEINFO last = GetBand(page.info, 2 * band - 1, page.info.lHeight - 2 * band + 1);
    s = parts[2];
    results[2] = EdgeFuncFinishEx(&last, &s, &request);
    errors[2] = IpGetLastError();
    ReleaseEdgeFuncHandle(&request);
    fault.disarm();
    for (int i = 0; i < 3; ++i) {
        // A failure has to say why: -1 with nothing in the last-error word is refused even in a
        // struck run.
        EXPECT_TRUE(results[i] == 0 || (results[i] == -1 && errors[i] != 0)) << i << ": " << results[i];
        if (!fault.struck()) {
            EXPECT_EQ(results[i], 0) << i;
        }
    }
}

tagEDGEINFO edgeRequest(uintptr_t selector, uint32_t level, bool parameters) {
    tagEDGEINFO r{};
    // The size goes with the form of the record: the parameter size when the thresholds and ratios
    // below are to be used. Those fields are filled in either way.
    r.ulSize = parameters ? kEdgeInfoParamSize : kEdgeInfoPlainSize;
    r.ulLevel = level;
    r.hEdgeFunc = edgeSelector(selector);
    r.bUseParameter = parameters ? 1 : 0;
    r.lThreshold1 = 255;
    r.lNumerator1 = 1;
    r.lDenominator1 = 16;
    r.lThreshold2 = 192;
    r.lNumerator2 = 1;
    r.lDenominator2 = 32;
    return r;
}

void edgeGray(AllocationFault& fault) {
    edgeBands(edgeRequest(kEdgeSelectorGray1, 3, true), Page(40, 12, 8, 1), fault);
}
void edgeGrayLevel(AllocationFault& fault) {
    edgeBands(edgeRequest(kEdgeSelectorGray0, 1025, false), Page(40, 12, 8, 1), fault);
}
void edgePixelColour(AllocationFault& fault) {
    edgeBands(edgeRequest(kEdgeSelectorPixelColor, 515, false), Page(20, 12, 8, 3), fault);
}
void edgeLineColour(AllocationFault& fault) {
    // The trailing 1 makes the page line-ordered, to go with the line-colour selector; its bands
    // are cut by GetBand like those of the others.
    edgeBands(edgeRequest(kEdgeSelectorLineColor, 2, false), Page(20, 12, 8, 3, 1), fault);
}

void edgeWholePage(AllocationFault& fault) {
    Page page(40, 9, 8, 1);
    tagEDGEINFO request = edgeRequest(kEdgeSelectorGray1, 3, true);
    tagEDGEINFO old{};
    old.ulSize = kEdgeInfoOldSize;
    Page oldPage(40, 9, 8, 1);
    fault.arm();
    // No CreateEdgeFuncHandle beforehand: the call gets the bare selector, and the release that
    // follows covers a handle it may have made itself.
    const int r = EdgeFuncEx(&page.info, &page.info, &request);
    const int error = IpGetLastError();
    ReleaseEdgeFuncHandle(&request);
    MakeIntToByteTable(3);
    // The answer of the call without images is dropped; the checked call follows with the same
    // record.
    EdgeFuncEx(nullptr, nullptr, &old);
    const int o = EdgeFuncEx(&oldPage.info, &oldPage.info, &old);
    fault.disarm();
    EXPECT_TRUE(r == 0 || (r == -1 && error == kKdiNotEnoughMemory)) << r << " " << error;
    if (!fault.struck()) {
        EXPECT_EQ(r, 0);
        EXPECT_EQ(o, 0);
    }
}

void binarise(AllocationFault& fault) {
    for (const int32_t method :
         {kBinSlice, kBinErrorDiffusion, kBinToMonoChrome, kBinMedian, kBinLumeno, kBinAdaptRegion,
          kBinExtractEdge, kBinDouble, kBinDoubleLinear, kBinDoubleCubic}) {
        // These two methods start from colour; the others read one gray channel.
        const int32_t spp = method == kBinToMonoChrome || method == kBinLumeno ? 3 : 1;
        // Counts on the doubling methods being numbered from kBinDouble upwards. They write twice
        // the width and height, so 64 by 32 needs a target of 128 by 64, at 16 bytes a line.
        const int32_t scale = method >= kBinDouble ? 2 : 1;
        Page src(64, 32, 8, spp);
        Page dst(64 * scale, 32 * scale, 1, 1);
        tagBINFUNCINFO info{kBinFuncInfoSize, method, 128, 128, 0, nullptr};
        // Armed once for each method, so the pages made between two methods are outside the fault.
        fault.arm();
        CreateBinalizeHandle(&info);
        const int r = BinalizeRectEx(&dst.info, &src.info, &info);
        ReleaseBinalizeHandle(&info);
        fault.disarm();
        SCOPED_TRACE(method);
        expectAnswer(fault, r, 0, -1);
    }
    Page src(64, 1, 8, 1), dst(64, 1, 1, 1);
    tagBINFUNCINFO line{kBinFuncInfoSize, kBinSlice, 128, 128, 0, nullptr};
    fault.arm();
    const int r = BinalizeLineEx(&dst.info, &src.info, &line);
    fault.disarm();
    EXPECT_EQ(r, 0);
}

void colourGap(AllocationFault& fault) {
    Page page(40, 30, 8, 3);
    COLORGAPINFO info{};
    info.ulSize = kColorGapInfoSize;
    // One call brings the whole page, so it is the last band as well as the first.
    info.bLast = 1;
    fault.arm();
    const int32_t r = ColorGapCorrect(&page.info, &page.info, &info);
    ReleaseColorGapHandle(&info);
    fault.disarm();
    expectAnswer(fault, r, kColorGapDone, kColorGapNoMemory);
}

void moire(AllocationFault& fault) {
    // At half the resolution 60 by 30 pixels come out as 30 by 15. The target page has 20 lines,
    // five more than that.
    Page src(60, 30, 8, 3), dst(30, 20, 8, 3);
    tagREDUCEMOIREFILTERINFO r{};
    r.ulSize = kReduceMoireFilterInfoSize;
    r.lOutXResolution = r.lOutYResolution = 150;
    r.lInXResolution = r.lInYResolution = 300;
    r.lOutWidth = 30;
    r.lOutHeight = 15;
    r.lInWidth = 60;
    r.lInHeight = 30;
    fault.arm();
    r.ulCommand = kMoireSetUp;
    int32_t result = ReduceMoire(nullptr, nullptr, &r);
    // The page is tried once set-up has succeeded. Release follows in any case, and its answer is
    // dropped so that the first failure is the one reported.
    if (result == 0) {
        r.ulCommand = kMoireWholePage;
        result = ReduceMoire(&dst.info, &src.info, &r);
    }
    r.ulCommand = kMoireRelease;
    ReduceMoire(nullptr, nullptr, &r);
    fault.disarm();
    expectAnswer(fault, result, 0, kMoireNoMemory);
}

void shadow(AllocationFault& fault) {
    Page page(80, 60, 8, 1);
    tagREMOVE_SHADOW_INFO r{};
    r.ulSize = kRemoveShadowInfoSize;
    r.bFront = 1;
    r.lDocumentLine = 20;
    fault.arm();
    const int32_t result = RemoveShadow(&page.info, &r);
    fault.disarm();
    expectAnswer(fault, result, kShadowDone, kShadowNoMemory);
}

void saturation(AllocationFault& fault) {
    Page page(40, 30, 8, 3);
    tagCOLOR_SATURATION_INFO info{};
    info.ulSize = kColorSaturationInfoSize;
    info.ulCommand = kSaturationAllInOne;
    info.lReserved = -1;
    info.lEdgeThreshold = -1;
    // The corners frame the whole 40 by 30 page; the top left one is the (0, 0) left by the zeroed
    // record.
    info.ptTopRight = {40, 0};
    info.ptBottomLeft = {0, 30};
    info.ptBottomRight = {40, 30};
    fault.arm();
    const int32_t result = ColorSaturation(&page.info, &info);
    fault.disarm();
    // A mask that cannot be made is the kernel's own answer to short memory.
    EXPECT_TRUE(result == kSaturationDone || result == kSaturationNoMemory || result == kSaturationNoMask ||
                result == kSaturationInvalid)
        << result;
    if (!fault.struck()) {
        EXPECT_EQ(result, kSaturationDone);
    }
}

void bmpFile(AllocationFault& fault) {
    // mkdtemp writes the final name over the X's, so this has to be an array and not a literal.
    char dir[] = "/tmp/rasto_entry_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/page.bmp";
    Page page(5, 3, 8, 3);
    fault.arm();
    // Five RGB pixels are 15 bytes, while BMP rows are padded to a multiple of four, so the writer
    // cannot copy the lines as one block.
    const int r = save_bmp(path.c_str(), page.bytes.data(), 5, 3, 300, 300, 24, page.info.lSync);
    fault.disarm();
    // Cleared before the checks, since a struck run may leave a part-written file behind.
    std::filesystem::remove_all(dir);
    if (!fault.struck()) {
        EXPECT_EQ(r, 0);
    }
}

// A page of text-like strokes on white, for the analysis and rotation entries.
Page strokePage(int32_t width, int32_t height, int32_t spp) {
    Page page(width, height, 8, spp);
    // In each 12 lines the first 3 carry strokes, and in each 16 pixels the first 11 are dark. x
    // counts samples, so x / spp gives the channels of a pixel the same value: an RGB page is gray
    // in all but layout.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width * spp; ++x)
            page.bytes[size_t(y) * page.info.lSync + x] = (y % 12 < 3 && (x / spp) % 16 < 11) ? 30 : 235;
    return page;
}

tagBINFUNCINFO sliceAt128() {
    return {kBinFuncInfoSize, kBinSlice, 128, 128, 0, nullptr};
}

void textSlant(AllocationFault& fault) {
    Page page = strokePage(96, 72, 1);
    tagBINFUNCINFO bin = sliceAt128();
    // Keeps a pointer to bin, so both must live until the call is over.
    tagDETECTTEXTSLANTINFO slant{kDetectTextSlantInfoSize, &bin, 150, 0.0};
    fault.arm();
    const int r = DetectTextSlant(&page.info, &slant);
    fault.disarm();
    // The binariser's own failure comes back as its code.
    EXPECT_TRUE(r == 0 || (fault.struck() && (r == kTextSlantNoMemory || r == -1))) << r;
    if (!fault.struck()) {
        EXPECT_EQ(r, 0);
    }
}

// A slightly turned document on a gray page, straightened whole, band by
// band, after measuring its text and by a given angle.
void rotation(AllocationFault& fault) {
    Page scan = strokePage(96, 72, 1);
    tagROTATEINFO r{};
    r.ulSize = kRotateInfoSize;
    // The top edge falls 3 lines over 82 pixels, from (6, 4) to (88, 7), a slant of about 2
    // degrees.
    r.ptLeftTop = {6, 4};
    r.ptRightTop = {88, 7};
    r.ptLeftBottom = {4, 66};
    r.ptRightBottom = {86, 69};
    r.vectorSlant = {1, 0};
    r.lBitsPerPixel = 8;
    r.lSrcWidth = 96;
    r.bInterpolate = 1;
    r.bWholePage = 1;
    r.lBackgroundMode = kRotateBackgroundMeasure;
    r.ulBackgroundColor = 128;
    // The size is worked out here before arming, because the target pages are built from it; the
    // same entry is called again on r under the fault.
    tagROTATEINFO sized = r;
    ASSERT_EQ(GetRotateImagePaperSize(&sized), 0);
    Page whole(sized.lDstWidth, sized.lDstHeight, 8, 1), bands(sized.lDstWidth, sized.lDstHeight, 8, 1),
        turned(sized.lDstWidth, sized.lDstHeight, 8, 1), plain(sized.lDstWidth, sized.lDstHeight, 8, 1);
    tagBINFUNCINFO bin = sliceAt128();
    tagDETECTTEXTSLANTINFO slant{kDetectTextSlantInfoSize, &bin, 150, 0.0};
    // One request per call, since a rotation keeps its handle and line counts in the record.
    tagROTATEINFO page = sized, band = sized, text = sized, given = sized, noHandle = sized;
    band.bWholePage = 0;
    band.lBackgroundMode = 2; // measuring needs the whole page
    band.ulBackgroundColor = 0xFFFFFF;
    text.ulFlags = kRotateMeasureTextSlant;
    text.pTextSlantInfo = &slant;
    // Shares slant with the measuring request, so the given-angle run, which comes after it, works
    // from whatever that record then holds.
    given.ulFlags = kRotateGivenTextSlant;
    given.pTextSlantInfo = &slant;
    fault.arm();
    const int size = GetRotateImagePaperSize(&r);
    const int pageResult = RotateImagePage(&scan.info, &whole.info, &page);
    int bandResult = CreateRotateImageHandle(&band);
    // Lines not consumed come again with the next band; the destination
    // moves on by the lines completed.
    for (int32_t next = 0, done = 0; bandResult == 0 && next < scan.info.lHeight;) {
        tagKDIIMAGEINFO part = GetBand(scan.info, next, std::min(24, scan.info.lHeight - next));
        tagKDIIMAGEINFO out = GetBand(bands.info, done, bands.info.lHeight - done);
        bandResult = RotateImage(&part, &out, &band);
        // With no line taken and none completed, the same band would come round for ever.
        if (band.lSrcLines == 0 && band.lDstLines == 0)
            break;
        next += band.lSrcLines;
        done += band.lDstLines;
    }
    // Runs after a failed create as well, and must still answer 0 and leave the handle null.
    const int released = ReleaseRotateImageHandle(&band);
    const int textResult = RotateImagePageAndDetectTextSlant(&scan.info, nullptr, &text);
    const int givenResult = RotateImagePageAndDetectTextSlant(&scan.info, &turned.info, &given);
    // noHandle has not been through CreateRotateImageHandle, so this call has to manage the whole
    // page by itself.
    const int plainResult = RotateImage(&scan.info, &plain.info, &noHandle);
    fault.disarm();
    EXPECT_EQ(size, 0);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(band.hHandle, nullptr);
    const char* names[] = {"whole page", "bands", "given angle", "without a handle"};
    const int answers[] = {pageResult, bandResult, givenResult, plainResult};
    for (size_t i = 0; i < std::size(answers); ++i) {
        SCOPED_TRACE(names[i]);
        expectAnswer(fault, answers[i], 0, kRotateNoMemory);
    }
    // The measurement answers in its own codes.
    EXPECT_TRUE(textResult == 0 || (fault.struck() && (textResult == kRotateNoMemory ||
                                                       textResult == kTextSlantNoMemory || textResult == -1)))
        << textResult;
    if (!fault.struck()) {
        EXPECT_EQ(textResult, 0);
    }
}

void edgeCount(AllocationFault& fault) {
    Page gray = strokePage(40, 30, 1), colour = strokePage(40, 30, 3);
    tagCOUNT_EDGE_INFO info{kCountEdgeInfoSize, kBinSlice, 128, 128, 0, 0, 40, 30, 0, 0};
    // A copy taken before either call, so that counts written for the gray page do not reach the
    // colour one.
    tagCOUNT_EDGE_INFO colourInfo = info;
    fault.arm();
    const int r = CountEdge(&gray.info, &info);
    const int c = CountEdge(&colour.info, &colourInfo);
    fault.disarm();
    expectAnswer(fault, r, 0, -1);
    expectAnswer(fault, c, 0, -1);
}

void resolution(AllocationFault& fault) {
    Page gray = strokePage(120, 90, 1), colour = strokePage(120, 90, 3);
    // The page size goes into the request because the start and result steps are called with a
    // null image.
    const auto request = [](const Page& page, int32_t type) {
        tagDETECT_RESOLUTION_INFO r{};
        r.ulSize = kDetectResolutionInfoSize;
        r.lType = type;
        r.lWidth = page.info.lWidth;
        r.lHeight = page.info.lHeight;
        r.lXResolution = r.lYResolution = 300;
        return r;
    };
    tagDETECT_RESOLUTION_INFO once = request(gray, kDetectResAllInOne);
    // One record carries the handle through start, lines, result and release; each step is
    // selected by lType.
    tagDETECT_RESOLUTION_INFO steps = request(colour, kDetectResStart);
    fault.arm();
    const int r = DetectResolution(&gray.info, &once);
    int s = DetectResolution(nullptr, &steps);
    if (s == 0) {
        steps.lType = kDetectResLines;
        s = DetectResolution(&colour.info, &steps);
    }
    if (s == 0) {
        steps.lType = kDetectResResult;
        s = DetectResolution(nullptr, &steps);
    }
    // Also reached when a step failed, so that a handle made by the start is not left behind.
    steps.lType = kDetectResRelease;
    const int released = DetectResolution(nullptr, &steps);
    fault.disarm();
    expectAnswer(fault, r, 0, kDetectResNoMemory);
    expectAnswer(fault, s, 0, kDetectResNoMemory);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(steps.pHandle, nullptr);
}

tagDETECT_GRAY_INFO grayRequest() {
    tagDETECT_GRAY_INFO r{};
    r.ulSize = kDetectGrayInfoSize;
    r.btBinarizeThreshold = 144;
    r.btWhiteThreshold = 230;
    r.btGrayThreshold1 = 89;
    r.btGrayThreshold2 = 174;
    r.lLevel = 2;
    return r;
}

tagDETECT_COLOR_INFO colourRequest(const Page& page) {
    tagDETECT_COLOR_INFO r{};
    r.ulSize = kDetectColorInfoSize;
    r.lWidth = page.info.lWidth;
    r.lHeight = page.info.lHeight;
    r.lXResolution = r.lYResolution = 300;
    return r;
}

void colourAndGray(AllocationFault& fault) {
    Page colour = strokePage(120, 90, 3);
    // Separate records for the direct calls and for DetectColorMode, which works through the two
    // pointers in mode; a handle or result left by one must not reach the other.
    tagDETECT_GRAY_INFO gray = grayRequest(), modeGray = grayRequest();
    tagDETECT_COLOR_INFO detect = colourRequest(colour), modeColour = colourRequest(colour);
    tagDETECT_COLOR_MODE_INFO mode{kDetectColorModeInfoSize, kModeColor | kModeGray | kModeBlackWhite, 0,
                                   &modeColour, &modeGray};
    fault.arm();
    const int g = IsGrayImage(&colour.info, &gray);
    int c = 0;
    // Start and page phase both get the image. The page phase is left out if the start failed, and
    // release comes afterwards in any case.
    for (const int32_t phase : {kColorPhaseStart, kColorPhasePage}) {
        detect.lPhase = phase;
        if (c == 0)
            c = IsColorImage(&colour.info, &detect);
    }
    detect.lPhase = kColorPhaseRelease;
    const int released = IsColorImage(&colour.info, &detect);
    const unsigned m = DetectColorMode(&colour.info, &mode);
    fault.disarm();
    expectAnswer(fault, g, 0, int(kGrayNoMemory));
    expectAnswer(fault, c, 0, kColorNoMemory);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(detect.pHandle, nullptr);
    // DetectColorMode may pass on the code of either detector. Its answer is kept unsigned, as the
    // gray codes are, so the colour code is compared after a cast.
    EXPECT_TRUE(m == 0 || (fault.struck() && (m == kGrayNoMemory || int(m) == kColorNoMemory))) << m;
}

// Failures of these answer through the last-error word.
void expectLastError(const AllocationFault& fault, int error) {
    EXPECT_TRUE(error == 0 || (fault.struck() && error == kKdiNotEnoughMemory)) << error;
}

void contentFrame(AllocationFault& fault) {
    Page page = strokePage(480, 480, 1);
    page.info.lXResolution = page.info.lYResolution = 300;
    tagDETWAKUINFO waku{}, width{};
    waku.ulSize = width.ulSize = kDetWakuInfoSize;
    fault.arm();
    const bool framed = DetectWaku(&page.info, &waku) != nullptr;
    const int wakuError = IpGetLastError();
    const bool found = DetectWidth(&page.info, &width) != nullptr;
    const int widthError = IpGetLastError();
    fault.disarm();
    // A page without a frame answers null with no error.
    EXPECT_TRUE(framed || wakuError == 0 || fault.struck());
    EXPECT_TRUE(found || widthError == 0 || fault.struck());
    expectLastError(fault, wakuError);
    expectLastError(fault, widthError);
}

void blankTest(AllocationFault& fault) {
    Page page = strokePage(120, 90, 1);
    tagGETHISTOGRAMINFO histogram{};
    histogram.ulSize = kHistogramInfoSize;
    tagISBLANKINFO runs{};
    runs.ulSize = kIsBlankInfoSize;
    runs.lLevel = 128;
    runs.srThreshold = {5, 0};
    runs.bDetectWidth = 1;
    runs.ulMode = 0x101;
    // Copied before the first call, so that the two modes start from the same values.
    tagISBLANKINFO counted = runs;
    counted.ulMode = 0;
    fault.arm();
    const int total = GetHistogram(&page.info, &histogram);
    const int totalError = IpGetLastError();
    // The blank verdict is dropped: the error word tells whether the call came through.
    IsBlankPageEx2(&page.info, &runs);
    const int runsError = IpGetLastError();
    IsBlankPageEx2(&page.info, &counted);
    const int countedError = IpGetLastError();
    fault.disarm();
    // The histogram returns the number of pixels counted, 120 * 90 = 10800, so a partial count
    // fails.
    EXPECT_TRUE(total == 120 * 90 || (fault.struck() && total == -1)) << total;
    expectLastError(fault, totalError);
    expectLastError(fault, runsError);
    expectLastError(fault, countedError);
}

// A small page and its raw streams for the exported pipeline.
constexpr int32_t kPageW = 32, kPageH = 64, kPageDpi = 300;

struct PageStreams {
    // The order of the members matters: they are initialised from top to bottom, and the two
    // streams below are coded from front and back.
    std::vector<uint8_t> front = pipeline_test::sidePixels(kPageW, kPageH, 3, 1);
    std::vector<uint8_t> back = pipeline_test::sidePixels(kPageW, kPageH, 3, 2);
    std::vector<uint8_t> simplex =
        qxsim::buildSimplexJpeg({front.data(), kPageW, kPageH, 0, 3, kPageDpi}, pipeline_test::kQuality, 1);
    std::vector<uint8_t> duplex =
        qxsim::buildDuplexJpeg({front.data(), kPageW, kPageH, 0, 3, kPageDpi},
                               {back.data(), kPageW, kPageH, 0, 3, kPageDpi}, pipeline_test::kQuality);
};

const PageStreams& pageStreams() {
    // Built on first use and then shared. The page cases first ask for it before they arm the
    // fault, so the coding is not struck.
    static const PageStreams s;
    return s;
}

// A pipeline answer: one of its result codes, and 0 when memory sufficed.
void expectPipelineAnswer(const AllocationFault& fault, int r) {
    // Relies on the result codes lying in one unbroken range from kIPDone to kIPSequenceError.
    EXPECT_TRUE(r >= Kdi::Rasto::kIPDone && r <= Kdi::Rasto::kIPSequenceError) << r;
    if (!fault.struck()) {
        EXPECT_EQ(r, Kdi::Rasto::kIPDone);
    }
}

void simplexPages(AllocationFault& fault) {
    using namespace Kdi::Rasto;
    using namespace Kdi::Rasto::QXT72;
    tagFILTERSIMPLEXINFO s = pipeline_test::simplexInfo(kPageW, kPageH, 3);
    CImg whole = pipeline_test::rawImage(pageStreams().simplex, kPageW, 3, kPageDpi);
    // Two sets of bands, since the shared pipeline and the own one each get images that no earlier
    // run has touched.
    std::vector<CImg> bands = pipeline_test::rawBands(pageStreams().simplex, 3, kPageW, 3, kPageDpi);
    std::vector<CImg> ownBands = pipeline_test::rawBands(pageStreams().simplex, 3, kPageW, 3, kPageDpi);
    CImg out, bandOut, ownOut;
    fault.arm();
    // A braced list is evaluated from left to right, which the First, Middle, Last order depends
    // on. The calls go on after a failure, so a sequence error is a proper answer for a later
    // band.
    const int r[] = {FilterSimplex(out, whole, &s), FilterSimplexFirst(bandOut, bands[0], &s),
                     FilterSimplexMiddle(bandOut, bands[1], &s), FilterSimplexLast(bandOut, bands[2], &s)};
    void* own = createRasto();
    // Start out as done, so the checks below also hold when a fault kept createRasto from making a
    // pipeline.
    int o[4] = {kIPDone, kIPDone, kIPDone, kIPDone};
    if (own != nullptr) {
        CImg ownWhole = pipeline_test::rawImage(pageStreams().simplex, kPageW, 3, kPageDpi);
        o[0] = FilterSimplex(own, ownOut, ownWhole, &s);
        o[1] = FilterSimplexFirst(own, ownOut, ownBands[0], &s);
        o[2] = FilterSimplexMiddle(own, ownOut, ownBands[1], &s);
        o[3] = FilterSimplexLast(own, ownOut, ownBands[2], &s);
    }
    deleteRasto(own);
    fault.disarm();
    for (const int answer : r)
        expectPipelineAnswer(fault, answer);
    for (const int answer : o)
        expectPipelineAnswer(fault, answer);
}

void duplexPages(AllocationFault& fault) {
    using namespace Kdi::Rasto;
    using namespace Kdi::Rasto::QXT72;
    tagFILTERDUPLEXINFO d = pipeline_test::duplexInfo(kPageW, kPageH, kPageH, 3);
    // A second request for sides that are already separate images in pixel order: the collect mode
    // says so, and the last FilterDuplex call in r takes front and back instead of one raw stream.
    tagFILTERDUPLEXINFO arranged = d;
    tagCOLLECTMODEINFO alreadyArranged{8, kCollectAlreadyArranged};
    arranged.InputImageInfo.ulRGBOrder = 0;
    arranged.FrontSpecialFilterInfo.pCollectArrayInfo = &alreadyArranged;
    // Each raw line holds both sides, hence twice the page width.
    CImg whole = pipeline_test::rawImage(pageStreams().duplex, 2 * kPageW, 3, kPageDpi);
    std::vector<CImg> bands = pipeline_test::rawBands(pageStreams().duplex, 3, 2 * kPageW, 3, kPageDpi);
    std::vector<CImg> ownBands = pipeline_test::rawBands(pageStreams().duplex, 3, 2 * kPageW, 3, kPageDpi);
    CImg ownWhole = pipeline_test::rawImage(pageStreams().duplex, 2 * kPageW, 3, kPageDpi);
    CImg front = chain_test::patternPage(kPageW, kPageH, 3, 1),
         back = chain_test::patternPage(kPageW, kPageH, 3, 2);
    CImg outFront, outBack, bandFront, bandBack, ownFront, ownBack, sideFront, sideBack;
    // Made before arming, unlike in simplexPages, because its offset has to be set before the
    // pages run.
    void* own = createRasto();
    // Sensors at one line, so that the small page keeps its height.
    setOffset(0);
    if (own != nullptr)
        static_cast<CSpecialFilter*>(own)->setOffset(0);
    fault.arm();
    const int r[] = {FilterDuplex(outFront, outBack, whole, &d),
                     FilterDuplexFirst(bandFront, bandBack, bands[0], &d),
                     FilterDuplexMiddle(bandFront, bandBack, bands[1], &d),
                     FilterDuplexLast(bandFront, bandBack, bands[2], &d),
                     FilterDuplex(sideFront, sideBack, front, back, &arranged)};
    int o[4] = {kIPDone, kIPDone, kIPDone, kIPDone};
    if (own != nullptr) {
        o[0] = FilterDuplex(own, ownFront, ownBack, ownWhole, &d);
        o[1] = FilterDuplexFirst(own, ownFront, ownBack, ownBands[0], &d);
        o[2] = FilterDuplexMiddle(own, ownFront, ownBack, ownBands[1], &d);
        o[3] = FilterDuplexLast(own, ownFront, ownBack, ownBands[2], &d);
    }
    fault.disarm();
    deleteRasto(own);
    // The offset outlives the case, so it goes to the value that pipelineSettings uses as well.
    setOffset(-8500);
    for (const int answer : r)
        expectPipelineAnswer(fault, answer);
    for (const int answer : o)
        expectPipelineAnswer(fault, answer);
}

void chainsAlone(AllocationFault& fault) {
    using namespace Kdi::Rasto;
    using namespace Kdi::Rasto::QXT72;
    tagFILTERSIMPLEXINFO s = pipeline_test::simplexInfo(kPageW, kPageH, 3);
    tagFILTERDUPLEXINFO d = pipeline_test::duplexInfo(kPageW, kPageH, kPageH, 3);
    CImg page = chain_test::patternPage(kPageW, kPageH, 3, 3),
         folio = chain_test::patternPage(kPageW, kPageH, 3, 4);
    CImg out, folioOut;
    fault.arm();
    const int r[] = {NormalFilterSimplex(out, page, &s, true), NormalFilterFolio(folioOut, folio, &d)};
    fault.disarm();
    for (const int answer : r)
        expectPipelineAnswer(fault, answer);
}

// The single stages on a page each; what a stage refuses is its own answer.
void singleStages(AllocationFault& fault) {
    using namespace Kdi::Rasto;
    using namespace Kdi::Rasto::QXT72;
    CImg gray = chain_test::patternPage(16, 8, 1), colour = chain_test::patternPage(16, 8, 3);
    CImg front = chain_test::patternPage(16, 8, 3, 1), back = chain_test::patternPage(16, 8, 3, 2), folio;
    fault.arm();
    // The list runs from left to right and most stages work on the same gray image, so each gets
    // what the one before left. Most have null settings, so a refusal is accepted from them.
    const int r[] = {Inverse(gray),
                     ColorToGray(colour),
                     DropOutColor(gray, nullptr),
                     EmphasisColor(gray, nullptr),
                     EraseBackPage(gray, nullptr),
                     GRC(gray, nullptr, Kdi::Rasto::ColorMode{}, false),
                     EmphasisEdge(gray, nullptr),
                     GrayToBinary(gray, nullptr),
                     PutImageOnSide(folio, front, back),
                     TextImageDirection(gray, nullptr),
                     Rotate90x(gray, nullptr),
                     IsBlankPage(gray, nullptr)};
    fault.disarm();
    for (const int answer : r)
        EXPECT_TRUE(answer >= kIPDone && answer <= kIPSequenceError) << answer;
    if (!fault.struck()) {
        // Inverse and ColorToGray take no settings that could be missing, so these two must
        // succeed. The indexes follow the list above.
        EXPECT_EQ(r[0], kIPDone);
        EXPECT_EQ(r[1], kIPDone);
    }
}

void calibration(AllocationFault& fault) {
    using namespace Kdi::Rasto;
    using namespace Kdi::Rasto::QXT72;
    tagADJUSTINFO adjust{};
    adjust.ulSize = kAdjustInfoSize;
    adjust.bDuplex = 1;
    CImg scan = chain_test::patternPage(16, 4, 3), last = chain_test::patternPage(16, 4, 1);
    CImg white = chain_test::patternPage(4, 1, 1), second, front, back;
    fault.arm();
    const int first = AdjustLightFirst(&adjust, 1);
    const int next = AdjustLightNext(scan, &adjust);
    const int lastScan = AdjustLightLast(front, back, last, &adjust);
    const int fix = AdjustLightFix(white, second, &adjust, Kdi::Rasto::kSideFront, nullptr, 0);
    fault.disarm();
    // Any result code will do for the middle scan even without a fault; the other three must be
    // done.
    EXPECT_TRUE(next >= kIPDone && next <= kIPSequenceError) << next;
    expectPipelineAnswer(fault, first);
    expectPipelineAnswer(fault, lastScan);
    expectPipelineAnswer(fault, fix);
}

// A small sheet turned by 2 degrees at 100 dpi.
geotest::Scene smallSheet() {
    geotest::SceneSetup setup;
    // 40 by 50 mm at 100 dpi is about 157 by 197 pixels before the turn.
    setup.widthMm = 40;
    setup.lengthMm = 50;
    setup.skewDegrees = 2;
    setup.xdpi = setup.ydpi = 100;
    return geotest::makeScene(setup);
}

void slantAndSize(AllocationFault& fault) {
    geotest::Scene scene = smallSheet();
    geotest::Kind13 kind13;
    fault.arm();
    const int r = kind13.detect(scene, 64);
    // Works on the request inside kind13, and must answer 0 whether or not the detection got
    // through.
    const int released = ReleaseSlantSizeExHandle(&kind13.request);
    fault.disarm();
    if (!fault.struck()) {
        EXPECT_EQ(r, 0);
    }
    EXPECT_EQ(released, 0);
}

void olderSlantAndSize(AllocationFault& fault) {
    geotest::Scene scene = smallSheet();
    tagKDIIMAGEINFO page = scene.page();
    tagSLANTSIZEINFO one{};
    // The two records carry different sizes: 108 bytes for the first form and 140 for the second.
    one.size = 108;
    tagSLANTSIZEINFO2 two{};
    two.size = 140;
    two.levelDiff1 = two.levelDiff2 = two.cornerMargin = two.windowLines = -1;
    int32_t r1[4], r2[4];
    // Both records go through the same four phases in step. A failed phase does not stop the walk,
    // so the release comes last in each run.
    const int32_t phases[4] = {kSlantSizeInit, kSlantSizeFirstBand, kSlantSizeResult, kSlantSizeRelease};
    fault.arm();
    for (int i = 0; i < 4; ++i) {
        one.phase = two.phase = phases[i];
        r1[i] = DetectSlantAndSize(&page, &one);
        r2[i] = DetectSlantAndSize2(&page, &two);
    }
    // Runs on two after its release. This entry succeeds with any value from 0 up, unlike the
    // phases, whose success is exactly 0.
    const int32_t fit = DetectSlantAndSize3(&page, &two);
    fault.disarm();
    // The top bit is set, so the code is negative as int32_t and cannot be taken for a success.
    constexpr int32_t kNoMemory = static_cast<int32_t>(0x80000002u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(r1[i] == 0 || (fault.struck() && r1[i] < 0)) << r1[i];
        EXPECT_TRUE(r2[i] == 0 || (fault.struck() && r2[i] < 0)) << r2[i];
    }
    EXPECT_TRUE(fit >= 0 || (fault.struck() && fit == kNoMemory)) << fit;
    // The release has to reset the handles in struck runs too, or a later call could take up state
    // that is gone.
    EXPECT_EQ(one.handle, 0u);
    EXPECT_EQ(two.handle, 0u);
}

void pipelineSettings(AllocationFault& fault) {
    using namespace Kdi::Rasto;
    using namespace Kdi::Rasto::QXT72;
    fault.arm();
    setOffset(-8500);
    const int32_t lines = getOffset(600);
    const int32_t dummy = getDummyPixelCount(600);
    const int ocr = setOcrPath("/usr/share/tessdata");
    fault.disarm();
    // -8500 micrometres * 600 / 25400 is -200.8, cut towards zero to -200.
    EXPECT_EQ(lines, -200);
    EXPECT_EQ(dummy, 0);
    EXPECT_TRUE(ocr == 0 || (fault.struck() && ocr == -1)) << ocr;
}

// Each row gives a title, the exported symbols it covers and the function that calls them. C++
// entries are spelled with their full signature, so overloads count one by one; the blank at the
// end of a split literal is part of the name. Rows with an empty list are walked for failing
// allocations like the rest but cover no export.
const EntryCase kCases[] = {
    {"last-error word", {"IpGetLastError", "IpSetLastError"}, lastError},
    {"brightness to slice", {"BrightnessToSlicelevel"}, slices},
    {"JPEG coder",
     {"createErrorMgr", "createDecompErrorMgr", "getLastErrorMsg", "getDcmpLastErrorMsg", "initJpegCompress",
      "compressToJpegFile", "termJpegCompress", "initJpegDecompress", "decompressFromJpegFile",
      "termJpegDecompress"},
     jpegCoder},
    {"image lifetime",
     {"Kdi::Rasto::CImg::CImg()", "Kdi::Rasto::CImg::CImg(Kdi::Rasto::CImg const&)",
      "Kdi::Rasto::CImg::~CImg()", "Kdi::Rasto::CImg::operator=(Kdi::Rasto::CImg const&)",
      "Kdi::Rasto::CImg::attachImg(Kdi::Rasto::CImg&)", "Kdi::Rasto::CImg::deleteImg()"},
     imageLifetime},
    {"image creation",
     {"Kdi::Rasto::CImg::checkInfo(Kdi::tagIMAGEINFO const&)",
      "Kdi::Rasto::CImg::calcMinSync(int, int, int, unsigned int)",
      "Kdi::Rasto::CImg::calcSize(int, int, int, unsigned int)",
      "Kdi::Rasto::CImg::createImg(Kdi::tagIMAGEINFO const&)",
      "Kdi::Rasto::CImg::createImg(int, int, int, int, int, int, int, unsigned int, int, int)",
      "Kdi::Rasto::CImg::createImg(int, int, int, int, int, unsigned int, int, int)",
      "Kdi::Rasto::CImg::createImg(int, int, int, int, int, unsigned int)",
      "Kdi::Rasto::CImg::createImg(int, int, int, int, unsigned int, int, int)",
      "Kdi::Rasto::CImg::createImg(int, int, int, int, unsigned int)",
      "Kdi::Rasto::CImg::createImg(Kdi::Rasto::CImg const&)",
      "Kdi::Rasto::CImg::createJpg(int, int, int, int, int, unsigned int)",
      "Kdi::Rasto::createImgForOverwrite(Kdi::Rasto::CImg&, Kdi::tagIMAGEINFO const&)",
      "Kdi::Rasto::createImgForOverwrite(Kdi::Rasto::CImg&, int, int, int, int, unsigned int, int, int)",
      "Kdi::Rasto::createJpgForOverwrite(Kdi::Rasto::CImg&, int, int, int, int, int, unsigned int)",
      "Kdi::Rasto::releasePooledBlocks()"},
     imageCreation},
    {"image append", {"Kdi::Rasto::CImg::appendImg(Kdi::Rasto::CImg const&)"}, imageAppend},
    {"image to JPEG", {"Kdi::Rasto::CImg::convertToJpg(int)"}, imageToJpeg},
    {"page filters, one side",
     {"Kdi::Rasto::QXT72::FilterSimplex(Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERSIMPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterSimplex(void*, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERSIMPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterSimplexFirst(Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERSIMPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterSimplexFirst(void*, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERSIMPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterSimplexMiddle(Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERSIMPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterSimplexMiddle(void*, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERSIMPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterSimplexLast(Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERSIMPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterSimplexLast(void*, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERSIMPLEXINFO*)",
      "Kdi::Rasto::QXT72::createRasto()", "Kdi::Rasto::QXT72::deleteRasto(void*)"},
     simplexPages},
    {"page filters, two sides",
     {"Kdi::Rasto::QXT72::FilterDuplex(Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERDUPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterDuplex(void*, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERDUPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterDuplexFirst(Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERDUPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterDuplexFirst(void*, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERDUPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterDuplexMiddle(Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERDUPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterDuplexMiddle(void*, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERDUPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterDuplexLast(Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERDUPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterDuplexLast(void*, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERDUPLEXINFO*)",
      "Kdi::Rasto::QXT72::FilterDuplex(Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::CImg&, Kdi::Rasto::QXT72::tagFILTERDUPLEXINFO*)"},
     duplexPages},
    {"normal and folio chains alone",
     {"Kdi::Rasto::QXT72::NormalFilterSimplex(Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERSIMPLEXINFO*, bool)",
      "Kdi::Rasto::QXT72::NormalFilterFolio(Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagFILTERDUPLEXINFO*)"},
     chainsAlone},
    {"single stages",
     {"Kdi::Rasto::QXT72::Inverse(Kdi::Rasto::CImg&)", "Kdi::Rasto::QXT72::ColorToGray(Kdi::Rasto::CImg&)",
      "Kdi::Rasto::QXT72::DropOutColor(Kdi::Rasto::CImg&, Kdi::Rasto::tagDROPOUTCOLORINFO*)",
      "Kdi::Rasto::QXT72::EmphasisColor(Kdi::Rasto::CImg&, Kdi::Rasto::tagEMPHASISCOLORINFO*)",
      "Kdi::Rasto::QXT72::EraseBackPage(Kdi::Rasto::CImg&, Kdi::Rasto::tagERASEBACKPAGEINFO*)",
      "Kdi::Rasto::QXT72::GRC(Kdi::Rasto::CImg&, Kdi::Rasto::tagGRCINFO*, Kdi::Rasto::ColorMode, bool)",
      "Kdi::Rasto::QXT72::EmphasisEdge(Kdi::Rasto::CImg&, Kdi::Rasto::tagEMPHASISEDGEINFO*)",
      "Kdi::Rasto::QXT72::GrayToBinary(Kdi::Rasto::CImg&, Kdi::Rasto::tagGRAYTOBINARYINFO*)",
      "Kdi::Rasto::QXT72::PutImageOnSide(Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&)",
      "Kdi::Rasto::QXT72::TextImageDirection(Kdi::Rasto::CImg&, Kdi::Rasto::tagTEXTIMAGEDIRECTIONINFO*)",
      "Kdi::Rasto::QXT72::Rotate90x(Kdi::Rasto::CImg&, Kdi::Rasto::tagROTATE90XINFO*)",
      "Kdi::Rasto::QXT72::IsBlankPage(Kdi::Rasto::CImg&, Kdi::Rasto::tagBLANKPAGEINFO*)"},
     singleStages},
    {"calibration",
     {"Kdi::Rasto::QXT72::AdjustLightFirst(Kdi::Rasto::QXT72::tagADJUSTINFO*, int)",
      "Kdi::Rasto::QXT72::AdjustLightNext(Kdi::Rasto::CImg&, Kdi::Rasto::QXT72::tagADJUSTINFO*)",
      "Kdi::Rasto::QXT72::AdjustLightLast(Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagADJUSTINFO*)",
      "Kdi::Rasto::QXT72::AdjustLightFix(Kdi::Rasto::CImg&, Kdi::Rasto::CImg&, "
      "Kdi::Rasto::QXT72::tagADJUSTINFO*, Kdi::Rasto::tagSIDE, unsigned char*, unsigned int)"},
     calibration},
    {"pipeline settings",
     {"Kdi::Rasto::QXT72::setOffset(int)", "Kdi::Rasto::QXT72::getOffset(int)",
      "Kdi::Rasto::QXT72::getDummyPixelCount(int)", "Kdi::Rasto::QXT72::setOcrPath(char const*)"},
     pipelineSettings},
    {"edge kernel, gray with parameters", {}, edgeGray},
    {"edge kernel, gray by level", {}, edgeGrayLevel},
    {"edge kernel, pixel-order colour", {}, edgePixelColour},
    {"edge kernel, line-order colour", {}, edgeLineColour},
    {"edge kernel, whole page and the old interface", {}, edgeWholePage},
    {"binarisation handles", {}, binarise},
    {"colour-gap correction", {}, colourGap},
    {"moire-reducing reduction", {}, moire},
    {"shadow removal", {}, shadow},
    {"colour saturation", {}, saturation},
    {"BMP debug writer", {}, bmpFile},
    {"slant and size detection", {"DetectSlantAndSizeEx", "ReleaseSlantSizeExHandle"}, slantAndSize},
    {"older slant and size entries",
     {"DetectSlantAndSize", "DetectSlantAndSize2", "DetectSlantAndSize3"},
     olderSlantAndSize},
    {"text slant", {"DetectTextSlant"}, textSlant},
    {"rotation by four corners",
     {"CreateRotateImageHandle(tagROTATEINFO*)", "GetRotateImagePaperSize(tagROTATEINFO*)",
      "ReleaseRotateImageHandle(tagROTATEINFO*)",
      "RotateImage(tagKDIIMAGEINFO*, tagKDIIMAGEINFO*, tagROTATEINFO*)",
      "RotateImagePage(tagKDIIMAGEINFO*, tagKDIIMAGEINFO*, tagROTATEINFO*)",
      "RotateImagePageAndDetectTextSlant(tagKDIIMAGEINFO*, tagKDIIMAGEINFO*, tagROTATEINFO*)"},
     rotation},
    {"edge counting", {"CountEdge"}, edgeCount},
    {"resolution detection", {"DetectResolution"}, resolution},
    {"colour and gray detection", {"IsGrayImage", "IsColorImage", "DetectColorMode"}, colourAndGray},
    {"content frame", {"DetectWaku", "DetectWidth"}, contentFrame},
    {"blank test and histogram", {"GetHistogram", "IsBlankPageEx2"}, blankTest},
};

TEST(EntryPoints, NoExceptionLeavesAnEntryWhateverAllocationFails) {
    // Has to be alive for the whole walk, so it is declared before the first entry runs.
    frame_test::BlocksThroughTestAllocator blocks;
    qx::test::walkEntries(kCases);
}

TEST(EntryPoints, EveryExportedFunctionHasItsCase) {
    // The same table serves both tests, so a new export needs a row naming it, and that row then
    // runs in the walk above.
    qx::test::expectEveryExportWalked(kCases, RASTO_EXPORT_LIST);
}

} // namespace
