// The simulated scanner's container parsing, its answers to the fixed
// commands, and its refusal of containers it cannot accept.

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "SimHost.h"

namespace qxsim {
namespace {

using test::Exchange;
using test::SimHost;

// These tests play the host end of the bulk protocol against a simulated scanner. SimHost packs a
// 12-byte block into a container, reads the response, moves the data and reads the closing
// response. A failing status tells only that a command was refused, so the tests fetch the reason
// with requestSense before they go on, since reading it also clears it. Scanners are built inside
// the tests, so no device state passes from one test to the next.
TEST(SimProtocol, InquiryAndCapabilityPageCarryTheConfiguredDevice) {
    SimConfig cfg;
    cfg.vendor = "ACME";
    cfg.ultrasonicSensor = true;
    SimScanner sim({}, cfg);
    SimHost host(sim);

    const Exchange std = host.run({0x12, 0, 0, 0, 64}, nullptr, 64);
    ASSERT_EQ(std.status, 0u);
    ASSERT_EQ(std.in.size(), 64u);
    EXPECT_EQ(std.in[0] & 0x1F, 6);
    // The vendor field is eight characters wide, so the four of "ACME" are padded with four
    // spaces.
    EXPECT_EQ(std::string(std.in.begin() + 8, std.in.begin() + 16), "ACME    ");
    EXPECT_EQ(std::string(std.in.begin() + 16, std.in.begin() + 22), "QX-T72");

    const Exchange page = host.run({0x12, 1, 0xF0, 0, 48}, nullptr, 48);
    ASSERT_EQ(page.in.size(), 48u);
    EXPECT_EQ(wire::getBe16(page.in.data() + 5), 600);
    EXPECT_EQ(wire::getBe16(page.in.data() + 7), 600);
    EXPECT_EQ(wire::getBe32(page.in.data() + 20), 5104u);
    // With the ultrasonic sensor switched on in the configuration, bit 6 of the 24-bit field at
    // byte 29 must be set; its other bits are left open.
    EXPECT_NE(wire::getBe24(page.in.data() + 29) & (1u << 6), 0u);

    // Other pages are refused with an illegal-request sense.
    EXPECT_NE(host.run({0x12, 1, 0x80, 0, 48}, nullptr, 48).status, 0u);
    const Sense s = host.requestSense();
    EXPECT_EQ(s.key, 5);
    EXPECT_EQ(s.asc, 0x24);
}

TEST(SimProtocol, ReadAnnouncesOnlyWhatItHasAndSendsExactlyThat) {
    SimScanner sim;
    SimHost host(sim);
    // 2 MiB asked for a 16-byte page: 16 announced, 16 sent.
    const Exchange e = host.read(0x80, 0, 2u << 20);
    EXPECT_EQ(e.status, 0u);
    EXPECT_EQ(e.announced, 16u);
    // SimHost::run lowers its buffer to min(2097152, 16) = 16 bytes before the transfer, so this
    // size shows that the device delivered all that it had announced.
    EXPECT_EQ(e.in.size(), 16u);

    // Image data are cut to the device's chunk limit.
    SimConfig cfg;
    cfg.readChunkLimit = 100;
    SimScanner limited(builtInSheets(), cfg);
    SimHost h2(limited);
    // At 150 dpi, 10208 units of 1/1200 inch make 1276 columns and 13200 make 1650 lines. Even at
    // one byte per pixel that is 2105400 bytes, more than the 2 MiB asked for below, so only the
    // chunk limit can bring the answer down to 100.
    ASSERT_EQ(h2.setWindow(0, 150, 0, 10208, 13200, 2).status, 0u);
    ASSERT_EQ(h2.scan({0}).status, 0u);
    const Exchange img = h2.read(0x00, 0, 2u << 20);
    EXPECT_EQ(img.announced, 100u);
    EXPECT_EQ(img.in.size(), 100u);
}

TEST(SimProtocol, RecordsEveryCommandWithItsPayload) {
    SimScanner sim;
    SimHost host(sim);
    // The negative top travels as an unsigned big-endian word and must come back with its sign.
    host.setWindow(1, 300, -472, 10208, 14000, 5);
    host.send({0xE1, 0, 0, 0, 0, 3, 0, 0, 40}, std::vector<uint8_t>(40, 7));
    host.run({0x00});

    const std::vector<CommandRecord> r = sim.commands();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].opcode, 0x24);
    EXPECT_EQ(r[0].block[8], 52);
    ASSERT_EQ(r[0].dataOut.size(), 52u);
    // The descriptor starts after the 8-byte window header, so descriptor byte 29, which setWindow
    // fills with 0xA0, is payload byte 37.
    EXPECT_EQ(r[0].dataOut[8 + 29], 0xA0);
    EXPECT_EQ(r[1].dataOut, std::vector<uint8_t>(40, 7));
    EXPECT_TRUE(r[2].dataOut.empty());
    EXPECT_EQ(sim.count(0x00), 1u);

