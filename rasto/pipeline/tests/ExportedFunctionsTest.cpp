/*
 * Runs the exported functions on small synthetic pages, from a raw JPEG stream or scan to the
 * finished image. Expected pages come from decoding the same stream directly, so the tests need no
 * stored images. A success consumes the input and replaces the output, while a failure has to
 * leave both as the caller had them; marker images in the outputs make either case visible. The
 * sensor offset and the special filter are shared by the whole process, so page tests set the
 * offset before they start.
 */
#include "pipeline/RastoQXT72.h"

#include "PipelineFixture.h"
#include "frame/tests/FailingAlloc.h"
#include "pipeline/CollectArrayForJpeg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace pipeline_test;
using chain_test::patternPage;

namespace {

// A colour page of 5 MCU rows and its stream; dimensions keep the test fast.
constexpr int W = 64, H = 240, kDpi = 300;

// Members are initialised in declaration order, and both streams are encoded from the pixel
// buffers, so front and back must stay declared before them.
struct Streams {
    std::vector<uint8_t> front = sidePixels(W, H, 3, 1), back = sidePixels(W, H, 3, 2);
    std::vector<uint8_t> simplex = qxsim::buildSimplexJpeg({front.data(), W, H, 0, 3, kDpi}, kQuality, 1);
    std::vector<uint8_t> duplex =
        qxsim::buildDuplexJpeg({front.data(), W, H, 0, 3, kDpi}, {back.data(), W, H, 0, 3, kDpi}, kQuality);
};

const Streams& streams() {
    // Encoded once on first use and then shared read-only, so tests must work on copies.
    static const Streams s;
    return s;
}

// The sides as the raw-data collector alone decodes them.
void decodeSides(CImg& front, CImg& back) {
    // A two-sided stream carries both sides next to each other, hence twice the page width. Once
    // the collector has run, raw holds the front, and the back is fetched from the collector.
    CImg raw = rawImage(streams().duplex, 2 * W, 3, kDpi);
    tagCOLLECTARRAYINFO record{kCollectArrayInfoSize, {0, 0, 0}, W, H, 0};
    CCollectArrayForJpeg collector(true);
    // A failed assertion leaves just this helper; the calling test goes on with whatever the two
    // images hold.
    ASSERT_EQ(collector.IPInterface(raw, &record), kIPDone);
    front.attachImg(raw);
    collector.getBackImage(back);
}

// An image the caller had in its output before the call.
CImg marker() {
    // At 3 by 2 gray pixels it cannot be mistaken for a finished page.
    return patternPage(3, 2, 1, 42);
}

struct PageFixture : ::testing::Test {
    // Sets the offset again for each page test, since another test may have left a different one.
    // At 300 dpi, -8500 stands for 100 lines between the sensors.
    void SetUp() override { setOffset(-8500); }
};

} // namespace

TEST(ExportedPipeline, OffsetDummyPixelsAndOcrPath) {
    // A new pipeline starts at the scanner's sensor distance.
    void* rasto = createRasto();
    ASSERT_NE(rasto, nullptr);
    // The new object has its own starting offset, before any setOffset call in this test.
    EXPECT_EQ(static_cast<CSpecialFilter*>(rasto)->offsetLines(600), -200);
    deleteRasto(rasto);
    // Deleting null is accepted and does nothing.
    deleteRasto(nullptr);

    struct Case {
        int32_t micrometres, dpi, lines;
    };
    // Lines are micrometres * dpi / 25400 with the fraction dropped toward zero: -8500 at 200 dpi
    // is -66.9 and gives -66, and 1000 at 300 dpi is 11.8 and gives 11.
    for (const Case& c : {Case{-8500, 600, -200}, Case{-8500, 300, -100}, Case{-8500, 200, -66},
                          Case{1000, 300, 11}, Case{-1000, 300, -11}}) {
        setOffset(c.micrometres);
        EXPECT_EQ(getOffset(c.dpi), c.lines) << c.micrometres << " at " << c.dpi;
    }
    // Undoes the loop's last value, because the offset outlives this test.
    setOffset(-8500);
    for (int32_t r : {0, 300, -1, 600})
        EXPECT_EQ(getDummyPixelCount(r), 0);
    // A path that is too long is refused in the same way as a null one, with -1.
    EXPECT_EQ(setOcrPath(std::string(1024, 'x').c_str()), -1);
    EXPECT_EQ(setOcrPath(nullptr), -1);
    EXPECT_EQ(setOcrPath("/usr/share/tessdata"), 0);
}

