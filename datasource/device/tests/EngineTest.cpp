// The scan engine against the simulated scanner: batches through both threads,
// the scan start's settings, flow control, aborts and the row hand-over.
#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <thread>

#include "DecodeSense.h"
#include "EngineFixture.h"
#include "foundation/ByteOrder.h"

namespace {

using Engine = EngineFixture;
using qxsim::Sheet;
using qxsim::SheetFault;

constexpr uint8_t kKeyStatusType = 0x84;

// An empty page gives 0 instead of a division by zero, and 0 then fails the lightness check.
double MeanByte(const std::vector<uint8_t>& rows) {
    return rows.empty() ? 0 : std::accumulate(rows.begin(), rows.end(), 0.0) / double(rows.size());
}

// Polls a condition another thread makes true; the engine never needs this itself.
template <class F> bool Eventually(F f) {
    // Gives up after 20000 sleeps of at least a millisecond, so at least 20 seconds; a condition
    // that holds returns at once. The condition runs on the test's thread and may read only what
    // is safe to read while the engine's threads work.
    for (int i = 0; i < 20000; ++i) {
        if (f()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

size_t CountReads(const qxsim::SimScanner& sim, uint8_t type) {
    size_t n = 0;
    for (const qxsim::CommandRecord& c : sim.commands()) {
        // The third byte of a READ command is its data type. It is looked at after the opcode
        // matched, and the comparison adds 1 or 0.
        n += c.opcode == kOpRead && c.block[2] == type;
    }
    return n;
}

// Without continuous feed the batch goes on until a scan finds no paper. The end is therefore
// kMediumNotPresent, where a continuous batch ends with kFeederEmptyEnd.
TEST_F(Engine, SimplexBatchOneScanPerSheet) {
    Batch batch = ScanBatch(GrayParam());
    ASSERT_EQ(batch.pages.size(), 2u);
    EXPECT_EQ(batch.end, DeviceError::kMediumNotPresent); // no third sheet to scan
    for (const DeliveredPage& page : batch.pages) {
        // Sizes are in 1/1200 inch: 10200 at 150 dpi gives 1275 pixels, and 13200 gives 1650 rows.
        EXPECT_EQ(page.width, 10200u * 150 / 1200);
        EXPECT_EQ(page.height, 13200u * 150 / 1200);
        EXPECT_EQ(page.colorKind, 1u);
        EXPECT_FALSE(page.back);
        // Paper is light: a gray page must not come out inverted.
        EXPECT_GT(MeanByte(page.rows), 160.0);
    }
    EXPECT_FALSE(scanner->ReaderRunning());
}

class EngineDuplex : public EngineFixture {
public:
    EngineDuplex() : EngineFixture({Sheet{}, Sheet{}}) {}
};

TEST_F(EngineDuplex, ContinuousDuplexBatchAlternatesSidesAndEndsWithTheFeeder) {
    tagScanParam p = GrayParam();
    p.sides = 2;
    p.continuousFeed = 1;
    Batch batch = ScanBatch(p);
    ASSERT_EQ(batch.pages.size(), 4u);
    EXPECT_EQ(batch.end, DeviceError::kFeederEmptyEnd);
    EXPECT_EQ(scanner->GetScannerError(), DeviceError::kFeederEmptyEnd);
    for (size_t i = 0; i < 4; ++i) {
        // Fronts are pages 0 and 2, backs are 1 and 3.
        EXPECT_EQ(batch.pages[i].back, i % 2 == 1);
        EXPECT_EQ(batch.pages[i].height, 13200u * 150 / 1200);
    }
    // One SCAN for the batch after the calibration's.
    const std::vector<qxsim::CommandRecord> commands = sim->commands();
    // Searching backwards finds the last adjust command, and the range from rbegin up to it holds
    // what was sent later: the calibration's scan and the batch's own. Earlier scans fall outside
    // the count.
    const auto lastAdjust = std::find_if(commands.rbegin(), commands.rend(),
                                         [](const auto& c) { return c.opcode == kOpSetAdjustData; });
    EXPECT_EQ(std::count_if(commands.rbegin(), lastAdjust, [](const auto& c) { return c.opcode == kOpScan; }),
              2);
}

class EngineEmpty : public EngineFixture {
public:
    EngineEmpty() : EngineFixture(std::vector<Sheet>{}) {}
};

// An empty feeder at the start gives the same code in both feed modes; kFeederEmptyEnd belongs to
// a continuous batch that has had paper. ScanBatch takes its parameters by value, so p can be used
// again.
TEST_F(EngineEmpty, EmptyFeederBeforeTheFirstPage) {
    tagScanParam p = GrayParam();
    p.continuousFeed = 1;
    EXPECT_EQ(ScanBatch(p).end, DeviceError::kMediumNotPresent);
    p.continuousFeed = 0;
    Batch batch = ScanBatch(p);
    EXPECT_TRUE(batch.pages.empty());
    EXPECT_EQ(batch.end, DeviceError::kMediumNotPresent);
}

class EngineDoubleFeed : public EngineFixture {
public:
    static std::vector<Sheet> Sheets() {
        Sheet bad;
        bad.fault = SheetFault::DoubleFeed;
        return {Sheet{}, bad, Sheet{}};
    }
    EngineDoubleFeed() : EngineFixture(Sheets()) {}
};

// The double-fed sheet is delivered together with kEndOfBatch, which ScanBatch counts as a page
// before it stops. Two sheets are used and the third stays in the feeder.
TEST_F(EngineDoubleFeed, ToleratedDoubleFeedEndsTheBatchWithThatPage) {
    tagScanParam p = GrayParam();
    p.continuousFeed = 1;
    p.jamless = 1;
    Batch batch = ScanBatch(p);
    ASSERT_EQ(batch.pages.size(), 2u);
    EXPECT_EQ(batch.end, DeviceError::kEndOfBatch);
    EXPECT_TRUE(scanner->BatchEndSeen());
    EXPECT_EQ(sim->sheetsInFeeder(), 1u);
}

// The same sheets without the tolerance: the second page is lost, its fault ends the batch, and
// this end does not count as a batch end seen.
TEST_F(EngineDoubleFeed, DoubleFeedFailsThePageWithoutJamless) {
    tagScanParam p = GrayParam();
    p.continuousFeed = 1;
    Batch batch = ScanBatch(p);
    EXPECT_EQ(batch.pages.size(), 1u);
    EXPECT_EQ(batch.end, DeviceError::kDoubleFeed);
    EXPECT_FALSE(scanner->BatchEndSeen());
}

TEST_F(Engine, StartScanRefusedWhileAnAbortIsPending) {
    scanner->AbortScan();
    // Clears the commands sent while the session was opened, so that the empty record below speaks
    // for StartScan alone.
    sim->clearRecord();
    tagScanParam p = GrayParam();
    EXPECT_EQ(scanner->StartScan(&p), DeviceError::kCancelled);
    EXPECT_TRUE(sim->commands().empty());
}

TEST_F(Engine, AReadAreaBeyondTheScanWindowIsRefused) {
    // As a broken preferences file can leave a custom paper.
    for (const auto& [top, length] : {std::pair{0.0f, -9.6e10f}, std::pair{3e9f, 1200.0f},
                                      std::pair{0.0f, std::numeric_limits<float>::quiet_NaN()}}) {
        // One case has a negative length, one a top far outside, and one a length that is not a
        // number. The last needs its own case because every ordered comparison with NaN is false,
        // so a plain "too large" test would let it pass.
        tagScanParam p = GrayParam();
        p.top = top;
        p.length = length;
        EXPECT_EQ(scanner->StartScan(&p), DeviceError::kIllegalRequest) << top << " " << length;
    }
    // The refusals must leave nothing behind that blocks a normal start.
    tagScanParam p = GrayParam();
    EXPECT_EQ(scanner->StartScan(&p), 0u);
}

TEST_F(Engine, TestUnitReadyIsTriedThreeTimes) {
    // Five failures are set up, more than the three tries, so the count of 3 comes from the engine
    // giving up and not from the failures running out.
    for (int i = 0; i < 5; ++i) {
        sim->failNextCommand(kOpTestUnitReady, qxsim::sense::kNotReady);
    }
    tagScanParam p = GrayParam();
    const tagScanParam before = p;
    EXPECT_EQ(scanner->StartScan(&p), DeviceError::kNotReady);
    EXPECT_EQ(CountCommand(kOpTestUnitReady), 3u);
    EXPECT_EQ(p.scanXResolution, before.scanXResolution); // the caller's record comes back as it was
    EXPECT_EQ(CountCommand(kOpSetWindow), 0u);
}

struct IdentityCase {
    const char* name;
    const char* vendor;
    uint8_t deviceType;
};

class EngineIdentity : public EngineFixture, public ::testing::WithParamInterface<IdentityCase> {
public:
    // Called for the base class's constructor argument, so it has to be static and may use nothing
    // of the fixture.
    static qxsim::SimConfig Config() {
        qxsim::SimConfig c;
        c.vendor = GetParam().vendor;
        c.deviceType = GetParam().deviceType;
        return c;
    }
    EngineIdentity() : EngineFixture({Sheet{}}, Config()) {}
};

TEST_P(EngineIdentity, AnotherDeviceIsRefusedBeforeAnyWindow) {
    tagScanParam p = GrayParam();
    EXPECT_EQ(scanner->StartScan(&p), DeviceError::kNotFound);
    EXPECT_EQ(CountCommand(kOpSetWindow), 0u);
}

// Each row changes one thing: the first has a foreign vendor with type 6, the SCSI type of a
// scanner, the second the right vendor with another type. Either mismatch must be enough for a
// refusal.
INSTANTIATE_TEST_SUITE_P(Identity, EngineIdentity,
                         ::testing::Values(IdentityCase{"OtherVendor", "OTHERCO", 6},
                                           IdentityCase{"NotAScanner", QXT72_INQUIRY_VENDOR, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ResolutionCase {
    int32_t resolution;
    uint8_t autoResolution;
    int32_t reduceMoire;
    // The resolution the scanner is set to, which may be higher than that of the delivered page.
    int32_t optical;
    int32_t resolutionAfter;
};

class EngineResolution : public EngineFixture, public ::testing::WithParamInterface<ResolutionCase> {};

// StartScan writes its choices back into the caller's record. For 240 dpi the scanner runs at 300,
// so scanLines is 300 * 13200 / 1200 = 3300, while the delivered page keeps 240 dpi and has 2640
// rows.
TEST_P(EngineResolution, OpticalResolutionOfTheScan) {
    const ResolutionCase& c = GetParam();
    tagScanParam p = GrayParam();
    p.resolution = c.resolution;
    p.autoResolution = c.autoResolution;
    p.reduceMoire = c.reduceMoire;
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    EXPECT_EQ(p.scanXResolution, c.optical);
    EXPECT_EQ(p.scanYResolution, c.optical);
    EXPECT_EQ(p.resolution, c.resolutionAfter);
    EXPECT_EQ(sim->window(0).xResolution, c.optical);
    EXPECT_EQ(p.scanLines, c.optical * 13200 / 1200);
    EXPECT_EQ(p.pageHeight, 13200 * c.resolutionAfter / 1200);
}

// Plain requests go up to the next optical step, 100 to 150 and 240 to 300. A moire setting raises
// the optical value to 600 and leaves the page's resolution alone; automatic resolution turns 150
// into 300 for the page itself. The last row combines both.
INSTANTIATE_TEST_SUITE_P(
    Table, EngineResolution,
    ::testing::Values(ResolutionCase{100, 0, 0, 150, 100}, ResolutionCase{150, 0, 0, 150, 150},
                      ResolutionCase{240, 0, 0, 300, 240}, ResolutionCase{400, 0, 0, 400, 400},
                      ResolutionCase{200, 0, 0x20001, 600, 200}, ResolutionCase{150, 1, 0, 300, 300},
                      ResolutionCase{150, 1, 0x10001, 600, 300}));

TEST_F(Engine, WindowOfTheExtendedReadAreaAndTheScannersTone) {
    tagScanParam p = GrayParam();
    p.top = 100;
    p.length = 12000;
    p.contrastFront = 2;
    p.contrastBack = 7;
    p.brightnessBack = 90;
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    // Window 0 is the front and window 1 the back. Different contrasts for the two sides, 2 and 7,
    // show up as 212 and 1, so swapped sides would be noticed.
    qxsim::WindowSetting front = sim->window(0), back = sim->window(1);
    EXPECT_EQ(front.top, 100);
    EXPECT_EQ(front.length, 12000);
    EXPECT_EQ(front.contrast, 212);
    EXPECT_EQ(back.contrast, 1);
    EXPECT_EQ(back.brightness, 90);
    EXPECT_EQ(front.composition, kCompositionGray);
    ASSERT_EQ(scanner->FinishScan(), 0u);

    p = GrayParam();
    p.top = 100;
    p.length = 12000;
    p.detectPageSize = 1; // also leaves the tone to the library
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    front = sim->window(0);
    EXPECT_EQ(front.top, -472);
    // The top moves up by 572 units, from 100 to -472, and the length grows by that amount at both
    // ends: 12000 + 1144 = 13144. At 150 dpi this makes 1643 scan lines.
    EXPECT_EQ(front.length, 12000 + (100 + 472) * 2);
    EXPECT_EQ(front.brightness, 0);
    EXPECT_EQ(front.contrast, 0);
    EXPECT_EQ(p.scanLines, 150 * front.length / 1200);
    EXPECT_EQ(sim->scanParameter(3)[6] & 0x10, 0x10); // extended read area on
}

TEST_F(Engine, ReadLinesGivesWhatIsLeftAndProtectedPagesReadTwice) {
    tagScanParam p = GrayParam();
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    ASSERT_EQ(scanner->ScanPage(&p), 0u);
    const uint32_t bpr = scanner->FirstImage()->bytesPerRow;
    const uint32_t height = static_cast<uint32_t>(p.pageHeight);
    // Protection has to be on before ScanComplete, which would otherwise release the page and
    // leave nothing for the second read.
    scanner->ProtectImageBuffer(true);
    std::vector<uint8_t> first(static_cast<size_t>(bpr) * height), second(first.size());
    uint32_t lines = height - 40;
    ASSERT_EQ(scanner->ReadLines(first.data(), bpr, lines), 0u);
    EXPECT_EQ(lines, height - 40);
    // The line count goes in as a request and comes back as what was given: 100 are asked for, 40
    // are left, 40 come back.
    lines = 100;
    ASSERT_EQ(scanner->ReadLines(first.data() + static_cast<size_t>(height - 40) * bpr, bpr, lines), 0u);
    EXPECT_EQ(lines, 40u);
    scanner->ScanComplete();
    ASSERT_NE(scanner->FirstImage(), nullptr); // kept
    scanner->ProtectImageBuffer(false);        // from the start again
    lines = height;
    ASSERT_EQ(scanner->ReadLines(second.data(), bpr, lines), 0u);
    EXPECT_EQ(lines, height);
    EXPECT_EQ(first, second);
    scanner->ScanComplete();
    EXPECT_EQ(scanner->FirstImage(), nullptr);
}

class EngineBatch : public EngineFixture {
public:
    // Seeds count from 1 in every call, so two calls give sheets with the same seeds in the same
    // order.
    static std::vector<Sheet> Sheets(size_t n) {
        std::vector<Sheet> s(n);
        for (size_t i = 0; i < n; ++i) {
            s[i].seed = uint32_t(i + 1);
        }
        return s;
    }
    EngineBatch() : EngineFixture(Sheets(4)) {}

    // Takes the page in hand and every one after it: all four sheets come,
    // then the feeder's normal end, with no raw data left over.
    void TakeTheWholeFeeder(const tagScanParam& p, tagScanParam& page) {
        // The caller must already have a page announced by ScanPage, since the loop reads before
        // it asks for the next one.
        size_t pages = 0;
        uint32_t code = 0;
        do {
            ReadPage(page);
            scanner->ScanComplete();
            ++pages;
            // ScanPage writes the page's values into the record, so each call starts from a fresh
            // copy of the batch's parameters.
            page = p;
            code = scanner->ScanPage(&page);
        } while (code == 0);
        EXPECT_EQ(pages, 4u);
        EXPECT_EQ(code, DeviceError::kFeederEmptyEnd);
        EXPECT_EQ(scanner->PendingBytes(), 0u);
    }
};

TEST_F(EngineBatch, BandsGiveTheSamePagesAsWholePages) {
    tagScanParam p = GrayParam();
    SEngineTuning small;
    // Chunks of 16 KiB and bands of 40 KiB are far smaller than a gray page of 1275 by 1650
    // pixels, so each page is made in many pieces.
    small.chunkBytes = 16 << 10;
    small.bandBytesPerSide = 40 << 10;
    SetTuning(small);
    Batch banded = ScanBatch(p, 2);
    ASSERT_EQ(banded.pages.size(), 2u);
    scanner->FinishScan();
    SetTuning(SEngineTuning{});
    // The first batch took seeds 1 and 2, so the feeder now holds 3, 4, 1, 2. Pages 2 and 3 of the
    // second batch therefore show the same sheets as pages 0 and 1 of the first.
    sim->addSheets(Sheets(2));
    Batch whole = ScanBatch(p, 4);
    ASSERT_EQ(whole.pages.size(), 4u);
    EXPECT_EQ(banded.pages[0].rows, whole.pages[2].rows);
    EXPECT_EQ(banded.pages[1].rows, whole.pages[3].rows);
}

struct CapCase {
    int32_t resolution;
    int32_t sides;
    size_t waiting;
};

class EngineCap : public EngineBatch, public ::testing::WithParamInterface<CapCase> {};

TEST_P(EngineCap, FinishedSidesWaitingAreCapped) {
    SEngineTuning t;
    t.pagesAhead = 0; // the reader may read the whole feeder ahead
    SetTuning(t);
    tagScanParam p = GrayParam();
    p.resolution = GetParam().resolution;
    p.sides = GetParam().sides;
    p.continuousFeed = 1;
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    tagScanParam page = p;
    ASSERT_EQ(scanner->ScanPage(&page), 0u);
    // Waits with >= so that an overshoot ends the wait too; the exact comparison after the pause
    // then catches it. The reader must have stopped by itself first, which shows that the cap
    // holds back finished sides and not the reading.
    ASSERT_TRUE(
        Eventually([&] { return !scanner->ReaderRunning() && scanner->ImageCount() >= GetParam().waiting; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // room for a fault to show
    EXPECT_EQ(scanner->ImageCount(), GetParam().waiting);
    EXPECT_TRUE(scanner->ImageThreadRunning());
}

// At 200 dpi one finished side may wait, at 300 dpi two. A two-sided batch at 200 dpi may hold
// two, the front and back of one sheet.
INSTANTIATE_TEST_SUITE_P(Table, EngineCap,
                         ::testing::Values(CapCase{200, 0, 1}, CapCase{300, 0, 2}, CapCase{200, 2, 2}));

TEST_F(EngineBatch, ReaderRunsNoMoreThanTwoRawPagesAhead) {
    tagScanParam p = GrayParam();
    p.resolution = 200; // one finished side may wait
    p.continuousFeed = 1;
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    tagScanParam page = p;
    ASSERT_EQ(scanner->ScanPage(&page), 0u);
    // Nothing is taken: one finished page waits and two raw ones behind it.
    ASSERT_TRUE(Eventually([&] { return sim->sheetsFed() >= 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // room for a fault to show
    // One finished and two raw pages make three of the four sheets. A fourth one fed would mean
    // that the reader went past its limit.
    EXPECT_EQ(sim->sheetsFed(), 3u);
    EXPECT_TRUE(scanner->ReaderRunning());

    TakeTheWholeFeeder(p, page);
}

TEST_F(EngineBatch, ReaderPausesAboveTheLimitKeepsTheScannerAwakeAndResumes) {
    SteppedClock& clock = stepped;
    SEngineTuning t;
    t.clock = &clock;
    // The two limits lie apart, so a paused reader waits until the backlog has dropped well below
    // the point where it stopped. Both are much smaller than one page, so the pause comes in the
    // middle of the feeder.
    t.pauseAbove = 300 << 10;
    t.resumeBelow = 150 << 10;
    t.chunkBytes = 32 << 10;
    SetTuning(t);
    tagScanParam p = GrayParam();
    p.continuousFeed = 1;
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    tagScanParam page = p;
    ASSERT_EQ(scanner->ScanPage(&page), 0u);
    // Nothing is taken: the reader runs into the limit and waits there.
    ASSERT_TRUE(Eventually([&] { return scanner->PendingBytes() > t.pauseAbove; }));
    // While it waits, time passing brings TEST UNIT READY to keep the scanner
    // awake; a clock that jumps may bring several at once, so only "more"
    // counts. Nothing is fed meanwhile.
    auto keepAliveAfter = [&](size_t count) {
        // Each round moves the clock by five seconds and then sleeps for real, because the waiting
        // reader needs time to wake and see the new time. The count is taken by value before the
        // first step, so earlier commands do not satisfy the wait.
        return Eventually([&] {
            clock.advance(5.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return CountCommand(kOpTestUnitReady) > count;
        });
    };
    ASSERT_TRUE(keepAliveAfter(CountCommand(kOpTestUnitReady)));
    // Taken after a first keep-alive, when the reader is known to be waiting. Another keep-alive
    // must then come with the same number of sheets fed.
    const size_t fed = sim->sheetsFed();
    ASSERT_TRUE(keepAliveAfter(CountCommand(kOpTestUnitReady)));
    EXPECT_EQ(sim->sheetsFed(), fed);
    EXPECT_TRUE(scanner->ReaderRunning());

    // Taking the pages lets it go on to the end of the feeder.
    TakeTheWholeFeeder(p, page);
}

TEST_F(EngineBatch, PanelKeyAbortsAContinuousBatch) {
    SteppedClock& clock = stepped;
    SEngineTuning t;
    t.clock = &clock;
    SetTuning(t);
    scanner->SetEzKeyAbort(0x8000);
    // Pressed before the scan starts, so the first poll of the keys already sees it.
    sim->pressStopKey();
    tagScanParam p = GrayParam();
    p.continuousFeed = 1;
    Batch batch = ScanBatch(p);
    EXPECT_TRUE(batch.pages.empty()); // the key was down before the first sheet went in
    EXPECT_EQ(batch.end, DeviceError::kCancelled);
    // The abort stays recorded after the batch has ended, and FinishScan below sets it back to 0.
    // Without that reset the next StartScan would be refused.
    EXPECT_EQ(scanner->AbortState(), 2u);
    EXPECT_EQ(CountCommand(kOpStopBatch), 1u);
    EXPECT_EQ(CountReads(*sim, kKeyStatusType), 1u); // the clock stood still: one poll
    uint32_t lines = 1;
    uint8_t row[4096];
    EXPECT_EQ(scanner->ReadLines(row, sizeof row, lines), 1u); // nothing left to read
    EXPECT_EQ(scanner->FinishScan(), 0u);
    EXPECT_EQ(scanner->AbortState(), 0u);
}

TEST_F(EngineBatch, KeysArePolledEveryTwoSeconds) {
    SteppedClock& clock = stepped;
    SEngineTuning t;
    t.clock = &clock;
    t.chunkBytes = 16 << 10;
    SetTuning(t);
    scanner->SetEzKeyAbort(0x8000);
    tagScanParam p = GrayParam();
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    tagScanParam page = p;
    // Two seconds pass between every two chunks: every chunk asks for the keys.
    std::atomic<bool> done{false};
    // The clock's advance is a load followed by a store, so two threads moving it could lose a
    // step. Here the ticker alone moves it.
    std::thread ticker([&] {
        while (!done) {
            clock.advance(2.0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // EXPECT and not ASSERT: an early return would destroy the ticker while it is still joinable,
    // which ends the whole test program.
    EXPECT_EQ(scanner->ScanPage(&page), 0u);
    done = true;
    ticker.join();
    EXPECT_GT(CountReads(*sim, kKeyStatusType), 1u);
    scanner->SetEzKeyAbort(0);
}

TEST_F(EngineBatch, AbortRequestedByTheHostEndsTheBatch) {
    tagScanParam p = GrayParam();
    p.continuousFeed = 1;
    SEngineTuning t;
    // With limits of one byte the reader cannot get far ahead, so sheets are still unfed when the
    // abort comes.
    t.pauseAbove = 1; // the reader stops after every chunk until the pipeline takes it
    t.resumeBelow = 1;
    SetTuning(t);
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    tagScanParam page = p;
    ASSERT_EQ(scanner->ScanPage(&page), 0u);
    ReadPage(page);
    scanner->ScanComplete();
    scanner->AbortScan();
    uint32_t code = 0;
    // Pages read before the abort may still be delivered, so success is accepted for a few rounds.
    // The loop has an end of its own, so that an abort without effect fails the test instead of
    // running on.
    for (int i = 0; i < 4 && code == 0; ++i) {
        page = p;
        code = scanner->ScanPage(&page);
        if (code == 0) {
            ReadPage(page);
            scanner->ScanComplete();
        }
    }
    EXPECT_EQ(code, DeviceError::kCancelled);
    // Fewer than all four sheets fed shows that the abort stopped the feeding and not just the
    // delivery.
    EXPECT_LT(sim->sheetsFed(), 4u);
    EXPECT_EQ(scanner->FinishScan(), 0u);
    EXPECT_FALSE(scanner->ReaderRunning());
    EXPECT_FALSE(scanner->ImageThreadRunning());
}

// The announced page is left unread and the limit is far below a page, so the reader can be
// waiting for room that will not come. FinishScan has to end that wait, or joining the thread
// would hang.
TEST_F(EngineBatch, FinishScanStopsAReaderThatWaitsForRoom) {
    tagScanParam p = GrayParam();
    p.continuousFeed = 1;
    SEngineTuning t;
    t.pauseAbove = 64 << 10;
    t.resumeBelow = 32 << 10;
    SetTuning(t);
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    tagScanParam page = p;
    ASSERT_EQ(scanner->ScanPage(&page), 0u);
    EXPECT_EQ(scanner->FinishScan(), 0u);
    EXPECT_FALSE(scanner->ReaderRunning());
    EXPECT_FALSE(scanner->ImageThreadRunning());
}

TEST_F(EngineBatch, ChunkThatCannotBeAllocatedEndsThePageWithMemoryError) {
    SEngineTuning t;
    t.chunkBytes = 32 << 10;
    // A page needs many more than three chunks of 32 KiB, so the failure falls within the first
    // page and none is delivered.
    t.failChunkAllocationAt = 3;
    SetTuning(t);
    tagScanParam p = GrayParam();
    p.continuousFeed = 1;
    Batch batch = ScanBatch(p);
    EXPECT_TRUE(batch.pages.empty());
    EXPECT_EQ(batch.end, 2u);
    EXPECT_EQ(scanner->FinishScan(), 0u);
}

class EngineUnmeasured : public EngineFixture {
public:
    static std::vector<Sheet> Sheets() {
        Sheet unknown;
        unknown.lengthUnknown = true;
        return {Sheet{}, unknown};
    }
    EngineUnmeasured() : EngineFixture(Sheets()) {}
};

// The second sheet differs from the first in nothing but its missing length, so the measured first
// page serves as the reference for its height and size.
TEST_F(EngineUnmeasured, UnmeasuredPageTakesItsLengthFromTheStream) {
    tagScanParam p = GrayParam();
    p.removeShadow = 1; // extended read area, without the shadow stage itself
    p.continuousFeed = 1;
    Batch batch = ScanBatch(p);
    ASSERT_EQ(batch.pages.size(), 2u);
    EXPECT_EQ(batch.end, DeviceError::kFeederEmptyEnd);
    EXPECT_EQ(batch.pages[1].height, batch.pages[0].height);
    EXPECT_EQ(batch.pages[1].rows.size(), batch.pages[0].rows.size());
}

} // namespace
