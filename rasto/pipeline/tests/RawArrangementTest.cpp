#include "pipeline/CollectArrayForJpeg.h"
#include "pipeline/DuplexJpegSplit.h"
#include "pipeline/ExtendBitData12To16.h"

#include "JpegStreamBuilder.h"
#include "frame/IPBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <vector>

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;

namespace {

constexpr int kQuality = 80;

// Seeded synthetic side: smooth ramps with small hard-edged blocks, so that
// every MCU row codes differently; even seeds are the negative image.
std::vector<uint8_t> sidePixels(int width, int height, int components, int seed) {
    std::vector<uint8_t> px(size_t(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                const int edge = ((x / 7 + y / 5 + seed) % 3 == 0) ? 40 : 0;
                const int v = std::min(255, 30 + x + y + c * 30 + edge);
                px[(size_t(y) * width + x) * components + c] = uint8_t(seed % 2 == 0 ? 255 - v : v);
            }
    return px;
}

qxsim::SidePixels describe(const std::vector<uint8_t>& px, int width, int height, int components) {
    return {px.data(), width, height, 0, components, 300};
}

// Plain libjpeg decode, for comparison.
std::vector<uint8_t> decodeDirect(const std::vector<uint8_t>& jpg, int* width = nullptr,
                                  int* height = nullptr, bool fancyUpsampling = true) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpg.data(), jpg.size());
    jpeg_read_header(&d, TRUE);
    d.do_fancy_upsampling = fancyUpsampling ? TRUE : FALSE;
    jpeg_start_decompress(&d);
    const size_t stride = size_t(d.output_width) * d.output_components;
    std::vector<uint8_t> out(stride * d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.data() + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &row, 1);
    }
    if (width)
        *width = int(d.output_width);
    if (height)
        *height = int(d.output_height);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

CImg jpegImage(const std::vector<uint8_t>& stream, int32_t width, int32_t spp) {
    CImg img;
    if (img.createJpg(width, 8, spp, 300, 300, static_cast<uint32_t>(stream.size())))
        std::memcpy(static_cast<Kdi::tagIMAGEINFO*>(img)->pImg, stream.data(), stream.size());
    return img;
}

tagCOLLECTARRAYINFO arrangeInfo(int32_t width, int32_t height) {
    return {kCollectArrayInfoSize, {0, 0, 0}, width, height, 0};
}

std::vector<uint8_t> pixelsOf(CImg& img) {
    const Kdi::tagIMAGEINFO* info = img;
    return {info->pImg, info->pImg + size_t(info->lSync) * info->lHeight};
}

// Positions of the restart markers in a stream's entropy data.
std::vector<uint8_t> restartNumbers(const std::vector<uint8_t>& s) {
    std::vector<uint8_t> numbers;
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == 0xFF && s[i + 1] >= 0xD0 && s[i + 1] <= 0xD7)
            numbers.push_back(s[i + 1]);
    return numbers;
}

double meanAbsDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

std::vector<uint8_t> withTrailingRestart(std::vector<uint8_t> s, uint8_t marker) {
    s.insert(s.end() - 2, {0xFF, marker});
    return s;
}

// A two-sided colour page of 3 MCU rows (6 restart intervals).
struct DuplexPage : ::testing::Test {
    static constexpr int W = 48, H = 48; // 3 x 3 MCUs of 16 x 16
    std::vector<uint8_t> frontPx = sidePixels(W, H, 3, 1), backPx = sidePixels(W, H, 3, 2);
    std::vector<uint8_t> stream =
        qxsim::buildDuplexJpeg(describe(frontPx, W, H, 3), describe(backPx, W, H, 3), kQuality);
    std::vector<uint8_t> frontAlone = qxsim::buildSimplexJpeg(describe(frontPx, W, H, 3), kQuality, 1);
    std::vector<uint8_t> backAlone = qxsim::buildSimplexJpeg(describe(backPx, W, H, 3), kQuality, 1);

