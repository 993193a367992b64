/*
 * Calibrates the front end and the LEDs in seven steps, one scan per step. AdjustLightFirst resets
 * the state; each AdjustLightNext call then evaluates the line scanned with the registers of the
 * step before and writes those for the next scan. The order is offset, four light levels (off,
 * saturation, low, high) that yield the LED currents, gain, and the offset again under that gain.
 * Levels, sample rows and the last LED currents stay in the object between calls, so a calibration
 * needs one object and an unbroken order. AdjustLightCurve stands apart and applies loaded curve
 * data to an image.
 */
#include "pipeline/AdjustLight.h"

#include "frame/IPBase.h"
#include "pipeline/ChannelRow16.h"
#include "pipeline/LightCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Kdi::Rasto::QXT72 {
namespace {

// Offset register at the start of a calibration (0x66).
constexpr int32_t kOffsetStart = 102;
// The front end's offset register is signed and spans -103..103.
constexpr int32_t kOffsetLimit = 103;
// Darkest sample the offset aims for, so noise never clips at 0.
constexpr int32_t kDarkLevelTarget = 8;
// Sample counts moved by one offset step at 0 dB: 256 counts per 1200 steps
// over the front end's 2.34 gain of the offset path.
constexpr double kOffsetStepsPerCount = 1200.0 / (256.0 * 2.34);

// Identifiers of the calibration windows in the next SCAN command.
constexpr uint8_t kScanIdLevels = 0xFF; // offset and gain scans
constexpr uint8_t kScanIdMeasure = 0xFE;
constexpr uint8_t kScanIdFinal = 0xF3;

// Marks the gray measuring scans, which light all three LEDs.
constexpr uint16_t kGrayMeasureFlag = 4;

// LED currents of the measuring scans.
constexpr int32_t kLedSaturation = 0x1FFF; // full current: the sensor's saturation level
constexpr int32_t kLedLightDark = 200;     // low reference point of the light response
constexpr int32_t kLedLightLowRes = 550;   // high reference point at 150..300 dpi
constexpr int32_t kLedLightHighRes = 1100; // at 400 and 600 dpi the exposure per line is shorter
// Largest current the LEDs may carry at each exposure time.
constexpr int32_t kLedLimitLowRes = 871;
constexpr int32_t kLedLimitHighRes = 1550;

// Share of the dark-to-saturation span the decided currents aim at.
constexpr int32_t kTargetRate = 95;
constexpr int32_t kTargetRateTwoLeds = 47; // gray with two LEDs: each gives about half
// Cap on the target, in percent of the target list entry.
constexpr int32_t kTargetCapOneColour = 95;
constexpr int32_t kTargetCapTwoColours = 50;

constexpr int kTopGainRegister = int(KOPRA_GAIN_DB.size()) - 1;

// Amplification of a gain register; registers beyond the table take its top.
double gainFactor(int gainRegister) {
    return ConvertdB2Step(KOPRA_GAIN_DB[size_t(std::clamp(gainRegister, 0, kTopGainRegister))]);
}

// Other covers the resolutions with no LED limit of their own: step 4 then sets a current of 0 and
// decideSide ends with an error.
enum class ResolutionClass { Low, High, Other };

ResolutionClass classOf(int32_t dpi) {
    switch (dpi) {
    case 150:
    case 200:
    case 300:
        return ResolutionClass::Low;
    case 400:
    case 600:
        return ResolutionClass::High;
    default:
        return ResolutionClass::Other;
    }
}

bool isTwoLedSource(int32_t source) {
    return source >= kLightGreenBlue && source <= kLightRedGreen;
}

bool isOneLedSource(int32_t source) {
    return source >= kLightRed && source <= kLightBlue;
}

bool isCalibrationLine(const CImg& line) {
    return isSample16Image(line) && static_cast<const Kdi::tagIMAGEINFO*>(line)->lHeight == 1;
}

const Kdi::tagIMAGEINFO& infoOf(const CImg& image) {
    return *static_cast<const Kdi::tagIMAGEINFO*>(image);
}

tagADJUSTBLOCK& blockOf(tagADJUSTINFO& record, int side) {
    return side == 0 ? record.FrontAdjustInfo : record.BackAdjustInfo;
}

int32_t lightSourceOf(const tagADJUSTINFO& record, int side) {
    return side == 0 ? record.FrontLightSorce : record.BackLightSorce;
}

struct MinMax {
    int32_t min = std::numeric_limits<int32_t>::max();
    int32_t max = std::numeric_limits<int32_t>::min();
};

MinMax channelRange(const Kdi::tagIMAGEINFO& line, int channel) {
    MinMax r;
    const ChannelRow16 row = channelRow16(line, 0, channel);
    for (int64_t j = 0; j < line.lWidth; ++j) {
        r.min = std::min<int32_t>(r.min, row[j]);
        r.max = std::max<int32_t>(r.max, row[j]);
    }
    return r;
}

MinMax lineRange(const Kdi::tagIMAGEINFO& line) {
    MinMax all;
    for (int c = 0; c < line.lSpp; ++c) {
        const MinMax r = channelRange(line, c);
        all.min = std::min(all.min, r.min);
        all.max = std::max(all.max, r.max);
    }
    return all;
}

// One offset serves all three channels. The signed value goes in as a byte: -20 is stored as 236,
// and storedOffset turns 236 back into -20.
void storeOffset(tagADJUSTBLOCK& block, int32_t offset) {
    const auto stored = static_cast<uint8_t>(static_cast<int8_t>(offset));
    std::memset(block.Offset1, stored, sizeof block.Offset1);
    block.Reserved2 = stored;
}

// The offset is stored as a signed byte and must be read back as one.
int32_t storedOffset(const tagADJUSTBLOCK& block) {
    return static_cast<int8_t>(block.Offset1[0]);
}

int gainRegisterOf(const tagADJUSTBLOCK& block) {
    return std::min<int>(block.Gain1[0], kTopGainRegister);
}

// Moves the side's offset so that the line's darkest sample lands on the target.
void updateOffset(tagADJUSTBLOCK& block, const Kdi::tagIMAGEINFO& line) {
    storeOffset(block, NextOffset(storedOffset(block), lineRange(line).min, gainRegisterOf(block)));
}

void putLeds(tagADJUSTBLOCK& block, const int32_t currents[3]) {
    block.RedLED = static_cast<uint16_t>(currents[0]);
    block.GreenLED = static_cast<uint16_t>(currents[1]);
    block.BlueLED = static_cast<uint16_t>(currents[2]);
}

void setScanInfo(tagADJUSTINFO& record, uint8_t id) {
    record.ScanInfo[0] = id;
    record.ScanInfo[1] = id;
}

// Currents are computed in wider arithmetic; extreme lines must not overflow.
int32_t saturate(double v) {
    constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::trunc(std::clamp(v, lo, hi)));
}

} // namespace

