/*
 * Runs the colour, show-through, gray and inversion stages on pages small enough to work out by
 * hand. Tests build a page with makePage, fill the settings record if the stage takes one, run it
 * through IPInterface or in bands, and compare result codes and page bytes. Stages work on the
 * page they are given, so a test that needs the input again builds a second page. Result 0 goes
 * with a completed run; 1 and 2 are refusals, after which the page has to keep its bytes.
 */
#include "TonePages.h"
#include "filters/ColorToGray.h"
#include "filters/DropOutColor.h"
#include "filters/EmphasisColor.h"
#include "filters/EraseBackPage.h"
#include "filters/GRC.h"
#include "filters/Inverse.h"

#include <gtest/gtest.h>

using namespace tone_test;
using namespace Kdi::Rasto;

namespace {

// Zeroing the record first means that a field not set here reaches the stage as 0. ulSize must be
// right, because CDropOutColor refuses a record of another size.
template <class Record> Record channelRecord(uint32_t color) {
    Record r{};
    r.ulSize = kColorChannelInfoSize;
    r.ulColor = color;
    return r;
}

const std::vector<uint8_t> kPixel = {200, 30, 40};

// A stage to make afresh for each run, and its settings record.
struct StageCase {
    CIPBase* (*make)();
    void* info;
};

} // namespace

TEST(ColourChannelStages, DropOutAndEmphasisPerColour) {
    struct Case {
        uint32_t color;
        int result;
        std::vector<uint8_t> dropOut, emphasis;
    };
    // Colours 1 to 3 pick a sample of the pixel 200, 30, 40. Drop-out writes that sample to all
    // three places, while emphasis writes the mean of the other two: colour 1 gives (30 + 40) / 2
    // = 35, colour 2 gives (200 + 40) / 2 = 120. Colour 0 succeeds without a change.
    const Case cases[] = {
        {0, 0, kPixel, kPixel},
        {1, 0, {200, 200, 200}, {35, 35, 35}},
        {2, 0, {30, 30, 30}, {120, 120, 120}},
        {3, 0, {40, 40, 40}, {115, 115, 115}},
        {4, 1, kPixel, kPixel},
        {9, 1, kPixel, kPixel},
    };
    for (const Case& c : cases) {
        CDropOutColor drop;
        auto dropInfo = channelRecord<tagDROPOUTCOLORINFO>(c.color);
        CImg a = makePage(1, 1, 8, 3, 0, kPixel);
        EXPECT_EQ(drop.IPInterface(a, &dropInfo), c.result) << c.color;
        EXPECT_EQ(bytesOf(a), c.dropOut) << c.color;

        CEmphasisColor emph;
        auto emphInfo = channelRecord<tagEMPHASISCOLORINFO>(c.color);
        CImg b = makePage(1, 1, 8, 3, 0, kPixel);
        EXPECT_EQ(emph.IPInterface(b, &emphInfo), c.result) << c.color;
        EXPECT_EQ(bytesOf(b), c.emphasis) << c.color;
    }
}

TEST(ColourChannelStages, RefusedLayoutsLeaveThePage) {
    CDropOutColor drop;
    auto info = channelRecord<tagDROPOUTCOLORINFO>(1);
    CImg gray = makePage(3, 1, 8, 1, 0, kPixel);
    EXPECT_EQ(drop.IPInterface(gray, &info), 2);
    CImg lineOrder = makePage(1, 1, 8, 3, 1, kPixel);
    EXPECT_EQ(drop.IPInterface(lineOrder, &info), 1);
    EXPECT_EQ(bytesOf(lineOrder), kPixel);
    auto wrongSize = info;
    wrongSize.ulSize = 20;
    // The stage accepts this page layout, so the 2 can only come from the size of the record.
    CImg colour = makePage(1, 1, 8, 3, 0, kPixel);
    EXPECT_EQ(drop.IPInterface(colour, &wrongSize), 2);

    CEmphasisColor emph;
    auto emphInfo = channelRecord<tagEMPHASISCOLORINFO>(1);
    EXPECT_EQ(emph.IPInterface(gray, &emphInfo), 2) << "settings need an 8-bit colour image";
    EXPECT_EQ(emph.IPInterface(lineOrder, &emphInfo), 1);
    EXPECT_EQ(bytesOf(lineOrder), kPixel);
}