TEST_F(PageFixture, RawStreamBecomesTheFinishedPage) {
    tagFILTERSIMPLEXINFO s = simplexInfo(W, H, 3);
    CImg in = rawImage(streams().simplex, W, 3, kDpi), out = marker();
    ASSERT_EQ(FilterSimplex(out, in, &s), kIPDone);
    // Success takes the input away from the caller; the result is in out, where the marker was.
    EXPECT_TRUE(in.isNull());
    const Kdi::tagIMAGEINFO& page = info(out);
    EXPECT_EQ(page.lWidth, W);
    EXPECT_EQ(page.lHeight, H);
    EXPECT_EQ(page.lSpp, 3);
    EXPECT_EQ(page.ulRGBOrder, 0u);
    CImg decoded = rawImage(streams().simplex, W, 3, kDpi);
    // With no filters asked for, the finished page must equal the plain decoding of the same
    // stream byte for byte.
    ASSERT_EQ(CCollectArrayForJpeg::DecompressJpeg(decoded, H), kIPDone);
    EXPECT_EQ(bytesOf(out), bytesOf(decoded));
}

TEST_F(PageFixture, WholePageAndBandsGiveTheSamePages) {
    tagFILTERSIMPLEXINFO s = simplexInfo(W, H, 3);
    CImg whole = rawImage(streams().simplex, W, 3, kDpi), wholeOut;
    ASSERT_EQ(FilterSimplex(wholeOut, whole, &s), kIPDone);
    std::vector<CImg> bands = rawBands(streams().simplex, 4, W, 3, kDpi);
    ASSERT_EQ(bands.size(), 4u);
    CImg out;
    for (size_t i = 0; i < bands.size(); ++i) {
        // The first band opens the page and the last one closes it; each band in between goes
        // through the middle call.
        const int r = i == 0                 ? FilterSimplexFirst(out, bands[i], &s)
                      : i + 1 < bands.size() ? FilterSimplexMiddle(out, bands[i], &s)
                                             : FilterSimplexLast(out, bands[i], &s);
        ASSERT_EQ(r, kIPDone) << "band " << i;
        // Earlier bands deliver nothing, and the finished page appears with the last one.
        EXPECT_EQ(out.isNull(), i + 1 < bands.size()) << "band " << i;
    }
    EXPECT_EQ(bytesOf(out), bytesOf(wholeOut));

    // Two sides, with the front losing the 100 lines between the sensors.
    tagFILTERDUPLEXINFO d = duplexInfo(W, H, H - 100, 3);
    CImg raw = rawImage(streams().duplex, 2 * W, 3, kDpi), front, back;
    ASSERT_EQ(FilterDuplex(front, back, raw, &d), kIPDone);
    CImg decodedFront, decodedBack;
    decodeSides(decodedFront, decodedBack);
    ASSERT_EQ(info(front).lHeight, H - 100);
    ASSERT_EQ(info(back).lHeight, H - 100);
    for (int32_t y : {0, 57, H - 101}) {
        EXPECT_EQ(row(front, y), row(decodedFront, y + 100)) << "front line " << y;
        EXPECT_EQ(row(back, y), row(decodedBack, y)) << "back line " << y;
    }
    std::vector<CImg> duplexBands = rawBands(streams().duplex, 3, 2 * W, 3, kDpi);
    // Markers show that the earlier band calls empty the outputs, which images that were empty
    // from the start could not.
    CImg bandFront = marker(), bandBack = marker();
    ASSERT_EQ(FilterDuplexFirst(bandFront, bandBack, duplexBands[0], &d), kIPDone);
    ASSERT_EQ(FilterDuplexMiddle(bandFront, bandBack, duplexBands[1], &d), kIPDone);
    EXPECT_TRUE(bandFront.isNull());
    EXPECT_TRUE(bandBack.isNull());
    ASSERT_EQ(FilterDuplexLast(bandFront, bandBack, duplexBands[2], &d), kIPDone);
    EXPECT_EQ(bytesOf(bandFront), bytesOf(front));
    EXPECT_EQ(bytesOf(bandBack), bytesOf(back));
}

