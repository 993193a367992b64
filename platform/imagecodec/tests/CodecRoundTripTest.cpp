// Each codec's output read back by the reference library (or our own
// reader) gives the page that went in.
#include "imagecodec/DibCodec.h"
#include "imagecodec/JpegCodec.h"
#include "imagecodec/PngCodec.h"
#include "imagecodec/TiffCodec.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace qx::codec {
namespace {

// A seeded page with an odd width (partial last byte) and 2 bytes of row
// padding, so row handling and packing both show.
PackedImage TestPage(uint32_t bits, uint32_t width = 37, uint32_t height = 23) {
    // At 37 pixels and 1 bit a row uses 5 bytes, the last holding 5 pixels, and the stride becomes
    // 7. Callers pass sizes that Make accepts, so its result is dereferenced unchecked.
    PackedImage page = *PackedImage::Make(width, height, bits, MinBytesPerRow(width, bits) + 2);
    page.xResolution = 300;
    page.yResolution = 200;
    uint32_t seed = 12345;
    const size_t used = MinBytesPerRow(width, bits);
    for (uint32_t y = 0; y < height; ++y) {
        for (size_t i = 0; i < used; ++i) {
            // The seed is fixed and the unsigned arithmetic wraps by definition, so equal
            // arguments give the same page on each run and a failure repeats. The byte comes from
            // bits 16 to 23 because the low bits of such a generator repeat after a short period.
            seed = seed * 1103515245 + 12345;
            page.Row(y)[i] = static_cast<uint8_t>(seed >> 16);
        }
        page.Row(y)[used] = 0xEE; // padding no codec may read
    }
    return page;
}

// The rows of two pages agree over the page's width.
void ExpectSamePixels(const PackedImage& want, const PackedImage& got) {
    // These checks come first because the loop below reads both pages with the wanted size. An
    // ASSERT here leaves only this helper, so the calling test runs on after a failure.
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.bitsPerPixel, want.bitsPerPixel);
    const size_t row = MinBytesPerRow(want.width, want.bitsPerPixel);
    const bool partial = want.bitsPerPixel == 1 && want.width % 8 != 0;
    // The mask keeps the pixels of the last byte and drops its unused bits. Width 37 leaves 5
    // pixels there: 0xFF shifted left by 3 and cut to a byte is 0xF8, the top five bits.
    const auto last = static_cast<uint8_t>(partial ? 0xFF << (8 - want.width % 8) : 0xFF);
    for (uint32_t y = 0; y < want.height; ++y) {
        // Each page finds its rows by its own stride, so the two may be padded differently. The
        // last byte is left to the masked comparison.
        ASSERT_EQ(0, std::memcmp(want.Row(y), got.Row(y), row - 1)) << "row " << y;
        ASSERT_EQ(want.Row(y)[row - 1] & last, got.Row(y)[row - 1] & last) << "row " << y;
    }
}

TEST(PackedImage, RefusesBadSizesAndShortPixels) {
    EXPECT_FALSE(PackedImage::Make(0, 10, 8));
    EXPECT_FALSE(PackedImage::Make(10, 10, 16));
    // Ten 24-bit pixels need 30 bytes, so a stride of 29 is one short.
    EXPECT_FALSE(PackedImage::Make(10, 10, 24, 29));
    EXPECT_FALSE(PackedImage::Make(kMaxSide + 1, 1, 1));
    // Each side is within its own limit here; it is the product that has to be refused.
    EXPECT_FALSE(PackedImage::Make(kMaxSide, kMaxSide, 24)) << "beyond the pixel budget";
    PackedImage page = TestPage(8);
    PackedView view = page.View();
    EXPECT_TRUE(Valid(view));
    // One missing byte is enough to make the view invalid, and each encoder has to turn such a
    // view down.
    view.size -= 1;
    EXPECT_FALSE(Valid(view));
    EXPECT_FALSE(EncodeTiff(view, {}));
    EXPECT_FALSE(EncodePng(view));
    EXPECT_FALSE(EncodeJpeg(view, {}));
    EXPECT_FALSE(WriteDib(view, page.pixels.data(), page.pixels.size()));
}

struct TiffCase {
    uint32_t bits;
    TiffCompression compression;
    TiffPhotometric photometric;
    bool invert;
};

class TiffRoundTrip : public ::testing::TestWithParam<TiffCase> {};

