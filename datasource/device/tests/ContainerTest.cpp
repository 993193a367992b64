/*
 * Checks the byte-level protocol between CKelvQX and the scanner against a scripted FakeUSBDevice.
 * A test queues the device's replies, runs one command, then compares the recorded writes, read
 * sizes, pipes and timeouts with the expected ones. A passing command writes its block, reads a
 * response, moves data if there are any, and reads a closing response, so replies must be queued
 * in that order before the call. Further tests cover how payloads are packed and parsed, and how
 * failing phases and short data become error codes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DeviceError.h"
#include "FakeUSBDevice.h"
#include "UsbResult.h"

namespace {

// Builds a 12-byte command block from its leading bytes and pads the rest with zeros. The list
// must not be longer than 12, since the copy does not check.
Bytes Block(std::initializer_list<uint8_t> head) {
    Bytes block(12, 0);
    std::copy(head.begin(), head.end(), block.begin());
    return block;
}

// Each test gets a fresh fake device and an opened scanner on it. The fixture keeps its own
// pointer to the device, so a test can script replies and inspect traffic while the scanner uses
// it.
class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override { scanner = OpenKelvQX(device); }

    // Scripts a whole transaction that passes: response, data in (if any), response.
    void scriptPass(size_t dataIn = 0, uint32_t announced = 0) {
        // The first response carries a status of 0 and the number of bytes the device is about to
        // send. With 0 announced, no data phase follows and the closing response comes next.
        device->respond(0, announced);
        if (dataIn > 0) {
            device->replyBytes(Bytes(dataIn, 0));
        }
        device->respond();
    }

    std::shared_ptr<FakeUSBDevice> device = std::make_shared<FakeUSBDevice>();
    std::unique_ptr<CKelvQX> scanner;
};

// One command with the traffic it must cause. dataIn and dataOut are seen from the host: in is
// read, out is written.
struct CommandCase {
    const char* name;
    std::function<uint32_t(CKelvQX&)> run;
    Bytes block;
    size_t dataIn;  // bytes the device sends in the data phase
    Bytes dataOut;  // payload of the data container; empty: none
    size_t outSize; // payload length when its content is checked elsewhere
};

TEST_F(ContainerTest, EveryCommandSendsItsBlockAndDataContainer) {
    // Static storage lets the GET MEMORY lambda, which captures nothing, still name this buffer.
    static uint8_t buffer[256];
    static const uint8_t page[128] = {1, 2, 3};
    const Bytes pageBytes(page, page + 128);
    const uint8_t oneId[] = {0xFF};
    const uint8_t twoIds[] = {0x01, 0x00};
    const CommandCase cases[] = {
        {"TEST UNIT READY", [](CKelvQX& s) { return s.ExecTestUnitReady(); }, Block({0x00}), 0, {}, 0},
        {"REQUEST SENSE",
         [](CKelvQX& s) { return s.ExecRequestSense(nullptr, nullptr, nullptr); },
         Block({0x03, 0, 0, 0, 14}),
         14,
         {},
         0},
        {"INQUIRY",
         [](CKelvQX& s) { return s.ExecInquiry(nullptr, nullptr, nullptr, nullptr); },
         Block({0x12, 0, 0, 0, 64}),
         64,
         {},
         0},
        {"INQUIRY page F0",
         [](CKelvQX& s) { return s.ExecInquiryEx(nullptr); },
         Block({0x12, 0x01, 0xF0, 0, 48}),
         48,
         {},
         0},
        {"RESERVE UNIT", [](CKelvQX& s) { return s.ExecReserveUnit(); }, Block({0x16}), 0, {}, 0},
        {"RELEASE UNIT", [](CKelvQX& s) { return s.ExecReleaseUnit(); }, Block({0x17}), 0, {}, 0},
        {"SET WINDOW",
         [](CKelvQX& s) { return s.ExecSetWindow(SScanWindow{}); },
         Block({0x24, 0, 0, 0, 0, 0, 0, 0, 52}),
         0,
         {},
         52},
        {"GET WINDOW",
         [](CKelvQX& s) {
             SScanWindow w;
             return s.ExecGetWindow(w);
         },
         Block({0x25, 0, 0, 0, 0, 0, 0, 0, 52}),
         52,
         {},
         0},
        {"SCAN one window",
         [&](CKelvQX& s) { return s.ExecScan(1, oneId); },
         Block({0x1B, 0, 0, 0, 1}),
         0,
         {0xFF},
         0},
        {"SCAN no count",
         [&](CKelvQX& s) { return s.ExecScan(0, oneId); },
         Block({0x1B, 0, 0, 0, 1}),
         0,
         {0xFF},
         0},
        {"SCAN two windows",
         [&](CKelvQX& s) { return s.ExecScan(2, twoIds); },
         Block({0x1B, 0, 0, 0, 2}),
         0,
         {0x01, 0x00},
         0},
        {"SEND service page", [&](CKelvQX& s) { return s.ExecSend(128, page, kReadServicePage); },
         Block({0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80}), 0, pageBytes, 0},
        {"SEND scan limits", [&](CKelvQX& s) { return s.ExecSend(128, page, kReadScanLimits); },
         Block({0x2A, 0, 0x8C, 0, 0, 1, 0, 0, 0x80}), 0, pageBytes, 0},
        {"SEND other kind",
         [&](CKelvQX& s) { return s.ExecSend(3, page, kReadPageMargins); },
         Block({0x2A, 0, 0, 0, 0, 0, 0, 0, 3}),
         0,
         {1, 2, 3},
         0},
        {"DEFINE SCAN MODE",
         [](CKelvQX& s) { return s.ExecDefineScanMode(SScanModeParam{}); },
         Block({0xD6, 0x10, 0, 0, 20}),
         0,
         {},
         20},
        {"SET SCAN PARAMETER kind 6 side 1",
         [](CKelvQX& s) {
             SScanParameter p;
             p.kind = 6;
             return s.ExecSetScanParameter(p, 1);
         },
         Block({0xE5, 0, 6, 0, 0, 1, 0, 0, 16}),
         0,
         {},
         16},
        {"OBJECT POSITION unload",
         [](CKelvQX& s) { return s.ExecObjectPosition(kPositionUnload); },
         Block({0x31, 0}),
         0,
         {},
         0},
        {"OBJECT POSITION load",
         [](CKelvQX& s) { return s.ExecObjectPosition(kPositionLoad); },
         Block({0x31, 1}),
         0,
         {},
         0},
        {"OBJECT POSITION clear path",
         [](CKelvQX& s) { return s.ExecObjectPosition(kPositionClearPaperPath); },
         Block({0x31, 4}),
         0,
         {},
         0},
        {"STOP BATCH", [](CKelvQX& s) { return s.ExecStopBatch(); }, Block({0xD8}), 0, {}, 0},
        {"GET SCANNER STATUS",
         [](CKelvQX& s) { return s.ExecGetScannerStatus(nullptr, nullptr); },
         Block({0xC5, 0, 0, 0, 8}),
         8,
         {},
         0},
        {"SET ADJUST DATA",
         [](CKelvQX& s) { return s.ExecSetAdjustData(SAdjustInfo{}, SAdjustInfo{}); },
         Block({0xE1, 0, 0, 0, 0, 3, 0, 0, 40}),
         0,
         {},
         40},
        {"GET MEMORY",
         [](CKelvQX& s) { return s.ExecGetMemory(0x01020304, 16, buffer); },
         Block({0x3B, 0, 0x01, 0x02, 0x03, 0x04, 0, 0, 16}),
         16,
         {},
         0},
        {"ERROR CLEAR", [](CKelvQX& s) { return s.ExecErrorClear(); }, Block({0xC7}), 0, {}, 0},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one device, so both queues are emptied first. Otherwise one failure
        // would shift the replies of the cases after it.
        device->written.clear();
        device->replies.clear();
        scriptPass(c.dataIn, static_cast<uint32_t>(c.dataIn));
        ASSERT_EQ(c.run(*scanner), 0u);
        // The exact payload gives the length when it is listed; otherwise outSize does, and the
        // content is left to the tests further down.
        const size_t payload = c.dataOut.empty() ? c.outSize : c.dataOut.size();
        // A command with a payload makes two writes, block and data container. Without one there
        // is a single write, even when the device sends data.
        ASSERT_EQ(device->written.size(), payload > 0 ? 2u : 1u);
        EXPECT_EQ(device->written[0], Concat(CommandHeader(), c.block));
        if (payload > 0) {
            // The data container opens with its own 12-byte header, which depends on the payload
            // length. A 52-byte window therefore travels as 64 bytes.
            EXPECT_EQ(Bytes(device->written[1].begin(), device->written[1].begin() + 12),
                      DataHeader(payload));
            EXPECT_EQ(device->written[1].size(), payload + 12);
            if (!c.dataOut.empty()) {
                EXPECT_EQ(Bytes(device->written[1].begin() + 12, device->written[1].end()), c.dataOut);
            }
        }
        // A leftover reply would mean that the command stopped early and the next one would read a
        // stale response.
        EXPECT_TRUE(device->replies.empty()) << "both responses and the data were read";
    }
}

// The read kind selects the type in byte 2 and the qualifiers in bytes 4 and 5. Kinds beyond 15
// are not refused: 16 and 0xFFFFFFFF go out as type 0, the same as kind 0.
TEST_F(ContainerTest, ReadKindsSetTypeQualifierAndLength) {
    struct ReadCase {
        uint32_t kind;
        uint8_t type, q4, q5;
    };
    const ReadCase cases[] = {
        {0, 0x00, 0, 0},     {1, 0x80, 0, 0},          {2, 0x80, 0, 4},     {3, 0x80, 0, 1},
        {4, 0x84, 0, 0},     {5, 0x8B, 0, 0},          {6, 0x8C, 0, 0},     {7, 0x8C, 0, 1},
        {8, 0xA1, 0, 0},     {9, 0x91, 0x07, 0},       {10, 0x91, 0x09, 0}, {11, 0x91, 0x0A, 0},
        {12, 0x91, 0x0C, 0}, {13, 0x91, 0x23, 0},      {14, 0x91, 0x25, 0}, {15, 0x91, 0x26, 0},
        {16, 0x00, 0, 0},    {0xFFFFFFFF, 0x00, 0, 0},
    };
    for (const ReadCase& c : cases) {
        device->written.clear();
        scriptPass(); // announces 0 bytes: no data phase
        // Three different bytes, so a wrong byte order in the 24-bit length field would show. The
        // null buffer is possible because no data phase follows.
        uint32_t length = 0x123456;
        ASSERT_EQ(scanner->ExecRead(length, nullptr, c.kind), 0u) << "kind " << c.kind;
        EXPECT_EQ(device->written[0],
                  Concat(CommandHeader(), Block({0x28, 0, c.type, 0, c.q4, c.q5, 0x12, 0x34, 0x56})))
            << "kind " << c.kind;
        // The length is also an output: with nothing announced, the request is replaced by 0.
        EXPECT_EQ(length, 0u);
    }
}

TEST_F(ContainerTest, ReadTakesNoMoreThanAnnounced) {
    // 2 MiB, far more than the 100 bytes announced, so the size of the data read shows which of
    // the two numbers was used.
    std::vector<uint8_t> buffer(2 << 20);
    device->respond(0, 100);
    device->replyBytes(Bytes(100, 0xAB));
    device->respond();
    uint32_t length = static_cast<uint32_t>(buffer.size());
    ASSERT_EQ(scanner->ExecRead(length, buffer.data(), kReadImage), 0u);
    EXPECT_EQ(length, 100u);
    // Both responses are read as 8 bytes, and the data read asks for 100. Asking for the full 2
    // MiB here would change the second entry.
    EXPECT_EQ(device->readSizes, (std::vector<uint32_t>{8, 100, 8}));
    // The length field starts at byte 6 of the block, behind the 12-byte header. 2 MiB is
    // 0x200000, so its first byte is 0x20.
    EXPECT_EQ(device->written[0][12 + 6], 0x20) << "the 2 MiB request is in the block";
    EXPECT_EQ(buffer[99], 0xAB);
    // The byte behind the received data keeps its initial zero, so nothing was written past the
    // announced length.
    EXPECT_EQ(buffer[100], 0);
}

TEST_F(ContainerTest, ReadReportsWhatArrivedAndClampsTo24Bits) {
    std::vector<uint8_t> buffer(64);
    // 64 bytes are announced but 40 arrive. Image data may end early, so the command passes and
    // reports 40, unlike the fixed-size pages tested at the end.
    device->respond(0, 64);
    device->replyBytes(Bytes(40, 1)); // the device ends the transfer early
    device->respond();
    uint32_t length = 64;
    ASSERT_EQ(scanner->ExecRead(length, buffer.data(), kReadImage), 0u);
    EXPECT_EQ(length, 40u);

    device->written.clear();
    scriptPass();
    // One more than 24 bits can hold. Cutting off the top bits would request 0 bytes; the length
    // is held at 0xFFFFFF instead.
    length = 0x1000000;
    scanner->ExecRead(length, buffer.data(), kReadImage);
    EXPECT_EQ(Bytes(device->written[0].begin() + 18, device->written[0].begin() + 21),
              (Bytes{0xFF, 0xFF, 0xFF}));
}

TEST_F(ContainerTest, TrafficUsesPipesOneAndTwoAndNinetySecondTimeouts) {
    scriptPass();
    scanner->ExecTestUnitReady();
    scriptPass(14, 14);
    scanner->ExecRequestSense(nullptr, nullptr, nullptr);
    // One block per command and no payload, so two writes on pipe 2.
    EXPECT_EQ(device->writePipes, (std::vector<uint8_t>{2, 2}));
    EXPECT_EQ(device->readPipes,
              (std::vector<uint8_t>{1, 1, 1, 1, 1})); // two responses, two and the sense data
    // The loop covers each recorded transfer, so a single call with another timeout fails the
    // test.
    for (uint32_t t : device->timeouts) {
        EXPECT_EQ(t, 90000u);
    }
}

TEST_F(ContainerTest, SetWindowPayloadIsTheWindowDescriptor) {
    SScanWindow w;
    w.identifier = 1;
    w.xResolution = 300;
    w.yResolution = 600;
    w.left = 0x12;
    // Negative on purpose, to show that the position is sent as a signed 32-bit number: -472
    // becomes FF FF FE 28.
    w.top = -472;
    w.width = 10208;
    w.length = 14000;
    w.brightness = 0x80;
    w.contrast = 0xD4;
    w.composition = kCompositionColor;
    w.bitsPerPixel = 8;
    w.further1 = 0x80;
    w.further2 = 0x5A;
    scriptPass();
    ASSERT_EQ(scanner->ExecSetWindow(w), 0u);
    // The fields are big-endian: 10208 is 00 00 27 E0 and 14000 is 00 00 36 B0. The 8-byte header
    // and the descriptor length of 44 add up to the 52 bytes of the payload.
    Bytes expected = {0,    0,    0,    0,    0,    0,    0x00, 0x2C, // header, descriptor length 44
                      0x01, 0x00, 0x01, 0x2C, 0x02, 0x58,             // id, resolutions
                      0x00, 0x00, 0x00, 0x12, 0xFF, 0xFF, 0xFE, 0x28, // left, top
                      0x00, 0x00, 0x27, 0xE0, 0x00, 0x00, 0x36, 0xB0, // width, length
                      0x80, 0x00, 0xD4, 0x05, 0x08, 0x00, 0x00, 0xA0, // tone, composition, bits
                      0x00, 0x00, 0x80, 0x5A};
    // The 42 bytes listed above are followed by ten zeros, which must be sent as well.
    expected.resize(52, 0);
    EXPECT_EQ(Bytes(device->written[1].begin() + 12, device->written[1].end()), expected);

    // GET WINDOW reads the same layout back.
    device->respond(0, 52);
    // Feeding the sent bytes back shows that unpacking reverses packing, including the sign of
    // top.
    device->replyBytes(expected);
    device->respond();
    SScanWindow back;
    ASSERT_EQ(scanner->ExecGetWindow(back), 0u);
    EXPECT_EQ(back.identifier, 1);
    EXPECT_EQ(back.top, -472);
    EXPECT_EQ(back.length, 14000);
    EXPECT_EQ(back.contrast, 0xD4);
    EXPECT_EQ(back.further2, 0x5A);
}

// Calls the packer directly, without device traffic. Each kind uses its own part of the 16 bytes,
// so a case lists just the bytes that are not zero.
TEST_F(ContainerTest, ScanParameterPayloadPerKind) {
    struct ParamCase {
        uint32_t kind;
        uint8_t flags[4];
        uint16_t values[2];
        std::vector<std::pair<size_t, uint8_t>> set; // non-zero payload bytes
    };
    // In kind 0 each flag sets its own bits: the second gives 0x04 and the fourth 0x40, which
    // leaves 0x09 of the full 0x4D to the first and third. Kind 1 writes its values big-endian
    // from byte 7. Kinds 4 and 5 ignore flags and values and leave the payload zero.
    const ParamCase cases[] = {
        {0, {1, 1, 1, 1}, {}, {{3, 0x4D}}},
        {0, {0, 1, 0, 0}, {}, {{3, 0x04}}},
        {0, {0, 0, 0, 1}, {}, {{3, 0x40}}},
        {1, {}, {0x0102, 0x0304}, {{7, 0x01}, {8, 0x02}, {9, 0x03}, {10, 0x04}}},
        {2, {1, 1, 1, 0}, {1, 0}, {{6, 0xC4}, {9, 0x01}}},
        {2, {0, 1, 0, 0}, {0, 0}, {{6, 0x40}}},
        {3, {1, 0, 0, 0}, {}, {{6, 0x10}}},
        {4, {1, 1, 1, 1}, {0xFFFF, 0xFFFF}, {}},
        {5, {1, 1, 1, 1}, {0xFFFF, 0xFFFF}, {}},
        {6, {1, 2, 9, 9}, {}, {{9, 1}, {10, 2}, {11, 9}, {12, 9}}},
    };
    for (const ParamCase& c : cases) {
        SScanParameter p;
        p.kind = c.kind;
        std::copy(std::begin(c.flags), std::end(c.flags), p.flags);
        std::copy(std::begin(c.values), std::end(c.values), p.values);
        // Not initialised, so the comparison of all 16 bytes also requires the packer to write the
        // zeros itself.
        uint8_t data[kScanParameterDataSize];
        PackScanParameter(p, data);
        Bytes expected(16, 0);
        for (auto [at, value] : c.set) {
            expected[at] = value;
        }
        EXPECT_EQ(Bytes(data, data + 16), expected) << "kind " << c.kind;
    }
}

TEST_F(ContainerTest, AdjustDataPayloadCopiesRegistersAndWritesLedsBigEndian) {
    SAdjustInfo front;
    front.gain[0] = 1, front.gain[1] = 2, front.gain[2] = 3;
    front.offset[0] = 0xF0, front.offset[1] = 5, front.offset[2] = 6;
    front.led[0] = 0x0123, front.led[1] = 0x0456, front.led[2] = 0x0789;
    SAdjustInfo back;
    // The back side sets just the last element of each array, so a side or index that is off by
    // one moves a visible byte.
    back.gain[2] = 0x33;
    back.led[2] = 0xA0B0;
    back.spare2[2] = 0x0102;
    scriptPass();
    ASSERT_EQ(scanner->ExecSetAdjustData(front, back), 0u);
    // Each side takes 20 bytes: three gains, a zero, three offsets, a zero, three 16-bit LED
    // values and 6 further bytes. The back starts at byte 20, so its third gain lands at 22, its
    // third LED value at 32 and the last spare word at 38.
    const Bytes expected = {1, 2, 3, 0, 0xF0, 5,    6, 0, 0x01, 0x23, 0x04, 0x56, 0x07, 0x89,
                            0, 0, 0, 0, 0,    0,    0, 0, 0x33, 0,    0,    0,    0,    0,
                            0, 0, 0, 0, 0xA0, 0xB0, 0, 0, 0,    0,    0x01, 0x02};
    EXPECT_EQ(Bytes(device->written[1].begin() + 12, device->written[1].end()), expected);
}

// Bytes 4 and 5 are set in each mode: byte 4 tells the modes apart and byte 5 is 14, the number of
// bytes behind it in the 20-byte payload. The rest depends on the mode, as in mode 1, where the
// word 0x1234 goes big-endian to bytes 12 and 13.
TEST_F(ContainerTest, ScanModePayloadPerMode) {
    struct ModeCase {
        SScanModeParam mode;
        std::vector<std::pair<size_t, uint8_t>> set;
    };
    ModeCase cases[3];
    cases[0].mode.mode = 0;
    cases[0].mode.flags[0] = cases[0].mode.flags[1] = cases[0].mode.flags[2] = 1;
    cases[0].set = {{4, 0x30}, {5, 14}, {7, 0x05}, {9, 0x10}};
    cases[1].mode.mode = 1;
    cases[1].mode.value = 0x77;
    cases[1].mode.flags[0] = cases[1].mode.flags[2] = 1;
    cases[1].mode.word = 0x1234;
    cases[1].set = {{4, 0x32}, {5, 14}, {6, 0x77}, {7, 1}, {10, 0x48}, {12, 0x12}, {13, 0x34}};
    cases[2].mode.mode = 2;
    const uint8_t bytes[4] = {9, 8, 7, 6};
    std::copy(bytes, bytes + 4, cases[2].mode.bytes);
    cases[2].set = {{4, 0x36}, {5, 14}, {11, 9}, {12, 8}, {13, 7}, {14, 6}};
    for (const ModeCase& c : cases) {
        uint8_t data[kScanModeDataSize];
        PackScanMode(c.mode, data);
        Bytes expected(20, 0);
        for (auto [at, value] : c.set) {
            expected[at] = value;
        }
        EXPECT_EQ(Bytes(data, data + 20), expected) << "mode " << c.mode.mode;
    }
}

TEST_F(ContainerTest, InquiryFieldsAreCutAndTerminated) {
    Bytes data(64, 0);
    // The low five bits are the type, so 0xE6 must come back as 6.
    data[0] = 0xE6; // qualifier bits above the device type
    // Vendor, product and revision follow each other with no gap or terminator: 8, 16 and 4
    // characters from byte 8 on. Each field is filled to its last character, so the terminator has
    // to come from ExecInquiry and the buffers need room for it.
    const std::string text = "ABCDEFGHPRODUCT-NAME-16B1.23";
    std::copy(text.begin(), text.end(), data.begin() + 8);
    device->respond(0, 64);
    device->replyBytes(data);
    device->respond();
    char vendor[kInquiryVendorSize], product[kInquiryProductSize], revision[kInquiryRevisionSize];
    uint8_t type = 0;
    ASSERT_EQ(scanner->ExecInquiry(vendor, product, revision, &type), 0u);
    EXPECT_STREQ(vendor, "ABCDEFGH");
    EXPECT_STREQ(product, "PRODUCT-NAME-16B");
    EXPECT_STREQ(revision, "1.23");
    EXPECT_EQ(type, 6);
}

// Multi-byte fields are big-endian, and the chosen bytes differ so that a swapped or shifted field
// shows.
TEST_F(ContainerTest, CapabilityPageFillsTheRecord) {
    Bytes page(48, 0);
    page[5] = 0x02, page[6] = 0x58; // base x 600
    page[7] = 0x01, page[8] = 0x2C; // base y 300
    page[9] = 0xA5;                 // nibbles
    // The 16-bit words start at byte 10, so words10[4] comes from bytes 18 and 19.
    page[10] = 0x11, page[11] = 0x22, page[18] = 0x99, page[19] = 0x88;
    page[20] = 0x00, page[21] = 0x00, page[22] = 0x13, page[23] = 0xF0; // width 5104
    page[24] = 0x00, page[25] = 0x00, page[26] = 0x4F, page[27] = 0xB0; // length 20400
    page[28] = 0x28;
    // Three bytes form one number, 0x010040, with byte 29 at the top.
    page[29] = 0x01, page[30] = 0x00, page[31] = 0x40; // options, ultrasonic sensor
    // Just the upper half of a 32-bit field is set, which gives 0xABCD0000; reading two bytes
    // alone would give 0xABCD.
    page[34] = 0xAB, page[35] = 0xCD;
    page[38] = 0x38;
    page[40] = 0xDE, page[43] = 0xAD;
    page[44] = 0x01, page[47] = 0x02;
    device->respond(0, 48);
    device->replyBytes(page);
    device->respond();
    SDeviceCapabilty cap;
    ASSERT_EQ(scanner->ExecInquiryEx(&cap), 0u);
    EXPECT_EQ(cap.baseXResolution, 600);
    EXPECT_EQ(cap.baseYResolution, 300);
    EXPECT_EQ(cap.byte9High, 0xA);
    EXPECT_EQ(cap.byte9Low, 0x5);
    EXPECT_EQ(cap.words10[0], 0x1122);
    EXPECT_EQ(cap.words10[4], 0x9988);
    EXPECT_EQ(cap.maxWidth, 5104u);
    EXPECT_EQ(cap.maxLength, 20400u);
    EXPECT_EQ(cap.byte28, 0x28);
    EXPECT_EQ(cap.byte38, 0x38);
    EXPECT_EQ(cap.optionFlags, 0x010040u);
    EXPECT_TRUE(cap.optionFlags & kOptionUltrasonicSensor);
    EXPECT_EQ(cap.word34, 0xABCD0000u);
    EXPECT_EQ(cap.word40, 0xDE0000ADu);
    EXPECT_EQ(cap.word44, 0x01000002u);
}

// The low four bits of byte 2 are the sense key, joined with the two code bytes: key 3 with 0x3A
// and 0x00 gives 0x033A00. Bit 0x40 reports end of medium. The information bytes are passed on
// with bit 0x20 set and read as 0 without it.
TEST_F(ContainerTest, RequestSenseFields) {
    struct SenseDataCase {
        uint8_t byte2;
        uint8_t asc, ascq;
        uint32_t sense;
        bool endOfMedium;
        uint32_t information;
    };
    const SenseDataCase cases[] = {
        {0x03, 0x80, 0x00, 0x038000, false, 0},
        {0x43, 0x3A, 0x00, 0x033A00, true, 0},           // end of medium
        {0x25, 0x24, 0x00, 0x052400, false, 0x01020304}, // incorrect length: information valid
        {0xE0, 0x00, 0x00, 0x000000, true, 0x01020304},
    };
    for (const SenseDataCase& c : cases) {
        Bytes data(14, 0);
        data[2] = c.byte2;
        // Filled in for each case, so the cases that expect 0 show that the information is
        // suppressed and not merely absent.
        data[3] = 1, data[4] = 2, data[5] = 3, data[6] = 4;
        data[12] = c.asc;
        data[13] = c.ascq;
        device->respond(0, 14);
        device->replyBytes(data);
        device->respond();
        uint32_t sense = 0xDEAD, information = 0xDEAD;
        // Starts as the opposite of the expected value, so the call must write it whether the
        // answer is true or false.
        bool eom = !c.endOfMedium;
        ASSERT_EQ(scanner->ExecRequestSense(&sense, &eom, &information), 0u);
        EXPECT_EQ(sense, c.sense);
        EXPECT_EQ(eom, c.endOfMedium);
        EXPECT_EQ(information, c.information);
    }
}

TEST_F(ContainerTest, ScannerStatusFlags) {
    device->respond(0, 8);
    // Bit 0x04 feeds the first flag and bit 0x01 the second. The second reply drops 0x01, and the
    // flag still true from the first call must be set back to false.
    device->replyBytes({0x05, 0, 0, 0, 0, 0, 0, 0});
    device->respond();
    bool first = false, second = false;
    ASSERT_EQ(scanner->ExecGetScannerStatus(&first, &second), 0u);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    device->respond(0, 8);
    device->replyBytes({0x04, 0, 0, 0, 0, 0, 0, 0});
    device->respond();
    ASSERT_EQ(scanner->ExecGetScannerStatus(&first, &second), 0u);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
}

TEST_F(ContainerTest, GetMemoryReadsInPiecesAndStopsOnAnEmptyPiece) {
    std::vector<uint8_t> buffer(0x2000 + 0x100);
    // The request for 0x2100 bytes is split into pieces of at most 0x2000, each a full command
    // with its own responses, so two passes are scripted.
    scriptPass(0x2000, 0x2000);
    scriptPass(0x100, 0x100);
    ASSERT_EQ(scanner->ExecGetMemory(0x10, static_cast<uint32_t>(buffer.size()), buffer.data()), 0u);
    ASSERT_EQ(device->written.size(), 2u);
    // The second piece starts where the first one ended.
    EXPECT_EQ(Bytes(device->written[1].begin() + 14, device->written[1].begin() + 21),
              (Bytes{0x00, 0x00, 0x20, 0x10, 0x00, 0x01, 0x00}));

    scriptPass(0, 0); // announces nothing
    // A piece without data cannot move the address on, so it ends the command with an error
    // instead of being asked for again.
    EXPECT_EQ(scanner->ExecGetMemory(0, 16, buffer.data()), DeviceError::kIOError);
}

// The status is the first 4 bytes of a response and the announced length the next 4. A response
// may lack the length but not the status.
TEST_F(ContainerTest, ResponseStatusAndShortResponses) {
    std::vector<uint8_t> buffer(64);
    // A response of 4 bytes passes on its status; the READ keeps its requested length.
    device->replyBytes({0, 0, 0, 0});
    // With no announced length, the data phase asks for what the caller wanted.
    device->replyBytes(Bytes(64, 7));
    device->respond();
    uint32_t length = 64;
    ASSERT_EQ(scanner->ExecRead(length, buffer.data(), kReadImage), 0u);
    EXPECT_EQ(length, 64u);

    device->replyBytes({1, 0, 0, 0});
    EXPECT_EQ(scanner->ExecTestUnitReady(), DeviceError::kCheckCondition);

    // Fewer bytes than a status word tell nothing: an I/O error, not a success.
    device->replyBytes({0, 0});
    EXPECT_EQ(scanner->ExecTestUnitReady(), DeviceError::kIOError);
    device->replyBytes({});
    EXPECT_EQ(scanner->ExecTestUnitReady(), DeviceError::kIOError);

    // Status non-zero in the closing response fails the command after its data.
    device->respond(0, 64);
    device->replyBytes(Bytes(64, 0));
    // Just the top byte of the status is set, so a test of the low byte alone would take this for
    // success.
    device->respond(0x01000000);
    length = 64;
    EXPECT_EQ(scanner->ExecRead(length, buffer.data(), kReadImage), DeviceError::kCheckCondition);
}

TEST_F(ContainerTest, FirstFailingPhaseEndsTheCommand) {
    // The write of the command block itself fails, so no response may be waited for.
    device->writeResults = {qxusb::kUsbErrorNoDevice};
    EXPECT_EQ(scanner->ExecSetWindow(SScanWindow{}), DeviceError::kNotFound);
    EXPECT_EQ(device->readPipes.size(), 0u);

    device->written.clear();
    device->respond(2); // the command phase fails: no data container follows
    EXPECT_EQ(scanner->ExecSetWindow(SScanWindow{}), DeviceError::kCheckCondition);
    EXPECT_EQ(device->written.size(), 1u);

    device->respond(0, 14);
    // The stall comes in the data phase, and no closing response is queued behind it. A command
    // that tried to read one would find nothing scripted.
    device->replyError(qxusb::kUsbErrorPipe);
    EXPECT_EQ(scanner->ExecRequestSense(nullptr, nullptr, nullptr), DeviceError::kPipeStalled);
    EXPECT_TRUE(device->replies.empty()) << "no closing response is read after a failed data phase";
}

TEST_F(ContainerTest, OversizedOrUnknownRequestsAreRefusedBeforeAnyTraffic) {
    std::vector<uint8_t> data(245);
    EXPECT_EQ(scanner->ExecSend(245, data.data(), kReadServicePage), DeviceError::kIllegalRequest);
    // 3 is not among the positions 0, 1 and 4 that the command table above sends.
    EXPECT_EQ(scanner->ExecObjectPosition(3), DeviceError::kIllegalRequest);
    EXPECT_TRUE(device->written.empty());
    scriptPass();
    // 244 is the largest payload accepted for this send: with the 12-byte container header it
    // makes exactly 256 bytes.
    EXPECT_EQ(scanner->ExecSend(244, data.data(), kReadServicePage), 0u);
    EXPECT_EQ(device->written[1].size(), 256u);
}

// A fixed-size page that arrives short is an I/O error: its missing fields would read
// as zeros (sense key 0 turns a failure into a success, a base resolution of 0 divides).
TEST_F(ContainerTest, ShortFixedSizeDataIsAnIOError) {
    struct ShortCase {
        const char* name;
        std::function<uint32_t(CKelvQX&)> run;
        size_t sent; // bytes the device delivers
        uint32_t code;
    };
    // Recognisable start values here and in cap, so the checks after the loop can tell untouched
    // outputs from ones overwritten with zeros.
    uint32_t sense = 0xDEAD;
    SDeviceCapabilty cap{};
    cap.baseXResolution = 0xBEEF;
    SScanWindow window;
    // Most entries deliver one byte less than needed. INQUIRY asks for 64 bytes but needs just 36,
    // as the revision ends there (8 + 8 + 16 + 4), so 35 fails and 36 passes.
    const ShortCase cases[] = {
        {"sense data", [&](CKelvQX& s) { return s.ExecRequestSense(&sense, nullptr, nullptr); }, 13,
         DeviceError::kIOError},
        {"inquiry without revision",
         [](CKelvQX& s) { return s.ExecInquiry(nullptr, nullptr, nullptr, nullptr); }, 35,
         DeviceError::kIOError},
        {"inquiry up to the revision",
         [](CKelvQX& s) { return s.ExecInquiry(nullptr, nullptr, nullptr, nullptr); }, 36, 0},
        {"capability page", [&](CKelvQX& s) { return s.ExecInquiryEx(&cap); }, 47, DeviceError::kIOError},
        {"window", [&](CKelvQX& s) { return s.ExecGetWindow(window); }, 51, DeviceError::kIOError},
        {"scanner status", [](CKelvQX& s) { return s.ExecGetScannerStatus(nullptr, nullptr); }, 0,
         DeviceError::kIOError},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that fails may leave its closing response unread, which the next command would
        // take for its own first response.
        device->replies.clear();
        // The device announces the short count itself, so the error has to come from comparing
        // with the size the page needs, not with the announcement.
        device->respond(0, static_cast<uint32_t>(c.sent));
        device->replyBytes(Bytes(c.sent, 0));
        device->respond();
        EXPECT_EQ(c.run(*scanner), c.code);
    }
    EXPECT_EQ(sense, 0xDEADu) << "short sense data leave the caller's value";
    EXPECT_EQ(cap.baseXResolution, 0xBEEF) << "a short page leaves the record";
}

} // namespace
