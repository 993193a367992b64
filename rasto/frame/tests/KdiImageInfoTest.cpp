/*
 * Checks image buffers and their header records on small pictures whose expected bytes can be
 * worked out by hand. The quarter turn tests for 1-bit images draw a seeded picture with makeBits
 * and compare the turned image, pixel by pixel, with a matrix kept beside it. The last tests cover
 * the raster buffer, the last error word and the processor feature queries. Tests build their own
 * images; the error word is the state that outlives a test, so those that set it put it back to 0.
 */
#include "frame/KdiImageInfo.h"
#include "frame/CpuFeatures.h"
#include "frame/KdiIP.h"
#include "frame/LastError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// A 1-bit image filled with a seeded pattern, and the same pixels as a
// plain matrix to check turns against.
struct BitPicture {
    CImageInfoPtr image;
    std::vector<std::vector<bool>> pixel; // [y][x]
};

void makeBits(BitPicture& p, int32_t width, int32_t height, unsigned seed) {
    // Lines are rounded up to whole 32-bit words: 20 pixels take 4 bytes and 37 pixels take 8.
    const int32_t sync = (width + 31) / 32 * 4;
    EXPECT_TRUE(p.image.CreateImage(width, sync, height, 1, 1, 300, 300));
    // One draw per pixel in row order; the standard fixes the output of mt19937, so a seed gives
    // the same picture on every run.
    std::mt19937 rng(seed);
    p.pixel.assign(height, std::vector<bool>(width));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool on = rng() & 1;
            p.pixel[y][x] = on;
            p.image->PSET2(x, y, on);
        }
    }
}

} // namespace

TEST(KdiImageInfo, ConstructorsSizeTheirBuffers) {
    CImageInfo bits(100, 20, 1, 1, 1);
    // 100 pixels need 13 bytes, rounded up to 16, and 20 such lines make 320 bytes.
    EXPECT_EQ(bits.Info()->lSync, 16);
    EXPECT_EQ(bits.Info()->tImageSize, 320u);
    ASSERT_NE(bits.Info()->pImg, nullptr);
    EXPECT_EQ(bits.Info()->ulSize, 52u);
    for (uint32_t i = 0; i < 320; ++i) {
        ASSERT_EQ(bits.Info()->pImg[i], 0);
    }

    tagKDIIMAGEINFO planes{};
    planes.lWidth = 100;
    planes.lSync = 400;
    planes.lHeight = 10;
    planes.lBps = 8;
    planes.lSpp = 3;
    planes.ulRGBOrder = 1;
    {
        // Given a pointer, the wrapper works on the caller's own record, so the size it computes,
        // 400 bytes x 3 planes x 10 lines, is still in planes once the wrapper is gone.
        CImageInfo wrapped(&planes);
        EXPECT_EQ(wrapped.Info(), &planes);
    }
    EXPECT_EQ(planes.tImageSize, 12000u) << "the caller's record gets the stored size";

    std::vector<unsigned char> pixels(12000, 0x5A);
    planes.pImg = pixels.data();
    // Given a record by reference, the constructor makes a buffer of its own and copies the pixels
    // into it.
    CImageInfo copied(planes);
    EXPECT_NE(copied.Info()->pImg, pixels.data());
    EXPECT_EQ(copied.Info()->pImg[11999], 0x5A);

    // A block shorter than its lines claim is copied as far as it goes.
    planes.tImageSize = 5000;
    std::vector<unsigned char> shortBlock(5000, 0x33);
    planes.pImg = shortBlock.data();
    CImageInfo fromShort(planes);
    EXPECT_EQ(fromShort.Info()->tImageSize, 12000u);
    EXPECT_EQ(fromShort.Info()->pImg[4999], 0x33);
    EXPECT_EQ(fromShort.Info()->pImg[5000], 0);

    // Copying a wrapper, unlike building one from a record, shares the pixel buffer.
    CImageInfo shared(copied);
    EXPECT_EQ(shared.Info()->pImg, copied.Info()->pImg);
    CImageInfo none;
    CImageInfo copyOfNone(none);
    EXPECT_EQ(copyOfNone.Info(), nullptr);
    EXPECT_EQ(shared.DetachImageBuffer(), nullptr) << "a shared buffer is not the wrapper's to give away";

    unsigned char outside[8] = {};
    // With a sync of 0 the line length is computed: 20 pixels fit in 4 bytes, so two lines fill
    // the 8 bytes exactly.
    CImageInfo external(20, 0, 2, 1, 1, 0, outside, sizeof(outside));
    EXPECT_EQ(external.Info()->lSync, 4);
    EXPECT_EQ(external.SetPtr(outside + 4), outside + 4);
    EXPECT_EQ(bits.SetPtr(outside), nullptr) << "an owned buffer cannot be replaced";
}