TEST_F(PageFixture, FailuresLeaveTheCallersImagesAsTheyWere) {
    // Counter-clockwise quarter turns are not handled: the front asks for one
    // with -90, the back (whose turns run the other way) with 450.
    tagROTATE90XINFO rotation{kRotate90xInfoSize, -90};
    tagROTATE90XINFO backRotation{kRotate90xInfoSize, 450};
    struct Case {
        const char* what;
        // Spoils one setting of an otherwise valid record, so each case has a single cause of
        // failure.
        std::function<void(tagFILTERSIMPLEXINFO&)> spoil;
        int expected;
    };
    const Case cases[] = {
        {"a turn the stage does not handle",
         [&](tagFILTERSIMPLEXINFO& s) { s.NormalFilterInfo.pRotate90xInfo = &rotation; }, kIPNotSupported},
        {"a record of another size", [](tagFILTERSIMPLEXINFO& s) { s.ulSize = 200; }, kIPBadParameter},
        {"a normal-filter block of another size",
         [](tagFILTERSIMPLEXINFO& s) { s.NormalFilterInfo.ulSize = 60; }, kIPBadParameter},
        {"settings that cannot be combined",
         [](tagFILTERSIMPLEXINFO& s) {
             // Static because the record keeps pointers to these blocks and is used after the
             // lambda has returned.
             static tagGRAYTOBINARYINFO binary{kGrayToBinaryInfoSize, 8, 128, 128};
             static tagERASEBACKPAGEINFO erase{kEraseBackPageInfoSize, 1, 30};
             s.NormalFilterInfo.pGrayToBinaryInfo = &binary;
             s.NormalFilterInfo.pEraseBackPageInfo = &erase;
         },
         kIPSequenceError},
        {"a page the stage refuses", [](tagFILTERSIMPLEXINFO& s) { s.NormalFilterInfo.bInverse = 1; },
         kIPBadParameter},
    };
    CImg untouched = marker();
    const auto markerBytes = bytesOf(untouched);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tagFILTERSIMPLEXINFO s = simplexInfo(W, H, 3);
        c.spoil(s);
        // The second pass hands the whole stream to the last-band call with no first band before
        // it; it must fail with the same code and the same care for the images.
        for (int band = 0; band < 2; ++band) {
            CImg in = rawImage(streams().simplex, W, 3, kDpi), out = marker();
            const int r = band == 0 ? FilterSimplex(out, in, &s) : FilterSimplexLast(out, in, &s);
            EXPECT_EQ(r, c.expected);
            // The stream must come back undecoded, and still be marked as JPEG, so that the caller
            // can try again with other settings.
            EXPECT_EQ(bytesOf(in), streams().simplex);
            EXPECT_EQ(info(in).ulRGBOrder, Kdi::kOrderJpeg);
            EXPECT_EQ(bytesOf(out), markerBytes);
        }
    }
    // No record at all.
    CImg in = rawImage(streams().simplex, W, 3, kDpi), out = marker(), outBack = marker(), inBack = marker();
    EXPECT_EQ(FilterSimplex(out, in, nullptr), kIPBadParameter);
    EXPECT_EQ(FilterDuplex(out, outBack, in, inBack, nullptr), kIPBadParameter);
    // This overload takes the pipeline handle first; a null handle together with a null record is
    // refused as well.
    EXPECT_EQ(FilterSimplex(nullptr, out, in, nullptr), kIPBadParameter);
    EXPECT_EQ(bytesOf(in), streams().simplex);
    // Both outputs began as the same marker, so a change to either one alone would show here.
    EXPECT_EQ(bytesOf(out), bytesOf(outBack));
    // Both given sides come back when a two-sided page fails.
    tagFILTERDUPLEXINFO d = duplexInfo(W, H, H, 3);
    // Just the back asks for the unsupported turn, yet the front has to be returned unchanged too.
    d.BackNormalFilterInfo.pRotate90xInfo = &backRotation;
    CImg front = patternPage(W, H, 3, 1), back = patternPage(W, H, 3, 2);
    d.InputImageInfo.ulRGBOrder = 0;
    // The sides are passed as two separate pixel images, so the record says they are already
    // arranged and carry no JPEG order.
    tagCOLLECTMODEINFO arranged{8, kCollectAlreadyArranged};
    d.FrontSpecialFilterInfo.pCollectArrayInfo = &arranged;
    const auto frontBytes = bytesOf(front), backBytes = bytesOf(back);
    EXPECT_EQ(FilterDuplex(out, outBack, front, back, &d), kIPNotSupported);
    EXPECT_EQ(bytesOf(front), frontBytes);
    EXPECT_EQ(bytesOf(back), backBytes);
}