    const WindowSetting w = sim.window(1);
    EXPECT_TRUE(w.set);
    EXPECT_EQ(w.top, -472);
    EXPECT_EQ(w.composition, 5);
    EXPECT_EQ(w.extra1, 0x80);
    EXPECT_EQ(w.extra2, 0x5A);
    // A current is two big-endian bytes, so two payload bytes of 7 read as 0x0707. Index 1 is the
    // second 20-byte half of the payload, which shows that both halves are taken.
    EXPECT_EQ(sim.adjustData()[1].led[0], 0x0707);
}

// Each malformed command container is answered with a failing status and an
// illegal-request sense, and the device stays usable.
TEST(SimProtocol, RefusesMalformedCommandContainers) {
    // One departure from a valid container: the byte at offset is replaced by value, or the
    // transfer is cut to length, in which case offset and value are not used.
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        size_t length;
        uint8_t asc;
        uint8_t marker = wire::kCommandMarker;
    };
    // A valid container is 24 bytes long and holds 20 in its length field. Bytes 3 and 5 are the
    // low bytes of the big-endian length and type.
    const Case cases[] = {
        {"length field", 3, 21, 24, 0x24},
        {"container type", 5, 3, 24, 0x24},
        {"marker byte", 6, 0x91, 24, 0x24},
        {"reserved byte", 9, 1, 24, 0x24},
        {"short transfer", 0, 0, 23, 0x24},
        {"data container where a command is due", 5, 2, 24, 0x2C, wire::kDataMarker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimScanner sim;
        SimHost host(sim);
        std::vector<uint8_t> bytes = test::commandContainer({0x00});
        bytes[6] = c.marker;
        // The length is compared before the resize: for the 23-byte row the byte keeps its value,
        // so that the cut is the only difference. The marker is set earlier, so the marker row can
        // still overwrite it.
        bytes[c.offset] = c.length == bytes.size() ? c.value : bytes[c.offset];
        bytes.resize(c.length);
        // The transfer itself succeeds; the refusal shows only in the response that follows.
        ASSERT_EQ(host.write(bytes), IoResult::Ok);
        Exchange e;
        EXPECT_FALSE(host.response(e, true));
        // response() also returns false when the transfer fails, but then status keeps its initial
        // 0. A nonzero status proves that the device did answer.
        EXPECT_NE(e.status, 0u);
        ASSERT_FALSE(sim.commands().empty());
        EXPECT_TRUE(sim.commands().back().malformed);
        const Sense s = host.requestSense();
        EXPECT_EQ(s.key, 5);
        EXPECT_EQ(s.asc, c.asc);
        EXPECT_EQ(host.run({0x00}).status, 0u);
    }
}

TEST(SimProtocol, RefusesBadDataPhasesAndUnknownCommands) {
    SimScanner sim;
    SimHost host(sim);
    // A window payload of the wrong length fails in its closing response.
    std::vector<uint8_t> shortWindow(40, 0);
    EXPECT_NE(host.send({0x24, 0, 0, 0, 0, 0, 0, 0, 52}, shortWindow).status, 0u);
    EXPECT_EQ(host.requestSense().asc, 0x26);
    // A window the device cannot scan (bits per pixel 1) likewise.
    std::vector<uint8_t> p(52, 0);
    // The window is built by hand because setWindow fixes the bits per pixel at 8. Descriptor
    // fields sit 8 bytes further on in the payload: the resolutions at 10 and 12, width and length
    // at 22 and 26, composition at 33 and bits per pixel at 34.
    wire::putBe16(p.data() + 6, 44);
    wire::putBe16(p.data() + 10, 300);
    wire::putBe16(p.data() + 12, 300);
    wire::putBe32(p.data() + 22, 1200);
    wire::putBe32(p.data() + 26, 1200);
    p[33] = 2;
    p[34] = 1;
    EXPECT_NE(host.send({0x24, 0, 0, 0, 0, 0, 0, 0, 52}, p).status, 0u);
    // A refused window must not be stored either.
    EXPECT_FALSE(sim.window(0).set);
    // SEND of another data type is refused in the command phase.
    EXPECT_NE(host.send({0x2A, 0, 0, 0, 0, 0, 0, 0, 128}, std::vector<uint8_t>(128)).status, 0u);
    EXPECT_EQ(host.requestSense().asc, 0x24);
    // Unknown operation code.
    EXPECT_NE(host.run({0x55}).status, 0u);
    EXPECT_EQ(host.requestSense().asc, 0x20);
    // Image data without a SCAN is out of sequence.
    EXPECT_NE(host.read(0x00, 0, 100).status, 0u);
    EXPECT_EQ(host.requestSense().asc, 0x2C);
    // Sense data are reported once.
    EXPECT_EQ(host.requestSense().key, 0);
}