    int split(const std::vector<uint8_t>& s, std::vector<uint8_t>& f, std::vector<uint8_t>& b) {
        f.assign(s.size(), 0);
        b.assign(s.size(), 0);
        JpegOutput fo{f.data(), f.size()}, bo{b.data(), b.size()};
        const int r = splitDuplexJpeg(s.data(), s.size(), W, fo, bo);
        f.resize(fo.size);
        b.resize(bo.size);
        return r;
    }
};

} // namespace

TEST_F(DuplexPage, StreamAlternatesTheSidesWithRestartsInSequence) {
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(restartNumbers(stream), (std::vector<uint8_t>{0xD0, 0xD1, 0xD2, 0xD3, 0xD4}));
    // Like the scanner's, the frame header states one side's width; only the
    // page record carries the double width.
    int w = 0, h = 0;
    decodeDirect(stream, &w, &h, false);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
}

TEST_F(DuplexPage, SplitGivesEachSideItsOwnStream) {
    std::vector<uint8_t> f, b;
    ASSERT_EQ(split(stream, f, b), kIPDone);
    // Intervals 1, 3, 5 and 2, 4, 6, each side renumbered from D0. The front
    // keeps the marker that led to the last back interval; otherwise each is
    // exactly the side coded alone.
    EXPECT_EQ(restartNumbers(f), (std::vector<uint8_t>{0xD0, 0xD1, 0xD2}));
    EXPECT_EQ(restartNumbers(b), (std::vector<uint8_t>{0xD0, 0xD1}));
    EXPECT_EQ(f, withTrailingRestart(frontAlone, 0xD2));
    EXPECT_EQ(b, backAlone);
}

TEST_F(DuplexPage, CollectorDecodesBothSides) {
    CImg raw = jpegImage(stream, 2 * W, 3);
    CCollectArrayForJpeg collector(true);
    tagCOLLECTARRAYINFO info = arrangeInfo(W, H);
    ASSERT_EQ(collector.IPInterface(raw, &info), kIPDone);
    CImg back;
    collector.getBackImage(back);
    for (CImg* side : {&raw, &back}) {
        const Kdi::tagIMAGEINFO* i = *side;
        EXPECT_EQ(i->lWidth, W);
        EXPECT_EQ(i->lHeight, H);
        EXPECT_EQ(i->lSpp, 3);
        EXPECT_EQ(i->lBps, 8);
        EXPECT_EQ(i->ulRGBOrder, 0u);
        EXPECT_EQ(i->lXResolution, 300);
        EXPECT_EQ(i->tImageSize, uint32_t(i->lSync * H));
    }
    EXPECT_EQ(pixelsOf(raw), decodeDirect(frontAlone));
    EXPECT_EQ(pixelsOf(back), decodeDirect(backAlone));
    // And they are the original sides, up to the coding loss of quality 80
    // (the sides are each other's negative, so a swap would differ by ~100).
    EXPECT_LT(meanAbsDiff(pixelsOf(raw), frontPx), 8.0);
    EXPECT_LT(meanAbsDiff(pixelsOf(back), backPx), 8.0);
}

TEST_F(DuplexPage, SideWidthFrameHeaderIsAcceptedToo) {
    // A stream whose frame header already states one side's width.
    std::vector<uint8_t> s = stream;
    for (size_t i = 0; i + 8 < s.size(); ++i)
        if (s[i] == 0xFF && s[i + 1] == 0xC0) {
            s[i + 7] = 0;
            s[i + 8] = W;
            break;
        }
    std::vector<uint8_t> f, b;
    ASSERT_EQ(split(s, f, b), kIPDone);
    EXPECT_EQ(b, backAlone);
}

