/*
 * Writes generated pages through the output writers and reads the files back, comparing pixels,
 * compression, resolution and photometric labels with what went in. The fixture supplies the
 * shared state: the output settings steer the writers, and the written-file list tells them where
 * a page without a path belongs. A multi-page test therefore writes the first page of a file with
 * a path, adds that path to the list, and passes no path for the pages that follow. Failures are
 * checked by the name of the thrown error key and by what is left on disk.
 */
#include "ImageFiles.h"
#include "OutputFixture.h"

#include "app/controller/LibTIFF/tifjoin.h"
#include "app/foundation/KD_Func.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace pgw::test {
namespace {

class OutputFileWritersTest : public OutputTest {};

TEST(OutputFileWriterSettings, QualityStepsAndTiffCompression) {
    // Steps 1 to 4 go down by 0.2 each; the two values outside that range, 9 and 0, both get the
    // lowest factor.
    const std::pair<int32_t, double> steps[] = {{1, 1.0}, {2, 0.8}, {3, 0.6}, {4, 0.4}, {9, 0.2}, {0, 0.2}};
    for (auto [step, factor] : steps) {
        EXPECT_DOUBLE_EQ(OutputFileWriters::jpegCompressionFactor(step), factor) << step;
    }
    EXPECT_EQ(ImageEncoders::jpegQuality(0.6), 60);
    // A factor of 0 still gives quality 1, the bottom of the JPEG scale, where 0.6 gives 60.
    EXPECT_EQ(ImageEncoders::jpegQuality(0.0), 1);
    // For bilevel pages 10000 rows is the last height that gets Group 4; deeper pages stay
    // uncompressed whatever their height.
    EXPECT_EQ(OutputFileWriters::tiffCompressionFor(1, 10000), TiffCompression::CCITTGroup4);
    EXPECT_EQ(OutputFileWriters::tiffCompressionFor(1, 10001), TiffCompression::CCITTGroup3);
    EXPECT_EQ(OutputFileWriters::tiffCompressionFor(8, 20000), TiffCompression::None);
    EXPECT_EQ(OutputFileWriters::tiffCompressionFor(24, 100), TiffCompression::None);
}

TEST_F(OutputFileWritersTest, JpegFromGrayAndColourWithTheirResolutionNeverFromBilevel) {
    ImageRep gray = page(8, 320, 200, 300);
    ImageRep colour = page(24, 320, 200, 200);
    out_->compRate_JPEG = 3;
    ASSERT_TRUE(writers_.writeToJPEG(gray, outDir_ + "/g.jpg", 0));
    ASSERT_TRUE(writers_.writeToJPEG(colour, outDir_ + "/c.jpg", 1));
    DecodedImage g = readJpeg(outDir_ + "/g.jpg");
    EXPECT_EQ(g.components, 1);
    EXPECT_EQ(g.width, 320);
    EXPECT_EQ(g.xDpi, 300);
    EXPECT_EQ(g.yDpi, 300);
    // Quality 60 rings at the ramps' wrap-around edges but keeps them on
    // average within a few levels; a wrong row order or stride would not.
    double error = 0;
    for (size_t i = 0; i < g.pixels.size(); ++i) {
        error += std::abs(int(g.pixels[i]) - int(gray.pixels[i]));
    }
    // The mean is taken over the decoded pixels, so an empty decode gives 0/0, a NaN, and the
    // comparison fails instead of passing by accident.
    EXPECT_LT(error / double(g.pixels.size()), 4.0);
    DecodedImage c = readJpeg(outDir_ + "/c.jpg");
    EXPECT_EQ(c.components, 3);
    EXPECT_EQ(c.xDpi, 200);

    // The lowest step gives a smaller file than the default.
    out_->compRate_JPEG = 9;
    // Step 9 means factor 0.2 against 0.6 for step 3. The same page is used for both files, so the
    // size differs through quality alone.
    ASSERT_TRUE(writers_.writeToJPEG(gray, outDir_ + "/low.jpg", 0));
    EXPECT_LT(fs::file_size(outDir_ + "/low.jpg"), fs::file_size(outDir_ + "/g.jpg"));

    EXPECT_EQ(errorOf([&] { writers_.writeToJPEG(page(1, 64, 64), outDir_ + "/bw.jpg", 0); }),
              "Err_JPEGInvalidParam");
    // The refusal must come before the file is created, or an empty file would stay behind.
    EXPECT_FALSE(fs::exists(outDir_ + "/bw.jpg"));
    // The folder "none" is never made, so creating the file fails although the page itself is
    // fine.
    EXPECT_EQ(errorOf([&] { writers_.writeToJPEG(gray, outDir_ + "/none/g.jpg", 0); }), "Err_JPEGNotCreate");
}

TEST_F(OutputFileWritersTest, PngKeepsEveryPixelAndTheResolution) {
    for (int32_t bpp : {1, 8, 24}) {
        // At 1 bit, 101 pixels fill 12 bytes and 5 bits of a 13th. The pattern's bytes are 0x00 or
        // 0xF0, so the three spare bits are zero and whole rows can be compared.
        ImageRep rep = page(bpp, 101, 37, 300, bpp);
        std::string path = outDir_ + "/p" + std::to_string(bpp) + ".png";
        ASSERT_TRUE(writers_.writeToPNG(rep, path, 0));
        DecodedImage back = readPng(path);
        EXPECT_EQ(back.bitDepth, bpp == 1 ? 1 : 8);
        EXPECT_EQ(back.components, bpp == 24 ? 3 : 1);
        // 1 stays white in a bilevel PNG: no inversion.
        EXPECT_EQ(back.pixels, rep.pixels) << bpp;
        EXPECT_EQ(back.xDpi, 11811); // 300 dpi in pixels per metre
    }
    EXPECT_EQ(errorOf([&] { writers_.writeToPNG(page(8, 4, 4), outDir_ + "/none/p.png", 0); }),
              "Err_FileCreateFailed");
}

TEST_F(OutputFileWritersTest, UnsplitBilevelTiffGathersEveryPageInOneFile) {
    out_->fileFormatType = 1;
    std::string file = outDir_ + "/doc.tiff";
    std::vector<ImageRep> pages;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(page(1, 200, 120, 300, i));
        // The page's address is taken after push_back, which may move the earlier pages. The flag
        // for the last page is true for i == 2 alone.
        ASSERT_TRUE(
            writers_.writeToTIFF(&pages.back(), 1, i == 0 ? std::optional(file) : std::nullopt, i, i == 2));
        if (i == 0) {
            // The list must name the file before page 1 is written, since pages 1 and 2 come
            // without a path and are matched to it through the list.
            files_.addWriteFilePath(file);
        }
    }
    auto back = readTiff(file);
    ASSERT_EQ(back.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].compression, COMPRESSION_CCITTFAX4);
        // Relabelled WhiteIsZero: the 1 bits the page holds are black.
        EXPECT_EQ(back[i].photometric, PHOTOMETRIC_MINISWHITE);
        EXPECT_EQ(back[i].pixels, pages[i].pixels) << i;
        EXPECT_FLOAT_EQ(back[i].xResolution, 300);
        EXPECT_EQ(back[i].resolutionUnit, RESUNIT_INCH);
    }
    // A folder that cannot be listed and an empty one both count as having no child pages left.
    auto left = KD_Func::directoryFilesAtPath(multiFolder());
    EXPECT_TRUE(!left || left->empty()) << "child pages are gone";
}