double ConvertdB2Step(double dB) {
    return std::pow(10.0, dB / 20.0);
}

// Inverts the straight line through (x1, y1) and (x2, y2) to find the current x that brings the
// level t. For (200, 1000), (550, 2400) and t = 2000 the two parts are 500 and -50, so the answer
// is 450. Each part is truncated on its own, which can shift the result slightly. Equal levels
// leave no slope and give 0.
int32_t GetTargetX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t t) {
    if (y1 == y2)
        return 0;
    const int64_t slopePart = (int64_t(x1) - x2) * t / (int64_t(y1) - y2);
    const int64_t base = (int64_t(x1) * y2 - int64_t(x2) * y1) / (int64_t(y2) - y1);
    return saturate(double(slopePart + base));
}

// Returns the share of current x2 at which a column reaches its target, from the levels y1 and y2
// seen at x1 and x2 and the dark level d. Both currents come first here, unlike in GetTargetX.
// With x1 = 200, x2 = 550, y1 = 1100, y2 = 2500, d = 100, rate 95 and an entry of 4000, want is
// 1233, k is 200 and the share is 1033 / 2200, about 0.47.
double GetRate(int32_t x1, int32_t x2, int32_t y1, int32_t y2, int32_t d, int32_t rate, int32_t entry) {
    // Each of the three LEDs brings a third of the gray level.
    const int64_t want = (int64_t(entry) * rate / 100 - d) / 3;
    const int64_t y1d = int64_t(y1) - d, y2d = int64_t(y2) - d;
    // k is the level the line would show at zero current; equal currents give no slope, so it is
    // taken as 0.
    const int64_t k = x1 != x2 ? (int64_t(x1) * y2d - y1d * x2) / (int64_t(x1) - x2) : 0;
    if (y2d == k)
        return 0.0;
    return double(want - k) / double(y2d - k);
}

