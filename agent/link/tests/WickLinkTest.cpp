/*
 * Checks that events carry the expected codes, parameter widths and reply flags, and that a status
 * reply survives being written and read back. It works on messages in memory, with no channel or
 * second program.
 */
#include "WickLink.h"

#include <gtest/gtest.h>

namespace {

using namespace wick::link;

TEST(WickLink, EventsCarryTheirCodesAndWidths) {
    // Negative status and a feeder bit together show that the sign survives the 16-bit parameter
    // and that bits above the low 16 survive the 32-bit one.
    const auto connect = ConnectEvent(-1, 0x10004, true);
    EXPECT_EQ(connect.eventClass, kToApp);
    EXPECT_EQ(connect.eventId, kConnect);
    EXPECT_FALSE(connect.wantsReply);
    EXPECT_EQ(connect.find(kParm)->type, qx::ipc::kTypeShort);
    EXPECT_EQ(connect.find(kParm)->data.size(), 2u);
    EXPECT_EQ(connect.int32(kParm), -1);
    EXPECT_EQ(connect.int32(kPmSt), 0x10004);
    EXPECT_EQ(connect.int32(kPmLa), 1);

    EXPECT_EQ(PollingEvent(false).int32(kParm), 0);
    EXPECT_EQ(PollingEvent(true).int32(kParm), 1);
    EXPECT_TRUE(CheckStatusEvent().wantsReply);
    EXPECT_TRUE(WriteSettingsEvent().wantsReply);
    EXPECT_TRUE(ShowVersionEvent().wantsReply);
    EXPECT_FALSE(ActivateEvent().wantsReply);
    EXPECT_EQ(QuitEvent().eventClass, FourCC("aevt"));
}

TEST(WickLink, CheckStatusReplyRoundTrip) {
    qx::ipc::LocalMessage reply;
    PutCheckStatusReply(reply, 2, 3);
    EXPECT_EQ(reply.find(kRtrn)->type, kTypePlist);
    const auto info = ReadCheckStatusReply(reply);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->launchType, 2);
    EXPECT_EQ(info->dataForScan, 3);

    // With no press the data field carries the connect status, so -1 must come back signed.
    qx::ipc::LocalMessage signedData;
    PutCheckStatusReply(signedData, 0, -1);
    EXPECT_EQ(ReadCheckStatusReply(signedData)->dataForScan, -1);

    // Both failures are covered: first no parameter at all, then one whose two bytes are no
    // property list.
    qx::ipc::LocalMessage none;
    EXPECT_FALSE(ReadCheckStatusReply(none));
    const uint8_t junk[] = {'x', 'y'};
    none.putData(kRtrn, kTypePlist, junk);
    EXPECT_FALSE(ReadCheckStatusReply(none));
}

} // namespace
