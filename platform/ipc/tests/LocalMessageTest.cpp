/*
 * Tests the frame body codec without sockets: one sample message must survive encoding and
 * decoding, and altered copies of its bytes must be refused. The alterations rely on fixed offsets
 * in the body, so a change of layout means changing them too.
 */
#include "LocalMessage.h"

#include <gtest/gtest.h>

namespace {

using namespace qx::ipc;

// The values are chosen to show losses: -1 needs its sign kept, and 0x10004 does not fit in 16
// bits.
LocalMessage Sample() {
    LocalMessage m;
    m.eventClass = FourCC("wkQX");
    m.eventId = FourCC("Cnct");
    m.serial = 7;
    m.wantsReply = true;
    m.putShort(FourCC("Parm"), -1);
    m.putLong(FourCC("PmSt"), 0x10004);
    const uint8_t plist[] = {'<', 'p', '/', '>'};
    m.putData(FourCC("Rtrn"), FourCC("appa"), plist);
    return m;
}

TEST(LocalMessage, RoundTripKeepsEveryField) {
    const LocalMessage m = Sample();
    const auto decoded = DecodeBody(EncodeBody(m));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->eventClass, m.eventClass);
    EXPECT_EQ(decoded->eventId, m.eventId);
    EXPECT_EQ(decoded->serial, 7u);
    EXPECT_TRUE(decoded->wantsReply);
    EXPECT_FALSE(decoded->isReply);
    // Integers read as signed 32-bit whatever their width.
    EXPECT_EQ(decoded->int32(FourCC("Parm")), -1);
    EXPECT_EQ(decoded->int32(FourCC("PmSt")), 0x10004);
    EXPECT_EQ(decoded->find(FourCC("Parm"))->type, kTypeShort);
    EXPECT_EQ(decoded->find(FourCC("Rtrn"))->data.size(), 4u);
    EXPECT_FALSE(decoded->int32(FourCC("none")));
}

TEST(LocalMessage, RefusesBrokenBodies) {
    const std::vector<uint8_t> good = EncodeBody(Sample());
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    cases.push_back({"empty", {}});
    // Ten bytes end inside the event id, which takes up offsets 8 to 11.
    cases.push_back({"cut in the header", {good.begin(), good.begin() + 10}});
    cases.push_back({"cut in a parameter", {good.begin(), good.end() - 1}});
    auto trailing = good;
    trailing.push_back(0);
    cases.push_back({"trailing byte", trailing});
    auto magic = good;
    magic[0] ^= 1;
    cases.push_back({"wrong magic", magic});
    auto flags = good;
    // Offset 16 is the flag byte, after four 4-byte words.
    flags[16] = 0x80;
    cases.push_back({"unknown flag", flags});
    auto count = good;
    // The low byte of the count becomes 255, over the limit of 64, so the body is refused before
    // any parameter is read.
    count[17] = 0xff; // parameter count far past what follows
    cases.push_back({"count too high", count});
    for (const auto& [name, body] : cases)
        EXPECT_FALSE(DecodeBody(body)) << name;

    // One keyword twice.
    LocalMessage one;
    one.putLong(FourCC("Parm"), 1);
    auto twice = EncodeBody(one);
    twice[17] = 2;
    // The only parameter takes the last 16 bytes: 12 of keyword, type and length, and 4 of data.
    // With its copy appended and the count at 2, the body is well formed except for the repeated
    // keyword.
    const std::vector<uint8_t> param(twice.end() - 16, twice.end());
    twice.insert(twice.end(), param.begin(), param.end());
    EXPECT_FALSE(DecodeBody(twice));
}

} // namespace