// Takes the current gain out of the level, then picks the register that comes closest to entry
// from below. With a base of 500 and an entry of 1600, a factor of 3 gives 1500 and beats a factor
// of 2, while 4 would give 2000 and is ruled out. Register 0 is the answer when no register gets
// nearer than the bare base.
int GetGainRegister(int32_t level, int currentRegister, int32_t entry) {
    const auto base = static_cast<int64_t>(level / gainFactor(currentRegister));
    int best = 0;
    int64_t bestDistance = std::llabs(int64_t(entry) - base);
    for (size_t r = 0; r < KOPRA_GAIN_DB.size(); ++r) {
        const auto reached = static_cast<int64_t>(gainFactor(int(r)) * double(base));
        if (reached < entry && entry - reached < bestDistance) {
            best = int(r);
            bestDistance = entry - reached;
        }
    }
    return best;
}

// A dark level above the target lowers the offset, one below raises it. At a gain of 1 a level of
// 28 is 20 counts too high, about 40 steps, so 102 becomes 62; a level of 3 asks for 112 and is
// held at 103. The limit also keeps the value inside the signed byte that storeOffset writes.
int32_t NextOffset(int32_t current, int32_t level, int gainRegister) {
    const double gain = gainFactor(gainRegister);
    const auto change =
        static_cast<int32_t>(std::trunc((level - kDarkLevelTarget) * kOffsetStepsPerCount / gain));
    return std::clamp(current - change, -kOffsetLimit, kOffsetLimit);
}

tagADJUSTINFO& CAdjustLight::AdjustLightFirst(tagADJUSTINFO& record, int32_t mode) {
    m_step = 0;
    // Each calibration states its own mode; an earlier one must not linger.
    m_modeFlag = mode == 2 ? 1 : 0;
    std::memset(m_levels, 0, sizeof m_levels);
    // Clearing the blocks sets gain register 0 and all LED currents to 0, so step 1 judges the
    // offset on a scan without LED light. The start offsets have to follow, or they would be
    // wiped.
    std::memset(&record.FrontAdjustInfo, 0, sizeof record.FrontAdjustInfo);
    std::memset(&record.BackAdjustInfo, 0, sizeof record.BackAdjustInfo);
    storeOffset(record.FrontAdjustInfo, kOffsetStart);
    storeOffset(record.BackAdjustInfo, kOffsetStart);
    setScanInfo(record, kScanIdLevels);
    record.bFinish = 0;
    return record;
}

// Keeps the current in m_leds as well, because measure later files it with the levels seen under
// it. Both sides are written even when one is scanned.
void CAdjustLight::setLeds(tagADJUSTINFO& record, int32_t current) {
    std::fill(m_leds, m_leds + 3, current);
    for (int side = 0; side < 2; ++side)
        putLeds(blockOf(record, side), m_leds);
}

