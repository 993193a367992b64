/*
 * Checks how CImgList gathers bands and joins them into a page. PushBack takes over a band's
 * pixels and adds to the sums in info(); SpliceAndPopAll hands the joined page to the caller and
 * leaves the list empty. Bands are filled with one value each, so the byte on either side of a
 * seam tells which band it came from. Refused bands and failed allocations must leave both the
 * band and the list as they were.
 */
#include "frame/ImgList.h"
#include "ChildProcess.h"
#include "FailingAlloc.h"
#include "ImageRecord.h"
#include "TempDir.h"
#include "frame/RastoLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

using frame_test::rec;
using Kdi::tagIMAGEINFO;
using Kdi::Rasto::CImg;
using Kdi::Rasto::CImgList;

namespace {

// Returns void because ASSERT_TRUE needs it; a failed assertion leaves this helper, not the test
// that called it.
void makeBand(CImg& band, int32_t width, int32_t lines, int32_t spp, uint32_t order, unsigned char value) {
    ASSERT_TRUE(band.createImg(width, lines, 8, spp, order, 300, 300));
    std::memset(rec(band).pImg, value, rec(band).tImageSize);
}

} // namespace

TEST(ImgList, BandsJoinInArrivalOrder) {
    CImgList list;
    CImg first;
    CImg second;
    makeBand(first, 16, 100, 1, 0, 0x11);
    makeBand(second, 16, 60, 1, 0, 0x22);
    ASSERT_TRUE(list.PushBack(first));
    ASSERT_TRUE(list.PushBack(second));
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(list.info().lHeight, 160);
    // The sizes add up as the heights do: 1600 + 960 bytes.
    EXPECT_EQ(list.info().tImageSize, 160u * 16);

    CImg page;
    list.SpliceAndPopAll(page);
    EXPECT_EQ(list.size(), 0u);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(rec(page).lHeight, 160);
    EXPECT_EQ(rec(page).ulSize, 52u);
    // The first band fills bytes 0 to 1599, so the seam lies between 1599 and 1600.
    EXPECT_EQ(rec(page).pImg[100 * 16 - 1], 0x11);
    EXPECT_EQ(rec(page).pImg[100 * 16], 0x22);
    EXPECT_EQ(rec(page).pImg[160 * 16 - 1], 0x22);

    // The splice has already emptied the list, so there is nothing left to pop. The sums are back
    // at zero while ulSize keeps the record's own size.
    EXPECT_EQ(list.PopAll(), 0);
    EXPECT_EQ(list.info().lHeight, 0);
    EXPECT_EQ(list.info().ulSize, 52u);
}

TEST(ImgList, SingleBandIsHandedOverWithoutCopy) {
    CImgList list;
    CImg band;
    makeBand(band, 16, 10, 1, 0, 1);
    unsigned char* block = rec(band).pImg;
    ASSERT_TRUE(list.PushBack(band));
    CImg page;
    list.SpliceAndPopAll(page);
    // The same address proves that a lone band's block moves to the page instead of being copied.
    EXPECT_EQ(rec(page).pImg, block);
    EXPECT_EQ(list.size(), 0u);
}

TEST(ImgList, BandsThatDoNotFitAreRefusedAndKeepTheirPixels) {
    CImgList list;
    CImg first;
    makeBand(first, 16, 10, 1, 0, 1);
    ASSERT_TRUE(list.PushBack(first));

    CImg wider;
    makeBand(wider, 20, 10, 1, 0, 2);
    EXPECT_FALSE(list.PushBack(wider));
    EXPECT_FALSE(wider.isNull());

    CImg otherOrder; // one sample: the order is not compared
    makeBand(otherOrder, 16, 10, 1, 1, 3);
    EXPECT_TRUE(list.PushBack(otherOrder));

    CImgList colour;
    CImg pixelOrder;
    CImg lineOrder;
    ASSERT_TRUE(pixelOrder.createImg(4, 2, 12, 8, 3, 0));
    ASSERT_TRUE(lineOrder.createImg(4, 2, 12, 8, 3, 1)); // same sync, planes apart
    ASSERT_TRUE(colour.PushBack(pixelOrder));
    // The two images differ in the last argument alone, so the sample order is what causes the
    // refusal.
    EXPECT_FALSE(colour.PushBack(lineOrder));
    EXPECT_FALSE(lineOrder.isNull());

    CImg empty;
    // An empty band counts as accepted but isn't stored: the size stays at the two bands pushed
    // before.
    EXPECT_TRUE(list.PushBack(empty));
    EXPECT_EQ(list.size(), 2u);
}

