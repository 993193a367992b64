/*
 * Checks how CImg sizes, creates, moves, copies and joins raw pixel blocks, and what an image
 * holds after a request is refused or memory runs out. The tests read the image's record directly
 * through rec() and compare pImg addresses as well as bytes: the same address means the block was
 * kept or handed over, a different one means a deep copy. fillGray gives each image a byte pattern
 * that later comparisons can recognise. Scoped FailAllocationsFrom guards make chosen block sizes
 * fail, so the size passed to a guard has to match the image dimensions used around it.
 */
#include "frame/Img.h"
#include "FailingAlloc.h"
#include "ImageRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using frame_test::rec;
using Kdi::tagIMAGEINFO;
using Kdi::Rasto::CImg;

namespace {

// An empty range counts as zero and p is then not read, so a caller must check the size itself.
bool allZero(const unsigned char* p, std::size_t n) {
    return std::all_of(p, p + n, [](unsigned char b) { return b == 0; });
}

// Compares the whole record byte for byte, so pImg has to be null as well and one leftover field
// is enough to fail.
bool recordIsZero(const CImg& img) {
    const tagIMAGEINFO zero{};
    return std::memcmp(&rec(img), &zero, sizeof(zero)) == 0;
}

// An 8-bit gray image whose byte at (x, y) is seed + y * width + x.
void fillGray(CImg& img, int32_t width, int32_t height, unsigned seed) {
    // A failed ASSERT leaves only this helper; the calling test carries on with the image as it
    // is.
    ASSERT_TRUE(img.createImg(width, height, 8, 1, 0, 300, 300));
    for (int32_t i = 0; i < width * height; ++i) {
        // One 8-bit sample needs width bytes per line, so the rows are packed and i runs across
        // them without gaps. Values wrap at 256: with seed 1, byte 255 stores 0.
        rec(img).pImg[i] = static_cast<unsigned char>(seed + i);
    }
}

// One record description and the verdict expected for it; what names the row in the failure
// output.
struct InfoCase {
    const char* what;
    int32_t width, height, sync, bps, spp;
    uint32_t order, size;
    bool accepted;
};

// Refused rows keep the other figures plausible where they can. Two 12-bit samples give 100 * 24 /
// 8 = 300 and 300 * 10 = 3000, so sync and size agree and the sample layout itself is the reason.
// The 1-bit row needs 9 bits, hence 2 bytes, times 2 lines = 4. The last rows overflow the
// arithmetic: INT32_MAX squared times 3 is about 1.4e19, more than a signed 64-bit value holds.
const InfoCase kInfoCases[] = {
    {"24-bit pixel order", 100, 10, 300, 8, 3, 0, 3000, true},
    {"3 samples line order", 100, 10, 100, 8, 3, 1, 3000, true},
    {"2 samples of 12 bits", 100, 10, 300, 12, 2, 0, 3000, false},
    {"2 samples of 16 bits", 100, 10, 400, 16, 2, 0, 4000, true},
    {"3 samples of 12 bits", 100, 10, 450, 12, 3, 0, 4500, true},
    {"1 sample of 12 bits", 100, 10, 150, 12, 1, 0, 1500, true},
    {"sync one byte short", 100, 10, 299, 8, 3, 0, 2990, false},
    {"longer sync", 100, 10, 304, 8, 3, 0, 3040, true},
    {"1-bit sync rounds up", 9, 2, 2, 1, 1, 0, 4, true},
    {"size not sync x height", 100, 10, 300, 8, 3, 0, 2999, false},
    {"line order size without planes", 100, 10, 100, 8, 3, 1, 1000, false},
    {"JPEG order with a size", 100, 10, 300, 8, 3, 3, 5000, false},
    {"JPEG order without a size", 100, 10, 300, 8, 3, 3, 0, false},
    {"zero width", 0, 10, 300, 8, 3, 0, 3000, false},
    {"zero height", 100, 0, 300, 8, 3, 0, 0, false},
    {"negative sync", 100, 10, -1, 8, 1, 0, 0, false},
    {"zero samples", 100, 10, 100, 8, 0, 0, 1000, false},
    {"negative bits", 100, 10, 100, -8, 1, 0, 1000, false},
    {"line length beyond 32 bits", INT32_MAX, 1, INT32_MAX, 16, 3, 0, INT32_MAX, false},
    {"line bits beyond 64 bits", INT32_MAX, 1, INT32_MAX, INT32_MAX, 3, 0, 0, false},
    {"plane rows x sync beyond 64 bits", 1, INT32_MAX, INT32_MAX, 8, INT32_MAX, 1, 0, false},
};

} // namespace