TEST(KdiImageInfo, AddressesAndSizeBookkeeping) {
    CImageInfo pixel(100, 300, 10, 8, 3, 0);
    // In pixel order the offset is 2 lines x 300 + 10 pixels x 3 bytes = 630.
    EXPECT_EQ(pixel.GetPtr(10, 2) - pixel.Info()->pImg, 630);
    CImageInfo planes(100, 100, 10, 8, 3, 1);
    EXPECT_EQ(planes.RGBSync(), 300);
    // In plane order a line is three rows of 100 bytes, so 2 x 300 + 10 = 610 is the pixel's
    // sample in the first plane.
    EXPECT_EQ(planes.GetPtr(10, 2) - planes.Info()->pImg, 610);
    EXPECT_EQ(planes.BitCount(), 24);

    CImageInfo gray(100, 100, 10, 8, 1, 0);
    // Line length and size follow the depth: 100 pixels x 2 bytes = 200, and 10 lines make 2000.
    // Cutting to 4 lines then gives 800.
    gray.SetBps(16);
    EXPECT_EQ(gray.Info()->lSync, 200);
    EXPECT_EQ(gray.Info()->tImageSize, 2000u);
    gray.SetHeight(4);
    EXPECT_EQ(gray.Info()->tImageSize, 800u);
    gray.SetResolution(300, 0);
    EXPECT_EQ(gray.Info()->lXResolution, 300);
    EXPECT_EQ(gray.Info()->lYResolution, 0) << "y only when above 0";
    const Kdi::tagRECT r = gray;
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 4);
}

TEST(KdiImageInfo, BitAccessOutsideTheImageReadsZeroAndWritesNothing) {
    CImageInfo bits(20, 3, 1, 1, 1);
    bits.Reverse(); // all set, padding included
    // One point past each edge. x = 20 still falls within the line's 4 bytes, so a write without a
    // range check would clear a padding bit and the loop below would find it.
    const int32_t outside[][2] = {{-1, 0}, {20, 0}, {0, -1}, {0, 3}};
    for (const auto& p : outside) {
        EXPECT_EQ(bits.PGET2(p[0], p[1]), 0) << p[0] << "," << p[1];
        bits.PSET2(p[0], p[1], false);
    }
    for (uint32_t i = 0; i < bits.Info()->tImageSize; ++i) {
        ASSERT_EQ(bits.Info()->pImg[i], 0xFF);
    }
    bits.PSET2(9, 1, false);
    EXPECT_EQ(bits.PGET2(9, 1), 0);
    EXPECT_NE(bits.PGET2(8, 1), 0);
    EXPECT_EQ(bits.Info()->pImg[4 + 1], 0xBF);
}

TEST(KdiImageInfo, WhiteIsOneUnlessTurnedRound) {
    // The image starts as zeros. Asking for the setting it already has leaves the bits alone; a
    // change inverts them.
    CImageInfo bits(8, 1, 1, 1, 1);
    EXPECT_TRUE(bits.SetWhiteIs(true));
    EXPECT_EQ(bits.Info()->pImg[0], 0x00);
    EXPECT_FALSE(bits.SetWhiteIs(false));
    EXPECT_EQ(bits.Info()->pImg[0], 0xFF);
    EXPECT_FALSE(bits.SetWhiteIs(false));
    EXPECT_EQ(bits.Info()->pImg[0], 0xFF) << "asking again changes nothing";
    // Black not being one means white is one, so this undoes the switch above and inverts the bits
    // again.
    EXPECT_FALSE(bits.SetBlackIs(false));
    EXPECT_EQ(bits.Info()->pImg[0], 0x00);
}