TEST_P(TiffRoundTrip, ReadsBackWithZeroBlack) {
    const TiffCase c = GetParam();
    PackedImage page = TestPage(c.bits);
    TiffOptions options;
    options.compression = c.compression;
    options.photometric = c.photometric;
    options.invertSamples = c.invert;
    const std::optional<Bytes> file = EncodeTiff(page.View(), options);
    // ASSERT rather than EXPECT, since the next line dereferences the result.
    ASSERT_TRUE(file);
    std::optional<PackedImage> back = DecodeTiff(file->data(), file->size());
    ASSERT_TRUE(back);
    // The reader turns a MinIsWhite file round; an inverted MinIsWhite
    // file therefore reads as the page went in.
    const bool flipped = c.bits != 24 && (c.invert != (c.photometric == TiffPhotometric::MinIsWhite));
    // With gray, no inversion and MinIsWhite, a stored 0 reads back as 255, so the expected page
    // is inverted before comparing. Colour is left out because the label does not apply to it, and
    // the colour cases below ask for no inversion. The padding is inverted too, which the
    // comparison ignores.
    if (flipped)
        for (uint8_t& b : page.pixels)
            b = static_cast<uint8_t>(~b);
    ExpectSamePixels(page, *back);
    // The two resolutions differ, so swapped axes would show.
    EXPECT_DOUBLE_EQ(back->xResolution, 300);
    EXPECT_DOUBLE_EQ(back->yResolution, 200);
}

// The 8-bit page with Group4 is deliberate: a fax coding asked for on a gray page must still give
// a file that reads back as 8-bit gray with the same samples.
INSTANTIATE_TEST_SUITE_P(
    Codings, TiffRoundTrip,
    ::testing::Values(TiffCase{1, TiffCompression::Group4, TiffPhotometric::MinIsBlack, false},
                      TiffCase{1, TiffCompression::Group4, TiffPhotometric::MinIsWhite, false},
                      TiffCase{1, TiffCompression::Group4, TiffPhotometric::MinIsWhite, true},
                      TiffCase{1, TiffCompression::Group3, TiffPhotometric::MinIsWhite, true},
                      TiffCase{1, TiffCompression::None, TiffPhotometric::MinIsBlack, false},
                      TiffCase{8, TiffCompression::Lzw, TiffPhotometric::MinIsBlack, false},
                      TiffCase{8, TiffCompression::None, TiffPhotometric::MinIsWhite, true},
                      TiffCase{8, TiffCompression::Group4, TiffPhotometric::MinIsBlack, false},
                      TiffCase{24, TiffCompression::Lzw, TiffPhotometric::MinIsBlack, false},
                      TiffCase{24, TiffCompression::None, TiffPhotometric::MinIsBlack, false}));

TEST(TiffCodec, FaxCodingsAreOneStripAndTheStripIsTheFaxData) {
    PackedImage page = TestPage(1, 64, 40);
    TiffOptions options;
    options.compression = TiffCompression::Group4;
    options.photometric = TiffPhotometric::MinIsWhite;
    // If this were honoured, 40 rows would make 14 strips, 13 of three rows and one of a single
    // row.
    options.rowsPerStrip = 3; // ignored for fax codings
    const std::optional<Bytes> file = EncodeTiff(page.View(), options);
    const std::optional<Bytes> strip = EncodeFaxStrip(page.View(), options);
    ASSERT_TRUE(file && strip);
    // Needed before the search, because an empty sequence is found at the start of anything and
    // the check would then prove nothing.
    ASSERT_FALSE(strip->empty());
    // The strip has to occur in the file byte for byte and in one piece, which shows both that the
    // page is a single strip and that EncodeFaxStrip returns the data the file would hold.
    EXPECT_NE(std::search(file->begin(), file->end(), strip->begin(), strip->end()), file->end());
    EXPECT_FALSE(EncodeFaxStrip(TestPage(8).View(), options)) << "only 1-bit pages are fax-coded";
}

// The order of the members matters: path is built first, then mkstemp replaces its six X
// characters in place and returns an open read-write descriptor. The path therefore names the real
// file by the time a test uses it.
struct TempFile {
    std::string path = ::testing::TempDir() + "codec-XXXXXX";
    int fd = mkstemp(path.data());
    ~TempFile() {
        close(fd);
        unlink(path.c_str());
    }
};