TEST(SimProtocol, KeepsTheServiceAndLimitsPagesItIsSent) {
    SimScanner sim;
    SimHost host(sim);
    Exchange e = host.read(0x8C, 0, 128);
    ASSERT_EQ(e.in.size(), 128u);
    EXPECT_EQ(int32_t(wire::getBe32(e.in.data())), -8500);
    std::vector<uint8_t> page = e.in;
    // Only bytes 108 to 123 change. The rest is sent back as it was read, and the next read must
    // return the whole page with the new bytes in it.
    std::memcpy(page.data() + 108, "0123456789ABCDEF", 16);
    ASSERT_EQ(host.send({0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 128}, page).status, 0u);
    EXPECT_EQ(host.read(0x8C, 0, 128).in, page);

    // The qualifier selects another page of the same data type: 0 gave the page above, 1 gives the
    // limits page.
    e = host.read(0x8C, 1, 128);
    EXPECT_EQ(wire::getBe16(e.in.data() + 44), 0x8000);
    EXPECT_EQ(sim.limitsPage()[44], 0x80);
}

TEST(SimProtocol, ReportsKeysOnceAndTheFeederState) {
    SimScanner sim(std::vector<Sheet>(1));
    SimHost host(sim);
    sim.pressKey(3);
    sim.pressStopKey();
    Exchange e = host.read(0x84, 0, 8);
    ASSERT_EQ(e.in.size(), 8u);
    // Both presses came before the read, so one answer carries both flags, 0xC0 in all, with the
    // key number in byte 3.
    EXPECT_EQ(e.in[0], 0x80 | 0x40);
    EXPECT_EQ(e.in[3], 3);
    EXPECT_EQ(host.read(0x84, 0, 8).in, std::vector<uint8_t>(8, 0));

    EXPECT_EQ(host.read(0x8B, 0, 1).in, std::vector<uint8_t>{0x08});
    // The feeder still holds its one sheet; the fault alone adds bit 0 to the state and makes the
    // next feed command fail.
    sim.injectFault(Fault::EmptyFeeder);
    EXPECT_EQ(host.read(0x8B, 0, 1).in, std::vector<uint8_t>{0x09});
    EXPECT_NE(host.run({0x31, 1}).status, 0u);
    const Sense s = host.requestSense();
    EXPECT_EQ(s.key, 3);
    EXPECT_EQ(s.asc, 0x3A);
}

TEST(SimProtocol, PressesFromAButtonFileAreTakenOnce) {
    SimScanner sim(std::vector<Sheet>(1));
    SimHost host(sim);
    // The process id keeps test processes that run at the same time from taking each other's file.
    const std::string file = ::testing::TempDir() + "sim-button-" + std::to_string(getpid());
    sim.watchButtonFile(file);
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"2\n", {0x80, 0, 0, 2}}, {"stop", {0x40, 0, 0, 0}}, {"secondary", {0, 0x10, 0, 0}},
        {"16", {0, 0, 0, 0}}, // no such key
        {"x", {0, 0, 0, 0}},
    };
    for (const auto& [text, head] : cases) {
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        // Closing flushes the text, which must be on disk before the read below looks for a press.
        std::fclose(f);
        const Exchange e = host.read(0x84, 0, 8);
        ASSERT_EQ(e.in.size(), 8u);
        EXPECT_EQ(std::vector<uint8_t>(e.in.begin(), e.in.begin() + 4), head) << text;
        // The file must be gone even when its text names no key, or the next read would meet it
        // again.
        EXPECT_NE(access(file.c_str(), F_OK), 0) << "the press is used once: " << text;
    }
    EXPECT_EQ(host.read(0x84, 0, 8).in, std::vector<uint8_t>(8, 0));
}

// Random command blocks and payloads for every operation code: the device
// answers each with some status, never crashes, and a TEST UNIT READY after a
// cleared stall still passes.
TEST(SimProtocol, SurvivesRandomCommandsAndPayloads) {
    const uint8_t opcodes[] = {0x00, 0x03, 0x12, 0x16, 0x17, 0x1B, 0x24, 0x25, 0x28, 0x2A,
                               0x31, 0x3B, 0xC5, 0xC7, 0xD6, 0xD8, 0xE1, 0xE5, 0x77};
    SimScanner sim;
    SimHost host(sim);
    uint32_t seed = 12345;
    // A linear congruential generator modulo 2^32 with a fixed seed, so a failing run can be
    // repeated. It hands out the top byte because the low bits of such a generator repeat after
    // short periods.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u, uint8_t(seed >> 24); };
    for (int i = 0; i < 3000; ++i) {
        std::array<uint8_t, 12> block{};
        for (uint8_t& b : block)
            b = next();
        block[0] = opcodes[next() % std::size(opcodes)];
        block[6] = 0; // keep data phases below 64 KiB
        if (next() % 2 != 0) {
            // The payload has 0 to 249 bytes regardless of the length in the block, so the two
            // often disagree.
            std::vector<uint8_t> payload(next() % 250);
            for (uint8_t& b : payload)
                b = next();
            host.send(block, payload);
        } else {
            host.run(block, nullptr, size_t(next()) << 4);
        }
        if (i % 500 == 0)
            sim.clearRecord();
    }
    // A random command may have left either direction halted, so both are cleared before the final
    // check.
    sim.clearHalt(true);
    sim.clearHalt(false);
    EXPECT_EQ(host.run({0x00}).status, 0u);
}

} // namespace
} // namespace qxsim