TEST_F(DuplexPage, UnusableStreamsAreRefusedAndLeftAsTheyCame) {
    auto findMarker = [](const std::vector<uint8_t>& s, uint8_t m, int nth) {
        for (size_t i = 0; i + 1 < s.size(); ++i)
            if (s[i] == 0xFF && s[i + 1] == m && nth-- == 0)
                return i;
        return size_t(0);
    };
    const size_t sos = findMarker(stream, 0xDA, 0);
    std::vector<uint8_t> wrongNumber = stream;
    wrongNumber[findMarker(stream, 0xD2, 0) + 1] = 0xD3; // a lost interval
    std::vector<uint8_t> oddIntervals(stream.begin(), stream.begin() + findMarker(stream, 0xD4, 0));
    oddIntervals.insert(oddIntervals.end(), {0xFF, 0xD9}); // the last back interval is missing
    std::vector<uint8_t> noEnd(stream.begin(), stream.end() - 2);
    std::vector<uint8_t> loneFF(stream.begin(), stream.begin() + findMarker(stream, 0xD1, 0) + 1);
    std::vector<uint8_t> cutHeader(stream.begin(), stream.begin() + sos + 3);
    const std::vector<uint8_t> noRestarts = qxsim::buildSimplexJpeg(describe(frontPx, W, H, 3), kQuality, 0);

    struct Case {
        const char* what;
        const std::vector<uint8_t>* s;
        int32_t width;
    };
    const Case cases[] = {
        {"restart out of sequence", &wrongNumber, 2 * W},
        {"odd interval count", &oddIntervals, 2 * W},
        {"no end marker", &noEnd, 2 * W},
        {"lone 0xFF at the end", &loneFF, 2 * W},
        {"cut in the header", &cutHeader, 2 * W},
        {"no restart markers", &noRestarts, 2 * W},
        {"odd double width", &stream, 2 * W + 1},
    };
    for (const Case& c : cases) {
        CImg raw = jpegImage(*c.s, c.width, 3);
        const std::vector<uint8_t> before = *c.s;
        CCollectArrayForJpeg collector(true);
        tagCOLLECTARRAYINFO info = arrangeInfo(W, H);
        EXPECT_EQ(collector.IPInterface(raw, &info), kIPBadParameter) << c.what;
        const Kdi::tagIMAGEINFO* i = raw;
        EXPECT_EQ(i->ulRGBOrder, 3u) << c.what;
        ASSERT_EQ(i->tImageSize, before.size()) << c.what;
        EXPECT_EQ(0, std::memcmp(i->pImg, before.data(), before.size())) << c.what;
    }
}

// Rewrites the height stated in a stream's frame header.
std::vector<uint8_t> withStatedHeight(std::vector<uint8_t> s, int height) {
    for (size_t i = 0; i + 8 < s.size(); ++i)
        if (s[i] == 0xFF && s[i + 1] == 0xC0) {
            s[i + 5] = uint8_t(height >> 8);
            s[i + 6] = uint8_t(height & 0xFF);
            break;
        }
    return s;
}

TEST(SimplexJpeg, DecodesAsManyLinesAsTheStreamHolds) {
    constexpr int W = 64, H = 48;
    struct Case {
        int components;
        int restartRows;
        int statedHeight; // what the frame header claims; 0 or 65535: nothing useful
        int32_t expected;
        int32_t lines;
    };
    // Expected heights above the stream's stop at its data; below, they cut it.
    // Colour is coded with half-height chroma, which must stay in step with
    // the luma rows whatever height the header states.
    const Case cases[] = {
        {1, 0, H, 100, 48},  {1, 1, H, 100, 48},    {1, 0, H, 30, 30},  {1, 1, H, 48, 48},
        {3, 1, H, 100, 48},  {3, 0, H, 30, 30},     {3, 1, 0, 48, 48},  {3, 1, 16, 100, 48},
        {3, 1, 200, 48, 48}, {1, 0, 65535, 40, 40}, {3, 0, 0, 100, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.components << " components, header " << c.statedHeight
                                        << ", expected " << c.expected);
        const std::vector<uint8_t> px = sidePixels(W, H, c.components, 3);
        const std::vector<uint8_t> jpg =
            qxsim::buildSimplexJpeg(describe(px, W, H, c.components), kQuality, c.restartRows);
        CImg raw = jpegImage(withStatedHeight(jpg, c.statedHeight), W, c.components);
        CCollectArrayForJpeg collector(false);
        tagCOLLECTARRAYINFO info = arrangeInfo(W, c.expected);
        ASSERT_EQ(collector.IPInterface(raw, &info), kIPDone);
        const Kdi::tagIMAGEINFO* i = raw;
        ASSERT_EQ(i->lHeight, c.lines);
        EXPECT_EQ(i->lSpp, c.components);
        EXPECT_EQ(i->tImageSize, uint32_t(c.lines * i->lSync));
        // Every line but the last is exactly the stream's own. The decoder
        // cannot know that the last line ends the page, so it interpolates
        // that line's half-height colour towards a neutral next row: a few
        // levels on average (a swapped or shifted row would differ by ~100).
        const std::vector<uint8_t> direct = decodeDirect(jpg);
        const size_t line = size_t(i->lSync), body = line * size_t(c.lines - 1);
        EXPECT_EQ(0, std::memcmp(i->pImg, direct.data(), body));
        EXPECT_LT(meanAbsDiff(
                      {i->pImg + body, i->pImg + body + line},
                      {direct.begin() + std::ptrdiff_t(body), direct.begin() + std::ptrdiff_t(body + line)}),
                  8.0);
    }
}