TEST_F(OutputFileWritersTest, SplitTiffAppendsToTheFileOfItsUnit) {
    out_->fileFormatType = 1;
    out_->fileOp_MultiType_TIFF = 1;
    // Two pages make a unit: pages 0 and 1 go to unit0, pages 2 and 3 to unit1. The unit number is
    // the page index divided by 2.
    out_->multiPageNum_TIFF = 2;
    std::vector<ImageRep> pages;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(page(8, 60, 40, 200, i));
        std::optional<std::string> path;
        if (i % 2 == 0) {
            path = outDir_ + "/unit" + std::to_string(i / 2) + ".tiff";
        }
        // No page is flagged as the last, yet both files must be complete afterwards, so a split
        // page has to reach its file during its own call.
        ASSERT_TRUE(writers_.writeToTIFF(&pages.back(), 8, path, i, false));
        if (path) {
            files_.addWriteFilePath(*path);
        }
    }
    auto first = readTiff(outDir_ + "/unit0.tiff");
    auto second = readTiff(outDir_ + "/unit1.tiff");
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[1].pixels, pages[1].pixels);
    EXPECT_EQ(second[0].pixels, pages[2].pixels);
    EXPECT_EQ(second[1].pixels, pages[3].pixels); // page 3 went to entry 1 of the list
    EXPECT_EQ(second[1].compression, COMPRESSION_NONE);
    EXPECT_FLOAT_EQ(second[1].yResolution, 200);
}