TEST(ImgRecord, CheckInfoCases) {
    for (const InfoCase& c : kInfoCases) {
        // pImg stays null, so the accepted rows show that checkInfo judges the fields without
        // asking for a block.
        tagIMAGEINFO info{};
        info.ulSize = 52;
        info.lWidth = c.width;
        info.lHeight = c.height;
        info.lSync = c.sync;
        info.lBps = c.bps;
        info.lSpp = c.spp;
        info.ulRGBOrder = c.order;
        info.tImageSize = c.size;
        EXPECT_EQ(CImg::checkInfo(info), c.accepted) << c.what;
    }
}

TEST(ImgRecord, SizeRules) {
    // Failure is -1 from calcMinSync and 0 from calcSize. In order 0 a line holds all samples (100
    // * 3 = 300); in order 1 it holds one plane row (100), and calcSize multiplies by the samples
    // instead. Order 3 has no raw line, so neither function gives a length.
    EXPECT_EQ(CImg::calcMinSync(100, 8, 3, 0), 300);
    EXPECT_EQ(CImg::calcMinSync(100, 8, 3, 1), 100);
    EXPECT_EQ(CImg::calcMinSync(9, 1, 1, 0), 2);
    EXPECT_EQ(CImg::calcMinSync(100, 8, 3, 3), -1);
    EXPECT_EQ(CImg::calcMinSync(INT32_MAX, 16, 3, 0), -1) << "a line no sync word can describe";
    EXPECT_EQ(CImg::calcSize(300, 10, 3, 0), 3000u);
    EXPECT_EQ(CImg::calcSize(100, 10, 3, 1), 3000u);
    EXPECT_EQ(CImg::calcSize(100, 10, 3, 3), 0u);
    EXPECT_EQ(CImg::calcSize(INT32_MAX, 4, 3, 1), 0u) << "a size the word cannot hold";
    EXPECT_EQ(CImg::calcSize(INT32_MAX, INT32_MAX, INT32_MAX, 1), 0u);
    EXPECT_EQ(CImg::calcMinSync(INT32_MAX, INT32_MAX, 3, 0), -1);
}

TEST(ImgCreate, ExplicitFieldsGiveVersionTagAndZeroedBlock) {
    CImg empty;
    EXPECT_EQ(rec(empty).ulSize, 0u);
    EXPECT_TRUE(empty.isNull());

    CImg pixel;
    ASSERT_TRUE(pixel.createImg(100, 10, 8, 3, 0));
    EXPECT_EQ(rec(pixel).ulSize, 52u);
    EXPECT_EQ(rec(pixel).lSync, 300);
    EXPECT_EQ(rec(pixel).tImageSize, 3000u);
    EXPECT_TRUE(allZero(rec(pixel).pImg, 3000));

    CImg planes;
    ASSERT_TRUE(planes.createImg(100, 10, 8, 3, 1));
    EXPECT_EQ(rec(planes).lSync, 100);
    EXPECT_EQ(rec(planes).tImageSize, 3000u);

    CImg placed;
    // This overload takes position and sync from the caller. A sync of 104 for 100 pixels leaves 4
    // spare bytes per line, and the size follows the sync: 104 * 10 = 1040.
    ASSERT_TRUE(placed.createImg(7, 9, 100, 10, 104, 8, 1, 0, 200, 300));
    EXPECT_EQ(rec(placed).lXpos, 7);
    EXPECT_EQ(rec(placed).lYpos, 9);
    EXPECT_EQ(rec(placed).lYResolution, 300);
    EXPECT_EQ(rec(placed).tImageSize, 1040u);
}

TEST(ImgCreate, RefusedRecordLeavesImageAsItWas) {
    CImg img;
    fillGray(img, 4, 4, 1);
    unsigned char* before = rec(img).pImg;
    // The record is judged before the old block is given up, so a refusal costs the caller
    // nothing.
    EXPECT_FALSE(img.createImg(100, 10, 12, 2, 0));
    EXPECT_EQ(rec(img).pImg, before);
    EXPECT_EQ(rec(img).lWidth, 4);
}