TEST(ImgList, NoMemoryForABandLeavesTheSumsAsTheyWere) {
    CImgList list;
    CImg first;
    CImg second;
    makeBand(first, 16, 10, 1, 0, 1);
    makeBand(second, 16, 5, 1, 0, 2);
    ASSERT_TRUE(list.PushBack(first));
    bool pushed;
    {
        // From 1 byte up every allocation fails, operator new included. The scope holds just the
        // push, and the result is checked outside it so that the test framework can still
        // allocate.
        frame_test::FailAllocationsFrom guard(1);
        pushed = list.PushBack(second);
    }
    EXPECT_FALSE(pushed);
    EXPECT_FALSE(second.isNull());
    EXPECT_EQ(list.info().lHeight, 10);
    EXPECT_EQ(list.info().tImageSize, 160u);
    EXPECT_EQ(list.size(), 1u);

    // A first band that cannot be stored leaves no description behind.
    CImgList fresh;
    {
        frame_test::FailAllocationsFrom guard(1);
        // The refused band kept its pixels, so it can serve again as the first band of another
        // list.
        pushed = fresh.PushBack(second);
    }
    EXPECT_FALSE(pushed);
    EXPECT_EQ(fresh.info().lWidth, 0);
    EXPECT_EQ(fresh.info().lSync, 0);
    EXPECT_EQ(fresh.info().lXResolution, 0);
}

TEST(ImgList, JpegBandsAreJoinedByteForByte) {
    CImgList list;
    CImg a;
    CImg b;
    // The last argument is the number of coded bytes, 10 here and 6 below, which gives the 16 of
    // the page. The bytes needn't be a valid stream, since joining doesn't decode them.
    ASSERT_TRUE(a.createJpg(64, 8, 3, 300, 300, 10));
    ASSERT_TRUE(b.createJpg(64, 8, 3, 300, 300, 6));
    std::memset(rec(a).pImg, 0xA, 10);
    std::memset(rec(b).pImg, 0xB, 6);
    ASSERT_TRUE(list.PushBack(a));
    ASSERT_TRUE(list.PushBack(b));
    CImg page;
    list.SpliceAndPopAll(page);
    EXPECT_EQ(rec(page).ulRGBOrder, 3u);
    EXPECT_EQ(rec(page).tImageSize, 16u);
    EXPECT_EQ(rec(page).pImg[9], 0xA);
    EXPECT_EQ(rec(page).pImg[10], 0xB);
}

TEST(ImgList, NoMemoryForThePageThrows) {
    CImgList list;
    CImg a;
    CImg b;
    makeBand(a, 100, 10, 1, 0, 1);
    makeBand(b, 100, 10, 1, 0, 2);
    ASSERT_TRUE(list.PushBack(a));
    ASSERT_TRUE(list.PushBack(b));
    CImg page;
    // Each band has 1000 bytes, so the joined page needs exactly 2000 and is refused, while
    // smaller allocations still succeed. The bands are made before the guard for the same reason.
    frame_test::FailAllocationsFrom guard(2000);
    EXPECT_THROW(list.SpliceAndPopAll(page), std::bad_alloc);
}

TEST(ImgList, SplicingAnEmptyListLogsAndLeavesThePage) {
    frame_test::TempDir dir;
    const std::string log = dir.path("Rasto.log");
    frame_test::writeFile(log, "");
    // The child shares no memory with the parent after the fork, so its findings come back as an
    // exit status and through the log file: 0 for an untouched page, 1 for a replaced block, 2 if
    // the page couldn't be made.
    const int status = frame_test::runInChild([&] {
        Kdi::KdiLogger::createLogger(log.c_str());
        CImgList list;
        CImg page;
        if (!page.createImg(4, 4, 8, 1, 0)) {
            return 2;
        }
        unsigned char* block = rec(page).pImg;
        list.SpliceAndPopAll(page);
        return rec(page).pImg == block ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(frame_test::readFile(log),
              "CImgList::SpliceAndPopAll unexpected case. (m_listImg.size() == 0)\n");
}
