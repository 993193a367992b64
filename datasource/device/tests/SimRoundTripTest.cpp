/*
 * Sends commands through the device class to the simulated scanner and compares the two ends: what
 * the host passed in against what the simulator holds, and what the simulator holds against what
 * the host gets back. Identity, window and calibration settings, the stored pages, the panel and
 * the memory are checked in this way. The page tests go further and run a scan, which needs a
 * window set before the scan starts and then reads until the scanner ends the page. No faults are
 * injected here, so apart from that page end the commands are expected to answer 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SimFixture.h"
#include "foundation/ByteOrder.h"

using namespace qx::bytes;

namespace {

using SimRoundTrip = SimFixture;

TEST_F(SimRoundTrip, IdentityAndCapabilities) {
    EXPECT_EQ(scanner->GetLocationID(), sim->config().locationId);
    EXPECT_EQ(scanner->ExecTestUnitReady(), 0u);

    char vendor[kInquiryVendorSize], product[kInquiryProductSize], revision[kInquiryRevisionSize];
    uint8_t type = 0;
    ASSERT_EQ(scanner->ExecInquiry(vendor, product, revision, &type), 0u);
    std::string expectedVendor = sim->config().vendor;
    // The vendor field is eight characters wide and filled up with spaces, so the configured name
    // is padded before the comparison.
    expectedVendor.resize(8, ' ');
    EXPECT_EQ(std::string(vendor), expectedVendor);
    EXPECT_EQ(std::string(product).rfind(sim->config().product, 0), 0u);
    EXPECT_EQ(type, 6);

    SDeviceCapabilty cap;
    ASSERT_EQ(scanner->ExecInquiryEx(&cap), 0u);
    EXPECT_EQ(cap.baseXResolution, sim->config().baseXResolution);
    EXPECT_EQ(cap.baseYResolution, sim->config().baseYResolution);
    EXPECT_EQ(cap.maxWidth, sim->config().maxWidthPixels);
    EXPECT_EQ(cap.maxLength, sim->config().maxLengthPixels);
    EXPECT_TRUE(cap.optionFlags & kOptionUltrasonicSensor);

    // Both values start out wrong, so the checks fail if the command leaves them unwritten.
    uint32_t sense = 0xFFFF;
    bool eom = true;
    ASSERT_EQ(scanner->ExecRequestSense(&sense, &eom, nullptr), 0u);
    EXPECT_EQ(sense, 0u);
    EXPECT_FALSE(eom);
}

TEST_F(SimRoundTrip, SettingsReachTheDevice) {
    SScanWindow front = PageWindow(0);
    // A negative top must keep its sign on the way through the window data and back.
    front.top = -472;
    front.brightness = 0x90;
    front.contrast = 212;
    SScanWindow back = PageWindow(1);
    back.composition = kCompositionColor;
    ASSERT_EQ(scanner->ExecSetWindow(front), 0u);
    ASSERT_EQ(scanner->ExecSetWindow(back), 0u);
    // Windows are kept by identifier, so sending the back window must not disturb the front one.
    const qxsim::WindowSetting w0 = sim->window(0), w1 = sim->window(1);
    EXPECT_EQ(w0.top, -472);
    EXPECT_EQ(w0.width, 10208);
    EXPECT_EQ(w0.length, 13200);
    EXPECT_EQ(w0.brightness, 0x90);
    EXPECT_EQ(w0.contrast, 212);
    EXPECT_EQ(w0.extra1, 0x80);
    EXPECT_EQ(w0.extra2, 0x5A);
    EXPECT_EQ(w1.id, 1);
    EXPECT_EQ(w1.composition, kCompositionColor);
    // Left at its defaults, the window asks for the front side: the top and contrast that come
    // back are those set on the front.
    SScanWindow readBack;
    ASSERT_EQ(scanner->ExecGetWindow(readBack), 0u);
    EXPECT_EQ(readBack.top, -472);
    EXPECT_EQ(readBack.contrast, 212);

    struct Sent {
        SScanParameter p;
        uint16_t side;
    };
    // Fields not named below are zero. Kind 6 is sent twice, for side 0 and for side 1, because
    // the simulator keeps parameters by kind and side.
    Sent sent[6] = {};
    sent[0].p.kind = 0, sent[0].p.flags[0] = sent[0].p.flags[3] = 1;
    sent[1].p.kind = 1, sent[1].p.values[0] = 100, sent[1].p.values[1] = 2000;
    sent[2].p.kind = 2, sent[2].p.flags[1] = 1, sent[2].p.values[0] = 1;
    sent[3].p.kind = 3, sent[3].p.flags[0] = 1;
    sent[4].p.kind = 6, sent[4].p.flags[0] = 2, sent[4].p.flags[2] = sent[4].p.flags[3] = 9;
    sent[5].p.kind = 6, sent[5].p.flags[1] = 3, sent[5].side = 1;
    for (const Sent& s : sent) {
        ASSERT_EQ(scanner->ExecSetScanParameter(s.p, s.side), 0u) << "kind " << s.p.kind;
        uint8_t expected[kScanParameterDataSize];
        // The expected bytes come from the packing function itself, so this checks that they
        // arrive whole under the right kind and side, not that their layout is right.
        PackScanParameter(s.p, expected);
        const auto got = sim->scanParameter(static_cast<uint8_t>(s.p.kind), s.side);
        EXPECT_EQ(std::memcmp(got.data(), expected, sizeof expected), 0) << "kind " << s.p.kind;
    }

    SAdjustInfo adjust[2];
    for (int side = 0; side < 2; ++side) {
        for (int c = 0; c < 3; ++c) {
            // The values tell the places apart: gains are 1, 2, 3 on the first side and 11, 12, 13
            // on the second, so a swapped side or colour would show. The led values need more than
            // one byte, which also checks their byte order.
            adjust[side].gain[c] = uint8_t(10 * side + c + 1);
            adjust[side].offset[c] = uint8_t(0xF0 + c);
            adjust[side].led[c] = uint16_t(0x1000 * (side + 1) + c);
        }
    }
    ASSERT_EQ(scanner->ExecSetAdjustData(adjust[0], adjust[1]), 0u);
    const auto registers = sim->adjustData();
    for (int side = 0; side < 2; ++side) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(registers[side].gain[c], adjust[side].gain[c]);
            EXPECT_EQ(registers[side].offset[c], adjust[side].offset[c]);
            EXPECT_EQ(registers[side].led[c], adjust[side].led[c]);
        }
    }

    SScanModeParam mode;
    mode.mode = 1;
    ASSERT_EQ(scanner->ExecDefineScanMode(mode), 0u);
    EXPECT_EQ(sim->commands().back().dataOut.size(), kScanModeDataSize);
    // One command for each of the six parameter sets above; the scan mode goes out under another
    // opcode.
    EXPECT_EQ(sim->count(0xE5), 6u);
}

TEST_F(SimRoundTrip, ServiceAndLimitPagesReadAndWrite) {
    // Both pages are 128 bytes long and take the same kind for reading and sending, so one body
    // serves the two.
    for (uint32_t kind : {kReadServicePage, kReadScanLimits}) {
        uint8_t page[128] = {};
        uint32_t length = sizeof page;
        ASSERT_EQ(scanner->ExecRead(length, page, kind), 0u);
        ASSERT_EQ(length, 128u);
        const auto kept = kind == kReadServicePage ? sim->servicePage() : sim->limitsPage();
        EXPECT_EQ(std::memcmp(page, kept.data(), 128), 0);

        // XOR with a constant other than 0 changes the byte whatever it held, so the page sent
        // surely differs from the one stored.
        page[108] ^= 0x5A;
        putBe32(page + 68, 123456);
        ASSERT_EQ(scanner->ExecSend(sizeof page, page, kind), 0u);
        const auto stored = kind == kReadServicePage ? sim->servicePage() : sim->limitsPage();
        EXPECT_EQ(std::memcmp(page, stored.data(), 128), 0) << "kind " << kind;
    }
}

TEST_F(SimRoundTrip, PanelFeederAndMemory) {
    sim->pressKey(3);
    uint8_t keys[8] = {};
    uint32_t length = sizeof keys;
    ASSERT_EQ(scanner->ExecRead(length, keys, kReadKeyStatus), 0u);
    EXPECT_EQ(length, 8u);
    EXPECT_TRUE(keys[0] & 0x80);
    EXPECT_EQ(keys[3], 3);

    uint8_t ready = 0;
    // The length goes in as the room in the buffer and comes out as the bytes received, so it is
    // set again before each read.
    length = 1;
    ASSERT_EQ(scanner->ExecRead(length, &ready, kReadDocumentReady), 0u);
    // The mask looks at two bits: 0x08 must be set and 0x01 clear. Other bits may take any value.
    EXPECT_EQ(ready & 0x09, 0x08) << "sheets lie in the feeder";
    bool loaded = false, coverOpen = true;
    ASSERT_EQ(scanner->ExecGetScannerStatus(&loaded, &coverOpen), 0u);
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(coverOpen);

    EXPECT_EQ(scanner->ExecObjectPosition(kPositionLoad), 0u);
    EXPECT_EQ(scanner->ExecObjectPosition(kPositionClearPaperPath), 0u);
    EXPECT_EQ(scanner->ExecObjectPosition(kPositionUnload), 0u);
    EXPECT_EQ(scanner->ExecStopBatch(), 0u);
    EXPECT_EQ(scanner->ExecErrorClear(), 0u);
    EXPECT_EQ(scanner->ExecReserveUnit(), 0u);
    EXPECT_EQ(scanner->ExecReleaseUnit(), 0u);
    // Holds only while the release is the last command, so new commands belong above it.
    EXPECT_EQ(sim->commands().back().opcode, 0x17);

    // Just over one piece: 0x2020 bytes are read as 0x2000 and then 0x20.
    std::vector<uint8_t> memory(0x2000 + 0x20);
    ASSERT_EQ(scanner->ExecGetMemory(0x100, static_cast<uint32_t>(memory.size()), memory.data()), 0u);
    EXPECT_EQ(sim->count(0x3B), 2u) << "read in pieces of 0x2000";
    // The simulated memory holds a pattern of its address.
    EXPECT_EQ(memory[0], uint8_t(0x100 * 7 + 3));
    // The last address is 0x100 + 0x2020 - 1 = 0x211F, and the low byte of 0x211F * 7 + 3 is 0xDC.
    EXPECT_EQ(memory.back(), uint8_t((0x100 + memory.size() - 1) * 7 + 3));
}

class SimHundredByteReads : public SimFixture {
protected:
    SimHundredByteReads() : SimFixture(Config()) {}
    // Static because it runs to make the base's argument, before the base itself exists.
    static qxsim::SimConfig Config() {
        qxsim::SimConfig c;
        c.readChunkLimit = 100;
        return c;
    }
};

TEST_F(SimHundredByteReads, ReadOfTwoMiBTakesTheHundredBytesAnnounced) {
    ASSERT_EQ(StartPageScan(), 0u);
    std::vector<uint8_t> buffer(2 << 20);
    uint32_t length = static_cast<uint32_t>(buffer.size());
    ASSERT_EQ(scanner->ExecRead(length, buffer.data(), kReadImage), 0u);
    EXPECT_EQ(length, 100u);
    const qxsim::CommandRecord read = sim->commands().back();
    // The request still names the full 2 MiB, 0x200000, in its three length bytes. The scanner
    // then announces 100, and the host must take that and not wait for the rest.
    EXPECT_EQ(getBe24(read.block.data() + 6), 2u << 20);
    EXPECT_EQ(read.announced, 100u);
    EXPECT_EQ(read.bytesIn, 100u);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0xD8) << "the page stream starts";
}

TEST_F(SimRoundTrip, PageStreamsUntilTheScannerReportsItComplete) {
    ASSERT_EQ(StartPageScan(), 0u);
    std::vector<uint8_t> page;
    EXPECT_EQ(ReadPage(page), 0u) << "sense key 0 ends the page as a success";
    // Guards the indexing from the end below.
    ASSERT_GT(page.size(), 4u);
    EXPECT_EQ(page[0], 0xFF);
    EXPECT_EQ(page[1], 0xD8);
    // The stream opens with the JPEG start marker FF D8 and closes with the end marker FF D9, so a
    // page cut short would not pass.
    EXPECT_EQ(page[page.size() - 2], 0xFF);
    EXPECT_EQ(page.back(), 0xD9);

    uint8_t finished = 0;
    uint32_t length = 1;
    ASSERT_EQ(scanner->ExecRead(length, &finished, kReadPageFinished), 0u);
    EXPECT_NE(finished, 0);
    uint8_t info[16] = {};
    length = sizeof info;
    ASSERT_EQ(scanner->ExecRead(length, info, kReadPageInfo1), 0u);
    // Equals the length of the window set by PageWindow: 13200 / 1200 is 11 inches.
    EXPECT_EQ(getBe32(info + 12), 13200u) << "length read, in 1/1200 inch";
    EXPECT_EQ(sim->sheetsFed(), 1u);
}

} // namespace
