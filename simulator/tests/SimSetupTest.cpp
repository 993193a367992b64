// The simulator's inputs: calibration physics, sheet placement on the belt,
// sheet-stack files, fault lists and the environment.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "CalibrationModel.h"
#include "SheetRenderer.h"
#include "SimHost.h"

namespace qxsim {
namespace {

// These tests check what the simulator is fed with: calibration registers, sheets, sheet-stack
// text, fault lists and environment variables. Most call the model, renderer or parser directly,
// while those that need a device's answer go through SimHost. Small helpers turn registers into
// one sample, or a rendered side into a paper edge or a checksum, so that results compare as
// single numbers. The environment test changes variables of the whole process, so the order of its
// steps matters and it removes them at the end.
AdjustSide registers(uint8_t gain, int8_t offset, uint16_t led) {
    AdjustSide a;
    a.gain = {gain, 0, 0};
    a.offset = {uint8_t(offset), uint8_t(offset), uint8_t(offset)};
    a.led = {led, led, led};
    return a;
}

// Samples the middle of a 2552-column line, which is 10208 units at 300 dpi, with the lamps on.
// All arguments but the registers and the resolution are fixed, so two results can differ only
// through those.
uint8_t centreSample(const AdjustSide& a, int dpi = 300) {
    return calibrationSample(a, 0, 1, 1276, 2552, dpi, true);
}

TEST(SimCalibration, SamplesGrowWithEveryRegister) {
    // Each step is compared with the one before it, so the loop starts at 1 and covers gains 0 to
    // 15. Equality is allowed because neighbouring settings can give the same 8-bit sample.
    for (uint8_t g = 1; g < 16; ++g)
        EXPECT_GE(centreSample(registers(g, 60, 400)), centreSample(registers(g - 1, 60, 400))) << int(g);
    // The first comparison is -102 against -103, so the offsets run from -103 to 103.
    for (int o = -102; o <= 103; ++o)
        EXPECT_GE(centreSample(registers(0, int8_t(o), 0)), centreSample(registers(0, int8_t(o - 1), 0)))
            << o;
    for (uint16_t led = 10; led <= 2000; led += 10)
        EXPECT_GE(centreSample(registers(0, 98, led)), centreSample(registers(0, 98, led - 10))) << led;
    // The loops above would also pass if the sample did not change at all; this strict comparison
    // shows that the LED current has an effect.
    EXPECT_GT(centreSample(registers(0, 98, 500)), centreSample(registers(0, 98, 100)));
}

TEST(SimCalibration, FactoryRegistersGivePlausibleLevels) {
    // Factory offset: a little above the dark target of 8; the saturation
    // current clips; the measuring currents stay in range at both exposures.
    EXPECT_NEAR(centreSample(registers(0, 102, 0)), 11, 2);
    EXPECT_EQ(centreSample(registers(0, 98, 8191)), 255);
    EXPECT_GT(centreSample(registers(0, 98, 550)), 150);
    EXPECT_LT(centreSample(registers(0, 98, 550)), 230);
    // Twice the current at 600 dpi must still stay clear of clipping.
    EXPECT_LT(centreSample(registers(0, 98, 1100), 600), 230);
    // The dark scans ignore the LED registers.
    EXPECT_EQ(calibrationSample(registers(0, 98, 800), 0, 0, 10, 2552, 300, false),
              calibrationSample(registers(0, 98, 0), 0, 0, 10, 2552, 300, false));
}

TEST(SimCalibration, CalibrationScanIsEightLinesOfBothSidesSideBySide) {
    SimScanner sim;
    test::SimHost host(sim);
    // Each side takes 20 bytes: four offsets from byte 4 and three big-endian LED currents from
    // byte 8. The remaining bytes, the gains among them, stay 0.
    std::vector<uint8_t> adjust(40, 0);
    for (size_t side = 0; side < 2; ++side) {
        for (size_t c = 0; c < 4; ++c)
            adjust[side * 20 + 4 + c] = 98;
        for (size_t led = 0; led < 3; ++led)
            wire::putBe16(adjust.data() + side * 20 + 8 + 2 * led, 550);
    }
    ASSERT_EQ(host.send({0xE1, 0, 0, 0, 0, 3, 0, 0, 40}, adjust).status, 0u);
    // The window length is in 1/1200 inch: 9600 / 300 = 32 units, which at 300 dpi are 32 * 300 /
    // 1200 = 8 lines.
    for (uint8_t id : {0, 1})
        ASSERT_EQ(host.setWindow(id, 300, 0, 10208, 9600 / 300, 5).status, 0u);
    ASSERT_EQ(host.scan({0xFE, 0xFE}).status, 0u);
    // One side has 2552 columns, so a row with both sides in three colours takes 2552 * 2 * 3 =
    // 15312 bytes.
    const size_t width = 10208 * 300 / 1200, row = width * 2 * 3;
    const test::Exchange lit = host.read(0x00, 0, uint32_t(8 * row));
    ASSERT_EQ(lit.in.size(), 8 * row);
    // Both samples are the second colour component of a middle column in the first row. The back's
    // columns follow the front's within the same row, hence the added width.
    const uint8_t front = lit.in[(width / 2) * 3 + 1], back = lit.in[(width + width / 2) * 3 + 1];
    EXPECT_GT(front, 150);
    EXPECT_LT(back, front); // the back sensor is less sensitive
    // A default Exchange has status 0, so the expected status is 1: the eight lines are used up
    // and the read is refused.
    EXPECT_EQ(host.read(0x00, 0, 100).status, test::Exchange{}.status + 1); // then the scan is over

    // A single id scans one side, so a row is half as long as in the lit scan above.
    ASSERT_EQ(host.scan({0xFF}).status, 0u); // offset scan: lamps off
    const test::Exchange dark = host.read(0x00, 0, uint32_t(8 * width * 3));
    ASSERT_EQ(dark.in.size(), 8 * width * 3);
    EXPECT_LT(dark.in[(width / 2) * 3], 20);
}

// First paper column (brighter than the belt) of a rendered row.
int firstPaperColumn(const std::vector<uint8_t>& rows, int width, int y) {
    // The index counts one byte per pixel, so this works on single-component renderings only. It
    // returns -1 when the row shows no paper.
    for (int x = 0; x < width; ++x)
        if (rows[size_t(y) * width + x] > 230)
            return x;
    return -1;
}

TEST(SimSheets, SheetLiesAtItsOffsetAndSkewOnTheBelt) {
    Sheet s;
    s.front = SheetContent::Blank;
    s.width = 6000;
    s.length = 8000;
    s.offsetX = 1200;
    s.offsetY = 600;
    RenderArea area;
    area.width = 1020;
    area.lines = 1000;
    // At 100 dpi one pixel covers 12 units, which is the divisor in the expectations below.
    area.xResolution = area.yResolution = 100;
    area.beltWidth = 10200;
    const std::vector<uint8_t> flat = renderSide(s, false, area);
    // Left edge at (10200 - 6000) / 2 + 1200 = 3300 / 1200 inch, top at 600.
    EXPECT_NEAR(firstPaperColumn(flat, area.width, 400), 3300 / 12, 1);
    // The top edge falls on row 600 / 12 = 50. Rows 48 and 52 are tested, so rounding at the edge
    // row does not matter.
    EXPECT_EQ(firstPaperColumn(flat, area.width, 600 / 12 - 2), -1);
    EXPECT_GE(firstPaperColumn(flat, area.width, 600 / 12 + 2), 0);
    // Seen from below, the back lies mirrored.
    const std::vector<uint8_t> back = renderSide(s, true, area);
    // In the mirrored view the offset of 1200 units, 100 columns, counts to the left: 2100 / 12 -
    // 100 = 75.
    EXPECT_NEAR(firstPaperColumn(back, area.width, 400), (10200 - 6000) / 2 / 12 - 100, 1);

    s.skewDegrees = 5.0; // clockwise: the left edge runs down to the left
    const std::vector<uint8_t> turned = renderSide(s, false, area);
    // Both rows lie well inside the sheet, which reaches from row 50 to about row 716. Taking the
    // difference of two edges makes the result independent of where the sheet lies; 300 rows at 5
    // degrees shift the edge by about 26 columns.
    const int upper = firstPaperColumn(turned, area.width, 300),
              lower = firstPaperColumn(turned, area.width, 600);
    EXPECT_NEAR(upper - lower, 300 * std::tan(5.0 * 3.14159265 / 180.0), 1.5);
}

// FNV-1a over a rendered side.
uint64_t checksum(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    // FNV-1a mixes the byte in before it multiplies; swapping the two gives other sums. The
    // product wraps modulo 2^64, which is well defined for unsigned types and part of the hash.
    for (const uint8_t b : bytes)
        h = (h ^ b) * 0x100000001b3ull;
    return h;
}

TEST(SimSheets, BuiltInStackRendersTheSameBytes) {
    // Both sides of every built-in sheet over the whole belt at 50 dpi, in
    // colour. A change of the sheets or of the renderer shows here: look at
    // the new pages, then pin their sums. Blank sides lie alike.
    const uint64_t pinned[][2] = {
        {0x59575f16834775b1, 0x4d224c1cd2935435}, // text
        {0xa2d89fa27d8fb46f, 0xd01a63d01edfb9b9}, // ruled form
        {0x9d89e452147f6c33, 0x4d224c1cd2935435}, // photo
        {0x4d224c1cd2935435, 0x4d224c1cd2935435}, // blank
        {0x604fa5755229607b, 0x3a10e43fc8219dc5}, // skewed and shifted A5 text
    };
    const std::vector<Sheet> sheets = builtInSheets();
    // Stops the test here if the counts differ, since the loop below indexes pinned by sheet
    // number.
    ASSERT_EQ(sheets.size(), std::size(pinned));
    RenderArea area;
    area.xResolution = area.yResolution = 50;
    area.beltWidth = 10208;
    // Integer division drops the fraction: 10208 * 50 / 1200 gives 425 columns.
    area.width = 10208 * 50 / 1200;
    area.lines = 14400 * 50 / 1200;
    // The picture begins 600 units, or 25 rows, above position 0, so the belt ahead of the sheets
    // is covered too.
    area.top = -600;
    area.components = 3;
    for (size_t i = 0; i < sheets.size(); ++i) {
        for (const bool back : {false, true}) {
            const uint64_t sum = checksum(renderSide(sheets[i], back, area));
            // A mismatch prints the new sum in hexadecimal, ready to be copied into the table.
            EXPECT_EQ(sum, pinned[i][back ? 1 : 0])
                << "sheet " << i << (back ? " back" : " front") << ": 0x" << std::hex << sum;
        }
    }
}

TEST(SimSheets, ParsesASheetStackFile) {
    // Besides the keys, the text tries a comment and a blank line ahead of the header, a CRLF line
    // end and an indented line.
    const std::string text = "# three kinds of sheet\n"
                             "\n"
                             "qxsim-sheets 1\r\n"
                             "sheet paper=a4 front=rules back=text fault=jam\n"
                             "  sheet size=4000x6000 offset=-120,40 skew=-2.5 seed=7 length=unknown count=2\n"
                             "sheet front=words fault=cover\n";
    std::vector<Sheet> s;
    std::string error;
    ASSERT_TRUE(parseSheetStack(text, s, error)) << error;
    // The second sheet line has count=2, so three lines make four sheets.
    ASSERT_EQ(s.size(), 4u);
    // A4 is 210 mm wide: 210 / 25.4 * 1200 = 9921.26, stored as 9921.
    EXPECT_EQ(s[0].width, 9921u);
    EXPECT_EQ(s[0].front, SheetContent::Rules);
    EXPECT_EQ(s[0].fault, SheetFault::PaperJam);
    EXPECT_EQ(s[1].length, 6000u);
    EXPECT_EQ(s[1].offsetX, -120);
    EXPECT_EQ(s[1].skewDegrees, -2.5);
    EXPECT_TRUE(s[1].lengthUnknown);
    EXPECT_EQ(s[1].seed, 7u);
    // Copies made by count get consecutive seeds: 7 for the first and 8 for the second.
    EXPECT_EQ(s[2].seed, 8u);
    EXPECT_EQ(s[3].front, SheetContent::Words);
    EXPECT_EQ(s[3].fault, SheetFault::CoverOpen);

    // The vector still holds four sheets from the first parse, so this also shows that parsing
    // replaces the old contents.
    ASSERT_TRUE(parseSheetStack("qxsim-sheets 1\n", s, error));
    EXPECT_TRUE(s.empty()); // an empty feeder
}

TEST(SimSheets, RefusesMalformedSheetStacks) {
    const std::string head = "qxsim-sheets 1\n";
    // The reason is a part of the expected message, so each text must fail for its own cause. Some
    // lie just past a limit: 4294967296 is 2^32, one more than a 32-bit seed can hold, and two
    // counts of 600 are each allowed but add up to 1200.
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"sheet\n", "not a sheet-stack file"},
        {"qxsim-sheets 2\nsheet\n", "not a sheet-stack file"},
        {head + "page\n", "expected \"sheet\""},
        {head + "sheet paper=b5\n", "paper"},
        {head + "sheet size=100x100\n", "size"},
        {head + "sheet size=20000x13200\n", "size"},
        {head + "sheet size=10200x\n", "size"},
        {head + "sheet offset=0,99999\n", "offset"},
        {head + "sheet skew=nan\n", "skew"},
        {head + "sheet skew=90\n", "skew"},
        {head + "sheet seed=-1\n", "seed"},
        {head + "sheet seed=4294967296\n", "seed"},
        {head + "sheet count=1001\n", "count"},
        {head + "sheet count=600\nsheet count=600\n", "more than 1000"},
        {head + "sheet front=text front=blank\n", "twice"},
        {head + "sheet colour=red\n", "unknown key"},
        {head + "sheet =x\n", "key=value"},
        {head + "sheet fault=fire\n", "fault"},
        {head + "sheet\x01\n", "control character"},
        {head + "sheet seed=1" + std::string(2000, ' ') + "\n", "longer than 1024"},
    };
    for (const auto& c : cases) {
        std::vector<Sheet> s;
        std::string error;
        EXPECT_FALSE(parseSheetStack(c.text, s, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Nothing may remain of a refused stack, even if earlier lines were good, as with the
        // first 600 sheets of the doubled count.
        EXPECT_TRUE(s.empty());
    }
    std::vector<Sheet> s;
    std::string error;
    EXPECT_FALSE(loadSheetStack("/nonexistent/stack.txt", s, error));
    // A path that exists but is a directory must be refused as well.
    EXPECT_FALSE(loadSheetStack("/tmp", s, error));
}

TEST(SimSheets, FaultListsArmFaultsOrNothingAtAll) {
    SimScanner sim;
    test::SimHost host(sim);
    std::string error;
    // An entry names a fault, then optionally an operation code, a phase and a sense. In 3/8001
    // the key is 3, and 8001 splits into asc 0x80 and ascq 0x01.
    ASSERT_TRUE(sim.applyFaultList("sense:0x00=2/0400,stall:0x12.resp=3/8001", error)) << error;
    EXPECT_NE(host.run({0x00}).status, 0u);
    EXPECT_EQ(host.requestSense().key, 2);
    // A stall shows as the result of the transfer, not as a status. The halt has to be cleared
    // before the sense can be read over the same pipe.
    EXPECT_EQ(host.run({0x12, 0, 0, 0, 64}, nullptr, 64).io, IoResult::Stall);
    sim.clearHalt(true);
    const Sense s = host.requestSense();
    EXPECT_EQ(s.key, 3);
    EXPECT_EQ(s.asc << 8 | s.ascq, 0x8001);
    EXPECT_EQ(host.requestSense().key, 0); // reported once
    for (const char* bad :
         {"fire", "stall:0x100", "stall.sideways", "sense:0x00", "timeout@x", "sense=2/04", "jam,stall:zz"}) {
        EXPECT_FALSE(sim.applyFaultList(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // The pass also shows that the sense fault armed for 0x00 at the start was used up by its one
    // failure.
    EXPECT_EQ(host.run({0x00}).status, 0u); // "jam,stall:zz" armed nothing
}

TEST(SimSheets, EnvironmentSelectsTheSimulator) {
    std::string error;
    // The variables may be inherited from the shell that started the tests, so both are removed
    // first.
    unsetenv("QXT72_SIM_FAULTS");
    unsetenv("QXT72_SIMULATOR");
    EXPECT_EQ(SimScanner::fromEnvironment(&error), nullptr);
    // A null result with an empty error means that the simulator was not asked for; a null result
    // with a message means that its setup was refused.
    EXPECT_TRUE(error.empty());
    setenv("QXT72_SIMULATOR", "0", 1);
    EXPECT_EQ(SimScanner::fromEnvironment(&error), nullptr);

    setenv("QXT72_SIMULATOR", "1", 1);
    auto sim = SimScanner::fromEnvironment(&error);
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->sheetsInFeeder(), 5u);

    const std::string path = testing::TempDir() + "sim_stack.txt";
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before fromEnvironment reads it.
    std::ofstream(path) << "qxsim-sheets 1\nsheet count=3\n";
    setenv("QXT72_SIMULATOR", path.c_str(), 1);
    setenv("QXT72_SIM_FAULTS", "cover", 1);
    sim = SimScanner::fromEnvironment(&error);
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->sheetsInFeeder(), 3u);
    test::SimHost host(*sim);
    EXPECT_NE(host.run({0x00}).status, 0u);

    // The sheet stack is still valid here, so the refusal can come only from the unknown second
    // fault.
    setenv("QXT72_SIM_FAULTS", "cover,bogus", 1);
    EXPECT_EQ(SimScanner::fromEnvironment(&error), nullptr);
    EXPECT_NE(error.find("bogus"), std::string::npos);
    // With the fault list gone, the next refusal can come only from the missing file.
    unsetenv("QXT72_SIM_FAULTS");
    setenv("QXT72_SIMULATOR", "/nonexistent/stack.txt", 1);
    EXPECT_EQ(SimScanner::fromEnvironment(&error), nullptr);
    EXPECT_FALSE(error.empty());
    unsetenv("QXT72_SIMULATOR");
}

} // namespace
} // namespace qxsim