TEST_F(OutputFileWritersTest, LongBilevelPagesUseGroupThree) {
    out_->fileFormatType = 1;
    // 10000 rows sits exactly on the Group 4 limit and 12000 is beyond it; both must decode to the
    // same pixels.
    for (int32_t rows : {10000, 12000}) {
        ImageRep rep = page(1, 64, rows);
        std::string path = outDir_ + "/long" + std::to_string(rows) + ".tiff";
        ASSERT_TRUE(writers_.writeToTIFF(&rep, 1, path, 0, true));
        auto back = readTiff(path);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].compression, rows > 10000 ? COMPRESSION_CCITTFAX3 : COMPRESSION_CCITTFAX4);
        EXPECT_EQ(back[0].pixels, rep.pixels);
    }
}

TEST_F(OutputFileWritersTest, ColourTiffIsUncompressedRgbInLittleEndian) {
    // A row is 33 * 3 = 99 bytes, not a multiple of 4, so row padding slipped into the file would
    // shift the pixels and show up in the comparison.
    ImageRep rep = page(24, 33, 21, 150);
    ASSERT_TRUE(writers_.writeToTIFF(&rep, 24, outDir_ + "/c.tiff", 0, true));
    auto bytes = fileBytes(outDir_ + "/c.tiff");
    // The byte order is read from the raw file, because a TIFF reader swaps values as needed and
    // hides it.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), "II");
    auto back = readTiff(outDir_ + "/c.tiff");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(back[0].compression, COMPRESSION_NONE);
    EXPECT_EQ(back[0].pixels, rep.pixels);
    EXPECT_FLOAT_EQ(back[0].xResolution, 150);
}

TEST_F(OutputFileWritersTest, TiffFailuresNameTheirErrorAndLeaveNoChild) {
    ImageRep rep = page(8, 16, 16);
    EXPECT_EQ(errorOf([&] { writers_.writeToTIFF(nullptr, 8, outDir_ + "/x.tiff", 0, true); }),
              "Err_FileCreateFailed");
    // Page 1 with no file of its unit in the list.
    EXPECT_EQ(errorOf([&] { writers_.writeToTIFF(&rep, 8, std::nullopt, 1, false); }), "Err_FileWriteFailed");
    // The child file named after page 1 must be gone even though the append failed, or it would
    // linger in the multi-page folder.
    EXPECT_FALSE(fs::exists(*OutputFileWriters::childImgPathForMultiTiff(1)));
    // A unit file that is no TIFF cannot take the page.
    writeFile(outDir_ + "/junk.tiff", "not a tiff at all");
    // The list now has an entry for the page, so the failure moves on from finding the file to
    // adding the page to it.
    files_.addWriteFilePath(outDir_ + "/junk.tiff");
    EXPECT_EQ(errorOf([&] { writers_.writeToTIFF(&rep, 8, std::nullopt, 1, false); }), "Err_TIFFAddPage");
    EXPECT_FALSE(fs::exists(*OutputFileWriters::childImgPathForMultiTiff(1)));
    EXPECT_EQ(*OutputFileWriters::childImgPathForMultiTiff(7), multiFolder() + "/childImg_7.tiff");
}

