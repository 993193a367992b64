// Page-sized blocks kept for reuse: which request a kept block serves, the
// pool's limits, images made on reused blocks, and blocks passed between
// threads as pages are.

#include "FailingAlloc.h"
#include "ImageRecord.h"
#include "frame/Img.h"
#include "frame/ImgForOverwrite.h"
#include "frame/PixelBlock.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using frame_test::rec;
using Kdi::Rasto::BlockPool;
using Kdi::Rasto::CImg;
using Kdi::Rasto::createImgForOverwrite;

constexpr std::size_t kMiB = std::size_t(1) << 20;

unsigned char* heapBlock(std::size_t n) {
    return static_cast<unsigned char*>(std::malloc(n));
}

TEST(BlockPool, AKeptBlockServesRequestsOfNearlyItsSizeOnly) {
    BlockPool pool({4 * kMiB, 4, 256 * kMiB});
    unsigned char* block = heapBlock(32 * kMiB);
    ASSERT_TRUE(pool.keep(block, 32 * kMiB));
    struct Case {
        const char* what;
        std::size_t request;
        bool served;
    };
    // An eighth of the request is the slack: 32 MiB serves 28.5 MiB and up.
    for (const Case c :
         {Case{"larger than the block", 32 * kMiB + 1, false}, Case{"much smaller", 16 * kMiB, false},
          Case{"an eighth smaller", 28 * kMiB, false}, Case{"below the pool's floor", 3 * kMiB, false},
          Case{"a little smaller", 30 * kMiB, true}}) {
        unsigned char* p = pool.take(c.request);
        EXPECT_EQ(p == block, c.served) << c.what;
        if (p != nullptr) {
            ASSERT_TRUE(pool.keep(p, 32 * kMiB));
        }
    }
    EXPECT_EQ(pool.take(32 * kMiB), block) << "its own size";
    EXPECT_EQ(pool.blocks(), 0u);
    std::free(block);
}

TEST(BlockPool, ARequestTakesTheSmallestBlockThatHoldsIt) {
    BlockPool pool({4 * kMiB, 4, 256 * kMiB});
    unsigned char* larger = heapBlock(26 * kMiB);
    unsigned char* smaller = heapBlock(24 * kMiB);
    ASSERT_TRUE(pool.keep(larger, 26 * kMiB));
    ASSERT_TRUE(pool.keep(smaller, 24 * kMiB));
    EXPECT_EQ(pool.take(23 * kMiB + kMiB / 2), smaller);
    EXPECT_EQ(pool.take(23 * kMiB + kMiB / 2), larger);
    EXPECT_EQ(pool.bytes(), 0u);
    std::free(larger);
    std::free(smaller);
}

TEST(BlockPool, BeyondItsLimitsTheOldestBlocksGoBack) {
    BlockPool pool({4 * kMiB, 2, 40 * kMiB});
    std::vector<unsigned char*> blocks;
    for (std::size_t size : {8 * kMiB, 10 * kMiB, 12 * kMiB}) {
        blocks.push_back(heapBlock(size));
        ASSERT_TRUE(pool.keep(blocks.back(), size));
    }
    // Two blocks at most: the 8 MiB one went back.
    EXPECT_EQ(pool.blocks(), 2u);
    EXPECT_EQ(pool.bytes(), 22 * kMiB);
    EXPECT_EQ(pool.take(7 * kMiB), nullptr) << "only the 8 MiB block would serve it";
    // 40 MiB at most: a 30 MiB block leaves room for nothing else.
    unsigned char* big = heapBlock(30 * kMiB);
    ASSERT_TRUE(pool.keep(big, 30 * kMiB));
    EXPECT_EQ(pool.blocks(), 1u);
    EXPECT_EQ(pool.bytes(), 30 * kMiB);
    // Too small or too large to keep: the caller frees it.
    unsigned char* tiny = heapBlock(kMiB);
    EXPECT_FALSE(pool.keep(tiny, kMiB));
    unsigned char* huge = heapBlock(41 * kMiB);
    EXPECT_FALSE(pool.keep(huge, 41 * kMiB));
    std::free(tiny);
    std::free(huge);
    pool.release();
    EXPECT_EQ(pool.blocks(), 0u);
    EXPECT_EQ(pool.bytes(), 0u);
}

TEST(BlockPool, NewLargeBlocksGetWholeGranules) {
    const BlockPool pool({4 * kMiB, 4, 256 * kMiB});
    EXPECT_EQ(pool.capacityFor(kMiB), kMiB) << "not kept, so not rounded";
    EXPECT_EQ(pool.capacityFor(4 * kMiB), 4 * kMiB);
    EXPECT_EQ(pool.capacityFor(25 * kMiB + 1), 26 * kMiB);
}