TEST(KdiImageInfo, RectangleMeansAreClippedAndRounded) {
    CImageInfo gray(4, 4, 2, 8, 1, 0);
    const unsigned char values[] = {1, 2, 3, 5, 10, 20, 30, 41};
    std::memcpy(gray.Info()->pImg, values, sizeof(values));
    Kdi::tagRECT all{0, 0, 4, 2};
    uint32_t count = 0;
    EXPECT_EQ(gray.RectSum(&all, &count), 112u);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(gray.RectAve(&all), 14);
    // Right and bottom are exclusive. Clipped to the 4 x 2 image, the rectangle holds just 30 and
    // 41, whose mean 35.5 rounds up to 36.
    Kdi::tagRECT corner{2, 1, 10, 10};
    EXPECT_EQ(gray.RectSum(&corner, &count), 71u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(gray.RectAve(&corner), 36) << "(71 + 1) / 2";
}

TEST(KdiImageInfo, CopiesCompareEqualUntilALineDiffers) {
    CImageInfoPtr a;
    ASSERT_TRUE(a.CreateImage(10, 4, 3, 1, 1, 300, 300));
    a->Info()->pImg[0] = 0x81;
    a->Info()->pImg[1] = 0x40;
    CImageInfoPtr b;
    ASSERT_TRUE(CopyCImageInfo(b, a));
    EXPECT_TRUE(*a.Get() == *b.Get());
    // The 10 pixels of a line end at the top two bits of its second byte, so the six bits under
    // 0x3F must not count as a difference.
    b->Info()->pImg[1] |= 0x3F; // bits after the 10th pixel only
    EXPECT_EQ(CompareImages(a, b), 0);
    b->Info()->pImg[4] = 0x01;
    EXPECT_EQ(CompareImages(a, b), -1);
    EXPECT_TRUE(*a.Get() != *b.Get());
    // The pixels still differ here, so the answer 1 instead of -1 shows that a header difference
    // takes precedence.
    b->Info()->lYResolution = 200;
    EXPECT_EQ(CompareImages(a, b), 1);

    CImageInfoPtr same;
    // The layout is taken over but not the pixels: the first byte of a is 0x81, that of the new
    // image 0.
    ASSERT_TRUE(SameSizeCImageInfo(same, a));
    EXPECT_EQ(same->Info()->pImg[0], 0);
    EXPECT_EQ(same.Sync(), 4);
}

TEST(KdiImageInfo, QuarterTurnsOfBilevelImages) {
    BitPicture p;
    makeBits(p, 20, 10, 7);
    const std::vector<std::vector<bool>> px = p.pixel;
    ASSERT_TRUE(p.image.Rotate90R());
    EXPECT_EQ(p.image.Width(), 10);
    EXPECT_EQ(p.image.Height(), 20);
    EXPECT_EQ(p.image.Sync(), 4);
    EXPECT_EQ(p.image.XResolution(), 300);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            // A right turn sends (x, y) to (height - 1 - y, x), with the height of the source,
            // here 10.
            ASSERT_EQ(p.image->PGET2(9 - y, x) != 0, px[y][x]) << x << "," << y;
        }
    }
    ASSERT_TRUE(p.image.Rotate90L());
    EXPECT_EQ(p.image.Width(), 20);
    EXPECT_EQ(p.image.Height(), 10);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            ASSERT_EQ(p.image->PGET2(x, y) != 0, px[y][x]) << x << "," << y;
        }
    }

    // Widths and heights that are not multiples of 8 or 32.
    BitPicture odd;
    makeBits(odd, 37, 45, 3);
    ASSERT_TRUE(odd.image.Rotate90L());
    for (int32_t y = 0; y < 45; ++y) {
        for (int32_t x = 0; x < 37; ++x) {
            // A left turn sends (x, y) to (y, width - 1 - x), so the top right pixel (36, 0) lands
            // at (0, 0).
            ASSERT_EQ(odd.image->PGET2(y, 36 - x) != 0, odd.pixel[y][x]) << x << "," << y;
        }
    }
}

TEST(KdiImageInfo, QuarterTurnsOfByteImagesAndRefusedLayouts) {
    CImageInfoPtr colour;
    ASSERT_TRUE(colour.CreateImage(3, 9, 2, 8, 3, 300, 300));
    for (int i = 0; i < 18; ++i) {
        colour->Info()->pImg[i] = static_cast<unsigned char>(i);
    }
    ASSERT_TRUE(colour.Rotate90R());
    EXPECT_EQ(colour.Width(), 2);
    EXPECT_EQ(colour.Height(), 3);
    // Source (0, 1), bytes 9..11, lands at (0, 0); source (0, 0) at (1, 0).
    EXPECT_EQ(colour->GetPtr(0, 0)[0], 9);
    EXPECT_EQ(colour->GetPtr(1, 0)[2], 2);
    ASSERT_TRUE(colour.Rotate90L());
    EXPECT_EQ(colour.Sync(), 12) << "turned lines are 4-byte aligned";
    // Lines are reached through GetPtr because their 9 bytes of pixels now start 12 bytes apart,
    // not 9 as in the source.
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < 9; ++i) {
            ASSERT_EQ(colour->GetPtr(0, y)[i], y * 9 + i);
        }
    }

    CImageInfoPtr deep;
    ASSERT_TRUE(deep.CreateImage(4, 8, 4, 16, 1, 300, 300));
    // A 16-bit image is refused by throwing an int, not by returning false, so a caller has to
    // catch it.
    EXPECT_THROW(deep.Rotate90R(), int);
}

