/*
 * Checks the tone curves as plain functions first, then the stage that applies them as byte
 * tables. A record with zero brightness or contrast is used with the tables it brings, while
 * non-zero values make the stage build tables into the caller's record according to the mode set
 * before. The stage tests compare page bytes after IPInterface, or after setInfo followed by IP,
 * and the last one holds the vector form to the scalar result and to untouched padding.
 */
#include "TonePages.h"
#include "filters/GRC.h"
#include "filters/GammaBuilderImp.h"
#include "frame/CpuFeatures.h"

#include <gtest/gtest.h>

using namespace tone_test;
using Kdi::Rasto::CGRC;
using Kdi::Rasto::tagGRCINFO;
using Kdi::Rasto::QXT72::GammaBuilderImp;

namespace {

// The colour tables disagree at input 0, where red gives 0, green 255 and blue 7, so a table
// applied to the wrong sample shows up in the result. The gray table is a plain inversion.
tagGRCINFO recordWith(uint8_t brightness, uint8_t contrast) {
    tagGRCINFO info{};
    info.ulSize = Kdi::Rasto::kGRCInfoSize;
    info.ucBrightness = brightness;
    info.ucContrast = contrast;
    for (int i = 0; i < 256; ++i) {
        info.ucGrayTable[i] = static_cast<uint8_t>(255 - i);
        info.ucRedTable[i] = static_cast<uint8_t>(i / 2);
        info.ucGreenTable[i] = static_cast<uint8_t>(255 - i);
        info.ucBlueTable[i] = static_cast<uint8_t>(i == 0 ? 7 : i);
    }
    return info;
}

} // namespace

TEST(ToneCurves, ContrastMapsToLevelsOneToSeven) {
    // The pairs sit on both sides of a step: 36 and 37 part levels 1 and 2, 218 and 219 part
    // levels 6 and 7. This fits steps of 255 / 7, about 36.4. Contrast 128 lands on level 4, the
    // level that the curve tests below use.
    const std::pair<int, int> cases[] = {{1, 1}, {36, 1}, {37, 2}, {128, 4}, {218, 6}, {219, 7}, {255, 7}};
    for (auto [contrast, level] : cases)
        EXPECT_EQ(CGRC::contrastLevel(static_cast<uint8_t>(contrast)), level) << contrast;
}