TEST_F(PageFixture, BandThatDoesNotFitThePageIsRefused) {
    tagFILTERSIMPLEXINFO s = simplexInfo(W, H, 3);
    std::vector<CImg> bands = rawBands(streams().simplex, 3, W, 3, kDpi);
    CImg out = marker();
    ASSERT_EQ(FilterSimplexFirst(out, bands[0], &s), kIPDone);
    // A band of a two-sided stream in the middle of a one-sided page.
    CImg stray = rawImage(streams().duplex, 2 * W, 3, kDpi), strayOut = marker();
    const auto before = bytesOf(strayOut);
    // The stray band is twice as wide as the open page. Refusing it must leave the page's
    // collected lines alone, which the remaining bands then prove.
    EXPECT_EQ(FilterSimplexMiddle(strayOut, stray, &s), kIPBadParameter);
    EXPECT_EQ(bytesOf(stray), streams().duplex);
    EXPECT_EQ(bytesOf(strayOut), before);
    // The page goes on with its own bands.
    ASSERT_EQ(FilterSimplexMiddle(out, bands[1], &s), kIPDone);
    ASSERT_EQ(FilterSimplexLast(out, bands[2], &s), kIPDone);
    // The full height shows that no line was lost or added by the refused band.
    EXPECT_EQ(info(out).lHeight, H);
}

TEST_F(PageFixture, OutOfMemoryLeavesTheImagesAndTheNextPageWorks) {
    tagFILTERSIMPLEXINFO s = simplexInfo(W, H, 3);
    CImg in = rawImage(streams().simplex, W, 3, kDpi), out = marker();
    const auto before = bytesOf(out);
    int r;
    {
        // The stream and its copy fit; the decoded page does not.
        frame_test::FailAllocationsFrom guard(size_t(W) * H * 3);
        // Allocations of 64 * 240 * 3 = 46080 bytes or more fail here. The guard ends with this
        // block, so the later call can allocate again.
        r = FilterSimplex(out, in, &s);
    }
    EXPECT_EQ(r, kIPOutOfMemory);
    EXPECT_EQ(bytesOf(in), streams().simplex);
    EXPECT_EQ(bytesOf(out), before);
    // The same input works a second time, which shows that the failure gave it back complete and
    // left no half-built page behind.
    EXPECT_EQ(FilterSimplex(out, in, &s), kIPDone);
}