// Files the range and a copy of the samples of each channel for one light level. Everything is
// collected in locals first, so running out of memory leaves the stored levels and rows as they
// were. Planes are indexed side * 3 + channel.
int CAdjustLight::measure(Level which, const CImg* lines[2], int sides) {
    CImg split[6];
    tagLIGHTRESPONSELEVEL record = m_levels[which];
    for (int s = 0; s < sides; ++s) {
        const Kdi::tagIMAGEINFO& line = infoOf(*lines[s]);
        for (int c = 0; c < 3; ++c) {
            const MinMax r = channelRange(line, c);
            record.side[s][c] = {m_leds[c], r.max, r.min};
            CImg& plane = split[s * 3 + c];
            plane.createImg(line.lWidth, 1, 16, 1, 0, line.lXResolution, line.lYResolution);
            if (plane.isNull())
                return kIPOutOfMemory;
            const ChannelRow16 src = channelRow16(line, 0, c);
            auto* dst = reinterpret_cast<uint16_t*>(static_cast<Kdi::tagIMAGEINFO*>(plane)->pImg);
            for (int64_t j = 0; j < line.lWidth; ++j)
                dst[j] = src[j];
        }
    }
    m_levels[which] = record;
    for (int i = 0; i < sides * 3; ++i)
        m_lines[which][i].attachImg(split[i]);
    return kIPDone;
}

// Serves gray with all three LEDs, where the colours add up. It works column by column on the
// stored rows instead of on the extremes of the line.
int CAdjustLight::decideGrayAll(int side, int32_t currents[3]) const {
    const int32_t entry = LIGHT_ADJUST_GAIN_ADJ_TARGET_LIST[size_t(m_modeFlag)];
    const auto& ld = m_levels[kLightDark].side[side];
    const auto& light = m_levels[kLight].side[side];
    const CImg* ldRed = &m_lines[kLightDark][side * 3];
    const int32_t n = ldRed->isNull() ? 0 : infoOf(*ldRed).lWidth;
    if (n == 0)
        return kIPWrongState;
    const Kdi::tagIMAGEINFO* lines[3][3]; // [dark, light-dark, light][channel]
    const Level order[3] = {kDark, kLightDark, kLight};
    for (int l = 0; l < 3; ++l) {
        for (int c = 0; c < 3; ++c) {
            const CImg& img = m_lines[order[l]][side * 3 + c];
            if (img.isNull() || infoOf(img).lWidth < n)
                return kIPBadParameter;
            lines[l][c] = &infoOf(img);
        }
    }
    // The stored measuring lines hold one sample each, so channel 0 is the row.
    ChannelRow16 rows[3][3];
    for (int l = 0; l < 3; ++l)
        for (int c = 0; c < 3; ++c)
            rows[l][c] = channelRow16(*lines[l][c], 0, 0);
    auto sample = [&](int l, int c, int32_t j) -> int32_t { return rows[l][c][j]; };
    // The smallest share over the columns decides, so the column that needs the least current sets
    // it for the whole line. A single column where GetRate gives 0 therefore holds red at 0 or
    // below.
    double rate = std::numeric_limits<double>::max();
    for (int32_t j = 0; j < n; ++j)
        rate = std::min(rate, GetRate(ld[0].current, light[0].current, sample(1, 0, j), sample(2, 0, j),
                                      sample(0, 0, j), kTargetRate, entry));
    currents[0] = saturate(light[0].current * rate);
    // Green and blue follow red by the ratio of their light responses.
    for (int c = 1; c < 3; ++c) {
        // If red answers with 1200 and green with 1000, green gets 1.2 times the red current. A
        // column with no response adds nothing to the sum but still counts in n.
        double sum = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            const int32_t other = sample(2, c, j) - sample(0, c, j);
            if (other != 0)
                sum += double(sample(2, 0, j) - sample(0, 0, j)) / double(other);
        }
        currents[c] = saturate(sum / n * currents[0]);
    }
    return kIPDone;
}

