/*
 * Drives the light calibration with synthetic one-row scans whose levels are chosen so that the
 * resulting registers can be worked out by hand. AdjustLightFirst puts starting registers into the
 * record, then each AdjustLightNext takes a front and a back line and updates the record for the
 * next scan. The calibration object keeps the step count and earlier measurements, so lines must
 * arrive in step order. Most tests run a prefix of the seven plausible lines and change just the
 * one that matters. The last tests cover the gain and interpolation helpers, malformed lines and
 * the light curve.
 */
#include "pipeline/AdjustLight.h"

#include "frame/IPBase.h"
#include "pipeline/LightCurve.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;

namespace {

// One-row 16-bit pixel-order line; value(channel, pixel).
CImg line16(int32_t width, int32_t spp, const std::function<int(int, int)>& value) {
    CImg img;
    img.createImg(width, 1, 16, spp, 0, 300, 300);
    // There is a single row, so samples can be indexed by pixel and channel without regard to row
    // padding.
    auto* p = reinterpret_cast<uint16_t*>(static_cast<Kdi::tagIMAGEINFO*>(img)->pImg);
    for (int j = 0; j < width; ++j)
        for (int c = 0; c < spp; ++c)
            p[j * spp + c] = static_cast<uint16_t>(value(c, j));
    return img;
}

CImg flat(int spp, int v) {
    return line16(8, spp, [v](int, int) { return v; });
}

// Per-channel constant colour line.
CImg rgb(int r, int g, int b) {
    return line16(8, 3, [=](int c, int) { return c == 0 ? r : c == 1 ? g : b; });
}

// Zero-initialises the record, so registers a test does not set start at 0. Both sides get the
// same light source.
tagADJUSTINFO record(int32_t dpi, int32_t scanMode, bool duplex, int32_t source = kLightAll) {
    tagADJUSTINFO r{};
    r.ulSize = kAdjustInfoSize;
    r.bDuplex = duplex;
    r.lXResolution = dpi;
    r.ScanMode = scanMode;
    r.FrontLightSorce = source;
    r.BackLightSorce = source;
    return r;
}

// Lines for steps 1 to 7 that keep every register plausible.
std::vector<CImg> plausibleLines() {
    std::vector<CImg> lines;
    lines.push_back(flat(3, 8));      // 1: dark level already at its target
    lines.push_back(flat(3, 0));      // 2: dark
    lines.push_back(flat(3, 200));    // 3: saturation
    lines.push_back(rgb(2, 0, 15));   // 4: light-dark
    lines.push_back(rgb(37, 49, 88)); // 5: light
    lines.push_back(flat(3, 255));    // 6: every gain overshoots: register 0
    lines.push_back(flat(3, 8));      // 7: offset unchanged
    return lines;
}

// Feeds the same line to both sides and stops at the first result other than kIPDone. It reads
// from element 0 whatever step the calibration has reached, so a test that continues a run passes
// just the remaining lines. count must not exceed the number of lines.
int runSteps(CAdjustLight& adjust, tagADJUSTINFO& rec, const std::vector<CImg>& lines, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (const int r = adjust.AdjustLightNext(lines[i], lines[i], rec); r != kIPDone)
            return r;
    }
    return kIPDone;
}

const tagADJUSTBLOCK& front(const tagADJUSTINFO& r) {
    return r.FrontAdjustInfo;
}

} // namespace

TEST(AdjustLight, FirstSetsTheStartingRegisters) {
    CAdjustLight adjust;
    tagADJUSTINFO rec = record(300, kScanModeColor, true);
    // Junk in the front block shows that the starting values, zeros included, are really written
    // and not left over from the empty record.
    std::memset(&rec.FrontAdjustInfo, 0x5A, sizeof rec.FrontAdjustInfo);
    adjust.AdjustLightFirst(rec, 0);
    for (const tagADJUSTBLOCK* b : {&rec.FrontAdjustInfo, &rec.BackAdjustInfo}) {
        EXPECT_EQ(b->Offset1[0], 102);
        EXPECT_EQ(b->Offset1[1], 102);
        EXPECT_EQ(b->Offset1[2], 102);
        EXPECT_EQ(b->Reserved2, 102);
        EXPECT_EQ(b->Gain1[0], 0);
        EXPECT_EQ(b->RedLED, 0);
    }
    EXPECT_EQ(rec.ScanInfo[0], 0xFF);
    EXPECT_EQ(rec.ScanInfo[1], 0xFF);
    EXPECT_EQ(rec.bFinish, 0);
    EXPECT_EQ(adjust.step(), 0);
}