TEST(KdiImageInfo, RepackingAndPasting) {
    CImageInfo gray(5, 8, 2, 8, 1, 0);
    for (int i = 0; i < 16; ++i) {
        gray.Info()->pImg[i] = static_cast<unsigned char>(i);
    }
    ASSERT_TRUE(gray.SetPack1());
    EXPECT_EQ(gray.Info()->lSync, 5);
    EXPECT_EQ(gray.Info()->tImageSize, 10u);
    EXPECT_EQ(gray.Info()->pImg[5], 8) << "line 1 moved up to follow line 0";
    ASSERT_TRUE(gray.SetPackN(4));
    EXPECT_EQ(gray.Info()->lSync, 8);
    EXPECT_EQ(gray.Info()->pImg[8], 8);

    CImageInfo dst(4, 4, 3, 1, 1, 0);
    CImageInfo src(2, 4, 2, 1, 1, 0);
    src.Reverse();
    ASSERT_TRUE(dst.PutImage(src, 3, 2)); // only the top left pixel fits
    EXPECT_NE(dst.PGET2(3, 2), 0);
    EXPECT_EQ(dst.PGET2(2, 2), 0);
    EXPECT_EQ(dst.PGET2(3, 1), 0);
    CImageInfo gray8(4, 4, 3, 8, 1, 0);
    EXPECT_FALSE(dst.PutImage(gray8, 0, 0)) << "bits differ";

    ASSERT_TRUE(dst.CutOffH(0, 2));
    EXPECT_EQ(dst.Info()->lHeight, 1);
    EXPECT_NE(dst.PGET2(3, 0), 0);
    // The pixel moves from x = 3 to x = 0, and the column left empty is filled with zero.
    ASSERT_TRUE(dst.Shift(-3, 0));
    EXPECT_NE(dst.PGET2(0, 0), 0);
    EXPECT_EQ(dst.PGET2(3, 0), 0);
}

TEST(KdiRaster, SizeZeroKeepsTheBuffer) {
    CKdiRaster raster;
    ASSERT_TRUE(raster.SetSize(64));
    unsigned char* p = raster.GetPtr();
    EXPECT_FALSE(raster.SetSize(0));
    EXPECT_EQ(raster.GetPtr(), p);
    EXPECT_EQ(raster.GetSize(), 64u);
    raster.Clear();
    EXPECT_EQ(raster.GetPtr(), nullptr);
    EXPECT_EQ(raster.GetSize(), 0u);
}

TEST(KernelServices, EachThreadHasItsOwnLastErrorWord) {
    // Set before the thread starts, so a shared or inherited word would show up as 87 in seen.
    IpSetLastError(87);
    int seen = -1, kept = -1;
    std::thread other([&] {
        seen = IpGetLastError();
        IpSetLastError(8);
        kept = IpGetLastError();
    });
    // seen and kept are plain ints written by the other thread; they may be read only after the
    // join.
    other.join();
    EXPECT_EQ(seen, 0) << "a new thread starts without an error";
    EXPECT_EQ(kept, 8);
    EXPECT_EQ(IpGetLastError(), 87) << "the other thread's failure is its own";
    IpSetLastError(0);
}

TEST(KernelServices, LastErrorWordAndProcessorFeatures) {
    EXPECT_EQ(IpSetLastError(87), 87);
    EXPECT_EQ(IpGetLastError(), 87);
    IpSetLastError(0);
    EXPECT_EQ(IpGetLastError(), 0);

    // Every x86-64 processor has both; the answer must be the processor's.
    EXPECT_EQ(IsSSE2FeatureAvailable(), bool(__builtin_cpu_supports("sse2")));
    EXPECT_EQ(IsMMXFeatureAvailable(), bool(__builtin_cpu_supports("mmx")));

    // An empty subclass falls back on the Start it inherits, which answers 1 even for null
    // arguments.
    struct Plain : CKdiIP {};
    Plain ip;
    EXPECT_EQ(ip.Start(nullptr, nullptr, nullptr), 1);
}