// An A4 300 dpi colour page.
constexpr int32_t kWidth = 2480, kLines = 3508;

TEST(BlockPool, TheNextPageOfASizeTakesTheBlockOfThePageBefore) {
    Kdi::Rasto::releasePooledBlocks();
    CImg first;
    ASSERT_TRUE(createImgForOverwrite(first, kWidth, kLines, 8, 3, 0, 300, 300));
    ASSERT_FALSE(first.isNull());
    const unsigned char* block = rec(first).pImg;
    std::memset(rec(first).pImg, 0xA5, rec(first).tImageSize);
    first.deleteImg();

    // A few lines shorter: the same block, and a plain creation clears it.
    CImg next;
    ASSERT_TRUE(next.createImg(kWidth, kLines - 12, 8, 3, 0, 300, 300));
    ASSERT_EQ(rec(next).pImg, block);
    const Kdi::tagIMAGEINFO& n = rec(next);
    EXPECT_TRUE(std::all_of(n.pImg, n.pImg + n.tImageSize, [](unsigned char b) { return b == 0; }));

    // A gray page is not served by a colour page's block.
    next.deleteImg();
    CImg gray;
    ASSERT_TRUE(createImgForOverwrite(gray, kWidth, kLines, 8, 1, 0, 300, 300));
    EXPECT_NE(rec(gray).pImg, block);
    Kdi::Rasto::releasePooledBlocks();
}

TEST(BlockPool, ATestAllocatorSeesEveryBlock) {
    Kdi::Rasto::releasePooledBlocks();
    CImg page;
    ASSERT_TRUE(createImgForOverwrite(page, kWidth, kLines, 8, 3, 0, 300, 300));
    page.deleteImg();
    {
        // Failures made on purpose reach a page although a block is kept.
        frame_test::FailAllocationsFrom fail(4 * kMiB);
        ASSERT_TRUE(page.createImg(kWidth, kLines, 8, 3, 0, 300, 300));
        EXPECT_TRUE(page.isNull());
    }
    ASSERT_TRUE(page.createImg(kWidth, kLines, 8, 3, 0, 300, 300));
    EXPECT_FALSE(page.isNull());
    Kdi::Rasto::releasePooledBlocks();
}

// From the library's loading on, large blocks freed before any page (the
// host's, the simulated scanner's) leave the heap's thresholds as they are:
// the next large block is mapped again, and the heap gives back what is
// freed at its top.
TEST(BlockPool, BlocksFreedBeforeThePagesLeaveTheHeapThresholdsAlone) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address checker's heap has no thresholds";
#else
    // Under the dynamic threshold this raises it to 24 MiB and the trim
    // threshold to 48 MiB.
    std::free(std::malloc(24 * kMiB));
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    void* large = std::malloc(20 * kMiB);
    ASSERT_NE(large, nullptr);
    EXPECT_GE(mallinfo2().hblkhd, mappedBefore + 20 * kMiB);
    std::free(large);

    void* band = std::malloc(12 * kMiB);
    ASSERT_NE(band, nullptr);
    std::memset(band, 1, 12 * kMiB);
    std::free(band);
    EXPECT_LT(mallinfo2().keepcost, 4 * kMiB);
#endif
}

// Pages made on one thread and let go on another, as the scan engine's
// threads do: a block has one owner at a time.
TEST(BlockPoolThreads, PagesPassBetweenThreads) {
    Kdi::Rasto::releasePooledBlocks();
    constexpr int kThreads = 4, kPages = 12;
    constexpr std::size_t kSize = 5 * kMiB;
    std::vector<std::thread> threads;
    std::vector<int> mixedUp(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &mixedUp] {
            for (int i = 0; i < kPages; ++i) {
                unsigned char* p = Kdi::Rasto::allocBlock(kSize - std::size_t(t) * 4096);
                ASSERT_NE(p, nullptr);
                const auto mark = static_cast<unsigned char>(t * 16 + i);
                std::memset(p, mark, 4096);
                std::this_thread::yield();
                if (std::any_of(p, p + 4096, [mark](unsigned char b) { return b != mark; }))
                    ++mixedUp[size_t(t)];
                Kdi::Rasto::freeBlock(p);
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mixedUp[size_t(t)], 0) << t;
    EXPECT_LE(Kdi::Rasto::blockPool().blocks(), Kdi::Rasto::blockPool().limits().maxBlocks);
    Kdi::Rasto::releasePooledBlocks();
}

} // namespace