TEST(SimplexJpeg, GarbageIsRefused) {
    std::vector<uint8_t> junk(500, 0x55);
    CImg raw = jpegImage(junk, 64, 1);
    tagCOLLECTARRAYINFO info = arrangeInfo(64, 10);
    CCollectArrayForJpeg collector(false);
    EXPECT_EQ(collector.IPInterface(raw, &info), kIPBadParameter);
    EXPECT_EQ(static_cast<Kdi::tagIMAGEINFO*>(raw)->ulRGBOrder, 3u);
    EXPECT_EQ(collector.IPFirstInterface(raw, &info), kIPNotSupported); // whole pages only
}

TEST(UncompressedRaw, TwoSidedGrayLinesSplitIntoSixteenBitHalves) {
    CImg raw;
    raw.createImg(2000, 3, 8, 1, 0, 300, 300);
    Kdi::tagIMAGEINFO* src = raw;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2000; ++x)
            src->pImg[y * 2000 + x] = uint8_t(x < 1000 ? x : x + 7);
    CCollectArrayForJpeg collector(true);
    tagCOLLECTARRAYINFO info = arrangeInfo(1000, 3);
    ASSERT_EQ(collector.IPInterface(raw, &info), kIPDone);
    CImg back;
    collector.getBackImage(back);
    for (CImg* side : {&raw, &back}) {
        const Kdi::tagIMAGEINFO* i = *side;
        EXPECT_EQ(i->lWidth, 1000);
        EXPECT_EQ(i->lBps, 16);
        EXPECT_EQ(i->lSync, 2000);
        EXPECT_EQ(i->lHeight, 3);
    }
    const auto* f = reinterpret_cast<const uint16_t*>(static_cast<Kdi::tagIMAGEINFO*>(raw)->pImg);
    const auto* b = reinterpret_cast<const uint16_t*>(static_cast<Kdi::tagIMAGEINFO*>(back)->pImg);
    EXPECT_EQ(f[0], 0);
    EXPECT_EQ(f[255], 255);
    EXPECT_EQ(f[256], 0);
    EXPECT_EQ(b[0], uint16_t((1000 + 7) & 0xFF));
    EXPECT_EQ(b[2 * 1000 + 999], uint16_t((1999 + 7) & 0xFF)); // last pixel of the last line
}