TEST(EraseBackPage, LiftsBrightPixelsByStrength) {
    struct Case {
        uint32_t strength, threshold;
        uint8_t expected;
    };
    // (200 * 200 * 200) >> 12 = 1953; lift = (f * 1953) >> 12.
    const Case cases[] = {{7, 0, 255}, {1, 0, 230}, {1, 30, 230}, {1, 31, 200}, {3, 0, 255}};
    // At strength 1 the lift is 230 - 200 = 30. Threshold 30 lets it through and 31 stops it, so a
    // lift equal to the threshold still counts. The dark pixel gives (10 * 10 * 10) >> 12 = 0,
    // which leaves nothing to scale at any strength.
    for (uint32_t order : {0u, 1u}) {
        for (const Case& c : cases) {
            CEraseBackPage stage;
            tagERASEBACKPAGEINFO info{kEraseBackPageInfoSize, c.strength, c.threshold};
            // Two pixels: the bright one and a dark one that is never lifted.
            CImg page = order == 0 ? makePage(2, 1, 8, 3, 0, {200, 200, 200, 10, 10, 10})
                                   : makePage(2, 1, 8, 3, 1, {200, 10, 200, 10, 200, 10});
            ASSERT_EQ(stage.IPInterface(page, &info), 0);
            // Order 1 stores a line as its first samples, then its second, then its third, so the
            // bright pixel sits at bytes 0, 2 and 4. Both orders must lift it alike.
            const std::vector<uint8_t> want =
                order == 0 ? std::vector<uint8_t>{c.expected, c.expected, c.expected, 10, 10, 10}
                           : std::vector<uint8_t>{c.expected, 10, c.expected, 10, c.expected, 10};
            EXPECT_EQ(bytesOf(page), want) << "order " << order << " strength " << c.strength;
        }
    }
}

TEST(EraseBackPage, RefusesStrengthAndLayout) {
    CEraseBackPage stage;
    CImg page = makePage(1, 1, 8, 3, 0, {200, 200, 200});
    for (uint32_t strength : {0u, 8u}) {
        tagERASEBACKPAGEINFO info{kEraseBackPageInfoSize, strength, 0};
        EXPECT_EQ(stage.setInfo(page, &info), 2) << strength;
    }
    tagERASEBACKPAGEINFO good{kEraseBackPageInfoSize, 7, 0};
    CImg gray = makePage(3, 1, 8, 1, 0, {200, 200, 200});
    EXPECT_EQ(stage.IPInterface(gray, &good), 2);
    EXPECT_EQ(bytesOf(gray), (std::vector<uint8_t>{200, 200, 200}));
}

TEST(ColorToGray, ReplacesThePageByItsLuminance) {
    CColorToGray stage;
    CImg page = makePage(3, 1, 8, 3, 0, {255, 255, 255, 255, 0, 0, 0, 255, 0});
    infoOf(page).lXpos = 4;
    ASSERT_EQ(stage.IPInterface(page, nullptr), 0);
    // Taken after the run, so the checks read the gray page. Red gives 255 x 0.299 = 76.2 and
    // green 255 x 0.587 = 149.7; the expected 76 and 149 show that fractions are cut off, not
    // rounded.
    const Kdi::tagIMAGEINFO& out = infoOf(page);
    EXPECT_EQ(out.lSpp, 1);
    EXPECT_EQ(out.lSync, 3);
    EXPECT_EQ(out.lXpos, 4);
    EXPECT_EQ(out.lXResolution, 300);
    EXPECT_EQ(bytesOf(page), (std::vector<uint8_t>{255, 76, 149}));

    CImg lineOrder = makePage(1, 1, 8, 3, 1, {1, 2, 3});
    EXPECT_EQ(stage.IPInterface(lineOrder, nullptr), 1);
    CImg gray = makePage(1, 1, 8, 1, 0, {1});
    EXPECT_EQ(stage.IPInterface(gray, nullptr), 2);
}

