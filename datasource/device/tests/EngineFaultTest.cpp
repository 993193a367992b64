// Every fault the simulated scanner can raise, at each phase of a one-sided and
// a two-sided batch: the scan ends with the fault's device code, the pages
// finished before it arrive whole, and no thread is left behind.
#include <gtest/gtest.h>

#include "DecodeSense.h"
#include "EngineFixture.h"

namespace {

using qxsim::Fault;
using qxsim::FaultTrigger;
using qxsim::Phase;
using qxsim::Sheet;
using qxsim::SheetFault;

constexpr int kImageType = 0x00;
constexpr int kPageFinishedType = 0xA1;
// A marker for the table, not a device code: with it the test asks for a non-zero end and leaves
// the number of pages unchecked.
constexpr uint32_t kAnyCode = 0xFFFFFFFF;

// Decides when a transport fault is armed. Rows with a sheet fault carry Start as a filler, since
// nothing is armed for them.
enum class When {
    Start,          // during the scan start (calibration)
    AfterFirstPage, // once the first page has been delivered
};

struct FaultCase {
    const char* name;
    SheetFault sheetFault; // carried by the second sheet
    bool transport;
    Fault fault;
    FaultTrigger trigger;
    When when;
    bool continuous;
    size_t pages;  // delivered before the end (sides for a two-sided batch: × 2)
    // Zero means that the code follows from the transport fault, see Expected.
    uint32_t code; // kAnyCode: any non-zero code
};

// Sends a simulated transport result through the same two conversions the device uses, so the
// expected code follows the libusb mapping and is not written down a second time.
uint32_t IoCode(qxsim::IoResult r) {
    CDocUSBScanner probe(MakeScannerRequest());
    return probe.DecodeIOResult(SimDeviceInterface::ToUsbResult(r));
}

FaultTrigger On(int opcode, int readKind, uint32_t skip = 0, qxsim::Sense sense = {}, size_t afterBytes = 0) {
    FaultTrigger t;
    t.opcode = opcode;
    t.readKind = readKind;
    t.skip = skip;
    t.sense = sense;
    t.afterBytes = afterBytes;
    return t;
}

// The sheet faults sit on the second sheet and the AfterFirstPage faults are armed after the
// first, so both expect one page. The calibration rows fail inside StartScan and expect none.
const FaultCase kCases[] = {
    {"PaperJam", SheetFault::PaperJam, false, {}, {}, When::Start, true, 1, DeviceError::kPaperJam},
    {"DoubleFeed", SheetFault::DoubleFeed, false, {}, {}, When::Start, true, 1, DeviceError::kDoubleFeed},
    {"Skew", SheetFault::Skew, false, {}, {}, When::Start, true, 1, DeviceError::kSkew},
    {"CoverOpen",
     SheetFault::None,
     true,
     Fault::CoverOpen,
     {},
     When::AfterFirstPage,
     false,
     1,
     DeviceError::kCoverOpen},
    {"EmptyFeederOneScanEach",
     SheetFault::None,
     true,
     Fault::EmptyFeeder,
     {},
     When::AfterFirstPage,
     false,
     1,
     DeviceError::kMediumNotPresent},
    {"StallMidPage", SheetFault::None, true, Fault::Stall,
     On(kOpRead, kImageType, 1, qxsim::sense::kHardwareError), When::AfterFirstPage, false, 1,
     DeviceError::kHardwareError},
    {"TimeoutMidPage", SheetFault::None, true, Fault::Timeout, On(kOpRead, kImageType, 1),
     When::AfterFirstPage, false, 1, 0},
    {"ShortDataMidPage", SheetFault::None, true, Fault::ShortData, On(kOpRead, kImageType, 1),
     When::AfterFirstPage, false, 1, kAnyCode},
    {"UnplugMidPage", SheetFault::None, true, Fault::Unplug, On(kOpRead, kImageType, 1, {}, 4096),
     When::AfterFirstPage, false, 1, 0},
    {"TimeoutAtPageEnd", SheetFault::None, true, Fault::Timeout, On(kOpRead, kPageFinishedType),
     When::AfterFirstPage, false, 1, 0},
    {"TimeoutOnScan", SheetFault::None, true, Fault::Timeout, On(kOpScan, -1), When::AfterFirstPage, false, 1,
     0},
    {"TimeoutInCalibration", SheetFault::None, true, Fault::Timeout, On(kOpRead, kImageType, 2), When::Start,
     false, 0, 0},
    {"UnplugInCalibration", SheetFault::None, true, Fault::Unplug, On(kOpRead, kImageType, 3), When::Start,
     false, 0, 0},
};

// A code given in the row wins. With code 0, Unplug maps to a missing device and every other fault
// to a timeout, so a new row with another kind of fault needs its code spelled out.
uint32_t Expected(const FaultCase& c) {
    if (c.code != 0) {
        return c.code;
    }
    return c.fault == Fault::Unplug ? IoCode(qxsim::IoResult::NoDevice) : IoCode(qxsim::IoResult::Timeout);
}

class EngineFault : public EngineFixture, public ::testing::WithParamInterface<std::tuple<FaultCase, bool>> {
public:
    // Static because it runs for the constructor's argument, before the base class exists;
    // GetParam is static too and can be called that early.
    static std::vector<Sheet> Sheets() {
        // Small sheets keep the many batches quick.
        std::vector<Sheet> s(3);
        for (Sheet& sheet : s) {
            sheet.width = 4800;
            sheet.length = 4800;
            sheet.back = qxsim::SheetContent::Text;
        }
        s[1].fault = std::get<0>(GetParam()).sheetFault;
        return s;
    }
    EngineFault() : EngineFixture(Sheets()) {}
};

TEST_P(EngineFault, EndsWithTheDeviceCodeAndDeliversEarlierPagesWhole) {
    const FaultCase& c = std::get<0>(GetParam());
    const bool duplex = std::get<1>(GetParam());
    tagScanParam p = GrayParam();
    p.width = 4800;
    p.length = 4800;
    p.sides = duplex ? 2 : 0;
    p.continuousFeed = c.continuous;
    SEngineTuning t;
    t.chunkBytes = 16 << 10; // several chunks a page, so that "mid-page" is one
    SetTuning(t);
    auto arm = [&] { sim->injectFault(c.fault, c.trigger); };
    // Calibration runs inside StartScan, which ScanBatch calls first, so a fault for that phase
    // has to be armed before the batch begins.
    if (c.transport && c.when == When::Start) {
        arm();
    }
    const size_t sides = duplex ? 2 : 1;
    // Three sheets give at most six sides, so the limit of 16 does not end the batch. The equality
    // arms the fault once, in a two-sided batch after the back of the first sheet, when the count
    // is 2.
    Batch batch = ScanBatch(p, 16, [&](size_t delivered) {
        if (c.transport && c.when == When::AfterFirstPage && delivered == sides) {
            arm();
        }
    });
    const uint32_t expected = Expected(c);
    if (expected == kAnyCode) {
        EXPECT_NE(batch.end, 0u);
    } else {
        EXPECT_EQ(batch.end, expected) << std::hex << batch.end;
    }
    if (expected != kAnyCode) {
        EXPECT_EQ(batch.pages.size(), c.pages * sides);
    }
    for (const DeliveredPage& page : batch.pages) {
        EXPECT_EQ(page.rows.size(), static_cast<size_t>(page.bytesPerRow) * page.height);
        // A page with no rows would pass the size check as 0 == 0, so the height is checked as
        // well.
        EXPECT_GT(page.height, 0u);
    }
    // The fault has already been reported by the batch; finishing afterwards must still succeed
    // and stop both threads.
    EXPECT_EQ(scanner->FinishScan(), 0u);
    EXPECT_FALSE(scanner->ReaderRunning());
    EXPECT_FALSE(scanner->ImageThreadRunning());
    if (c.when == When::Start && c.transport) {
        SShadingBlob blob;
        scanner->GetShadingData(&blob);
        EXPECT_TRUE(blob.bytes.empty()); // a failed calibration keeps nothing
    }
}

// Each of the 13 rows runs one-sided and two-sided, 26 tests in all, with names such as
// PaperJamDuplex. Row names must be unique and alphanumeric, as GoogleTest requires of test names.
INSTANTIATE_TEST_SUITE_P(Faults, EngineFault,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Duplex" : "Simplex");
                         });

} // namespace