TEST(UncompressedRaw, RefusedLayouts) {
    CImg oddSync;
    oddSync.createImg(2000, 2, 2001, 8, 1, 0);
    CCollectArrayForJpeg duplex(true);
    tagCOLLECTARRAYINFO info = arrangeInfo(1000, 2);
    EXPECT_EQ(duplex.IPInterface(oddSync, &info), kIPBadParameter);

    CImg narrow;
    narrow.createImg(100, 2, 8, 3, 0);
    CCollectArrayForJpeg simplex(false);
    tagCOLLECTARRAYINFO wide = arrangeInfo(101, 2); // wider than the lines
    EXPECT_EQ(simplex.IPInterface(narrow, &wide), kIPBadParameter);
    EXPECT_EQ(static_cast<Kdi::tagIMAGEINFO*>(narrow)->lBps, 8);
}

TEST(UncompressedRaw, CollectorTakesOnlyItsOwnRecordSize) {
    CImg image;
    for (const bool duplex : {false, true}) {
        CCollectArrayForJpeg collector(duplex);
        // A shorter record on the heap: reading past its size word shows.
        auto shorter = std::make_unique<uint32_t[]>(5);
        shorter[0] = 20;
        EXPECT_EQ(collector.setInfo(image, shorter.get()), kIPBadParameter) << duplex;
        tagCOLLECTARRAYINFO info = arrangeInfo(10, 2);
        info.ulSize = 24;
        EXPECT_EQ(collector.setInfo(image, &info), kIPBadParameter) << duplex;
        EXPECT_EQ(collector.setInfo(image, nullptr), kIPBadParameter) << duplex;
        info.ulSize = kCollectArrayInfoSize;
        EXPECT_EQ(collector.setInfo(image, &info), kIPDone) << duplex;
    }
}

TEST(UncompressedRaw, RawDepthsTheArrangementTakes) {
    // 8- and 12-bit raw lines hold one byte per sample; a bilevel line would
    // be read past its end and 16-bit lines are already arranged.
    struct Case {
        int32_t bps;
        int result;
    };
    for (const Case& c :
         {Case{8, kIPDone}, Case{12, kIPDone}, Case{1, kIPBadParameter}, Case{16, kIPBadParameter}}) {
        for (bool duplex : {false, true}) {
            CImg raw;
            raw.createImg(64, 2, c.bps, 1, 0, 300, 300);
            CCollectArrayForJpeg collector(duplex);
            tagCOLLECTARRAYINFO info = arrangeInfo(duplex ? 32 : 64, 2);
            EXPECT_EQ(collector.IPInterface(raw, &info), c.result) << c.bps << " bits, duplex " << duplex;
            EXPECT_EQ(static_cast<Kdi::tagIMAGEINFO*>(raw)->lBps, c.result == kIPDone ? 16 : c.bps);
        }
    }
}

TEST(UncompressedRaw, SimplexColourLinesWiden) {
    CImg raw;
    raw.createImg(4, 2, 8, 3, 1, 200, 200); // line order: 6 plane rows of 4 bytes
    Kdi::tagIMAGEINFO* src = raw;
    for (uint32_t i = 0; i < src->tImageSize; ++i)
        src->pImg[i] = uint8_t(i * 10);
    CCollectArrayForSimplex collector;
    tagCOLLECTARRAYINFO info = arrangeInfo(4, 2);
    ASSERT_EQ(collector.IPInterface(raw, &info), kIPDone);
    const Kdi::tagIMAGEINFO* out = raw;
    EXPECT_EQ(out->lSync, 8);
    EXPECT_EQ(out->ulRGBOrder, 1u);
    EXPECT_EQ(out->tImageSize, 48u);
    const auto* w = reinterpret_cast<const uint16_t*>(out->pImg);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(w[i], uint16_t(uint8_t(i * 10)));
}

