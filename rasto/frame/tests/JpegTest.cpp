/*
 * Tests JPEG coding on two levels: CImg and CImgJpg, which either replace an image's block or
 * leave the image as it was, and the coder functions beneath them, which work on libjpeg structs
 * owned by the caller. Pages are painted, coded with convertToJpg, and the resulting bytes are
 * then cut, damaged or given a false header before being decoded again. decode() runs the lower
 * level in its required order of error manager, init, read and term, and gathers return codes,
 * pixels and message. Failure messages belong to the calling thread and stay until the next one is
 * written, which several tests depend on.
 */
#include "FailingAlloc.h"
#include "ImageRecord.h"
#include "foundation/ByteOrder.h"
#include "frame/ImgJpg.h"
#include "frame/PixelBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using frame_test::rec;
using Kdi::tagIMAGEINFO;
using Kdi::Rasto::CImg;
using Kdi::Rasto::CImgJpg;

namespace {

// Smooth content keeps the coding error small and predictable; noisy content
// makes the entropy-coded data outweigh the headers.
void makeGradient(CImg& img, int32_t width, int32_t height, int32_t spp, int32_t dpi, bool noisy = false) {
    ASSERT_TRUE(img.createImg(width, height, 8, spp, 0, dpi, dpi));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t s = 0; s < spp; ++s) {
                // The ramp must not wrap, since a jump from 255 to 0 is a hard edge that JPEG
                // codes badly. For 120 x 80 with three samples it peaks at (119 + 79) / 2 + 80 =
                // 179. The noisy formula is masked to a byte instead.
                const int32_t v =
                    noisy ? ((x * 37 + y * 91 + s * 13) ^ (x * y)) & 0xFF : (x + y) / 2 + 40 * s;
                // Rows start at multiples of lSync, the stride the record gives, and not at an
                // assumed width * spp.
                rec(img).pImg[y * rec(img).lSync + x * spp + s] = static_cast<unsigned char>(v);
            }
        }
    }
}

// Outcome of one decode. init, read and term are the coder's return codes with 0 for success; a
// step that was not reached also shows 0, so init has to be checked first, then read. message is
// filled after success too, because a warning leaves text without a failure code.
struct Decoded {
    int init = 0, read = 0, term = 0;
    int width = 0, height = 0, components = 0;
    std::vector<unsigned char> pixels;
    std::string message;
};

// Decodes a stream with the coder functions alone, without CImg. lines is the number of lines
// wanted, whatever the header says, and sizes the pixel buffer.
Decoded decode(const unsigned char* data, unsigned long size, int lines) {
    Decoded d;
    jpeg_decompress_struct coder{};
    jpeg_error_mgr err{};
    jmp_buf jump;
    // The coder is given the addresses of err and jump, so both must live as long as it is in use.
    // This has to come before init, whose errors are already reported through them.
    createDecompErrorMgr(&coder, &err, &jump);
    d.init = initJpegDecompress(&coder, data, size, lines);
    if (d.init == 0) {
        d.width = static_cast<int>(coder.output_width);
        d.height = static_cast<int>(coder.output_height);
        d.components = coder.output_components;
        // The buffer has no padding, so the stride is exactly the samples of one line; anything
        // smaller is refused by the read.
        const int stride = d.width * d.components;
        d.pixels.assign(std::size_t(stride) * lines, 0);
        d.read = decompressFromJpegFile(&coder, stride, lines, d.pixels.data());
        // The coder is finished only after a successful read.
        if (d.read == 0) {
            d.term = termJpegDecompress(&coder);
        }
    }
    // Copied at once, because the next decode on this thread may overwrite the text.
    d.message = getDcmpLastErrorMsg();
    return d;
}

