// The binarisation handles: records, kinds, the old interface, carried
// band state and refused input.
#include "filters/tests/BinarizeFixture.h"

#include "filters/KdiIp/cbfunc.h"
#include "frame/LastError.h"

#include <gtest/gtest.h>

#include <limits>

using namespace bintest;

// Kinds without a binariser and records of an unknown size are turned away by both entries with -1
// or null, and the handle field stays null, so there is nothing to release.
TEST(BinarizeHandle, KindsWithoutABinariserAndOtherSizes) {
    Image src = Gray(8, 1), dst = Bits(8, 1, 0x5A);
    for (int32_t method : {7, 9, 14, -1}) {
        auto info = Request(method, 128);
        EXPECT_EQ(BinalizeRectEx(dst.rec(), src.rec(), &info), -1) << method;
        EXPECT_EQ(info.hBinalize, nullptr);
        EXPECT_EQ(CreateBinalizeHandle(&info), nullptr);
    }
    // 23 and 28 lie on either side of the 24 bytes that Request fills in, which shows that the
    // size must match and not merely be large enough.
    for (uint32_t size : {0u, 16u, 23u, 28u}) {
        auto info = Request(kBinSlice, 128);
        info.ulSize = size;
        EXPECT_EQ(BinalizeRectEx(dst.rec(), src.rec(), &info), -1) << size;
        EXPECT_EQ(CreateBinalizeHandle(&info), nullptr);
        EXPECT_EQ(info.hBinalize, nullptr);
    }
    // Checked once after both loops: none of the refused calls may have touched the destination.
    EXPECT_EQ(dst.bytes[0], 0x5A);
    EXPECT_EQ(BinalizeRectEx(dst.rec(), src.rec(), nullptr), -1);
}

TEST(BinarizeHandle, TheHandleKeepsItsKindUntilReleased) {
    Image src = Gray(2, 1, {0, 255}), dst = Bits(2, 1);
    auto info = Request(kBinSlice, 128);
    CBFunc* made = CreateBinalizeHandle(&info);
    ASSERT_NE(made, nullptr);
    // Kind 7 has no binariser, so the calls below can succeed only by using the handle already in
    // the record. The method field counts just when a handle is made.
    info.lMethod = 7;
    EXPECT_EQ(CreateBinalizeHandle(&info), made);
    EXPECT_EQ(BinalizeRectEx(dst.rec(), src.rec(), &info), 0);
    EXPECT_EQ(Row(dst, 0, 2), "BW");
    ReleaseBinalizeHandle(&info);
    EXPECT_EQ(info.hBinalize, nullptr);
    EXPECT_EQ(info.lMethod, 7);
    // With the handle gone the record's kind is looked at again, and it is still 7.
    EXPECT_EQ(BinalizeRectEx(dst.rec(), src.rec(), &info), -1);
}

TEST(BinarizeHandle, OldInterface) {
    Image src = Gray(2, 1, {0, 255}), dst = Bits(2, 1);
    // The fields start with odd values so that the reset by the next call is visible.
    tagBINFUNCINFO old{kBinFuncInfoOldSize, 5, 10, 20, 30, nullptr};
    // Null images on an old-size record ask for a reset: kind 0, both slices 128 and line count 0.
    EXPECT_EQ(BinalizeRectEx(nullptr, nullptr, &old), 0);
    EXPECT_EQ(old.lMethod, 0);
    EXPECT_EQ(old.lSliceLevel, 128);
    EXPECT_EQ(old.lCurSliceLevel, 128);
    EXPECT_EQ(old.lLineCount, 0);
    EXPECT_EQ(BinalizeRectEx(dst.rec(), src.rec(), &old), 0);
    EXPECT_EQ(Row(dst, 0, 2), "BW");
    // The count grows by the lines processed, here one, and is handed back in the record.
    EXPECT_EQ(old.lLineCount, 1);
    old.lMethod = 7;
    EXPECT_EQ(BinalizeRectEx(dst.rec(), src.rec(), &old), -1);
    EXPECT_EQ(BFunc[7], nullptr);

    // The line entry needs 24 bytes and keeps the process-wide object's state.
    old.lMethod = kBinSlice;
    EXPECT_EQ(BinalizeLineEx(dst.rec(), src.rec(), &old), -1);
    // Asks for slice 1, yet 128 comes back below: the line entry reports the state that the
    // earlier calls left in the shared object, so this part depends on the calls before it.
    auto line = Request(kBinSlice, 1, 1);
    line.lLineCount = 99; // not read by the line entry
    EXPECT_EQ(BinalizeLineEx(dst.rec(), src.rec(), &line), 0);
    EXPECT_EQ(line.lLineCount, BFunc[0]->LineCount());
    EXPECT_EQ(line.lCurSliceLevel, 128);
    line.lMethod = kBinAdaptRegion;
    EXPECT_EQ(BinalizeLineEx(dst.rec(), src.rec(), &line), -1);
}