TEST(AdjustLight, SevenStepsEndWithTheFinalScanAndAnEighthIsRefused) {
    CAdjustLight adjust;
    tagADJUSTINFO rec = record(300, kScanModeColor, true);
    adjust.AdjustLightFirst(rec, 0);
    const std::vector<CImg> lines = plausibleLines();
    // The identifier asked for after each step; it changes after step 6 and again after step 7,
    // where bFinish is also set.
    const uint8_t expectedIds[7] = {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFF, 0xF3};
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(adjust.AdjustLightNext(lines[i], lines[i], rec), kIPDone) << "step " << i + 1;
        EXPECT_EQ(rec.ScanInfo[0], expectedIds[i]) << "step " << i + 1;
        EXPECT_EQ(rec.ScanInfo[1], expectedIds[i]) << "step " << i + 1;
        EXPECT_EQ(rec.bFinish, i == 6 ? 1 : 0) << "step " << i + 1;
    }
    // A snapshot of the finished record, to show that the refused eighth call changes none of its
    // bytes.
    const tagADJUSTINFO done = rec;
    EXPECT_EQ(adjust.AdjustLightNext(lines[6], lines[6], rec), kIPWrongState);
    EXPECT_EQ(std::memcmp(&rec, &done, sizeof rec), 0);
}

TEST(AdjustLight, NextWithoutFirstIsOutOfSequence) {
    CAdjustLight adjust;
    // Record and line are both well formed, so the missing AdjustLightFirst is the sole reason for
    // the refusal.
    tagADJUSTINFO rec = record(300, kScanModeColor, false);
    const CImg line = flat(3, 8);
    EXPECT_EQ(adjust.AdjustLightNext(line, line, rec), kIPWrongState);
}

TEST(AdjustLight, MeasuringLedCurrentsFollowTheResolution) {
    struct Case {
        int32_t dpi;
        uint16_t led;
    };
    // 240 dpi has no measuring current: its first four steps still succeed, but they leave the
    // LEDs at 0.
    const Case cases[] = {{150, 550}, {200, 550}, {300, 550}, {400, 1100}, {600, 1100}, {240, 0}};
    for (const Case& c : cases) {
        CAdjustLight adjust;
        tagADJUSTINFO rec = record(c.dpi, kScanModeColor, false);
        adjust.AdjustLightFirst(rec, 0);
        // After four steps the record holds the currents for the light scan of step 5. Both blocks
        // are filled even though the record is one-sided.
        ASSERT_EQ(runSteps(adjust, rec, plausibleLines(), 4), kIPDone);
        for (const tagADJUSTBLOCK* b : {&rec.FrontAdjustInfo, &rec.BackAdjustInfo}) {
            EXPECT_EQ(b->RedLED, c.led) << c.dpi;
            EXPECT_EQ(b->GreenLED, c.led) << c.dpi;
            EXPECT_EQ(b->BlueLED, c.led) << c.dpi;
        }
    }
}