TEST(ImgCreate, FromModelAndFromOwnRecord) {
    CImg model;
    fillGray(model, 8, 3, 5);
    CImg shaped;
    // A model lends its dimensions and resolution but not its pixels: the new block is separate
    // and zeroed.
    ASSERT_TRUE(shaped.createImg(model));
    EXPECT_EQ(rec(shaped).lWidth, 8);
    EXPECT_EQ(rec(shaped).lXResolution, 300);
    EXPECT_NE(rec(shaped).pImg, rec(model).pImg);
    EXPECT_TRUE(allZero(rec(shaped).pImg, rec(shaped).tImageSize));

    CImg empty;
    EXPECT_FALSE(shaped.createImg(empty));

    // The image's own record as the description: made afresh, zero-filled.
    ASSERT_TRUE(model.createImg(*static_cast<tagIMAGEINFO*>(model)));
    // The description lies inside the object being rebuilt, so its fields must be read before the
    // object is cleared, or the width would be lost.
    EXPECT_EQ(rec(model).lWidth, 8);
    EXPECT_TRUE(allZero(rec(model).pImg, rec(model).tImageSize));
}

TEST(ImgCreate, NoMemoryGivesTrueAndEmptyImage) {
    CImg img;
    fillGray(img, 4, 4, 1);
    bool made;
    {
        // The 3000-byte request exceeds the threshold of 1000. The scope ends the guard before the
        // results are checked.
        frame_test::FailAllocationsFrom guard(1000);
        made = img.createImg(100, 10, 8, 3, 0);
    }
    // True means the description was acceptable, not that a block exists, so callers must also
    // test isNull(). The former 4 x 4 image is gone by then.
    EXPECT_TRUE(made);
    EXPECT_TRUE(img.isNull());
    EXPECT_TRUE(recordIsZero(img));
}

TEST(ImgCreate, JpegBlock) {
    CImg img;
    ASSERT_TRUE(img.createJpg(640, 8, 3, 300, 300, 5000));
    // Height and sync are unknown for a coded block and are stored as -1; the size is the one the
    // caller states.
    EXPECT_EQ(rec(img).lHeight, -1);
    EXPECT_EQ(rec(img).lSync, -1);
    EXPECT_EQ(rec(img).ulRGBOrder, 3u);
    EXPECT_EQ(rec(img).tImageSize, 5000u);
    EXPECT_TRUE(allZero(rec(img).pImg, 5000));

    // Unlike a refused createImg, this refusal empties the image.
    EXPECT_FALSE(img.createJpg(640, 8, 3, 300, 300, 0));
    EXPECT_TRUE(img.isNull());
}

TEST(ImgOwnership, AttachMovesTheSameBlock) {
    CImg a;
    CImg b;
    fillGray(a, 4, 4, 1);
    fillGray(b, 6, 2, 9);
    unsigned char* block = rec(b).pImg;
    EXPECT_EQ(a.attachImg(b), 0);
    EXPECT_EQ(rec(a).pImg, block);
    EXPECT_EQ(rec(a).lWidth, 6);
    // The source record is cleared so that one image alone owns the block; otherwise both
    // destructors would release it.
    EXPECT_TRUE(recordIsZero(b));

    // Without a check for self-attachment, releasing the target first would destroy the block
    // being moved.
    EXPECT_EQ(a.attachImg(a), 0);
    EXPECT_EQ(rec(a).pImg, block) << "attaching an image to itself keeps its block";
}

TEST(ImgOwnership, CopiesAreDeep) {
    CImg src;
    fillGray(src, 5, 3, 2);
    CImg copy(src);
    EXPECT_NE(rec(copy).pImg, rec(src).pImg);
    EXPECT_EQ(std::memcmp(rec(copy).pImg, rec(src).pImg, 15), 0);

    CImg assigned;
    fillGray(assigned, 2, 2, 0);
    // The target holds 4 bytes and the source 15, so assignment has to replace the block and not
    // just fill it.
    assigned = src;
    EXPECT_EQ(rec(assigned).lWidth, 5);
    EXPECT_EQ(std::memcmp(rec(assigned).pImg, rec(src).pImg, 15), 0);

    unsigned char* block = rec(src).pImg;
    CImg& self = src;
    src = self;
    EXPECT_EQ(rec(src).pImg, block);

    CImg empty;
    CImg fromEmpty(empty);
    EXPECT_TRUE(recordIsZero(fromEmpty));

    // The threshold equals the 5 * 3 = 15 bytes of the source, so the copy's allocation fails and
    // the constructor leaves an empty image instead of a half-filled one.
    frame_test::FailAllocationsFrom guard(15);
    CImg starved(src);
    EXPECT_TRUE(recordIsZero(starved));
}

