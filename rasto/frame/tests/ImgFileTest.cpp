/*
 * Saves small images in a temporary directory, reads the files back as bytes and checks them at
 * fixed offsets, then loads them again and compares the pixels. Raw dumps, bare records, BMP and
 * JPEG files are covered, along with the input each loader or writer must refuse. Sizes are chosen
 * so that row padding shows, and the refusal tests start from an image that holds pixels where
 * they check that a failed load empties it.
 */
#include "frame/ImgFile.h"
#include "ImageRecord.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

using frame_test::readFile;
using frame_test::rec;
using frame_test::writeFile;
using Kdi::tagIMAGEINFO;
using Kdi::Rasto::CImg;
using Kdi::Rasto::CImgFile;

namespace {

// Reads four bytes, lowest first, whatever the host's byte order. The cast to unsigned char
// matters where char is signed: 0xC8 would otherwise widen to 0xFFFFFFC8 and spoil the higher
// bytes. The caller makes sure that at + 3 lies inside the string.
uint32_t word(const std::string& bytes, std::size_t at) {
    auto b = [&](std::size_t i) { return uint32_t(static_cast<unsigned char>(bytes[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

void fillPattern(CImg& img) {
    for (uint32_t i = 0; i < rec(img).tImageSize; ++i) {
        // Gives 3, 10, 17 and so on modulo 256. As 7 is odd, no value repeats within 256 bytes, so
        // a shifted or swapped byte shows.
        rec(img).pImg[i] = static_cast<unsigned char>(i * 7 + 3);
    }
}

class ImgFileTest : public ::testing::Test {
protected:
    frame_test::TempDir dir;
};

} // namespace

TEST_F(ImgFileTest, RawDumpIsTheRecordThenThePixels) {
    CImgFile img;
    ASSERT_TRUE(img.createImg(10, 10, 8, 1, 0, 300, 200));
    fillPattern(img);
    const std::string path = dir.path("page000.kdi");
    ASSERT_TRUE(img.saveKdi(path.c_str()));
    const std::string bytes = readFile(path);
    // 52 bytes of record plus 10 lines of 10 bytes; raw lines aren't padded to four bytes as BMP
    // rows are.
    ASSERT_EQ(bytes.size(), 152u);
    EXPECT_EQ(word(bytes, 0), 52u);
    // The address in memory means nothing to a reader, so its place in the file holds zero.
    EXPECT_EQ(word(bytes, 4), 0u) << "pointer word";
    EXPECT_EQ(word(bytes, 16), 10u);
    EXPECT_EQ(word(bytes, 28), 100u);
    EXPECT_EQ(word(bytes, 44), 300u);
    EXPECT_EQ(word(bytes, 48), 200u);
    EXPECT_EQ(std::memcmp(bytes.data() + 52, rec(img).pImg, 100), 0);

    CImgFile back;
    ASSERT_TRUE(back.loadKdi(path.c_str()));
    EXPECT_EQ(rec(back).lYResolution, 200);
    EXPECT_EQ(std::memcmp(rec(back).pImg, rec(img).pImg, 100), 0);
    EXPECT_TRUE(img.compKdi(path.c_str()));

    rec(img).lHeight = 9; // the height is not compared
    EXPECT_TRUE(img.compKdi(path.c_str()));
    // Flipping a single bit in one pixel is enough to make the comparison fail.
    rec(img).pImg[50] ^= 1;
    EXPECT_FALSE(img.compKdi(path.c_str()));
}

TEST_F(ImgFileTest, DamagedDumpsAreRefusedAndLeaveTheImageEmpty) {
    CImgFile img;
    ASSERT_TRUE(img.createImg(10, 10, 8, 1, 0));
    const std::string good = dir.path("good.kdi");
    ASSERT_TRUE(img.saveKdi(good.c_str()));
    const std::string bytes = readFile(good);

    // The counterpart of word(): returns a copy of the good dump with one 32-bit value replaced,
    // lowest byte first.
    auto withWord = [&](std::size_t at, uint32_t v) {
        std::string b = bytes;
        for (int i = 0; i < 4; ++i) {
            b[at + i] = static_cast<char>(v >> (8 * i));
        }
        return b;
    };
    // Each case breaks one thing. 151 bytes is one short of the full dump, and 11 lines of 10
    // bytes need 110 where the block has 100.
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"short record", bytes.substr(0, 30)},
        {"short pixels", bytes.substr(0, 151)},
        {"size word beyond the file", withWord(28, 0xFFFFFFF0u)},
        {"more lines than the block", withWord(20, 11)},
        {"unknown version tag", withWord(0, 56)},
    };
    for (const auto& c : cases) {
        const std::string path = dir.path("bad.kdi");
        writeFile(path, c.content);
        CImgFile loaded;
        // The image starts with pixels, so isNull() below proves that the failed load emptied it.
        ASSERT_TRUE(loaded.createImg(2, 2, 8, 1, 0));
        EXPECT_FALSE(loaded.loadKdi(path.c_str())) << c.what;
        EXPECT_TRUE(loaded.isNull()) << c.what;
    }
    CImgFile missing;
    EXPECT_FALSE(missing.loadKdi(dir.path("none.kdi").c_str()));
    EXPECT_FALSE(missing.saveKdi(dir.path("empty.kdi").c_str())) << "an empty image is not dumped";
}

TEST_F(ImgFileTest, RecordOnlyFiles) {
    CImg img;
    ASSERT_TRUE(img.createImg(3, 4, 8, 3, 1, 150, 150));
    const std::string path = dir.path("info.bin");
    ASSERT_TRUE(CImgFile::saveImgInf(path.c_str(), static_cast<tagIMAGEINFO*>(img)));
    EXPECT_EQ(readFile(path).size(), 52u);
    tagIMAGEINFO back{};
    ASSERT_TRUE(CImgFile::loadImgInf(path.c_str(), &back));
    EXPECT_EQ(back.pImg, nullptr);
    EXPECT_EQ(back.lHeight, 4);
    EXPECT_EQ(back.ulRGBOrder, 1u);
    // The record still gives the size of the pixels, 4 lines x 3 planes x 3 bytes, although the
    // file holds none of them.
    EXPECT_EQ(back.tImageSize, 36u);
}

TEST_F(ImgFileTest, ColourBmpRowsBottomUpSamplesReversed) {
    for (uint32_t order : {0u, 1u}) {
        CImgFile img;
        ASSERT_TRUE(img.createImg(3, 2, 8, 3, order, 300, 300));
        fillPattern(img);
        const std::string path = dir.path("colour" + std::to_string(order) + ".bmp");
        ASSERT_TRUE(img.saveBmp(path.c_str()));
        const std::string bmp = readFile(path);
        // Three pixels take 9 bytes, padded to 12 per row; two rows follow the 54 bytes of
        // headers.
        ASSERT_EQ(bmp.size(), 54u + 2 * 12);
        EXPECT_EQ(word(bmp, 10), 54u);
        EXPECT_EQ(word(bmp, 14), 40u);
        // The bit count has 16 bits; the mask drops the compression field that begins in the upper
        // half of this word.
        EXPECT_EQ(word(bmp, 28) & 0xFFFF, 24u);
        EXPECT_EQ(word(bmp, 38), 11811u) << "300 dpi in pixels per metre";
        // File row 0 is image line 1; its first pixel's first sample is written last.
        const unsigned char* p = rec(img).pImg;
        const unsigned char first = p[9];
        const unsigned char third = order == 0 ? p[11] : p[15];
        EXPECT_EQ(static_cast<unsigned char>(bmp[54 + 2]), first);
        EXPECT_EQ(static_cast<unsigned char>(bmp[54 + 0]), third);

        CImgFile back;
        ASSERT_TRUE(back.loadBmp(path.c_str()));
        // 11811 pixels per metre is 299.9994 dpi, so the loader has to round; cutting off the
        // fraction would give 299.
        EXPECT_EQ(rec(back).lXResolution, 300);
        ASSERT_EQ(rec(back).lWidth, 3);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                for (int s = 0; s < 3; ++s) {
                    // The loaded image is in pixel order whichever order was saved. For y = 1, x =
                    // 2, s = 1 its byte 16 must equal byte 16 of a pixel-order source, but byte 14
                    // of a line-order one.
                    const unsigned char want = order == 0 ? p[y * 9 + x * 3 + s] : p[y * 9 + s * 3 + x];
                    EXPECT_EQ(rec(back).pImg[y * 9 + x * 3 + s], want);
                }
            }
        }
    }
}

TEST_F(ImgFileTest, BilevelAndGrayBmpPalettes) {
    CImgFile bits;
    ASSERT_TRUE(bits.createImg(10, 2, 1, 1, 0, 200, 200));
    rec(bits).pImg[0] = 0x80; // leftmost pixel of line 0 black
    const std::string path = dir.path("bits.bmp");
    ASSERT_TRUE(bits.saveBmp(path.c_str()));
    const std::string bmp = readFile(path);
    ASSERT_EQ(bmp.size(), 54u + 8 + 2 * 4);
    EXPECT_EQ(word(bmp, 54), 0x00FFFFFFu) << "index 0 white";
    EXPECT_EQ(word(bmp, 58), 0u) << "index 1 black";
    EXPECT_EQ(static_cast<unsigned char>(bmp[62 + 4]), 0x80) << "line 0 is the last file row";
    CImgFile back;
    ASSERT_TRUE(back.loadBmp(path.c_str()));
    EXPECT_EQ(rec(back).pImg[0], 0x80);
    EXPECT_EQ(rec(back).pImg[2], 0);

    CImgFile gray;
    ASSERT_TRUE(gray.createImg(5, 1, 8, 1, 0));
    fillPattern(gray);
    const std::string gpath = dir.path("gray.bmp");
    ASSERT_TRUE(gray.saveBmp(gpath.c_str()));
    const std::string gbmp = readFile(gpath);
    // Entry 200 is the gray level 200, 0xC8 in blue, green and red, with the fourth byte zero.
    EXPECT_EQ(word(gbmp, 54 + 4 * 200), 0x00C8C8C8u);
    CImgFile gback;
    ASSERT_TRUE(gback.loadBmp(gpath.c_str()));
    EXPECT_EQ(std::memcmp(rec(gback).pImg, rec(gray).pImg, 5), 0);

    CImgFile deep;
    ASSERT_TRUE(deep.createImg(5, 1, 16, 1, 0));
    EXPECT_FALSE(deep.saveBmp(dir.path("deep.bmp").c_str()));
    // 60 bytes end inside the palette, which runs from 54 to 62. The image still holds the earlier
    // load, so the failure must clear it.
    writeFile(dir.path("cut.bmp"), bmp.substr(0, 60));
    EXPECT_FALSE(back.loadBmp(dir.path("cut.bmp").c_str()));
    EXPECT_TRUE(back.isNull());
}

TEST_F(ImgFileTest, BmpGoesOnlyIntoANewFile) {
    CImgFile gray;
    ASSERT_TRUE(gray.createImg(5, 1, 8, 1, 0));
    const std::string existing = dir.path("existing.bmp");
    writeFile(existing, "keep");
    EXPECT_FALSE(gray.saveBmp(existing.c_str()));
    EXPECT_EQ(readFile(existing), "keep") << "neither truncated nor overwritten";

    const std::string target = dir.path("target");
    const std::string link = dir.path("link.bmp");
    // The link points at a file that doesn't exist; a plain creating open would follow it and make
    // the target.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(gray.saveBmp(link.c_str()));
    EXPECT_NE(access(target.c_str(), F_OK), 0) << "not written through the link";
}

TEST_F(ImgFileTest, JpegFileAndLineLength) {
    CImgFile img;
    ASSERT_TRUE(img.createImg(16, 16, 8, 3, 0, 300, 300));
    fillPattern(img);
    const std::string path = dir.path("page.jpg");
    ASSERT_TRUE(img.saveJpg(path.c_str(), 80));
    const std::string jpg = readFile(path);
    ASSERT_GT(jpg.size(), 4u);
    // FF D8 is the marker that starts a JPEG stream.
    EXPECT_EQ(static_cast<unsigned char>(jpg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpg[1]), 0xD8);
    EXPECT_EQ(rec(img).ulRGBOrder, 0u) << "the image itself stays raw";

    // Row length in bytes, rounded up to whole 32-bit words: 10 bits give 4 bytes, and 3 x 24 = 72
    // bits give 12.
    EXPECT_EQ(CImgFile::calcSync(10, 1), 4);
    EXPECT_EQ(CImgFile::calcSync(3, 24), 12);
}
