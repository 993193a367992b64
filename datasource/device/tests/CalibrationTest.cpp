// The calibration run before a scan: its command cycle, its reuse for five
// minutes of unchanged settings, and the shading blob an application keeps.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineFixture.h"
#include "pipeline/AdjustInfo.h"

namespace {

using Calibration = EngineFixture;
using namespace Kdi::Rasto::QXT72;

// What one calibration cycle sent, in order. A non-empty scanIds also marks the cycle as complete
// for Cycles().
struct Cycle {
    std::vector<SScanWindow> windows;
    std::vector<uint8_t> scanIds;
    std::vector<uint8_t> parameterKinds;
};

// The calibration cycles of the log: each from SET ADJUST DATA to its OBJECT POSITION.
std::vector<Cycle> Cycles(const std::vector<qxsim::CommandRecord>& log) {
    std::vector<Cycle> cycles;
    for (const qxsim::CommandRecord& c : log) {
        if (c.opcode == kOpSetAdjustData) {
            cycles.emplace_back();
        } else if (cycles.empty() || !cycles.back().scanIds.empty()) {
            // Once SCAN has filled scanIds, everything up to the next SET ADJUST DATA is skipped,
            // so a window set after the last calibration scan is not counted as part of it.
            continue; // outside a cycle
        } else if (c.opcode == kOpSetWindow && c.dataOut.size() == kScanWindowDataSize) {
            // The size was checked in the condition above, so the copy fills the array exactly
            // before it is unpacked.
            uint8_t data[kScanWindowDataSize];
            std::memcpy(data, c.dataOut.data(), sizeof data);
            SScanWindow w;
            UnpackScanWindow(data, w);
            cycles.back().windows.push_back(w);
        } else if (c.opcode == kOpSetScanParameter) {
            // Byte 2 of the SET SCAN PARAMETER block holds the kind.
            cycles.back().parameterKinds.push_back(c.block[2]);
        } else if (c.opcode == kOpScan) {
            cycles.back().scanIds = c.dataOut;
        }
    }
    return cycles;
}

// The base settings for the reuse and blob tests. Both runs of a comparison must start from these,
// so that just the tested change can cause a new calibration.
tagScanParam Colour300() {
    tagScanParam p = EngineFixture::GrayParam();
    p.resolution = 300;
    p.colorMode = 2;
    return p;
}

TEST_F(Calibration, OneSidedColourRunsItsScansAndKeepsTheReferences) {
    tagScanParam p = Colour300();
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    const std::vector<Cycle> cycles = Cycles(sim->commands());
    ASSERT_EQ(cycles.size(), 8u);
    for (const Cycle& c : cycles) {
        ASSERT_EQ(c.windows.size(), 1u); // one window for one side...
        EXPECT_EQ(c.scanIds.size(), 1u); // ...and one identifier in SCAN
        // The expected length is 32 lines at 300 dpi, written as 9600 / 300.
        EXPECT_EQ(c.windows[0].length, 9600 / 300);
        EXPECT_EQ(c.windows[0].top, 0);
        EXPECT_EQ(static_cast<uint32_t>(c.windows[0].width), scanner->MaxWidth());
        EXPECT_EQ(c.windows[0].composition, kCompositionColor);
        EXPECT_EQ(c.parameterKinds, (std::vector<uint8_t>{2, 3, 6, 6}));
    }
    SShadingBlob blob;
    scanner->GetShadingData(&blob);
    // The blob has a 64-byte key and four record headers of 52 bytes, so even without pixels it
    // holds 272 bytes. The walk below relies on this minimum.
    ASSERT_GE(blob.bytes.size(), 64u + 4 * 52);
    // Key, then four records each followed by its pixels.
    size_t at = 64, sizes = 0;
    // The pixel byte count sits 28 bytes into a record. With an empty first record the second
    // starts at 64 + 52 = 116, and its own pixels push the third further on.
    for (int i = 0; i < 4; ++i) {
        uint32_t imageSize;
        std::memcpy(&imageSize, blob.bytes.data() + at + 28, 4);
        at += 52 + imageSize;
        sizes += imageSize;
        if (i == 1) {
            EXPECT_GT(imageSize, 0u); // the front reference line
        }
        if (i >= 2) {
            EXPECT_EQ(imageSize, 0u); // a one-sided run leaves the back empty
        }
    }
    // The records must account for the whole blob, with no bytes left over behind the last one.
    EXPECT_EQ(blob.bytes.size(), 64u + 4 * 52 + sizes);
}

TEST_F(Calibration, GrayRunMeasuresInColourOnlyInItsSecondToFifthScans) {
    tagScanParam p = GrayParam();
    p.sides = 2;
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    const std::vector<Cycle> cycles = Cycles(sim->commands());
    ASSERT_GE(cycles.size(), 6u);
    for (size_t i = 0; i < cycles.size(); ++i) {
        ASSERT_EQ(cycles[i].windows.size(), 2u);
        EXPECT_EQ(cycles[i].scanIds.size(), 2u);
        // The index counts from 0, so 1 to 4 are the second to fifth scans. The first scan and
        // those from the sixth on must stay gray.
        const uint8_t expected = i >= 1 && i <= 4 ? kCompositionColor : kCompositionGray;
        EXPECT_EQ(cycles[i].windows[0].composition, expected) << "scan " << i + 1;
    }
}

// One change between two scans, and whether it must bring on a new calibration.
struct ReuseCase {
    const char* name;
    void (*change)(tagScanParam&);
    double later; // seconds after the first calibration
    bool recalibrates;
};

// Adds the parameter to EngineFixture, so each case gets its own engine and simulator, with no
// calibration carried over.
class CalibrationReuse : public EngineFixture, public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(CalibrationReuse, SameSettingsWithinFiveMinutesCalibrateOnce) {
    tagScanParam p = Colour300();
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    ASSERT_EQ(scanner->FinishScan(), 0u);
    // Counted after the first scan, so the check below sees just what the second StartScan added.
    const size_t adjusted = CountCommand(kOpSetAdjustData);
    // Moves the clock the engine reads instead of waiting. The step may be negative, for a clock
    // that was set back.
    absoluteTime = absoluteTime + GetParam().later;
    // Set afresh, so nothing the first StartScan may have written into p reaches the second run.
    p = Colour300();
    GetParam().change(p);
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    EXPECT_EQ(CountCommand(kOpSetAdjustData) > adjusted, GetParam().recalibrates);
}

// 299 and 301 seconds sit on either side of the 300-second limit. A calibration dated in the
// future counts as expired, as the -10 case shows. Length is the one changed setting here that
// keeps the calibration.
INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationReuse,
    ::testing::Values(ReuseCase{"Same", [](tagScanParam&) {}, 299, false},
                      ReuseCase{"Expired", [](tagScanParam&) {}, 301, true},
                      ReuseCase{"ClockSetBack", [](tagScanParam&) {}, -10, true},
                      ReuseCase{"Resolution", [](tagScanParam& p) { p.resolution = 200; }, 1, true},
                      ReuseCase{"Width", [](tagScanParam& p) { p.width = 9000; }, 1, true},
                      ReuseCase{"ColourMode", [](tagScanParam& p) { p.colorMode = 1; }, 1, true},
                      ReuseCase{"Dropout", [](tagScanParam& p) { p.dropoutFront = 1; }, 1, true},
                      ReuseCase{"Sides", [](tagScanParam& p) { p.sides = 2; }, 1, true},
                      ReuseCase{"Length", [](tagScanParam& p) { p.length = 9000; }, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

class CalibrationBlob : public EngineFixture {
public:
    // A second device on its own scanner, to restore into.
    std::unique_ptr<CKelvQX> OtherDevice(std::shared_ptr<qxsim::SimScanner>& otherSim) {
        otherSim = std::make_shared<qxsim::SimScanner>(std::vector<qxsim::Sheet>{qxsim::Sheet{}});
        SScannerDesc desc = MakeScannerRequest();
        desc.deviceInterface = std::make_shared<SimDeviceInterface>(otherSim);
        auto device = std::make_unique<CKelvQX>(desc);
        device->SetTuning(tuning);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_EQ(device->OpenSession(), 0u);
        return device;
    }

    SShadingBlob Calibrated() {
        tagScanParam p = Colour300();
        EXPECT_EQ(scanner->StartScan(&p), 0u);
        SShadingBlob blob;
        scanner->GetShadingData(&blob);
        return blob;
    }

    // Whether `blob`, restored, spares the other device its calibration.
    bool Restores(const SShadingBlob& blob) {
        std::shared_ptr<qxsim::SimScanner> otherSim;
        auto device = OtherDevice(otherSim);
        device->SetShadingData(&blob);
        tagScanParam p = Colour300();
        EXPECT_EQ(device->StartScan(&p), 0u);
        // The second simulator starts with an empty log, so a single SET ADJUST DATA proves that
        // the blob was not used.
        const bool reused = otherSim->count(kOpSetAdjustData) == 0;
        device->FinishScan();
        device->CloseSession();
        return reused;
    }
};

TEST_F(CalibrationBlob, EmptyBeforeAnyCalibration) {
    // Starts with three bytes, so an empty result shows that GetShadingData clears what the caller
    // passed in.
    SShadingBlob blob{{1, 2, 3}};
    scanner->GetShadingData(&blob);
    EXPECT_TRUE(blob.bytes.empty());
    scanner->GetShadingData(nullptr);
    scanner->SetShadingData(nullptr);
}

TEST_F(CalibrationBlob, RoundTripSparesTheCalibration) {
    const SShadingBlob blob = Calibrated();
    EXPECT_TRUE(Restores(blob));
}

TEST_F(CalibrationBlob, DamagedBlobsAreIgnored) {
    const SShadingBlob good = Calibrated();
    SShadingBlob truncated = good;
    truncated.bytes.resize(good.bytes.size() - 1);
    EXPECT_FALSE(Restores(truncated));

    // The front reference line made two rows tall: its record no longer matches its bytes.
    SShadingBlob tall = good;
    // Offset 116, the start of the second record. The row count lies 20 bytes into it, while the
    // byte count at 28 stays as it was, so the two disagree.
    const size_t front = 64 + 52; // after the key and the empty front shading data
    int32_t rows = 2;
    std::memcpy(tall.bytes.data() + front + 20, &rows, 4);
    EXPECT_FALSE(Restores(tall));

    SShadingBlob future = good;
    double time;
    // The calibration time is a double in the last 8 bytes of the 64-byte key.
    std::memcpy(&time, future.bytes.data() + 56, 8);
    time += 3600;
    std::memcpy(future.bytes.data() + 56, &time, 8);
    EXPECT_FALSE(Restores(future)); // taken, but counts as expired

    SShadingBlob old = good;
    // This case must come last: once the clock has moved 301 seconds, the other blobs would be
    // rejected for their age and their damage would go untested.
    absoluteTime = absoluteTime + 301;
    EXPECT_FALSE(Restores(old));
}

struct LightCase {
    int32_t scanColorMode, emphasis, dropout, source;
};

// Needs no scanner, since CalibrationLightSource works from the parameters alone.
class CalibrationLight : public ::testing::TestWithParam<LightCase> {};

TEST_P(CalibrationLight, SourceOfASide) {
    tagScanParam p;
    p.scanColorMode = GetParam().scanColorMode;
    p.emphasisBack = GetParam().emphasis;
    p.dropoutBack = GetParam().dropout;
    EXPECT_EQ(CalibrationLightSource(p, true), GetParam().source);
    // Just the back fields were changed, so the front must still get the full light; mixing up the
    // sides would fail here.
    EXPECT_EQ(CalibrationLightSource(p, false), kLightAll);
}

// Emphasis 1 to 3 leaves out one colour and wins over dropout: emphasis 2 with dropout 3 gives red
// and blue, not blue alone. Without emphasis, dropout 1 or 3 selects a single colour. Colour mode
// 2 and the values 4 and 4 fall back to the full light.
INSTANTIATE_TEST_SUITE_P(Table, CalibrationLight,
                         ::testing::Values(LightCase{2, 1, 2, kLightAll}, LightCase{1, 1, 0, kLightGreenBlue},
                                           LightCase{1, 2, 3, kLightRedBlue},
                                           LightCase{1, 3, 0, kLightRedGreen}, LightCase{1, 0, 1, kLightRed},
                                           LightCase{1, 0, 3, kLightBlue}, LightCase{1, 4, 4, kLightAll}));

} // namespace