// Returns the largest difference between two bytes at the same position, or 0 for an empty range,
// so callers check the sizes separately.
int maxDifference(const unsigned char* a, const unsigned char* b, std::size_t n) {
    int worst = 0;
    for (std::size_t i = 0; i < n; ++i) {
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

// Quality 90 on a gentle ramp: the fast integer DCT stays within a few levels.
constexpr int kRampTolerance = 8;

} // namespace

TEST(ImgJpg, ColourPageBecomesItsJpegCoding) {
    CImg page;
    makeGradient(page, 120, 80, 3, 300);
    // Conversion replaces the page's block, so the raw pixels are kept here for the comparison at
    // the end.
    const CImg raw(page);
    ASSERT_TRUE(page.convertToJpg(90));
    const tagIMAGEINFO& r = rec(page);
    EXPECT_EQ(r.ulRGBOrder, 3u);
    EXPECT_EQ(r.lWidth, 120);
    EXPECT_EQ(r.lHeight, 80);
    // The sync still describes a raw line, 120 * 3 = 360 bytes, although the block no longer has
    // lines.
    EXPECT_EQ(r.lSync, 360);
    EXPECT_EQ(r.lSpp, 3);
    ASSERT_GT(r.tImageSize, 20u);
    EXPECT_LT(r.tImageSize, 120u * 80 * 3);
    const unsigned char* j = r.pImg;
    EXPECT_EQ(j[0], 0xFF);
    EXPECT_EQ(j[1], 0xD8);
    // The end marker must be the last two bytes counted by tImageSize: spare room in the output
    // buffer would put other bytes there, a truncated stream would lack the marker.
    EXPECT_EQ(j[r.tImageSize - 2], 0xFF);
    EXPECT_EQ(j[r.tImageSize - 1], 0xD9);
    // JFIF segment: units at 13, densities big-endian at 14 and 16.
    ASSERT_EQ(std::memcmp(j + 6, "JFIF", 5), 0);
    EXPECT_EQ(j[13], 1) << "dots per inch";
    // 300 is stored as the bytes 1 and 44: 1 * 256 + 44 = 300.
    EXPECT_EQ(j[14] << 8 | j[15], 300);
    EXPECT_EQ(j[16] << 8 | j[17], 300);

    const Decoded d = decode(j, r.tImageSize, 80);
    ASSERT_EQ(d.init, 0);
    EXPECT_EQ(d.read, 0);
    EXPECT_EQ(d.term, 0);
    EXPECT_EQ(d.components, 3);
    EXPECT_LE(maxDifference(d.pixels.data(), rec(const_cast<CImg&>(raw)).pImg, d.pixels.size()),
              kRampTolerance);
}

TEST(ImgJpg, TinyImageKeepsTheWholeStream) {
    CImg tiny;
    makeGradient(tiny, 4, 4, 1, 200);
    ASSERT_TRUE(CImgJpg::Compress(tiny, 75));
    const tagIMAGEINFO& r = rec(tiny);
    // The raw block has 4 * 4 = 16 bytes, fewer than the JPEG headers, so an output limited to the
    // raw size would be cut off. The end marker below shows that it was not.
    EXPECT_GT(r.tImageSize, 16u) << "headers alone outgrow the raw block";
    EXPECT_EQ(r.pImg[r.tImageSize - 1], 0xD9);
    const Decoded d = decode(r.pImg, r.tImageSize, 4);
    EXPECT_EQ(d.init, 0);
    EXPECT_EQ(d.components, 1);
}

TEST(ImgJpg, WhatCannotBeCodedIsLeftAlone) {
    CImg jpeg;
    ASSERT_TRUE(jpeg.createJpg(8, 8, 3, 300, 300, 100));
    unsigned char* block = rec(jpeg).pImg;
    // An image already in order 3 counts as done. Its block is still all zeros, so the order word
    // decides and the contents are not examined.
    EXPECT_TRUE(CImgJpg::Compress(jpeg, 80));
    EXPECT_EQ(rec(jpeg).pImg, block);

    struct Case {
        const char* what;
        int32_t bps, spp;
        uint32_t order;
    };
    // createImg accepts each of these layouts, but the coder takes only 8-bit samples in pixel
    // order, one or three per pixel. The refusal must leave block and order word alone.
    for (const Case c : {Case{"line order", 8, 3, 1}, Case{"1-bit", 1, 1, 0}, Case{"16-bit", 16, 1, 0},
                         Case{"two samples", 8, 2, 0}}) {
        CImg img;
        ASSERT_TRUE(img.createImg(16, 4, c.bps, c.spp, c.order)) << c.what;
        unsigned char* raw = rec(img).pImg;
        EXPECT_FALSE(CImgJpg::Compress(img, 80)) << c.what;
        EXPECT_EQ(rec(img).pImg, raw) << c.what;
        EXPECT_EQ(rec(img).ulRGBOrder, c.order) << c.what;
    }

    CImg lying; // record rewritten to claim more lines than its block holds
    makeGradient(lying, 16, 4, 1, 300);
    // With a sync of 16 the record now claims 6400 bytes while the block has 64, so coding by line
    // count would read far past its end.
    rec(lying).lHeight = 400;
    EXPECT_FALSE(CImgJpg::Compress(lying, 80));
    EXPECT_EQ(rec(lying).ulRGBOrder, 0u);
}

TEST(ImgJpg, JpegImageBecomesItsPixelsAgain) {
    struct Case {
        const char* what;
        int32_t spp, lines;
    };
    // The height of the result is the number of lines asked for, both below and above the 48 in
    // the header.
    for (const Case c : {Case{"colour, header height", 3, 48}, Case{"gray, fewer lines", 1, 20},
                         Case{"gray, more lines than the header", 1, 100}}) {
        CImg page;
        makeGradient(page, 64, 48, c.spp, 200);
        const CImg raw(page);
        ASSERT_TRUE(page.convertToJpg(90));
        // Resolution and samples per pixel have to survive the round trip, while order, size and
        // height are set anew.
        ASSERT_TRUE(CImgJpg::Decompress(page, c.lines)) << c.what;
        const tagIMAGEINFO& r = rec(page);
        EXPECT_EQ(r.ulSize, 52u) << c.what;
        EXPECT_EQ(r.ulRGBOrder, 0u) << c.what;
        EXPECT_EQ(r.lWidth, 64) << c.what;
        EXPECT_EQ(r.lHeight, c.lines) << c.what;
        EXPECT_EQ(r.lSync, 64 * c.spp) << c.what;
        EXPECT_EQ(r.tImageSize, uint32_t(64 * c.spp * c.lines)) << c.what;
        EXPECT_EQ(r.lBps, 8) << c.what;
        EXPECT_EQ(r.lSpp, c.spp) << c.what;
        EXPECT_EQ(r.lYResolution, 200) << c.what;
        // Only lines present in both images can be compared: 20 lines of gray give 64 * 20 = 1280
        // bytes, and 100 lines are limited to the original 48, or 3072 bytes.
        const std::size_t common = std::size_t(64) * c.spp * std::min(c.lines, 48);
        EXPECT_LE(maxDifference(r.pImg, rec(const_cast<CImg&>(raw)).pImg, common), kRampTolerance) << c.what;
    }
}

// Rewrites the size stated in the frame header of a baseline stream (a
// negative width keeps the stream's).
std::vector<unsigned char> withStatedSize(const unsigned char* data, std::size_t size, int height,
                                          int width = -1) {
    // Works on a copy, so the caller's stream can be reused for the next case.
    std::vector<unsigned char> s(data, data + size);
    for (std::size_t i = 0; i + 8 < s.size(); ++i) {
        // From the marker on, the frame header holds 2 bytes of marker, 2 of length and 1 of
        // precision, then the height at offset 5 and the width at 7. The loop bound i + 8 keeps
        // the last byte written inside the stream. A stream without this marker comes back
        // unchanged.
        if (s[i] == 0xFF && s[i + 1] == 0xC0) {
            qx::bytes::putBe16(s.data() + i + 5, uint32_t(height));
            if (width >= 0)
                qx::bytes::putBe16(s.data() + i + 7, uint32_t(width));
            break;
        }
    }
    return s;
}

// A colour page whose colour changes every four lines, so that a chroma row
// out of place differs by far more than the coding loss.
struct ColourBands : ::testing::Test {
    static constexpr int32_t W = 32, H = 64;
    std::vector<unsigned char> stream, reference;

    void SetUp() override {
        CImg page;
        ASSERT_TRUE(page.createImg(W, H, 8, 3, 0, 300, 300));
        for (int32_t y = 0; y < H; ++y) {
            for (int32_t x = 0; x < W; ++x) {
                unsigned char* p = rec(page).pImg + y * rec(page).lSync + x * 3;
                const bool red = (y / 4) % 2 == 0;
                p[0] = red ? 220 : 30;
                // Green rises by one per line, from 60 to 123, so neighbouring lines within a band
                // differ too.
                p[1] = static_cast<unsigned char>(60 + y);
                p[2] = red ? 30 : 220;
            }
        }
        ASSERT_TRUE(page.convertToJpg(90));
        // page ends with this function, so the coded bytes are copied into the fixture.
        stream.assign(rec(page).pImg, rec(page).pImg + rec(page).tImageSize);
        const Decoded d = decode(stream.data(), stream.size(), H); // the header's own height
        ASSERT_EQ(d.init, 0);
        // The reference is the coder's own output and not the painted page. That removes the
        // coding loss from later comparisons, which can then demand identical bytes.
        reference = d.pixels;
    }

    // The last line takes a quarter of its colour from the next chroma row,
    // which only exists (as filler) when more lines are asked for than the
    // page has: up to a quarter of the 190-level swing between the bands,
    // where a row out of place differs by the whole swing.
    static constexpr int kLastLineTolerance = 190 / 4;

    // Checks the H real lines of a decoded page; pixels must hold at least that many, W * 3 bytes
    // each. zeroTail asks for zeros below the page, which the image class provides. The plain
    // coder leaves filler there, so its results are checked without it.
    void expectPage(const unsigned char* pixels, int32_t lines, bool zeroTail) const {
        constexpr std::size_t line = std::size_t(W) * 3;
        // All lines but the last must match exactly; the last one gets the tolerance of 190 / 4 =
        // 47.
        const std::size_t body = line * (H - 1);
        EXPECT_EQ(std::memcmp(pixels, reference.data(), body), 0) << "a misplaced colour row";
        EXPECT_LE(maxDifference(pixels + body, reference.data() + body, line), kLastLineTolerance);
        if (zeroTail && lines > H) {
            const std::vector<unsigned char> zeros(line * (lines - H), 0);
            EXPECT_EQ(std::memcmp(pixels + line * H, zeros.data(), zeros.size()), 0);
        }
    }
};

TEST_F(ColourBands, RowsStayInPlaceWhateverHeightTheHeaderStates) {
    struct Case {
        int stated; // in the frame header; 0: none given
        int32_t lines;
    };
    // The stream has 64 real lines throughout. The header states the truth, too few, none or too
    // many, and the lines asked for must win each time.
    for (const Case c : {Case{H, 100}, Case{16, 100}, Case{0, 100}, Case{0, H}, Case{200, H}}) {
        SCOPED_TRACE(testing::Message() << "header " << c.stated << ", lines " << c.lines);
        const std::vector<unsigned char> s = withStatedSize(stream.data(), stream.size(), c.stated);

        const Decoded d = decode(s.data(), s.size(), c.lines);
        ASSERT_EQ(d.init, 0);
        EXPECT_EQ(d.height, c.lines);
        expectPage(d.pixels.data(), c.lines, false);
        // The decoder may need another height than the one stated, but must not write it into the
        // input. A fresh rewrite of the stream serves as the expected value.
        EXPECT_EQ(s, withStatedSize(stream.data(), stream.size(), c.stated)) << "the caller's bytes";

        CImg jpeg;
        ASSERT_TRUE(jpeg.createJpg(W, 8, 3, 300, 300, static_cast<uint32_t>(s.size())));
        // createJpg gives a zeroed block of the stated size, which is filled through the record.
        std::memcpy(rec(jpeg).pImg, s.data(), s.size());
        ASSERT_TRUE(CImgJpg::Decompress(jpeg, c.lines));
        EXPECT_EQ(rec(jpeg).lHeight, c.lines);
        expectPage(rec(jpeg).pImg, c.lines, true);
    }
}

TEST(ImgJpg, WhatCannotBeDecodedIsLeftAlone) {
    CImg pixels;
    makeGradient(pixels, 16, 8, 1, 300);
    unsigned char* raw = rec(pixels).pImg;
    // Pixels are not a JPEG image, so the call fails and the raw block stays in place.
    EXPECT_FALSE(CImgJpg::Decompress(pixels, 8));
    EXPECT_EQ(rec(pixels).pImg, raw);

    CImg garbage;
    ASSERT_TRUE(garbage.createJpg(16, 8, 1, 300, 300, 64)); // zeros: no start-of-image marker
    unsigned char* block = rec(garbage).pImg;
    EXPECT_FALSE(CImgJpg::Decompress(garbage, 8));
    EXPECT_EQ(rec(garbage).pImg, block);
    // Order and size are still those of the JPEG image, so the caller can tell that nothing was
    // converted.
    EXPECT_EQ(rec(garbage).ulRGBOrder, 3u);
    EXPECT_EQ(rec(garbage).tImageSize, 64u);

    CImg page;
    makeGradient(page, 16, 8, 1, 300);
    ASSERT_TRUE(page.convertToJpg(90));
    block = rec(page).pImg;
    EXPECT_FALSE(CImgJpg::Decompress(page, 0)) << "no lines";
    EXPECT_EQ(rec(page).pImg, block);
}

TEST(ImgJpg, NoMemoryLeavesTheImageAsItWas) {
    CImg page;
    makeGradient(page, 64, 48, 3, 300);
    const uint32_t rawSize = rec(page).tImageSize;
    unsigned char* raw = rec(page).pImg;
    bool coded;
    {
        // The threshold is the raw size, 64 * 48 * 3 = 9216 bytes. Coding asks for at least one
        // block that large, even though the finished stream may be much smaller.
        frame_test::FailAllocationsFrom guard(rawSize);
        coded = page.convertToJpg(90);
    }
    EXPECT_FALSE(coded);
    EXPECT_EQ(rec(page).pImg, raw);
    EXPECT_EQ(rec(page).ulRGBOrder, 0u);

    ASSERT_TRUE(page.convertToJpg(90));
    unsigned char* jpeg = rec(page).pImg;
    bool decoded;
    {
        // Decoding needs exactly the raw size again, so the same threshold makes it fail. The JPEG
        // block may be released only once the pixels have a place to go.
        frame_test::FailAllocationsFrom guard(rawSize);
        decoded = CImgJpg::Decompress(page, 48);
    }
    EXPECT_FALSE(decoded);
    EXPECT_EQ(rec(page).pImg, jpeg);
    EXPECT_EQ(rec(page).ulRGBOrder, 3u);
}

TEST(JpegCoder, DecodesOnlyTheLinesAskedFor) {
    CImg page;
    makeGradient(page, 64, 48, 1, 300);
    ASSERT_TRUE(page.convertToJpg(90));
    const Decoded d = decode(rec(page).pImg, rec(page).tImageSize, 20);
    ASSERT_EQ(d.init, 0);
    EXPECT_EQ(d.height, 20);
    EXPECT_EQ(d.read, 0);
    // Finishing after 20 of the 48 lines is no error, because the output height was set to the
    // lines asked for.
    EXPECT_EQ(d.term, 0);
    EXPECT_EQ(d.pixels.size(), 64u * 20);
}

TEST(JpegCoder, BlocksWithoutJpegDataFailWithTheLibraryMessage) {
    // The pointer is valid and only the length is 0, so the failure comes from the empty input.
    const Decoded empty = decode(reinterpret_cast<const unsigned char*>(""), 0, 10);
    EXPECT_EQ(empty.init, -1);
    EXPECT_FALSE(empty.message.empty());

    const unsigned char text[] = "plain text, not an image";
    const Decoded noSoi = decode(text, sizeof(text), 10);
    EXPECT_EQ(noSoi.init, -1);
    EXPECT_NE(noSoi.message.find("Not a JPEG file"), std::string::npos) << noSoi.message;

    CImg page;
    makeGradient(page, 16, 16, 1, 300);
    ASSERT_TRUE(page.convertToJpg(90));
    // The stream is good here; asking for zero lines is what makes init fail.
    const Decoded noLines = decode(rec(page).pImg, rec(page).tImageSize, 0);
    EXPECT_EQ(noLines.init, -1);
}

TEST(JpegCoder, StreamEndingEarlyIsOnlyAWarning) {
    CImg page;
    // Noise makes the scan data outweigh the headers, so that half of the stream still contains
    // the complete headers.
    makeGradient(page, 64, 64, 3, 300, true);
    ASSERT_TRUE(page.convertToJpg(90));
    const Decoded d = decode(rec(page).pImg, rec(page).tImageSize / 2, 64);
    EXPECT_EQ(d.init, 0);
    EXPECT_EQ(d.read, 0);
    EXPECT_EQ(d.term, 0);
    // The three codes are 0, so the message is the one sign that the page is incomplete.
    EXPECT_NE(d.message.find("Premature end"), std::string::npos) << d.message;
}

TEST(JpegCoder, ShortStridesAreRefusedBeforeAnyLineMoves) {
    CImg page;
    makeGradient(page, 32, 8, 3, 300);
    // r refers to the page's record and follows it through the conversion: raw lines for the
    // compressor, the JPEG block and its size for the decoder further down.
    const tagIMAGEINFO& r = rec(page);

    // Compression into a small block of our own, so that the coder has grown
    // its output before the failing call; the grown block must not leak.
    std::vector<unsigned char> small(64);
    unsigned char* out = small.data();
    unsigned long outSize = small.size();
    jpeg_compress_struct coder{};
    jpeg_error_mgr err{};
    jmp_buf jump;
    createErrorMgr(&coder, &err, &jump);
    ASSERT_EQ(initJpegCompress(&coder, &out, &outSize, 90, 32, 8, 3, 300, 300), 0);
    ASSERT_EQ(compressToJpegFile(&coder, r.lSync, 4, r.pImg), 0);
    // A line needs 32 * 3 = 96 bytes. The first four lines went in with the correct stride, so
    // this failure hits a coder in the middle of its work.
    EXPECT_EQ(compressToJpegFile(&coder, 32, 4, r.pImg), -1);
    EXPECT_FALSE(std::string(getLastErrorMsg()).empty());
    EXPECT_EQ(out, small.data()) << "the caller's variables are only set at the end";

    ASSERT_TRUE(page.convertToJpg(90));
    jpeg_decompress_struct dcoder{};
    createDecompErrorMgr(&dcoder, &err, &jump);
    ASSERT_EQ(initJpegDecompress(&dcoder, r.pImg, r.tImageSize, 8), 0);
    // The buffer has room for the whole page, 768 bytes, so the stride argument is the only thing
    // wrong.
    std::vector<unsigned char> pixels(32 * 3 * 8);
    EXPECT_EQ(decompressFromJpegFile(&dcoder, 32, 8, pixels.data()), -1);
}

// A decode whose message the coder must write itself: the thread's buffer
// first holds another one.
Decoded decodeFresh(const unsigned char* data, unsigned long size, int lines) {
    decode(data, 0, lines); // "Empty input file"
    return decode(data, size, lines);
}

TEST(JpegCoder, CutStreamsGiveTheCodersAnswer) {
    CImg page;
    makeGradient(page, 48, 32, 3, 300, true);
    ASSERT_TRUE(page.convertToJpg(85));
    const std::vector<unsigned char> good(rec(page).pImg, rec(page).pImg + rec(page).tImageSize);

    // Cut at each segment of the header: before the frame header there is
    // no image at all, after it the scan header is missing.
    bool frameSeen = false;
    std::size_t scanData = 0;
    // Starts behind the two-byte start marker and steps from segment to segment until the scan
    // header has been passed.
    for (std::size_t pos = 2; pos + 4 <= good.size() && scanData == 0;) {
        const unsigned char marker = good[pos + 1];
        // Passing pos as the length drops the segment that begins there and everything after it.
        const Decoded d = decodeFresh(good.data(), pos, 32);
        EXPECT_EQ(d.init, -1) << "cut at " << pos;
        EXPECT_EQ(d.message, frameSeen ? "Invalid JPEG file structure: missing SOS marker"
                                       : "JPEG datastream contains no image")
            << "cut at " << pos;
        // Updated after the decode, because the frame header at pos was not part of the bytes just
        // tried; it counts from the next cut on.
        frameSeen = frameSeen || marker == 0xC0;
        // The stored length includes its own two bytes but not the marker. A JFIF segment of
        // length 16 at position 2 leads to 2 + 2 + 16 = 20.
        pos += 2 + qx::bytes::getBe16(good.data() + pos + 2);
        if (marker == 0xDA)
            scanData = pos;
    }
    ASSERT_GT(scanData, 0u);
    // Cut in the scan data: a page all the same, with the library's warning.
    for (std::size_t cut = scanData; cut + 2 < good.size(); cut += 7) {
        const Decoded d = decodeFresh(good.data(), cut, 32);
        EXPECT_EQ(d.init, 0) << "cut at " << cut;
        EXPECT_EQ(d.read, 0) << "cut at " << cut;
        EXPECT_EQ(d.term, 0) << "cut at " << cut;
        EXPECT_EQ(d.message, "Premature end of JPEG file") << "cut at " << cut;
    }
}

TEST(JpegCoder, DamagedBytesLeaveAWholePageOrTheImageUntouched) {
    CImg page;
    makeGradient(page, 48, 32, 3, 300, true);
    ASSERT_TRUE(page.convertToJpg(85));
    const std::vector<unsigned char> good(rec(page).pImg, rec(page).pImg + rec(page).tImageSize);

    // A seeded run of byte flips through the image class, with more lines
    // than the header states (the sanitizers watch every read).
    std::mt19937 rng(42);
    for (int round = 0; round < 300; ++round) {
        std::vector<unsigned char> bad = good;
        for (int flips = 0; flips < 4; ++flips) {
            // Position and value are both random, so a round may hit a byte twice or write back
            // the value already there.
            bad[rng() % bad.size()] = static_cast<unsigned char>(rng());
        }
        const Decoded d = decodeFresh(bad.data(), bad.size(), 32);
        if (d.init != 0) {
            EXPECT_EQ(d.init, -1) << round;
            // decodeFresh left this text in the thread's buffer beforehand; finding it after a
            // failure would mean that the coder reported nothing of its own.
            EXPECT_NE(d.message, "Empty input file") << "a failure leaves its own message, round " << round;
        }
        CImg jpeg;
        ASSERT_TRUE(jpeg.createJpg(48, 8, 3, 300, 300, static_cast<uint32_t>(bad.size())));
        std::memcpy(rec(jpeg).pImg, bad.data(), bad.size());
        // Both outcomes are allowed, but nothing in between: either a page of 64 full lines, or
        // the record and bytes exactly as they were.
        if (CImgJpg::Decompress(jpeg, 64)) {
            EXPECT_EQ(rec(jpeg).lWidth, 48) << round;
            EXPECT_EQ(rec(jpeg).tImageSize, uint32_t(rec(jpeg).lSync) * 64) << round;
        } else {
            EXPECT_EQ(rec(jpeg).ulRGBOrder, 3u) << round;
            EXPECT_EQ(rec(jpeg).tImageSize, bad.size()) << round;
            EXPECT_EQ(std::memcmp(rec(jpeg).pImg, bad.data(), bad.size()), 0) << round;
        }
    }
}

// The largest pixel block asked for, and none above 64 MiB granted.
std::atomic<std::size_t> g_largestBlock{0};
void* recordingAllocator(std::size_t n) {
    std::size_t seen = g_largestBlock.load();
    // A failed exchange reloads seen with the current maximum, so the loop ends once n is stored
    // or another thread has stored something at least as large.
    while (n > seen && !g_largestBlock.compare_exchange_weak(seen, n)) {
    }
    // The request is recorded before it is refused, so a test also sees sizes that were not
    // granted.
    return n > (std::size_t(64) << 20) ? nullptr : std::malloc(n);
}

TEST(JpegCoder, FrameLargerThanThePageIsRefusedBeforeAnyLargeAllocation) {
    // A small stream whose frame header states 65500 x 65500 pixels.
    CImg small;
    makeGradient(small, 16, 16, 1, 300);
    ASSERT_TRUE(small.convertToJpg(80));
    const std::vector<unsigned char> huge =
        withStatedSize(rec(small).pImg, rec(small).tImageSize, 65500, 65500);
    // The whole stream is small; the large numbers exist in its header alone.
    ASSERT_LT(huge.size(), 8192u);

    struct Case {
        const char* what;
        int32_t recordWidth;
        const char* message;
    };
    // The width limit is the smaller of the record's width and 10208. The second case shows that a
    // record repeating the huge width does not raise it.
    for (const Case c :
         {Case{"record of the real width", 16, "Image wider than expected (65500 > 16 pixels)"},
          Case{"record stating the huge width too", 65500,
               "Image wider than expected (65500 > 10208 pixels)"}}) {
        CImg jpeg;
        ASSERT_TRUE(jpeg.createJpg(c.recordWidth, 8, 1, 300, 300, static_cast<uint32_t>(huge.size())));
        std::memcpy(rec(jpeg).pImg, huge.data(), huge.size());
        // Reset and allocator change come after createJpg, so the block holding the stream itself
        // is not counted.
        g_largestBlock = 0;
        Kdi::Rasto::BlockAllocator previous = Kdi::Rasto::setBlockAllocator(recordingAllocator);
        // One gray page of this size would take 65500 * 65500 = 4,290,250,000 bytes, which still
        // fits a 32-bit size. A size check alone would let it through, so the width has to stop
        // it.
        const Kdi::Rasto::JpegDecodeResult r =
            CImgJpg::Decompress(jpeg, 65500, Kdi::Rasto::JpegLines::kAsked, "Decompress");
        // The allocator is global to the library, so the previous one is put back before anything
        // else runs.
        Kdi::Rasto::setBlockAllocator(previous);
        EXPECT_EQ(r, Kdi::Rasto::JpegDecodeResult::kUnusable) << c.what << ": the stream, not the memory";
        // Zero means that no pixel block was requested at all, not merely that a large one was
        // refused.
        EXPECT_EQ(g_largestBlock.load(), 0u) << c.what;
        EXPECT_STREQ(getDcmpLastErrorMsg(), c.message) << c.what;
        EXPECT_EQ(rec(jpeg).ulRGBOrder, 3u) << c.what;
        EXPECT_EQ(std::memcmp(rec(jpeg).pImg, huge.data(), huge.size()), 0) << c.what;
    }
    // The plain decoder stops at the scanner's widest page.
    const Decoded d = decode(huge.data(), huge.size(), 16);
    EXPECT_EQ(d.init, -1);
    EXPECT_EQ(d.message, "Image wider than expected (65500 > 10208 pixels)");
}

TEST(JpegCoder, LibjpegMemoryIsLimitedToWhatThePageNeeds) {
    CImg page;
    makeGradient(page, 64, 48, 3, 300);
    ASSERT_TRUE(page.convertToJpg(90));
    jpeg_decompress_struct coder{};
    jpeg_error_mgr err{};
    jmp_buf jump;
    createDecompErrorMgr(&coder, &err, &jump);
    ASSERT_EQ(initJpegDecompress(&coder, rec(page).pImg, rec(page).tImageSize, 48), 0);
    // Read before the coder is destroyed, because the memory manager it belongs to goes away with
    // it.
    const long limit = coder.mem->max_memory_to_use;
    // This test stops after init and does not reach term, so it has to release the coder itself.
    jpeg_destroy_decompress(&coder);
    EXPECT_GT(limit, 0);
    EXPECT_LT(limit, 32L << 20) << "a 64 x 48 page needs no more than a few megabytes";
}

TEST(JpegCoder, MessagesBelongToTheThreadWhoseCoderWroteThem) {
    const unsigned char notJpeg[] = {0x00, 0x01, 0x02, 0x03};
    ASSERT_EQ(decode(notJpeg, sizeof(notJpeg), 8).init, -1);
    // Kept as a string, since the buffer behind the pointer is reused by later messages.
    const std::string mine = getDcmpLastErrorMsg();
    ASSERT_NE(mine.find("Not a JPEG file"), std::string::npos) << mine;

    std::string before, after;
    std::thread other([&] {
        // Read before this thread decodes anything, so text found here could only have come from
        // another thread.
        before = getDcmpLastErrorMsg();
        decode(notJpeg, 0, 8);
        after = getDcmpLastErrorMsg();
    });
    other.join();
    EXPECT_EQ(before, "") << "a new thread starts without a message";
    EXPECT_EQ(after, "Empty input file");
    // The other thread wrote its message after this one did; a shared buffer would now hold that
    // later text.
    EXPECT_EQ(getDcmpLastErrorMsg(), mine) << "the other thread's failure is its own";
}

// A copy of the stream's first n bytes as a JPEG image.
CImg firstBytes(const std::vector<unsigned char>& stream, std::size_t n) {
    CImg jpeg;
    EXPECT_TRUE(jpeg.createJpg(ColourBands::W, 8, 3, 300, 300, static_cast<uint32_t>(n)));
    std::memcpy(rec(jpeg).pImg, stream.data(), n);
    return jpeg;
}

TEST_F(ColourBands, LinesPastTheDataReadAsZero) {
    std::size_t scanData = 0;
    for (std::size_t i = 0; i + 3 < stream.size() && scanData == 0; ++i) {
        if (stream[i] == 0xFF && stream[i + 1] == 0xDA) {
            // The scan header's length counts from behind the marker, so i + 2 plus that length is
            // the first byte of scan data. For three components the length is 12, which gives i +
            // 14.
            scanData = i + 2 + (std::size_t(stream[i + 2]) << 8 | stream[i + 3]);
        }
    }
    ASSERT_GT(scanData, 0u);

    constexpr std::size_t line = std::size_t(W) * 3;
    // Keeps all headers and the first half of the scan data, so the upper lines can be decoded and
    // the lower ones cannot.
    CImg cut = firstBytes(stream, scanData + (stream.size() - scanData) / 2);
    ASSERT_TRUE(CImgJpg::Decompress(cut, H));
    EXPECT_EQ(rec(cut).lHeight, H);
    // Only the first and last lines are compared, because the exact line where the data runs out
    // depends on the coding.
    EXPECT_EQ(std::memcmp(rec(cut).pImg, reference.data(), line), 0);
    const std::vector<unsigned char> zeros(line, 0);
    EXPECT_EQ(std::memcmp(rec(cut).pImg + line * (H - 1), zeros.data(), line), 0);

    // Headers alone: no line holds data, which is no page at all.
    CImg headers = firstBytes(stream, scanData);
    // The plain coder returns such a stream as a page with a warning; the image class refuses it
    // and keeps the JPEG block.
    EXPECT_FALSE(CImgJpg::Decompress(headers, H));
    EXPECT_EQ(rec(headers).ulRGBOrder, 3u);
    EXPECT_EQ(rec(headers).tImageSize, scanData);
}
