// Page scans against the simulated feeder: the streams it sends, the page
// information after them, continuous feeding, and the faults it injects.

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "SimHost.h"

namespace qxsim {
namespace {

using test::Exchange;
using test::SimHost;

// Window width in 1/1200 inch; at 150 dpi it comes to 10208 * 150 / 1200 = 1276 pixels.
constexpr int32_t kBelt = 10208;

struct Decoded {
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> pixels;
};

// The manager has to stay the first member: the error callback gets a pointer to it and casts that
// back to the whole trap to reach the jump buffer.
struct ErrorTrap {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Decodes a whole JPEG into tightly packed rows. libjpeg's default error handler ends the process,
// so error_exit is replaced by a jump back into this function, which then returns false; out may
// be partly filled by then. No local with a destructor may be created between setjmp and the last
// libjpeg call, since longjmp would skip it.
bool decode(const std::vector<uint8_t>& stream, Decoded& out) {
    jpeg_decompress_struct cinfo;
    ErrorTrap trap;
    cinfo.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorTrap*>(c->err)->jump, 1); };
    // Zero on the direct call; an error comes back here with 1 and has to release what cinfo
    // holds.
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output sizes are set by jpeg_start_decompress, so the buffer cannot be sized earlier.
    out.width = int(cinfo.output_width);
    out.height = int(cinfo.output_height);
    out.components = cinfo.output_components;
    out.pixels.resize(size_t(out.width) * out.height * out.components);
    // The rows must be read to the end before jpeg_finish_decompress, which otherwise raises an
    // error.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + size_t(cinfo.output_scanline) * out.width * out.components;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

Sheet a5Text() {
    Sheet s;
    s.width = 6992;
    s.length = 9921;
    return s;
}

// Sets up window 0 (and 1) the way the scan start does and arms a page scan.
void startPages(SimHost& host, const std::vector<uint8_t>& ids, uint16_t dpi, uint8_t composition,
                int32_t top = 0, int32_t length = 13200, bool continuous = false, bool extended = false) {
    // Both windows are set even when ids names one side. ASSERT leaves just this helper, so after
    // a failure the calling test still runs on.
    for (uint8_t id : {0, 1})
        ASSERT_EQ(host.setWindow(id, dpi, top, kBelt, length, composition).status, 0u);
    std::vector<uint8_t> feed(16, 0), area(16, 0);
    // Byte 6 carries the switch in both blocks: 0x40 for continuous feed, 0x10 for the extended
    // area. They go out before SCAN so that they hold from the first sheet on.
    feed[6] = continuous ? 0x40 : 0;
    area[6] = extended ? 0x10 : 0;
    ASSERT_EQ(host.setScanParameter(2, 0, feed).status, 0u);
    ASSERT_EQ(host.setScanParameter(3, 0, area).status, 0u);
    ASSERT_EQ(host.scan(ids).status, 0u);
}

// Tests pass -1 as opcode where the fault may hit whichever command comes next.
FaultTrigger on(int opcode, Phase phase) {
    FaultTrigger t;
    t.opcode = opcode;
    t.phase = phase;
    return t;
}

// Picks one of the four big-endian words of the page information, word 0 to 3. A reply of the
// wrong size gives INT32_MIN, which cannot be mistaken for the -1 the device reports for an
// unmeasured length.
int32_t pageInfo(SimHost& host, uint16_t qualifier, size_t word) {
    const Exchange e = host.read(0x80, qualifier, 16);
    return e.in.size() == 16 ? int32_t(wire::getBe32(e.in.data() + 4 * word)) : INT32_MIN;
}

TEST(SimFeeder, SimplexPageIsAJpegOfTheWindowWidthShowingSheetOnBelt) {
    SimScanner sim({a5Text()});
    SimHost host(sim);
    startPages(host, {0}, 150, 2);
    Sense end;
    const std::vector<uint8_t> stream = host.readPage(end);
    EXPECT_EQ(end.key, 0); // page complete
    EXPECT_EQ(end.asc, 0);
    EXPECT_EQ(host.read(0xA1, 0, 1).in, std::vector<uint8_t>{1});

    Decoded page;
    ASSERT_TRUE(decode(stream, page));
    EXPECT_EQ(page.width, kBelt * 150 / 1200);
    EXPECT_EQ(page.height, 13200 * 150 / 1200);
    EXPECT_EQ(page.components, 1);
    // Left of the centred A5 sheet lies the belt; the sheet has white paper and ink.
    const auto at = [&](int x, int y) { return int(page.pixels[size_t(y) * page.width + x]); };
    // The centred sheet starts at (10208 - 6992) / 2 = 1608 units, pixel 201, and ends at pixel
    // 1075: column 40 is belt, 300 to 899 are paper.
    EXPECT_NEAR(at(40, 300), 190, 8);
    int dark = 0, white = 0;
    for (int x = 300; x < 900; ++x) {
        dark += at(x, 300) < 100;
        white += at(x, 300) > 235;
    }
    EXPECT_GT(white, dark);
    // Row 300 alone could run through a gap between printed lines, so column 500 adds 150 rows,
    // one inch, to the search for ink.
    EXPECT_GT(
        dark +
            [&] {
                int d = 0;
                for (int y = 250; y < 400; ++y)
                    d += at(500, y) < 100;
                return d;
            }(),
        0);
    EXPECT_EQ(sim.sheetsFed(), 1u);
}

TEST(SimFeeder, DuplexPageIsOneStreamWithRestartIntervals) {
    SimScanner sim({Sheet{}});
    SimHost host(sim);
    startPages(host, {0, 1}, 100, 5);
    Sense end;
    const std::vector<uint8_t> stream = host.readPage(end);
    EXPECT_EQ(end.key, 0);
    ASSERT_GT(stream.size(), 4u);
    EXPECT_EQ(stream[0], 0xFF);
    EXPECT_EQ(stream[1], 0xD8);
    EXPECT_EQ(stream[stream.size() - 2], 0xFF);
    EXPECT_EQ(stream.back(), 0xD9);
    int restarts = 0;
    // Inside JPEG scan data a 0xFF byte is followed by a stuffed zero, so these pairs are restart
    // markers and not pixel data.
    for (size_t i = 0; i + 1 < stream.size(); ++i)
        restarts += stream[i] == 0xFF && stream[i + 1] >= 0xD0 && stream[i + 1] <= 0xD7;
    // One interval per MCU row and side: well over the 13200/1200*100/16 rows of one side.
    EXPECT_GT(restarts, 2 * 60);
}

TEST(SimFeeder, ExtendedReadAreaReportsTheMarginsAroundTheSheet) {
    Sheet late;
    late.offsetY = 240;
    Sheet unmeasured;
    unmeasured.lengthUnknown = true;
    SimScanner sim({late, unmeasured});
    SimHost host(sim);
    // The window opens 472 units above the nominal top and the sheet comes 240 late, so 712 lie
    // above it.
    startPages(host, {0}, 100, 2, -472, 13200 + 2 * 472 + 2000, true, true);
    Sense end;
    host.readPage(end);
    ASSERT_EQ(end.key, 0);
    const int32_t measured = pageInfo(host, 0, 3), paper = pageInfo(host, 4, 3);
    const int32_t above = pageInfo(host, 1, 1), below = pageInfo(host, 1, 3);
    EXPECT_EQ(above, 472 + 240);
    EXPECT_NEAR(below, 472, 12); // one line at 100 dpi
    EXPECT_EQ(paper, 13200);
    EXPECT_EQ(measured, paper) << "the measured length is the sheet's, without the margins";

    // Continuous feed brings the second sheet without a new SCAN, and the page information now
    // describes that one.
    host.readPage(end);
    EXPECT_EQ(pageInfo(host, 0, 3), -1);
}

TEST(SimFeeder, ContinuousFeedRunsUntilTheFeederIsEmpty) {
    SimScanner sim(std::vector<Sheet>(2, a5Text()));
    SimHost host(sim);
    startPages(host, {0}, 100, 2, 0, 10000, true);
    Sense end;
    for (int page = 0; page < 2; ++page) {
        EXPECT_FALSE(host.readPage(end).empty());
        EXPECT_EQ(end.key, 0);
    }
    EXPECT_TRUE(host.readPage(end).empty());
    EXPECT_EQ(end.key, 3);
    EXPECT_EQ(end.asc, 0x3A);
    EXPECT_EQ(sim.sheetsFed(), 2u);
}

TEST(SimFeeder, OneSheetPerScanWithoutContinuousFeedAndStopBatchEndsABatch) {
    SimScanner sim(std::vector<Sheet>(3, a5Text()));
    SimHost host(sim);
    startPages(host, {0}, 100, 2, 0, 10000);
    Sense end;
    host.readPage(end);
    EXPECT_TRUE(host.readPage(end).empty());
    EXPECT_EQ(end.asc, 0x2C); // no new sheet without a new SCAN

    startPages(host, {0}, 100, 2, 0, 10000, true);
    // Pulls in a sheet with a partial read, so that the stop arrives while one is in the path.
    EXPECT_EQ(host.read(0x00, 0, 1000).status, 0u);
    EXPECT_EQ(host.run({0xD8}).status, 0u);
    host.readPage(end);
    EXPECT_EQ(end.key, 0); // the sheet in the path still completes
    host.readPage(end);
    EXPECT_EQ(end.asc, 0x3A);
    // Loading is refused after the stop although a sheet is left: the two scans took one each of
    // the three.
    EXPECT_NE(host.run({0x31, 1}).status, 0u);
    EXPECT_EQ(sim.sheetsInFeeder(), 1u);
}

// Sheet faults end the page with the sense data of the fault; a jammed or
// skewed sheet keeps the path blocked until it is cleared.
TEST(SimFeeder, SheetFaultsReportTheirSenseData) {
    // someData tells whether image bytes come before the fault, blocksPath whether the next page
    // fails until the path is cleared.
    struct Case {
        Fault fault;
        uint8_t key;
        uint16_t code;
        bool someData;
        bool blocksPath;
    };
    const Case cases[] = {
        {Fault::PaperJam, 3, 0x8000, true, true},
        {Fault::DoubleFeed, 3, 0x8101, true, false},
        {Fault::Skew, 3, 0x8102, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SimScanner sim(std::vector<Sheet>(2, a5Text()));
        SimHost host(sim);
        sim.injectFault(c.fault);
        startPages(host, {0}, 100, 2, 0, 10000);
        Sense end;
        EXPECT_EQ(!host.readPage(end).empty(), c.someData);
        EXPECT_EQ(end.key, c.key);
        EXPECT_EQ(end.asc << 8 | end.ascq, c.code);

        // SCAN is accepted even with a blocked path; the failure shows up at the read.
        ASSERT_EQ(host.scan({0}).status, 0u);
        host.readPage(end);
        EXPECT_EQ(end.key == 0, !c.blocksPath);
        if (c.blocksPath) {
            EXPECT_EQ(host.run({0x31, 4}).status, 0u); // clear the paper path
            ASSERT_EQ(host.scan({0}).status, 0u);
            host.readPage(end);
            EXPECT_EQ(end.key, 0);
        }
    }
}

// A cover opened while a sheet goes through drops that sheet half read; the
// feeder stands until the cover is closed, then goes on with the next sheet.
TEST(SimFeeder, ACoverOpenedMidSheetDropsItAndStopsTheFeederUntilClosed) {
    std::vector<Sheet> sheets(2, a5Text());
    sheets[0].fault = SheetFault::CoverOpen;
    SimScanner sim(sheets);
    SimHost host(sim);
    startPages(host, {0}, 100, 2, 0, 10000);
    Sense end;
    EXPECT_FALSE(host.readPage(end).empty()) << "the first half came";
    EXPECT_EQ(end.key, 3);
    EXPECT_EQ(end.asc << 8 | end.ascq, 0x8001);
    EXPECT_NE(host.scan({0}).status, 0u);
    EXPECT_NE(host.run({0x00}).status, 0u) << "not ready while open";
    // Closing the cover is enough here, with no command to clear the path as after a jam. The
    // dropped sheet still counts as fed.
    sim.closeCover();
    ASSERT_EQ(host.scan({0}).status, 0u);
    EXPECT_FALSE(host.readPage(end).empty());
    EXPECT_EQ(end.key, 0) << "the next sheet comes whole";
    EXPECT_EQ(sim.sheetsFed(), 2u);
}

TEST(SimFeeder, CoverOpenFailsMediumCommandsUntilClosed) {
    SimScanner sim;
    SimHost host(sim);
    sim.injectFault(Fault::CoverOpen);
    EXPECT_NE(host.run({0x00}).status, 0u);
    Sense s = host.requestSense();
    EXPECT_EQ(s.key, 3);
    EXPECT_EQ(s.asc << 8 | s.ascq, 0x8001);
    EXPECT_NE(host.run({0x31, 1}).status, 0u);
    sim.closeCover();
    EXPECT_EQ(host.run({0x00}).status, 0u);
}

TEST(SimFeeder, StallHaltsThePipeUntilClearedAndLeavesItsSense) {
    SimScanner sim({a5Text()});
    SimHost host(sim);
    startPages(host, {0}, 100, 2, 0, 10000);
    FaultTrigger when = on(0x28, Phase::DataIn);
    when.sense = sense::kPaperJam;
    sim.injectFault(Fault::Stall, when);

    Exchange e = host.read(0x00, 0, 4096);
    EXPECT_EQ(e.io, IoResult::Stall);
    EXPECT_EQ(host.run({0x00}).io, IoResult::Stall); // the response of the next command cannot come
    // Clears the in pipe. The sense from the stall is still there afterwards, although another
    // command was tried in between.
    EXPECT_EQ(sim.clearHalt(true), IoResult::Ok);
    const Sense s = host.requestSense();
    EXPECT_EQ(s.key, 3);
    EXPECT_EQ(s.asc, 0x80);
    EXPECT_EQ(host.run({0x00}).status, 0u);
}

TEST(SimFeeder, TimeoutsAreAnsweredAtOnceAndTheDeviceRecovers) {
    SimScanner sim;
    SimHost host(sim);
    sim.injectFault(Fault::Timeout, on(0x12, Phase::CommandResponse));
    EXPECT_EQ(host.run({0x12, 0, 0, 0, 64}, nullptr, 64).io, IoResult::Timeout);
    // Nothing queued at all is a time-out too, never a wait.
    std::array<uint8_t, 8> r{};
    size_t got = 0;
    // Runs a full exchange after the time-out, so that nothing is left queued for the bare read
    // below.
    host.run({0x00});
    EXPECT_EQ(sim.bulkIn(r.data(), r.size(), got, 90000), IoResult::Timeout);
    EXPECT_EQ(host.run({0x12, 0, 0, 0, 64}, nullptr, 64).in.size(), 64u);
}

TEST(SimFeeder, UnplugMidTransferDeliversPartOfTheDataThenNothing) {
    SimScanner sim({a5Text()});
    SimHost host(sim);
    startPages(host, {0}, 100, 2, 0, 10000);
    FaultTrigger when = on(0x28, Phase::DataIn);
    // The trigger fires inside the transfer: of the 2 MiB asked for, 1000 bytes arrive, together
    // with the NoDevice result.
    when.afterBytes = 1000;
    sim.injectFault(Fault::Unplug, when);
    const Exchange e = host.read(0x00, 0, 2u << 20);
    EXPECT_EQ(e.io, IoResult::NoDevice);
    EXPECT_EQ(e.in.size(), 1000u);
    EXPECT_FALSE(sim.plugged());
    EXPECT_EQ(host.run({0x00}).io, IoResult::NoDevice);
    EXPECT_EQ(sim.clearHalt(true), IoResult::NoDevice);

    sim.replug();
    EXPECT_NE(host.run({0x00}).status, 0u); // the first command reports the power-on
    EXPECT_EQ(host.requestSense().key, 6);
    EXPECT_EQ(host.run({0x00}).status, 0u);
}

TEST(SimFeeder, ShortAndGarbageResponsesAndFailingCommands) {
    SimScanner sim;
    SimHost host(sim);
    const FaultTrigger resp = on(-1, Phase::CommandResponse);
    sim.injectFault(Fault::ShortResponse, resp);
    std::array<uint8_t, 8> r{};
    size_t got = 0;
    // bulkIn is called directly here because the test needs to choose how many bytes of the
    // response it takes.
    host.write(test::commandContainer({0x12, 0, 0, 0, 64}));
    EXPECT_EQ(sim.bulkIn(r.data(), r.size(), got, 90000), IoResult::Ok);
    EXPECT_EQ(got, 4u);
    // A response already read in part gives no more than what is left of it.
    host.write(test::commandContainer({0x00}));
    EXPECT_EQ(sim.bulkIn(r.data(), 6, got, 90000), IoResult::Ok);
    // Armed with 6 of 8 bytes taken: the shortened length of 4 is capped by the 2 remaining.
    sim.injectFault(Fault::ShortResponse, resp);
    EXPECT_EQ(sim.bulkIn(r.data(), r.size(), got, 90000), IoResult::Ok);
    EXPECT_EQ(got, 2u);

    // The pattern is non-zero, so a host takes it for a refusal.
    sim.injectFault(Fault::GarbageResponse, resp);
    EXPECT_EQ(host.run({0x00}).status, 0xA5A5A5A5u);

    // The last argument lets one matching command pass first, so the second fails and the third is
    // normal again.
    sim.failNextCommand(0x00, sense::kNotReady, 1);
    EXPECT_EQ(host.run({0x00}).status, 0u); // skipped once
    EXPECT_NE(host.run({0x00}).status, 0u);
    EXPECT_EQ(host.requestSense().key, 2);
    EXPECT_EQ(host.run({0x00}).status, 0u);
}

TEST(SimFeeder, TransferFaultsEndTheirTransferWithTheirResult) {
    const struct {
        Fault fault;
        IoResult io;
    } cases[] = {{Fault::Busy, IoResult::Busy},
                 {Fault::IoError, IoResult::IoError},
                 {Fault::Timeout, IoResult::Timeout}};
    for (const auto& c : cases) {
        SimScanner sim;
        SimHost host(sim);
        sim.injectFault(c.fault, on(-1, Phase::Command));
        EXPECT_EQ(host.run({0x00}).io, c.io);
        EXPECT_EQ(host.run({0x00}).status, 0u); // one transfer only
    }
    // Short data: half of the announced bytes, then the closing response.
    SimScanner sim;
    SimHost host(sim);
    // The status is still good here, so the loss shows solely in the 32 bytes received against the
    // 64 announced.
    sim.injectFault(Fault::ShortData);
    const Exchange e = host.run({0x12, 0, 0, 0, 64}, nullptr, 64);
    EXPECT_EQ(e.announced, 64u);
    EXPECT_EQ(e.in.size(), 32u);
    EXPECT_EQ(e.io, IoResult::Ok);
    EXPECT_EQ(e.status, 0u);
}

} // namespace
} // namespace qxsim