int CAdjustLight::decideSide(int side, const tagADJUSTINFO& record, int32_t currents[3]) const {
    const int32_t source = lightSourceOf(record, side);
    const bool colour = record.ScanMode == kScanModeColor;
    if (colour || source != kLightAll) {
        const int32_t entry = LIGHT_ADJUST_GAIN_ADJ_TARGET_LIST[size_t(m_modeFlag)];
        const auto& sat = m_levels[kSaturation].side[side];
        const auto& dark = m_levels[kDark].side[side];
        const int32_t rate = !colour && isTwoLedSource(source) ? kTargetRateTwoLeds : kTargetRate;
        // The span is the part all three channels share: from the highest of the dark ends to the
        // lowest of the bright ends. With lo = 100, hi = 4100 and a rate of 95 the target is 3900,
        // which an entry of 4000 then caps at 3800 for colour or a single LED.
        const int32_t hi = std::min({sat[0].max, sat[1].max, sat[2].max});
        const int32_t lo = std::max({dark[0].min, dark[1].min, dark[2].min});
        int32_t target = static_cast<int32_t>(lo + (int64_t(hi) - lo) * rate / 100);
        if (colour || isOneLedSource(source))
            target = std::min(target, entry * kTargetCapOneColour / 100);
        else if (isTwoLedSource(source))
            target = std::min(target, entry * kTargetCapTwoColours / 100);
        const auto& ld = m_levels[kLightDark].side[side];
        const auto& light = m_levels[kLight].side[side];
        for (int c = 0; c < 3; ++c)
            currents[c] = GetTargetX(ld[c].current, ld[c].max, light[c].current, light[c].max, target);
    } else if (const int r = decideGrayAll(side, currents); r != kIPDone) {
        return r;
    }

    int32_t limit;
    switch (classOf(record.lXResolution)) {
    case ResolutionClass::Low:
        limit = kLedLimitLowRes;
        break;
    case ResolutionClass::High:
        limit = kLedLimitHighRes;
        break;
    default:
        return kIPWrongState;
    }
    // All three currents shrink by the same factor, which keeps their balance: 1000, 900 and 500
    // under a limit of 871 become 871, 783 and 435. The largest is taken once, before the loop
    // overwrites it.
    const int32_t largest = std::max({currents[0], currents[1], currents[2]});
    for (int c = 0; c < 3; ++c) {
        if (largest > limit)
            currents[c] = static_cast<int32_t>(int64_t(currents[c]) * limit / largest);
        currents[c] = std::max(currents[c], 0); // a register cannot take a negative current
    }
    return kIPDone;
}