TEST(AdjustLight, DecidedCurrentsAreScaledToTheLimit) {
    // The lines put the currents at 2000, 1500 and 1000 before the limit.
    CAdjustLight adjust;
    tagADJUSTINFO rec = record(300, kScanModeColor, false);
    adjust.AdjustLightFirst(rec, 0);
    ASSERT_EQ(runSteps(adjust, rec, plausibleLines(), 5), kIPDone);
    // The largest current is brought down to 871 and the others keep their ratio to it: 1500 * 871
    // / 2000 = 653 and 1000 * 871 / 2000 = 435, fractions dropped.
    EXPECT_EQ(front(rec).RedLED, 871);
    EXPECT_EQ(front(rec).GreenLED, 653);
    EXPECT_EQ(front(rec).BlueLED, 435);
    EXPECT_EQ(front(rec).Reserved3, 0);

    CAdjustLight high;
    rec = record(600, kScanModeColor, false);
    high.AdjustLightFirst(rec, 0);
    ASSERT_EQ(runSteps(high, rec, plausibleLines(), 5), kIPDone);
    // The light scan ran at 1100 here: 4828, 3542, 2258 before the limit.
    EXPECT_EQ(front(rec).RedLED, 1550);
    // The same scaling with a limit of 1550: 3542 * 1550 / 4828 = 1137.
    EXPECT_EQ(front(rec).GreenLED, 1137);
    EXPECT_EQ(front(rec).BlueLED, 724);
}

TEST(AdjustLight, DecisionFailuresWriteNothing) {
    {
        CAdjustLight adjust; // unsupported resolution
        tagADJUSTINFO rec = record(240, kScanModeColor, false);
        adjust.AdjustLightFirst(rec, 0);
        ASSERT_EQ(runSteps(adjust, rec, plausibleLines(), 4), kIPDone);
        const tagADJUSTINFO before = rec;
        // The missing measuring current comes to light here, at the step that has to decide the
        // currents, and not when the record is first seen.
        EXPECT_EQ(runSteps(adjust, rec, {plausibleLines()[4]}, 1), kIPWrongState);
        EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);
    }
    {
        CAdjustLight adjust; // the light step needs colour lines
        tagADJUSTINFO rec = record(300, kScanModeColor, false);
        adjust.AdjustLightFirst(rec, 0);
        ASSERT_EQ(runSteps(adjust, rec, plausibleLines(), 4), kIPDone);
        const tagADJUSTINFO before = rec;
        EXPECT_EQ(runSteps(adjust, rec, {flat(1, 40)}, 1), kIPBadParameter);
        EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);
    }
    {
        CAdjustLight adjust; // gray from all LEDs, but the light-dark scan was refused
        tagADJUSTINFO rec = record(300, kScanModeGray, false, kLightAll);
        adjust.AdjustLightFirst(rec, 0);
        ASSERT_EQ(runSteps(adjust, rec, plausibleLines(), 3), kIPDone);
        CImg twoRows;
        twoRows.createImg(8, 2, 16, 3, 0);
        // A refused line still uses up its step. The next call therefore counts as step 5 and
        // fails because step 4 left no measurement to decide from.
        EXPECT_EQ(runSteps(adjust, rec, {twoRows}, 1), kIPBadParameter);
        // Taken after the refused scan, so the comparison covers the deciding step alone.
        const tagADJUSTINFO before = rec;
        EXPECT_EQ(runSteps(adjust, rec, {plausibleLines()[4]}, 1), kIPWrongState);
        EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);
    }
}

TEST(AdjustLight, GrayWithAllLedsSharesTheTargetByTheLightResponse) {
    // Red responds 0.1 per unit of current over a dark level of 10, green and
    // blue 0.05: red gets 570 and green/blue 2.037 times that, then the limit.
    CAdjustLight adjust;
    tagADJUSTINFO rec = record(300, kScanModeGray, false, kLightAll);
    adjust.AdjustLightFirst(rec, 0);
    std::vector<CImg> lines = plausibleLines();
    // Step 2 supplies the dark level of 10 that the responses are measured from.
    lines[1] = rgb(10, 10, 10);
    lines[3] = rgb(30, 20, 20);
    // Over the dark level red reaches 55 and the others 27. 55 / 27 is 2.037, which turns red's
    // 570 into 1161 for green and blue.
    lines[4] = rgb(65, 37, 37);
    ASSERT_EQ(runSteps(adjust, rec, lines, 5), kIPDone);
    // Green and blue are the largest here and land on the limit of 871; red shrinks in proportion
    // to 427.
    EXPECT_EQ(front(rec).RedLED, 570 * 871 / 1161);
    EXPECT_EQ(front(rec).GreenLED, 871);
    EXPECT_EQ(front(rec).BlueLED, 871);
}