TEST(ExtendBitData, OnlyTwelveBitImagesChange) {
    CExtendBitData12To16 stage;
    tagCOLLECTARRAYINFO info = arrangeInfo(10, 1);
    CImg eight;
    eight.createImg(10, 1, 8, 1, 0);
    const unsigned char* block = static_cast<Kdi::tagIMAGEINFO*>(eight)->pImg;
    EXPECT_EQ(stage.IPInterface(eight, &info), kIPDone);
    EXPECT_EQ(static_cast<Kdi::tagIMAGEINFO*>(eight)->pImg, block);

    CImg twelve;
    twelve.createImg(10, 1, 12, 3, 0); // 45 bytes per line
    ASSERT_EQ(stage.IPInterface(twelve, &info), kIPDone);
    EXPECT_EQ(static_cast<Kdi::tagIMAGEINFO*>(twelve)->lBps, 16);
    EXPECT_EQ(static_cast<Kdi::tagIMAGEINFO*>(twelve)->lSync, 60);

    tagCOLLECTARRAYINFO wrong = info;
    wrong.ulSize = 24;
    EXPECT_EQ(stage.IPInterface(eight, &wrong), kIPBadParameter);
    EXPECT_EQ(stage.IPInterface(eight, nullptr), kIPBadParameter);
}

TEST_F(DuplexPage, BandsOfAStreamAreGatheredIntoOnePage) {
    // The data source hands the stream over in chunks of any size; the
    // collector's controller gathers them and decodes at the last band.
    CIPController<CCollectArrayForJpeg> controller;
    controller.ensureStage(kModeCollect, true);
    tagCOLLECTARRAYINFO info = arrangeInfo(W, H);
    const size_t cuts[] = {0, 100, stream.size() / 2, stream.size()};
    const int states[] = {kBandFirst, kBandMiddle, kBandLast};
    CImg band;
    for (int i = 0; i < 3; ++i) {
        band = jpegImage(std::vector<uint8_t>(stream.begin() + std::ptrdiff_t(cuts[i]),
                                              stream.begin() + std::ptrdiff_t(cuts[i + 1])),
                         2 * W, 3);
        ASSERT_EQ(runStage(controller, band, &info, states[i]), kIPDone) << i;
    }
    CImg back;
    controller.stage()->getBackImage(back);
    EXPECT_EQ(pixelsOf(band), decodeDirect(frontAlone));
    EXPECT_EQ(pixelsOf(back), decodeDirect(backAlone));
}

TEST_F(DuplexPage, BuilderRefusesSidesThatDoNotMatch) {
    const std::vector<uint8_t> shorter = sidePixels(W, H - 16, 3, 2);
    EXPECT_TRUE(qxsim::buildDuplexJpeg(describe(frontPx, W, H, 3), describe(shorter, W, H - 16, 3), kQuality)
                    .empty());
    EXPECT_TRUE(qxsim::buildSimplexJpeg(qxsim::SidePixels{}, kQuality, 1).empty());
}

TEST_F(DuplexPage, EveryCutOfTheStreamIsRefused) {
    // Under the address sanitizer this also proves that no cut is read past.
    for (size_t n = 0; n < stream.size(); ++n) {
        const std::vector<uint8_t> cut(stream.begin(), stream.begin() + std::ptrdiff_t(n));
        std::vector<uint8_t> f, b;
        ASSERT_EQ(split(cut, f, b), kIPBadParameter) << n;
    }
}

TEST(SimplexJpeg, CutStreamsNeverFailBadly) {
    constexpr int W = 32, H = 32;
    const std::vector<uint8_t> px = sidePixels(W, H, 3, 5);
    const std::vector<uint8_t> jpg = qxsim::buildSimplexJpeg(describe(px, W, H, 3), kQuality, 0);
    for (size_t n = 0; n < jpg.size(); n += 7) {
        CImg raw = jpegImage(std::vector<uint8_t>(jpg.begin(), jpg.begin() + std::ptrdiff_t(n)), W, 3);
        const int r = CCollectArrayForJpeg::DecompressJpeg(raw, H);
        ASSERT_TRUE(r == kIPDone || r == kIPBadParameter) << n;
        const Kdi::tagIMAGEINFO* i = raw;
        if (r == kIPDone) {
            EXPECT_LE(i->lHeight, H) << n; // only lines with data
        } else if (n > 0) {
            EXPECT_EQ(i->ulRGBOrder, 3u) << n; // left as it came
            EXPECT_EQ(0, std::memcmp(i->pImg, jpg.data(), n)) << n;
        }
    }
}