TEST(TiffCodec, AppendsPagesToAFileAndEachReadsBack) {
    TempFile file;
    ASSERT_GE(file.fd, 0);
    // The pages differ in depth and size, so a tag carried over from one directory to the next
    // would show.
    const PackedImage pages[] = {TestPage(1), TestPage(8, 20, 10), TestPage(24, 11, 7)};
    for (uint16_t n = 0; n < 3; ++n) {
        TiffOptions options;
        // Only the first page has 1 bit, so only it takes a fax coding. The page count stays at 0,
        // meaning unknown.
        options.compression = n == 0 ? TiffCompression::Group4 : TiffCompression::Lzw;
        options.pageTags = true;
        options.pageNumber = n;
        std::string error;
        ASSERT_TRUE(AppendTiffPage(file.fd, pages[n].View(), options, &error)) << error;
    }
    TIFF* tif = TIFFOpen(file.path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(tif), 3);
    // Starting at 9 keeps an unwritten page number from passing as the expected 2.
    uint16_t number = 9, count = 9;
    // libtiff counts directories from 0, so this is the third page, the one 11 pixels wide.
    ASSERT_TRUE(TIFFSetDirectory(tif, 2));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_PAGENUMBER, &number, &count));
    EXPECT_EQ(number, 2);
    uint32_t width = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    EXPECT_EQ(width, 11u);
    TIFFClose(tif);
    // DecodeTiff reads the first page, so this also shows that the later appends left it intact.
    ExpectSamePixels(pages[0], *DecodeTiff(file.path));
}

TEST(TiffCodec, AFailedWriteOrFlushIsAFailure) {
    PackedImage page = TestPage(24, 200, 100);
    std::string error;
    // Linux opens this device normally but fails each write to it with ENOSPC, so the error can
    // only surface while the page is being written or flushed.
    const int full = open("/dev/full", O_RDWR | O_CLOEXEC);
    ASSERT_GE(full, 0);
    EXPECT_FALSE(AppendTiffPage(full, page.View(), {}, &error));
    EXPECT_NE(error.find("No space"), std::string::npos) << error;
    close(full);

    TempFile file;
    // A second descriptor on the same empty file, without write access: opening works and writing
    // cannot.
    const int readOnly = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    // Cleared so that the message from the full device cannot satisfy the check below.
    error.clear();
    EXPECT_FALSE(AppendTiffPage(readOnly, page.View(), {}, &error));
    EXPECT_FALSE(error.empty());
    close(readOnly);
}