TEST(ImgAppend, JoinsRowsIntoTheWiderLine) {
    CImg upper;
    CImg lower;
    fillGray(upper, 100, 10, 1);
    fillGray(lower, 120, 5, 50);
    // The wider image sets the line length: max(100, 120) = 120 bytes, 10 + 5 = 15 lines, 1800
    // bytes. The upper rows must be moved to the new stride one by one, which leaves 20 zero bytes
    // at the end of each.
    ASSERT_TRUE(upper.appendImg(lower));
    const tagIMAGEINFO& r = rec(upper);
    EXPECT_EQ(r.lWidth, 120);
    EXPECT_EQ(r.lHeight, 15);
    EXPECT_EQ(r.lSync, 120);
    EXPECT_EQ(r.tImageSize, 1800u);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(r.pImg[y * 120 + x], static_cast<unsigned char>(1 + y * 100 + x));
        }
        EXPECT_TRUE(allZero(r.pImg + y * 120 + 100, 20)) << "row " << y;
    }
    EXPECT_EQ(std::memcmp(r.pImg + 10 * 120, rec(lower).pImg, 600), 0);
    EXPECT_FALSE(lower.isNull());
}

TEST(ImgAppend, LineOrderPlanesFollowEachOther) {
    CImg upper;
    CImg lower;
    ASSERT_TRUE(upper.createImg(4, 1, 8, 3, 1));
    ASSERT_TRUE(lower.createImg(4, 1, 8, 3, 1));
    std::memset(rec(upper).pImg, 1, 12);
    std::memset(rec(lower).pImg, 2, 12);
    ASSERT_TRUE(upper.appendImg(lower));
    // Each image is one line of three 4-byte plane rows, 12 bytes, so the lower image starts at
    // byte 12.
    EXPECT_EQ(rec(upper).tImageSize, 24u);
    EXPECT_EQ(rec(upper).pImg[11], 1);
    EXPECT_EQ(rec(upper).pImg[12], 2);
}

TEST(ImgAppend, EmptyImagesAndRefusals) {
    CImg upper;
    CImg lower;
    fillGray(lower, 6, 2, 3);

    CImg none;
    // Appending nothing succeeds and changes nothing; appending to an empty image makes a deep
    // copy.
    EXPECT_TRUE(lower.appendImg(none));
    EXPECT_EQ(rec(lower).lHeight, 2);

    ASSERT_TRUE(upper.appendImg(lower));
    EXPECT_EQ(rec(upper).lHeight, 2);
    EXPECT_NE(rec(upper).pImg, rec(lower).pImg);

    unsigned char* block = rec(upper).pImg;
    static_cast<tagIMAGEINFO*>(lower)->lXpos = 5;
    EXPECT_FALSE(upper.appendImg(lower));
    // The position is restored so that the resolution alone causes the second refusal.
    static_cast<tagIMAGEINFO*>(lower)->lXpos = 0;
    static_cast<tagIMAGEINFO*>(lower)->lYResolution = 200;
    EXPECT_FALSE(upper.appendImg(lower));
    EXPECT_EQ(rec(upper).pImg, block);
    EXPECT_EQ(rec(upper).lHeight, 2);
}

TEST(ImgAppend, NoMemoryKeepsTheUpperImage) {
    CImg upper;
    CImg lower;
    fillGray(upper, 100, 10, 1);
    fillGray(lower, 100, 10, 7);
    CImg reference(upper);
    unsigned char* block = rec(upper).pImg;
    bool joined;
    {
        // The joined image needs 1000 + 1000 = 2000 bytes, exactly the threshold. It has to be
        // built in a new block before the old one is released, and here a lack of memory is
        // reported as false, unlike in createImg.
        frame_test::FailAllocationsFrom guard(2000);
        joined = upper.appendImg(lower);
    }
    EXPECT_FALSE(joined);
    EXPECT_EQ(rec(upper).pImg, block);
    EXPECT_EQ(rec(upper).lHeight, 10);
    EXPECT_EQ(std::memcmp(rec(upper).pImg, rec(reference).pImg, 1000), 0);
}

TEST(ImgAppend, RecordClaimingMoreThanItsBlockIsRefused) {
    CImg upper;
    CImg lower;
    fillGray(upper, 10, 2, 1);
    fillGray(lower, 10, 2, 1);
    static_cast<tagIMAGEINFO*>(lower)->lHeight = 50; // block still 20 bytes
    // The record now claims 10 * 50 = 500 bytes while tImageSize still says 20; copying by line
    // count would read past the block.
    EXPECT_FALSE(upper.appendImg(lower));
    EXPECT_EQ(rec(upper).lHeight, 2);
}