TEST(ToneCurves, CurvesAtZeroMiddleAndFullScale) {
    // Brightness 128, level 4: the knee line meets 0 at x = 0; above the knee
    // 422 x (x / 255.75)^(1/2.2) - 120.25; error diffusion 9 + 290x/255;
    // binary 280 x / 255.
    struct Case {
        double x;
        int gray, color, diffusion, binary;
    };
    // At 128 the diffusion curve gives 9 + 145.6 = 154.6, rounded to 155, and the binary curve
    // 140.5, rounded to 141. At 255 they reach 299 and 280, which clip to 255.
    const Case cases[] = {{0, 0, 0, 9, 0}, {128, 188, 183, 155, 141}, {255, 255, 255, 255, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(GammaBuilderImp::calcGrayGamma(c.x, 128, 4), c.gray) << c.x;
        EXPECT_EQ(GammaBuilderImp::calcColorGamma(c.x, 128, 4), c.color) << c.x;
        EXPECT_EQ(GammaBuilderImp::calcErrorDiffusionGamma(c.x, 128, 4), c.diffusion) << c.x;
        EXPECT_EQ(GammaBuilderImp::calcBinGamma(c.x, 128, 4), c.binary) << c.x;
    }
    // Brightness shifts the curve: darker input reaches the knee later.
    EXPECT_LT(GammaBuilderImp::calcGrayGamma(128, 60, 4), GammaBuilderImp::calcGrayGamma(128, 200, 4));
    // The forward curve rounds, so the way back is not exact: 141 x 255 / 280 is 128.4, within the
    // tolerance of one.
    EXPECT_NEAR(GammaBuilderImp::calcBinGammaInv(141, 128, 4), 128, 1.0);
}

TEST(ToneStage, RecordWithoutBrightnessOrContrastKeepsItsTables) {
    // One zero is enough, in either field, to keep the tables; the other value of 128 must then
    // have no effect.
    for (auto [b, c] : {std::pair<uint8_t, uint8_t>{0, 128}, {128, 0}}) {
        CGRC grc;
        tagGRCINFO info = recordWith(b, c);
        CImg gray = makePage(3, 1, 8, 1, 0, {0, 10, 255});
        ASSERT_EQ(grc.IPInterface(gray, &info), 0);
        EXPECT_EQ(bytesOf(gray), (std::vector<uint8_t>{255, 245, 0}));

        CImg colour = makePage(1, 1, 8, 3, 0, {0, 0, 0});
        ASSERT_EQ(grc.IPInterface(colour, &info), 0);
        EXPECT_EQ(bytesOf(colour), (std::vector<uint8_t>{0, 255, 7}));
    }
}

TEST(ToneStage, BuildsTablesIntoTheCallersRecord) {
    CGRC grc;
    // The mode has to be set before the record is handed over, because it decides which tables are
    // built: the three colour tables here, the gray table in binary mode below.
    grc.setMode(Kdi::Rasto::kColorModeColor, false, false);
    tagGRCINFO info = recordWith(128, 128);
    CImg colour = makePage(1, 1, 8, 3, 0, {128, 128, 128});
    ASSERT_EQ(grc.IPInterface(colour, &info), 0);
    EXPECT_EQ(info.ucRedTable[128], 183);
    EXPECT_EQ(0, std::memcmp(info.ucRedTable, info.ucGreenTable, 256));
    EXPECT_EQ(0, std::memcmp(info.ucRedTable, info.ucBlueTable, 256));
    EXPECT_EQ(info.ucGrayTable[0], 255) << "the gray table is left alone in colour mode";
    EXPECT_EQ(bytesOf(colour), (std::vector<uint8_t>{183, 183, 183}));

    grc.setMode(Kdi::Rasto::kColorModeBinary, false, true);
    // The first run overwrote the colour tables, so the record is filled afresh. The page still
    // has three samples per pixel, which shows that the mode and not the page selects the gray
    // table.
    info = recordWith(128, 128);
    ASSERT_EQ(grc.setInfo(colour, &info), 0);
    EXPECT_EQ(info.ucGrayTable[0], 9) << "error-diffusion curve";
}

TEST(ToneStage, RefusesWhatItCannotMapAndLeavesThePage) {
    CGRC grc;
    // Zero brightness and contrast make this a record the stage accepts as it is, so each refusal
    // below comes from the one thing changed.
    tagGRCINFO info = recordWith(0, 0);
    CImg page = makePage(2, 1, 8, 1, 0, {1, 2});
    tagGRCINFO shortRecord = info;
    shortRecord.ulSize = 1028;
    EXPECT_EQ(grc.IPInterface(page, &shortRecord), 2);
    EXPECT_EQ(grc.IPInterface(page, nullptr), 2);

    CImg lineOrder = makePage(2, 1, 8, 3, 1, {1, 2, 3, 4, 5, 6});
    // Line order is answered with 1, whereas a bad record or a 16-bit page is answered with 2;
    // callers can tell the two apart.
    EXPECT_EQ(grc.IPInterface(lineOrder, &info), 1);
    EXPECT_EQ(bytesOf(lineOrder), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

    CImg deep = makePage(2, 1, 16, 1, 0, {1, 2, 3, 4});
    EXPECT_EQ(grc.IPInterface(deep, &info), 2);
    EXPECT_EQ(bytesOf(deep), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(ToneStage, MapsOnlyFromTheImagesXPositionOverItsWidth) {
    CGRC grc;
    tagGRCINFO info = recordWith(0, 0);
    CImg page = makePage(4, 2, 8, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0});
    // IP takes no record, so setInfo must come first. The page is narrowed after that, which shows
    // that IP reads position and width from the image at the time of the call.
    ASSERT_EQ(grc.setInfo(page, &info), 0);
    infoOf(page).lXpos = 2;
    infoOf(page).lWidth = 2;
    EXPECT_EQ(grc.IP(page), 0);
    // Position 2 and width 2 select bytes 2 and 3 of each line. The line step stays that of the
    // full page, so the second line still starts at byte 4.
    EXPECT_EQ(bytesOf(page), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255}));
}

TEST(ToneStage, VectorFormGivesTheScalarBytes) {
    // Widths around the 32-sample step, lines padded past the pixels that
    // the stage must leave alone; a scrambled table, gray and colour, and
    // colour with three tables alike (one pass over all samples) or not.
    tagGRCINFO alike = recordWith(0, 0), apart = recordWith(0, 0);
    for (int i = 0; i < 256; ++i) {
        // Neighbouring inputs land far apart, which exposes a lookup that is off by one: 0 gives
        // 89, 1 gives 256 cut to 0, and 2 gives 423 cut to 167.
        const auto scrambled = static_cast<uint8_t>((i * 167 + 89) ^ (i >> 3));
        alike.ucGrayTable[i] = alike.ucRedTable[i] = alike.ucGreenTable[i] = alike.ucBlueTable[i] = scrambled;
        // Red alone is replaced, leaving green and blue with the differing tables of recordWith,
        // so this record cannot be served by one pass with a single table.
        apart.ucRedTable[i] = scrambled;
    }
    for (const tagGRCINFO& record : {alike, apart})
        for (const int32_t spp : {1, 3})
            for (const int32_t width : {1, 10, 11, 31, 32, 33, 43, 64, 100}) {
                const int32_t sync = width * spp + 7;
                const auto bytes = randomBytes(size_t(sync) * 3, uint32_t(width * spp));
                CImg vector = makePage(width, 3, 8, spp, 0, bytes, sync),
                     scalar = makePage(width, 3, 8, spp, 0, bytes, sync);
                // The stage may write into the record it is given, so each run gets its own copy,
                // and a fresh CGRC keeps state from passing between the runs.
                tagGRCINFO a = record, b = record;
                ASSERT_EQ(CGRC().IPInterface(vector, &a), 0);
                {
                    Kdi::Rasto::ScalarKernels off;
                    ASSERT_EQ(CGRC().IPInterface(scalar, &b), 0);
                }
                EXPECT_EQ(bytesOf(vector), bytesOf(scalar)) << spp << " x " << width;
                // The padding is held against the input bytes, since comparing the two outputs
                // would not notice a change that both forms make alike.
                for (int32_t y = 0; y < 3; ++y)
                    for (int32_t k = width * spp; k < sync; ++k)
                        ASSERT_EQ(bytesOf(vector)[size_t(y * sync + k)], bytes[size_t(y * sync + k)]);
            }
}