TEST(BinarizeHandle, BrightnessToSlicelevel) {
    // The values at 0 and 128 span 97 levels, so brightness 64 lies at 64 * 97 / 128 = 48.5 above
    // 35. From 255 on the tested values give -1.
    EXPECT_EQ(BrightnessToSlicelevel(0), 35);
    EXPECT_EQ(BrightnessToSlicelevel(64), 84); // 35 + 48.5 rounds up
    EXPECT_EQ(BrightnessToSlicelevel(128), 132);
    EXPECT_EQ(BrightnessToSlicelevel(129), 133);
    EXPECT_EQ(BrightnessToSlicelevel(254), 244);
    EXPECT_EQ(BrightnessToSlicelevel(255), -1);
    EXPECT_EQ(BrightnessToSlicelevel(1000), -1);
}

TEST(BinarizeHandle, BandsGiveTheSameBitsAsTheWholePage) {
    const int32_t w = 37, h = 30;
    for (const int32_t method : {kBinSlice, kBinErrorDiffusion, kBinToMonoChrome, kBinLumeno}) {
        // The two colour kinds refuse gray input, so they get three samples per pixel.
        const int32_t spp = method == kBinToMonoChrome || method == kBinLumeno ? 3 : 1;
        Image page = Gray(w, h, {}, 0, spp, 0);
        // A gray page three times as wide has the same byte count as the colour page, 37 * 3 * 30,
        // and so serves as its pixel data.
        Image gray = Page(w * spp, h, 9);
        page.bytes = gray.bytes;
        // Assigning the vector may have moved its storage, so the record has to be aimed at the
        // bytes again.
        page.info.pImg = page.bytes.data();
        Image whole = Bits(w, h), banded = Bits(w, h);

        auto one = Request(method, 150, 150);
        ASSERT_EQ(BinalizeRectEx(whole.rec(), page.rec(), &one), 0);
        ReleaseBinalizeHandle(&one);

        auto info = Request(method, 150, 150);
        // Uneven bands, one of them a single line, with the last starting at row 12. State such as
        // the diffused error must cross both joins for the bits to match.
        for (const auto& [y0, n] : {std::pair{0, 11}, std::pair{11, 1}, std::pair{12, 18}}) {
            tagKDIIMAGEINFO src = Band(page, y0, n);
            tagKDIIMAGEINFO dst = Band(banded, y0, n);
            ASSERT_EQ(BinalizeRectEx(&dst, &src, &info), 0);
            ASSERT_EQ(IpGetLastError(), 0);
        }
        // One record served all three bands, so its count adds up to 11 + 1 + 18 = 30.
        EXPECT_EQ(info.lLineCount, h);
        ReleaseBinalizeHandle(&info);
        EXPECT_EQ(whole.bytes, banded.bytes) << "kind " << method;
    }
}