TEST(Inverse, ComplementsTheRowsWidthOnly) {
    CInverse stage;
    // 1-bit, width 10, lines of 4 bytes: two bytes of each row change.
    CImg bilevel = makePage(10, 2, 1, 1, 0, {0x00, 0xFF, 0x11, 0x22, 0x0F, 0xF0, 0x33, 0x44}, 4);
    // Ten pixels reach into a second byte, and that byte is complemented whole, its 6 spare bits
    // included: 0xFF becomes 0x00. The other two bytes of the line are filling and must keep 0x11
    // and 0x22.
    ASSERT_EQ(stage.IPInterface(bilevel, nullptr), 0);
    EXPECT_EQ(bytesOf(bilevel), (std::vector<uint8_t>{0xFF, 0x00, 0x11, 0x22, 0xF0, 0x0F, 0x33, 0x44}));

    CImg gray = makePage(2, 1, 8, 1, 0, {0, 200, 9, 9}, 4);
    ASSERT_EQ(stage.IPInterface(gray, nullptr), 0);
    EXPECT_EQ(bytesOf(gray), (std::vector<uint8_t>{255, 55, 9, 9}));

    CImg colour = makePage(1, 1, 8, 3, 0, {1, 2, 3});
    EXPECT_EQ(stage.IPInterface(colour, nullptr), 2);
    EXPECT_EQ(bytesOf(colour), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(ColourStages, BandsGiveTheWholePageResult) {
    const std::vector<uint8_t> bytes = randomBytes(9 * 7 * 3, 11);
    auto dropInfo = channelRecord<tagDROPOUTCOLORINFO>(2);
    tagERASEBACKPAGEINFO eraseInfo{kEraseBackPageInfoSize, 4, 3};
    const StageCase stages[] = {
        {[]() -> CIPBase* { return new CDropOutColor; }, &dropInfo},
        {[]() -> CIPBase* { return new CEraseBackPage; }, &eraseInfo},
        {[]() -> CIPBase* { return new CColorToGray; }, nullptr},
    };
    for (const StageCase& s : stages) {
        CImg whole = makePage(9, 7, 8, 3, 0, bytes);
        std::unique_ptr<CIPBase> stage(s.make());
        ASSERT_EQ(stage->IPInterface(whole, s.info), 0) << stage->getName();
        CImg page = makePage(9, 7, 8, 3, 0, bytes);
        // The bands add up to the 7 lines of the page, one of them a single line high. A second
        // stage is made here, so nothing left over from the whole-page run can affect the banded
        // one.
        BandRun run = runInBands(s.make(), kModePassThrough, page, {3, 1, 3}, s.info);
        EXPECT_EQ(run.results, (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(bytesOf(run.page), bytesOf(whole)) << stage->getName();
    }
}

TEST(PixelStages, UnsupportedLayoutsGiveTheirCodesAndLeaveThePage) {
    tagGRCINFO grcInfo{};
    grcInfo.ulSize = kGRCInfoSize;
    // 255 - i never equals i, so a table applied to a page that should be refused would alter each
    // byte it touched and fail the comparison.
    for (int i = 0; i < 256; ++i)
        grcInfo.ucGrayTable[i] = grcInfo.ucRedTable[i] = grcInfo.ucGreenTable[i] = grcInfo.ucBlueTable[i] =
            static_cast<uint8_t>(255 - i);
    auto dropInfo = channelRecord<tagDROPOUTCOLORINFO>(1);
    auto emphInfo = channelRecord<tagEMPHASISCOLORINFO>(1);
    tagERASEBACKPAGEINFO eraseInfo{kEraseBackPageInfoSize, 7, 0};
    const StageCase stages[] = {
        {[]() -> CIPBase* { return new CGRC; }, &grcInfo},
        {[]() -> CIPBase* { return new CDropOutColor; }, &dropInfo},
        {[]() -> CIPBase* { return new CEmphasisColor; }, &emphInfo},
        {[]() -> CIPBase* { return new CEraseBackPage; }, &eraseInfo},
        {[]() -> CIPBase* { return new CColorToGray; }, nullptr},
        {[]() -> CIPBase* { return new CInverse; }, nullptr},
    };
    struct Layout {
        int32_t bps, spp;
        uint32_t order;
        int codes[6]; // GRC, dropout, emphasis, show-through, to gray, inversion
    };
    const Layout layouts[] = {
        {8, 2, 0, {1, 2, 2, 2, 2, 2}},
        {8, 4, 0, {1, 2, 2, 2, 2, 2}},
        {16, 3, 0, {2, 2, 2, 2, 2, 2}},
        {8, 3, 1, {1, 1, 1, 0, 1, 2}},
        {16, 1, 0, {2, 2, 2, 2, 2, 2}},
        // No block at all: the layout still decides the answer.
        {0, 0, 0, {2, 2, 2, 2, 2, 2}},
    };
    for (const Layout& l : layouts) {
        for (size_t s = 0; s < std::size(stages); ++s) {
            const int want = l.codes[s];
            // Code 0 marks a pair that does run, here show-through on line-order colour. It may
            // change the page, so the checks below do not apply to it.
            if (want == 0)
                continue;
            const std::vector<uint8_t> px = randomBytes(64, 3);
            CImg page = l.bps == 0 ? CImg() : makePage(2, 2, l.bps, l.spp, l.order, px);
            // Read back from the page and not taken from px, whose 64 bytes exceed the largest
            // layout here: 2 x 2 pixels of 6 bytes make 24.
            const std::vector<uint8_t> before = bytesOf(page);
            std::unique_ptr<CIPBase> stage(stages[s].make());
            EXPECT_EQ(stage->IPInterface(page, stages[s].info), want)
                << stage->getName() << " " << l.bps << "x" << l.spp << " order " << l.order;
            EXPECT_EQ(bytesOf(page), before) << stage->getName();
            EXPECT_EQ(infoOf(page).lSpp, l.spp) << stage->getName();
        }
    }
}