int CAdjustLight::AdjustLightNext(const CImg& front, const CImg& back, tagADJUSTINFO& record) {
    if (record.ulSize != kAdjustInfoSize)
        return kIPBadParameter;
    // The step counts before the lines are checked, so a call refused for a bad line still uses up
    // its step; a record of the wrong size does not. A count beyond 7 gives kIPWrongState until
    // AdjustLightFirst starts again.
    if (m_step < kNoCalibration)
        ++m_step;
    if (m_step > 7)
        return kIPWrongState;
    const int sides = record.bDuplex ? 2 : 1;
    const CImg* lines[2] = {&front, &back};
    for (int s = 0; s < sides; ++s) {
        if (!isCalibrationLine(*lines[s]))
            return kIPBadParameter;
    }
    const bool gray = record.ScanMode == kScanModeGray;
    record.bFinish = 0;

    switch (m_step) {
    case 1:
        for (int s = 0; s < sides; ++s) {
            tagADJUSTBLOCK& block = blockOf(record, s);
            updateOffset(block, infoOf(*lines[s]));
            if (gray)
                block.Reserved3 = kGrayMeasureFlag;
        }
        setLeds(record, 0);
        setScanInfo(record, kScanIdMeasure);
        return kIPDone;
    case 2:
        if (const int r = measure(kDark, lines, sides); r != kIPDone)
            return r;
        // The currents may change only after measure has run, since it records m_leds as the light
        // of the line just scanned.
        setLeds(record, kLedSaturation);
        setScanInfo(record, kScanIdMeasure);
        return kIPDone;
    case 3:
        if (const int r = measure(kSaturation, lines, sides); r != kIPDone)
            return r;
        setLeds(record, kLedLightDark);
        return kIPDone;
    case 4: {
        if (const int r = measure(kLightDark, lines, sides); r != kIPDone)
            return r;
        const ResolutionClass res = classOf(record.lXResolution);
        const int32_t led = res == ResolutionClass::Low    ? kLedLightLowRes
                            : res == ResolutionClass::High ? kLedLightHighRes
                                                           : 0;
        setLeds(record, led);
        setScanInfo(record, kScanIdMeasure);
        return kIPDone;
    }
    case 5: {
        for (int s = 0; s < sides; ++s) {
            if (infoOf(*lines[s]).lSpp != 3)
                return kIPBadParameter;
        }
        if (const int r = measure(kLight, lines, sides); r != kIPDone)
            return r;
        int32_t currents[2][3];
        // Both sides are decided before either is written, so an error on the back leaves the LED
        // registers of the front untouched as well.
        for (int s = 0; s < sides; ++s) {
            if (const int r = decideSide(s, record, currents[s]); r != kIPDone)
                return r;
        }
        for (int s = 0; s < sides; ++s) {
            tagADJUSTBLOCK& block = blockOf(record, s);
            putLeds(block, currents[s]);
            block.Reserved3 = 0;
            for (int c = 0; c < 3; ++c) {
                m_levels[kResult].side[s][c].current = currents[s][c];
                m_leds[c] = currents[s][c];
            }
        }
        setScanInfo(record, kScanIdMeasure);
        return kIPDone;
    }
    case 6: {
        const int32_t entry = LIGHT_ADJUST_GAIN_ADJ_TARGET_LIST[size_t(m_modeFlag)];
        for (int s = 0; s < sides; ++s) {
            tagADJUSTBLOCK& block = blockOf(record, s);
            block.Gain1[0] = static_cast<uint8_t>(
                GetGainRegister(lineRange(infoOf(*lines[s])).max, gainRegisterOf(block), entry));
        }
        setScanInfo(record, kScanIdLevels);
        return kIPDone;
    }
    default: // 7
        // The gain chosen in step 6 also scales the dark level, so the offset is settled once
        // more, now with the change divided by that gain.
        for (int s = 0; s < sides; ++s) {
            tagADJUSTBLOCK& block = blockOf(record, s);
            updateOffset(block, infoOf(*lines[s]));
            // The level scans drove all three LEDs alike; those outside the chosen light source
            // are switched off only now.
            switch (lightSourceOf(record, s)) {
            case kLightRed:
                block.GreenLED = block.BlueLED = 0;
                break;
            case kLightGreen:
                block.RedLED = block.BlueLED = 0;
                break;
            case kLightBlue:
                block.RedLED = block.GreenLED = 0;
                break;
            case kLightGreenBlue:
                block.RedLED = 0;
                break;
            case kLightRedBlue:
                block.GreenLED = 0;
                break;
            case kLightRedGreen:
                block.BlueLED = 0;
                break;
            default:
                break;
            }
        }
        setScanInfo(record, kScanIdFinal);
        record.bFinish = 1;
        return kIPDone;
    }
}

// Works without the calibration state: the curves come from the block, and if they do not load,
// the image is left as it was.
int CAdjustLight::AdjustLightCurve(const CImg& reference, CImg& image, const tagADJUSTINFO& record, int side,
                                   const uint8_t* block, size_t length) {
    CLightCurveAdjustData data;
    if (const int r = data.LoadData(block, length); r != kIPDone)
        return r;
    const int32_t source = lightSourceOf(record, side);
    // At most one of the two is non-zero. One LED passes its number 1 to 3 as dropout; two LEDs
    // pass 1 to 3 as emphasis, so kLightRedBlue (5) becomes 2.
    const int dropout = isOneLedSource(source) ? source : 0;
    const int emphasis = isTwoLedSource(source) ? source - kLightGreenBlue + 1 : 0;
    return data.AdjustData(image, reference, side, dropout, emphasis);
}

} // namespace Kdi::Rasto::QXT72