TEST(AdjustLight, GrayMeasuringScansAreMarked) {
    CAdjustLight adjust;
    tagADJUSTINFO rec = record(300, kScanModeGray, true, kLightGreen);
    adjust.AdjustLightFirst(rec, 0);
    ASSERT_EQ(runSteps(adjust, rec, plausibleLines(), 1), kIPDone);
    // Gray from the green LED leaves 4 in both blocks, where a colour calibration has 0.
    EXPECT_EQ(rec.FrontAdjustInfo.Reserved3, 4);
    EXPECT_EQ(rec.BackAdjustInfo.Reserved3, 4);
}

TEST(AdjustLight, OffsetIsClampedAndReadBackSigned) {
    struct Case {
        int stepOneLevel;
        int8_t afterStepOne;
    };
    // 102 - trunc((level - 8) * 1200 / (256 * 2.34)) at 0 dB
    const Case cases[] = {{0, 103}, {70, -22}, {65535, -103}, {8, 102}};
    for (const Case& c : cases) {
        CAdjustLight adjust;
        tagADJUSTINFO rec = record(300, kScanModeColor, false);
        adjust.AdjustLightFirst(rec, 0);
        std::vector<CImg> lines = plausibleLines();
        lines[0] = flat(3, c.stepOneLevel);
        ASSERT_EQ(runSteps(adjust, rec, lines, 1), kIPDone);
        // Negative offsets are stored as two's complement bytes, -22 as 234, so the register has
        // to be read back as signed.
        EXPECT_EQ(static_cast<int8_t>(front(rec).Offset1[0]), c.afterStepOne) << c.stepOneLevel;
        // Reserved2 carries a copy of the first channel's offset and has to follow it.
        EXPECT_EQ(front(rec).Reserved2, front(rec).Offset1[0]);
        // Step 7 sees the dark target: the offset must stay as it was.
        ASSERT_EQ(runSteps(adjust, rec, {lines[1], lines[2], lines[3], lines[4], lines[5], lines[6]}, 6),
                  kIPDone);
        EXPECT_EQ(static_cast<int8_t>(front(rec).Offset1[0]), c.afterStepOne) << c.stepOneLevel;
    }
}

// The arguments are the measured level, the register it was measured with and the target level.
// The gain found may bring the level up to the target but not past it, and register 0 is the
// fallback when none fits.
TEST(AdjustLight, GainRegisterSearch) {
    EXPECT_EQ(GetGainRegister(100, 0, 192), 7); // 5.6 dB brings 100 to 190
    EXPECT_EQ(GetGainRegister(255, 0, 192), 0); // every register overshoots
    EXPECT_EQ(GetGainRegister(190, 7, 192), 7); // the level already holds register 7's gain
    EXPECT_EQ(GetGainRegister(100, 0, 0), 0);   // a target of 0 keeps register 0
}

TEST(AdjustLight, InterpolationHelpers) {
    // Equal levels at both currents give no slope to extend, and the answer is 0 instead of a
    // division by zero.
    EXPECT_EQ(GetTargetX(200, 50, 550, 50, 182), 0);
    // A slope of 35 / 350 = 0.1 leads from level 2 at current 200 to level 182 at 200 + 1800.
    EXPECT_EQ(GetTargetX(200, 2, 550, 37, 182), 2000);
    // x1 == x2: the axis crossing counts as 0.
    EXPECT_DOUBLE_EQ(GetRate(300, 300, 30, 60, 10, 95, 192), double((182 - 10) / 3) / 50.0);
    EXPECT_DOUBLE_EQ(GetRate(200, 550, 10, 10, 10, 95, 192), 0.0); // no response over the dark level
}