TEST(ExportedPipeline, SingleStagesWorkInPlace) {
    CImg gray = patternPage(16, 4, 1);
    auto expected = bytesOf(gray);
    // Inversion maps each sample b to 255 - b, so 0 becomes 255.
    for (uint8_t& b : expected)
        b = uint8_t(255 - b);
    EXPECT_EQ(Inverse(gray), kIPDone);
    EXPECT_EQ(bytesOf(gray), expected);
    CImg colour = patternPage(16, 4, 3);
    EXPECT_EQ(ColorToGray(colour), kIPDone);
    // The image object is reused: three channels become one in the caller's own image.
    EXPECT_EQ(info(colour).lSpp, 1);
    tagBLANKPAGEINFO blank{kBlankPageInfoSize, 10, 1};
    EXPECT_EQ(IsBlankPage(gray, &blank), kIPDone);
    EXPECT_EQ(blank.bBlankPage, 1) << "a page this small has fewer edges than the threshold";
    // Stages that need settings refuse a null record instead of falling back to defaults.
    for (int r : {EmphasisEdge(gray, nullptr), GrayToBinary(gray, nullptr), TextImageDirection(gray, nullptr),
                  IsBlankPage(gray, nullptr)})
        EXPECT_EQ(r, kIPBadParameter);
}

TEST(ExportedPipeline, CalibrationScanBecomesOneLinePerSide) {
    // Both sides side by side, 8 pixels each, 4 lines of 8-bit gray.
    CImg in;
    in.createImg(16, 4, 8, 1, 0, 300, 300);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 16; ++x)
            info(in).pImg[y * 16 + x] = uint8_t((x < 8 ? 10 : 100) + x + 2 * y);
    tagADJUSTINFO adjust{};
    adjust.ulSize = kAdjustInfoSize;
    adjust.bDuplex = 1;
    CImg front, back;
    // Splits the scan down the middle and averages each column over the four lines, widening the
    // 8-bit samples to 16 bits.
    ASSERT_EQ(AdjustLightLast(front, back, in, &adjust), kIPDone);
    EXPECT_TRUE(in.isNull());
    for (CImg* side : {&front, &back}) {
        EXPECT_EQ(info(*side).lWidth, 8);
        EXPECT_EQ(info(*side).lHeight, 1);
        EXPECT_EQ(info(*side).lBps, 16);
    }
    // Means over the lines 0, 2, 4, 6 added to each column: +3.
    const auto* f = reinterpret_cast<const uint16_t*>(info(front).pImg);
    const auto* b = reinterpret_cast<const uint16_t*>(info(back).pImg);
    // The front's first column is 10 + 0 plus the mean of 3. The back's first is scan column 8, so
    // 100 + 8 + 3 = 111.
    EXPECT_EQ(f[0], 13);
    EXPECT_EQ(f[7], 20);
    EXPECT_EQ(b[0], 111);
    EXPECT_EQ(b[7], 118);

    // The white reference gives the side its platen colour.
    CImg white;
    white.createImg(4, 1, 8, 1, 0, 300, 300);
    std::memset(info(white).pImg, 190, 4);
    CImg second;
    // The empty second line and the missing curve block are both accepted here; the white line
    // alone is enough.
    EXPECT_EQ(AdjustLightFix(white, second, &adjust, kSideFront, nullptr, 0), kIPDone);
    // The shading lands in the process-wide filter and stays there after this test. It is checked
    // for null before it is used.
    ASSERT_NE(SpecialFilter.shading(kSideFront), nullptr);
    EXPECT_EQ(SpecialFilter.shading(kSideFront)->platenColor().gray, 190);
    tagADJUSTINFO wrong = adjust;
    wrong.ulSize = 64;
    // The record's size is checked before calibration starts, and the copy keeps the valid record
    // intact for the other calls.
    EXPECT_EQ(AdjustLightFirst(&wrong, 1), kIPBadParameter);
    EXPECT_EQ(AdjustLightFix(white, second, nullptr, kSideFront, nullptr, 0), kIPBadParameter);
}