TEST_F(OutputFileWritersTest, PhotometricFixReadsEitherByteOrder) {
    TiffPage p = patternPage(64, 8, 1, 1, 2);
    for (bool bigEndian : {false, true}) {
        std::string path = outDir_ + (bigEndian ? "/be.tif" : "/le.tif");
        // Two pages are written so that a fix which stops after the first directory is caught; the
        // pixels must stay untouched.
        writeTiff(path, {p, p}, bigEndian);
        ASSERT_TRUE(FixBilevelTiffPhotometricInterpretation(path.c_str()));
        auto back = readTiff(path);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[0].photometric, PHOTOMETRIC_MINISWHITE);
        EXPECT_EQ(back[1].photometric, PHOTOMETRIC_MINISWHITE);
        EXPECT_EQ(back[1].pixels, p.pixels);
    }
    // With true the value comes back as it is, with false its bytes are reversed.
    EXPECT_EQ(GetUInt32Value(0x11223344, true), 0x11223344u);
    EXPECT_EQ(GetUInt32Value(0x11223344, false), 0x44332211u);
    EXPECT_EQ(GetUInt16Value(0x1122, false), 0x2211);
    EXPECT_FALSE(FixBilevelTiffPhotometricInterpretation((outDir_ + "/missing.tif").c_str()));
}

// A little-endian one-strip TIFF of one pixel whose depth words say what
// the caller wants, however absurd.
std::string tiffWithDepth(uint16_t bitsPerSample, uint16_t samplesPerPixel) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // Entries are in ascending tag order, as TIFF requires. The strip offset is 8, right behind
    // the header, and the strip is 1 byte long.
    const Entry entries[] = {{256, 3, 1, 1}, {257, 3, 1, 1}, {258, 3, 1, bitsPerSample},
                             {262, 3, 1, 1}, {273, 4, 1, 8}, {277, 3, 1, samplesPerPixel},
                             {278, 3, 1, 1}, {279, 4, 1, 1}};
    // The length is given explicitly because the literal holds a NUL, at which a plain C string
    // would end.
    std::string out("II*\0", 4);
    auto put = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    // The directory follows 8 header bytes and 4 bytes of pixel data; 3 of those 4 are filler that
    // keeps it on an even offset.
    const uint32_t ifd = 12;
    put(&ifd, 4);
    out.append(4, '\x55'); // the pixel
    const uint16_t count = std::size(entries);
    put(&count, 2);
    for (const Entry& e : entries) {
        put(&e.tag, 2);
        put(&e.type, 2);
        put(&e.count, 4);
        // A 16-bit value belongs in the first two bytes of this four-byte field, which is where a
        // little-endian uint32_t puts it.
        put(&e.value, 4);
    }
    // A next-directory offset of zero ends the chain after one page.
    out.append(4, '\0');
    return out;
}

TEST_F(OutputFileWritersTest, EditedPageOfAnUnknownDepthIsRefused) {
    // 65281 * 64001 is 4178049281, more than a signed 32-bit integer holds, so the depth must be
    // judged without trusting that product. The other pairs are well-formed but give 16 and 32
    // bits a pixel.
    for (const auto& [bps, spp] : {std::pair<uint16_t, uint16_t>{65281, 64001}, {16, 1}, {8, 4}}) {
        const std::string path = outDir_ + "/edited.tif";
        writeFile(path, tiffWithDepth(bps, spp));
        EXPECT_FALSE(ImageEncoders::decodeTIFF(path)) << bps << " x " << spp;
    }
    // The same builder with 8 x 1 must decode, which shows that the refusals above come from the
    // depth and not from a malformed file.
    writeFile(outDir_ + "/gray.tif", tiffWithDepth(8, 1));
    EXPECT_TRUE(ImageEncoders::decodeTIFF(outDir_ + "/gray.tif"));
}

} // namespace
} // namespace pgw::test