// AdjustLightFirst may be called again on the same object. It restarts the step sequence and
// replaces the mode left by the calibration before, so a gain target from mode 2 must not leak
// into mode 0.
TEST(AdjustLight, ModeFlagFollowsEachCalibration) {
    CAdjustLight adjust;
    tagADJUSTINFO rec = record(300, kScanModeColor, false);
    adjust.AdjustLightFirst(rec, 2);
    EXPECT_EQ(adjust.modeFlag(), 1);
    adjust.AdjustLightFirst(rec, 0);
    EXPECT_EQ(adjust.modeFlag(), 0);
    // With the target back at 192 the gain search reaches register 7 again.
    ASSERT_EQ(runSteps(adjust, rec, plausibleLines(), 5), kIPDone);
    // This is step 6, where the gain is chosen: level 100 reaches about 190 with register 7, which
    // fits under 192.
    ASSERT_EQ(adjust.AdjustLightNext(flat(3, 100), flat(3, 100), rec), kIPDone);
    EXPECT_EQ(front(rec).Gain1[0], 7);
}

TEST(AdjustLight, FinalStepKeepsOnlyTheLedsOfTheLightSource) {
    struct Case {
        int32_t source;
        bool red, green, blue;
    };
    // Source 0 keeps all three LEDs, 1 to 3 keep a single one and 4 to 6 keep a pair; source 4,
    // for example, switches red off and leaves green and blue lit.
    const Case cases[] = {{0, true, true, true},   {1, true, false, false}, {2, false, true, false},
                          {3, false, false, true}, {4, false, true, true},  {5, true, false, true},
                          {6, true, true, false}};
    for (const Case& c : cases) {
        CAdjustLight adjust;
        tagADJUSTINFO rec = record(300, kScanModeColor, false, c.source);
        adjust.AdjustLightFirst(rec, 0);
        // All seven steps are needed, because the measuring scans before the last may light LEDs
        // outside the chosen source.
        ASSERT_EQ(runSteps(adjust, rec, plausibleLines(), 7), kIPDone);
        EXPECT_EQ(front(rec).RedLED != 0, c.red) << c.source;
        EXPECT_EQ(front(rec).GreenLED != 0, c.green) << c.source;
        EXPECT_EQ(front(rec).BlueLED != 0, c.blue) << c.source;
    }
}

TEST(AdjustLight, RefusesLinesOfTheWrongShape) {
    CAdjustLight adjust;
    tagADJUSTINFO rec = record(300, kScanModeColor, true);
    // Starting the calibration first makes the shape of the input the cause of each refusal, not
    // the call order. The four calls also stay below the seven-step limit, even though a refused
    // line can use up a step.
    adjust.AdjustLightFirst(rec, 0);
    CImg eightBit;
    eightBit.createImg(8, 1, 8, 3, 0);
    CImg twoRows;
    twoRows.createImg(8, 2, 16, 3, 0);
    const CImg good = flat(3, 8), empty;
    EXPECT_EQ(adjust.AdjustLightNext(eightBit, good, rec), kIPBadParameter);
    EXPECT_EQ(adjust.AdjustLightNext(twoRows, good, rec), kIPBadParameter);
    EXPECT_EQ(adjust.AdjustLightNext(good, empty, rec), kIPBadParameter); // two-sided needs the back
    tagADJUSTINFO wrongSize = rec;
    // A record whose stated size differs from kAdjustInfoSize is refused even when both lines are
    // good.
    wrongSize.ulSize = 64;
    EXPECT_EQ(adjust.AdjustLightNext(good, good, wrongSize), kIPBadParameter);
}

TEST(AdjustLight, LightCurveNeedsALoadedBlock) {
    CAdjustLight adjust;
    tagADJUSTINFO rec = record(300, kScanModeGray, false, kLightGreen);
    CImg white = flat(1, 100), second = flat(1, 50);
    // One byte less than a full block, the nearest size that must still be refused.
    std::vector<uint8_t> tooShort(kLightCurveBlockSize - 1);
    EXPECT_EQ(adjust.AdjustLightCurve(white, second, rec, 0, tooShort.data(), tooShort.size()),
              kIPBadParameter);
    // A null block of size 0 is an error too, not a request to go without one.
    EXPECT_EQ(adjust.AdjustLightCurve(white, second, rec, 0, nullptr, 0), kIPBadParameter);
}