TEST(TiffCodec, RefusesWhatItCannotRead) {
    // The header itself is well formed and points to a directory at offset 8, but that directory
    // has no entries, so the reader has to fail after the signature has matched.
    const uint8_t junk[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
    EXPECT_FALSE(DecodeTiff(junk, sizeof junk));
    EXPECT_FALSE(DecodeTiff(::testing::TempDir() + "no-such-file.tif"));
    EXPECT_FALSE(DecodeTiff("/dev/null")) << "only regular files are read";
}

// PNG as libpng's reader gives it back.
std::optional<PackedImage> ReadPng(const Bytes& file, png_uint_32* ppmX) {
    png_image image{};
    // libpng's simplified reader requires a zeroed structure with the version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return std::nullopt;
    const bool colour = image.format & PNG_FORMAT_FLAG_COLOR;
    // After the header is read, format describes the file; writing it back asks for a conversion.
    // A 1-bit file therefore arrives as 8-bit gray, and any alpha is dropped.
    image.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    std::optional<PackedImage> page = PackedImage::Make(image.width, image.height, colour ? 24 : 8);
    // A row stride of 0 means rows without padding, which is why the page is made with its default
    // stride.
    if (!page || !png_image_finish_read(&image, nullptr, page->pixels.data(), 0, nullptr))
        return std::nullopt;
    // pHYs, from the chunk itself: 8 signature bytes, then chunks.
    for (size_t at = 8; at + 12 <= file.size();) {
        // A chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte checksum,
        // hence the 12 bytes added to the length when stepping on.
        const uint32_t length =
            uint32_t{file[at]} << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        // The data starts 8 bytes into the chunk, and its first four bytes are the horizontal
        // pixels per unit. Without this chunk ppmX is left as the caller set it.
        if (std::memcmp(&file[at + 4], "pHYs", 4) == 0)
            *ppmX = uint32_t{file[at + 8]} << 24 | file[at + 9] << 16 | file[at + 10] << 8 | file[at + 11];
        at += 12 + length;
    }
    return page;
}

TEST(PngCodec, GrayAndColourReadBackAndOneBitAsBlackAndWhite) {
    for (uint32_t bits : {8u, 24u}) {
        PackedImage page = TestPage(bits);
        const std::optional<Bytes> file = EncodePng(page.View());
        ASSERT_TRUE(file);
        png_uint_32 ppm = 0;
        std::optional<PackedImage> back = ReadPng(*file, &ppm);
        ASSERT_TRUE(back);
        ExpectSamePixels(page, *back);
        // 300 dots per inch divided by 0.0254 metres is 11811.02, stored as a whole number.
        EXPECT_EQ(ppm, 11811u) << "300 dpi";
    }
    PackedImage bw = TestPage(1);
    const std::optional<Bytes> file = EncodePng(bw.View());
    ASSERT_TRUE(file);
    png_uint_32 ppm = 0;
    std::optional<PackedImage> back = ReadPng(*file, &ppm);
    ASSERT_TRUE(back);
    // The page comes back with 8 bits a pixel, so it is compared pixel by pixel. The leftmost
    // pixel is the highest bit: pixel 10 is bit 5 of byte 1. A set bit must read as 255.
    for (uint32_t y = 0; y < bw.height; ++y)
        for (uint32_t x = 0; x < bw.width; ++x)
            ASSERT_EQ(back->Row(y)[x], (bw.Row(y)[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0);
}

// JPEG as libjpeg's reader gives it back, with the density.
std::optional<PackedImage> ReadJpeg(const Bytes& file, unsigned* xDensity, unsigned* restartInterval) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // The standard error handler ends the process on a fatal error, so the calls below have no
    // results to check. It must be in place before the decompressor is created.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    *xDensity = cinfo.X_density;
    *restartInterval = cinfo.restart_interval;
    jpeg_start_decompress(&cinfo);
    // libjpeg settles the output size and component count in jpeg_start_decompress, so the page
    // cannot be made earlier. One component gives 8 bits a pixel, three give 24.
    std::optional<PackedImage> page =
        PackedImage::Make(cinfo.output_width, cinfo.output_height, cinfo.output_components * 8);
    // Each read advances output_scanline, which both picks the next row and ends the loop.
    // jpeg_finish_decompress needs all rows to have been read.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = page->Row(cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return page;
}

// A smooth page: JPEG's error on it is small and predictable, unlike on noise.
PackedImage SmoothPage(uint32_t bits) {
    PackedImage page = *PackedImage::Make(48, 32, bits);
    page.xResolution = page.yResolution = 150;
    // The highest value for 24 bits is 40 + 93 + 40 + 47 = 220, so nothing wraps and makes a sharp
    // edge. Channels lie 20 levels apart, so swapping the first and third shifts them by 40, far
    // beyond the error allowed in the test below.
    for (uint32_t y = 0; y < page.height; ++y)
        for (size_t i = 0; i < page.bytesPerRow; ++i)
            page.Row(y)[i] = static_cast<uint8_t>(40 + 3 * y + i % 3 * 20 + i / 3);
    return page;
}

TEST(JpegCodec, ReadsBackWithinQuantisationErrorAndKeepsItsSettings) {
    for (bool bgr : {false, true}) {
        PackedImage page = SmoothPage(24);
        JpegOptions options;
        options.quality = 95;
        options.dct = JpegDct::Fast;
        options.restartRows = 2;
        options.fullChroma = true;
        options.bgr = bgr;
        const std::optional<Bytes> file = EncodeJpeg(page.View(), options);
        ASSERT_TRUE(file);
        unsigned density = 0, restart = 0;
        std::optional<PackedImage> back = ReadJpeg(*file, &density, &restart);
        ASSERT_TRUE(back);
        EXPECT_EQ(density, 150u);
        // With halved chroma the MCUs would be 16 by 16, three to a row, and the interval would be
        // 6, so 12 also confirms the full chroma setting.
        EXPECT_EQ(restart, 2u * 48 / 8) << "2 rows of 6 MCUs of 8 by 8 at full chroma";
        int worst = 0;
        for (uint32_t y = 0; y < page.height; ++y)
            for (uint32_t x = 0; x < page.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    // The reader returns red first. With bgr set, the same page bytes are taken as
                    // blue first, so channel 0 of the result is compared with byte 2 of the pixel.
                    const int in = page.Row(y)[3 * x + (bgr ? 2 - c : c)];
                    worst = std::max(worst, std::abs(in - back->Row(y)[3 * x + c]));
                }
        // Quality 95 on a smooth ramp stays within a few levels.
        EXPECT_LE(worst, 6) << (bgr ? "bgr" : "rgb");
    }
}

TEST(JpegCodec, OneBitPagesGoAsGray) {
    // The black and white edge falls at column 8, on the border of two 8 by 8 blocks. Each block
    // is flat, so no ringing from the edge reaches the columns tested.
    PackedImage page = TestPage(1, 16, 16);
    for (uint32_t y = 0; y < 16; ++y) // left half black (0), right half white
        page.Row(y)[0] = 0x00, page.Row(y)[1] = 0xFF;
    JpegOptions options;
    options.quality = 100;
    unsigned density = 0, restart = 0;
    std::optional<PackedImage> back = ReadJpeg(*EncodeJpeg(page.View(), options), &density, &restart);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bitsPerPixel, 8u);
    EXPECT_LT(back->Row(8)[2], 20);
    EXPECT_GT(back->Row(8)[13], 235);
    // The same bits now mean the opposite, so the left half has to come out white.
    options.oneIsWhite = false;
    back = ReadJpeg(*EncodeJpeg(page.View(), options), &density, &restart);
    EXPECT_GT(back->Row(8)[2], 235);
}

TEST(DibCodec, RoundTripsEveryDepthAndLaysOutTheHeader) {
    for (uint32_t bits : {1u, 8u, 24u}) {
        PackedImage page = TestPage(bits);
        const size_t size = DibSize(page.width, page.height, bits);
        ASSERT_GT(size, kDibHeaderSize);
        Bytes dib(size);
        ASSERT_TRUE(WriteDib(page.View(), dib.data(), dib.size()));
        // The buffer must hold the whole bitmap; one byte less is refused.
        EXPECT_FALSE(WriteDib(page.View(), dib.data(), dib.size() - 1));
        // DIB rows are padded to 4 bytes. For 37 pixels this gives 8 bytes at 1 bit, 40 at 8 bits
        // and 112 at 24 bits, where the pixels take 111.
        const size_t stride = (size_t{page.width} * bits + 31) / 32 * 4;
        const size_t palette = bits == 1 ? 2 : bits == 8 ? 256 : 0;
        EXPECT_EQ(size, kDibHeaderSize + 4 * palette + stride * page.height);
        // Offset 24 holds the horizontal resolution in little-endian order; 11811 fits in its low
        // two bytes.
        EXPECT_EQ(dib[24] | dib[25] << 8, 11811) << "300 dpi in pixels per metre";
        std::optional<PackedImage> back = DecodeDib(dib.data(), dib.size());
        ASSERT_TRUE(back);
        ExpectSamePixels(page, *back);
        // The whole number of pixels per metre turns back into about 299.9994 dpi, so exact
        // equality cannot be asked for.
        EXPECT_NEAR(back->xResolution, 300, 0.1);
        EXPECT_FALSE(DecodeDib(dib.data(), dib.size() - 1));
        uint8_t header[kBmpFileHeaderSize];
        ASSERT_TRUE(BmpFileHeader(dib.data(), dib.size(), header));
        EXPECT_EQ(header[0], 'B');
        // Offset 10 of the file header says where the pixels start: after both headers and the
        // palette, whose entries take 4 bytes each.
        EXPECT_EQ(size_t(header[10] | header[11] << 8), kBmpFileHeaderSize + kDibHeaderSize + 4 * palette);
    }
}

TEST(DibCodec, ReadsTopDownAndWhiteFirstBitmaps) {
    PackedImage page = TestPage(1, 8, 2);
    page.Row(0)[0] = 0x0F;
    page.Row(1)[0] = 0xF0;
    Bytes dib(DibSize(8, 2, 1));
    ASSERT_TRUE(WriteDib(page.View(), dib.data(), dib.size()));
    // Top-down: a negative height, the rows in reading order.
    Bytes topDown = dib;
    const int32_t minusTwo = -2;
    // Offset 8 is the height field. It is little-endian and memcpy writes the host's order, so
    // this needs a little-endian machine.
    std::memcpy(&topDown[8], &minusTwo, 4);
    // The pixels follow 8 bytes of palette, and each row takes 4 bytes. The bottom row is stored
    // first, so swapping the first byte of each row puts them in reading order; the other three
    // bytes are padding.
    std::swap(topDown[kDibHeaderSize + 8], topDown[kDibHeaderSize + 12]);
    std::optional<PackedImage> back = DecodeDib(topDown.data(), topDown.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Row(0)[0], 0x0F);
    // A white first entry: the bits are stored the other way round.
    Bytes whiteFirst = dib;
    // Only the three colour bytes of the two palette entries change places. The pixel bits stay as
    // they were, so 0x0F now has to read as 0xF0.
    for (int i = 0; i < 3; ++i)
        std::swap(whiteFirst[kDibHeaderSize + i], whiteFirst[kDibHeaderSize + 4 + i]);
    back = DecodeDib(whiteFirst.data(), whiteFirst.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Row(0)[0], 0xF0);
    Bytes compressed = dib;
    // Offset 16 is the compression field; a value other than 0 announces coded pixels, which the
    // reader refuses.
    compressed[16] = 1;
    EXPECT_FALSE(DecodeDib(compressed.data(), compressed.size()));
}

} // namespace
} // namespace qx::codec