TEST(BinarizeHandle, RefusedImagesWriteNothing) {
    struct Case {
        const char* what;
        void (*spoil)(tagKDIIMAGEINFO& dst, tagKDIIMAGEINFO& src);
    };
    // Each case spoils one field of otherwise fitting records. Five source lines of 16 bytes need
    // 80 where the block has 64, and a start line of 3 plus 4 lines runs past a block of 4.
    const Case cases[] = {
        {"null source pixels", [](tagKDIIMAGEINFO&, tagKDIIMAGEINFO& s) { s.pImg = nullptr; }},
        {"null destination pixels", [](tagKDIIMAGEINFO& d, tagKDIIMAGEINFO&) { d.pImg = nullptr; }},
        {"zero width", [](tagKDIIMAGEINFO&, tagKDIIMAGEINFO& s) { s.lWidth = 0; }},
        {"negative width", [](tagKDIIMAGEINFO&, tagKDIIMAGEINFO& s) { s.lWidth = -16; }},
        {"negative height", [](tagKDIIMAGEINFO&, tagKDIIMAGEINFO& s) { s.lHeight = -1; }},
        {"source line shorter than the width", [](tagKDIIMAGEINFO&, tagKDIIMAGEINFO& s) { s.lSync = 15; }},
        {"1-bit source", [](tagKDIIMAGEINFO&, tagKDIIMAGEINFO& s) { s.lBps = 1, s.lSync = 2; }},
        {"destination line too short", [](tagKDIIMAGEINFO& d, tagKDIIMAGEINFO&) { d.lSync = 1; }},
        {"more lines than the source holds", [](tagKDIIMAGEINFO&, tagKDIIMAGEINFO& s) { s.lHeight = 5; }},
        {"destination too low", [](tagKDIIMAGEINFO& d, tagKDIIMAGEINFO&) { d.tImageSize = 6; }},
        {"start line past the block", [](tagKDIIMAGEINFO& d, tagKDIIMAGEINFO&) { d.lYpos = 3; }},
        {"negative start line", [](tagKDIIMAGEINFO&, tagKDIIMAGEINFO& s) { s.lYpos = -1; }},
    };
    for (const Case& c : cases)
        for (const int32_t method : {kBinSlice, kBinErrorDiffusion, kBinMedian, kBinAdaptRegion,
                                     kBinExtractEdge, kBinDouble, kBinDoubleCubic}) {
            // The kinds from kBinDouble on write two pixels for each source pixel in both
            // directions and need a destination to match.
            const int32_t scale = method >= kBinDouble ? 2 : 1;
            Image src = Gray(16, 4, std::vector<uint8_t>(64, 0));
            Image dst = Bits(16 * scale, 4 * scale, 0x5A);
            dst.bytes.resize(dst.bytes.size() + 64, 0x5A); // guard after the block
            tagKDIIMAGEINFO d = dst.info, s = src.info;
            c.spoil(d, s);
            auto info = Request(method, 128);
            // A count of 2 would show a refused call that reset or advanced it; the median kind
            // starts at 0 instead.
            info.lLineCount = method == kBinMedian ? 0 : 2;
            const int r = BinalizeRectEx(&d, &s, &info);
            // Read straight after the call, before anything else can set the word.
            const int error = IpGetLastError();
            // A refusal is no failure of the call: it answers 0 and the
            // last-error word says the images do not fit or the kind does
            // not take their layout.
            EXPECT_EQ(r, 0) << c.what << ", kind " << method;
            EXPECT_TRUE(error == kBinErrBadImage || error == kBinErrUnsupported)
                << c.what << ", kind " << method << ": " << error;
            EXPECT_EQ(dst.bytes, std::vector<uint8_t>(dst.bytes.size(), 0x5A))
                << c.what << ", kind " << method;
            EXPECT_EQ(info.lLineCount, method == kBinMedian ? 0 : 2) << c.what;
            ReleaseBinalizeHandle(&info);
        }
}

TEST(BinarizeHandle, SlicesFarOutsideTheByteRange) {
    // The slices are the caller's words: extreme ones must not overflow the
    // arithmetic of a kind, and keep their plain meaning.
    constexpr int32_t kLow = std::numeric_limits<int32_t>::min();
    constexpr int32_t kHigh = std::numeric_limits<int32_t>::max();
    struct Case {
        int32_t method, first, second;
        int32_t black; // pixels of the 8 by 8 page (16 by 16 when doubled)
    };
    // Doubling turns the 8 by 8 page into 16 by 16, so 256 means all black. Every pixel is 200,
    // hence the highest slice blackens the whole page and the lowest none of it.
    const Case cases[] = {
        {kBinExtractEdge, 123, kLow, 0},   // no gradient lies above A
        {kBinExtractEdge, 123, kHigh, 16}, // every one does: the page's one square
        {kBinAdaptRegion, kLow, kLow, 64}, // the flat block is cut at E = 255
        {kBinAdaptRegion, kHigh, kLow, 0}, // and at E = 0
        {kBinDoubleLinear, kHigh, kHigh, 256}, {kBinDoubleCubic, kHigh, kHigh, 256},
        {kBinDoubleCubic, kLow, kLow, 0},
    };
    for (const Case& c : cases) {
        const int32_t scale = c.method >= kBinDouble ? 2 : 1;
        Image src = Gray(8, 8, std::vector<uint8_t>(64, 200));
        Image dst = Bits(8 * scale, 8 * scale);
        auto info = Request(c.method, c.first);
        // Set by hand because Request replaces a negative current slice with the first one, which
        // would lose kLow.
        info.lCurSliceLevel = c.second;
        ASSERT_EQ(BinalizeRectEx(dst.rec(), src.rec(), &info), 0);
        EXPECT_EQ(IpGetLastError(), 0) << c.method;
        ReleaseBinalizeHandle(&info);
        int32_t black = 0;
        for (int32_t y = 0; y < 8 * scale; ++y)
            for (int32_t x = 0; x < 8 * scale; ++x)
                black += Black(dst, x, y);
        EXPECT_EQ(black, c.black) << c.method << " " << c.first << " " << c.second;
    }
}
