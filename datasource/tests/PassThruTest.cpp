// The pass-through service codes and the device events through the entry,
// against a simulated scanner.
#include "ClientApp.h"
#include "SimSourceFixture.h"

#include <array>

namespace qxds {
namespace {

// Sends service requests and event queries through the data source's entry and checks the return
// code, the condition code and the effect. Each request is a code word, a buffer and two lengths,
// and its outcome shows in the caller's buffer, in the simulator's service page or in the device's
// abort state. Most tests open the source first; the closed state and the absent scanner have
// cases of their own. The abort runs the other way round: the source announces an event, a
// callback fetches it and calls back into the entry, and file-level variables carry the answer to
// the test.
class PassThru : public test::SimSource {
protected:
    // The command length defaults to the 4 bytes of a code, so a test passes another value just to
    // send a malformed record.
    TW_UINT16 Send(TW_UINT32 code, void* data, TW_UINT32 dataBytes, TW_UINT32 commandBytes = 4) {
        mCommand = code;
        TW_PASSTHRU record{};
        record.pCommand = &mCommand;
        record.CommandBytes = commandBytes;
        record.pData = data;
        record.DataBytes = dataBytes;
        return Entry(DG_CONTROL, DAT_PASSTHRU, MSG_PASSTHRU, &record);
    }
    // The record holds a pointer to this word, so it lives in the fixture and stays valid after
    // Send has returned.
    TW_UINT32 mCommand = 0;
};

TEST_F(PassThru, RecordsThatAreNotAServiceRequest) {
    uint32_t word = 0;
    // Closed: a protocol error, not a sequence error.
    EXPECT_EQ(Send(kPassThruGetButtonStatus, &word, 4), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_BADPROTOCOL);
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // The code is a known one here, so the command length of 8 must be what is refused.
    EXPECT_EQ(Send(kPassThruGetDeviceInfo, &word, 4, 8), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_BADPROTOCOL);
    EXPECT_EQ(Send(FourCharCode("Xy12"), &word, 4), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_BADPROTOCOL);
    EXPECT_EQ(Entry(DG_CONTROL, DAT_PASSTHRU, MSG_PASSTHRU, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_BADPROTOCOL);
    // The length of 4 is right but the command pointer is null, so the length alone must not lead
    // to a read.
    TW_PASSTHRU noCommand{};
    noCommand.CommandBytes = 4;
    EXPECT_EQ(Entry(DG_CONTROL, DAT_PASSTHRU, MSG_PASSTHRU, &noCommand), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_BADPROTOCOL);
}

TEST_F(PassThru, AMissingOrShortPayloadIsRefused) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    struct Case {
        TW_UINT32 code;
        TW_UINT32 bytes;
        bool null;
    };
    // Each row is either too short or has a null pointer. The counter request, for instance, is
    // refused with 12 bytes and accepted with 16 in the next test, and a serial number of 15 bytes
    // is one less than the 16 that get stored.
    const Case cases[] = {
        {kPassThruGetDeviceInfo, 8, false},   {kPassThruGetDeviceInfo, 16, true},
        {kPassThruGetButtonStatus, 3, false}, {kPassThruGetMaxScanLength, 0, false},
        {kPassThruSetMaxScanLength, 4, true}, {kPassThruSetSerialNumber, 15, false},
        {kPassThruSetScanCounter, 12, false}, {kPassThruGetShadingData, 4, false},
        {kPassThruSetShadingData, 8, true},
    };
    for (const Case& c : cases) {
        // The buffer is larger than every length in the table, and its fill of 0xAB would show a
        // write by a request that is refused.
        std::array<uint8_t, 32> payload;
        payload.fill(0xAB);
        // Opening may have talked to the scanner, so the record is emptied to make the check below
        // speak for this request alone.
        sim->clearRecord();
        EXPECT_EQ(Send(c.code, c.null ? nullptr : payload.data(), c.bytes), TWRC_FAILURE)
            << std::hex << c.code;
        EXPECT_EQ(Status(), TWCC_BADVALUE);
        EXPECT_TRUE(sim->commands().empty());
        for (uint8_t b : payload)
            ASSERT_EQ(b, 0xAB);
    }
}

TEST_F(PassThru, CountersAndServiceData) {
    PutCounts(5000, 4000, 800);
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // The fourth word is a mark: the request offers 16 bytes, three words are filled, and 0xEE
    // must still be there afterwards.
    uint32_t info[4] = {0, 0, 0, 0xEE};
    ASSERT_EQ(Send(kPassThruGetDeviceInfo, info, sizeof info), TWRC_SUCCESS);
    EXPECT_EQ(info[0], 5000u);
    EXPECT_EQ(info[1], 4000u);
    EXPECT_EQ(info[2], 800u);
    EXPECT_EQ(info[3], 0xEEu);

    // The service page keeps the total at which a part was replaced, not the part's own count. A
    // reset therefore writes the present total, 5000, while the roller's word still reads 5000 -
    // 4000 = 1000 until its own reset.
    ASSERT_EQ(Send(kPassThruResetPadCount, nullptr, 0), TWRC_SUCCESS);
    EXPECT_EQ(ServiceWord(76), 5000u);
    EXPECT_EQ(ServiceWord(68), 1000u);
    ASSERT_EQ(Send(kPassThruResetRollerCount, nullptr, 0), TWRC_SUCCESS);
    EXPECT_EQ(ServiceWord(68), 5000u);

    // The caller gives the total and the counts since each replacement, and the page gets the
    // differences: 7000 - 70 = 6930 for the roller and 7000 - 7 = 6993 for the pad.
    uint32_t counts[4] = {7000, 70, 7, 0};
    ASSERT_EQ(Send(kPassThruSetScanCounter, counts, sizeof counts), TWRC_SUCCESS);
    EXPECT_EQ(ServiceWord(4), 7000u);
    EXPECT_EQ(ServiceWord(68), 6930u);
    EXPECT_EQ(ServiceWord(76), 6993u);
    // A part count above the total is the device's refusal.
    uint32_t wrong[4] = {10, 11, 0, 0};
    EXPECT_EQ(Send(kPassThruSetScanCounter, wrong, sizeof wrong), TWRC_CHECKSTATUS);
    EXPECT_EQ(Status(), TWCC_CHECKDEVICEONLINE);
}

TEST_F(PassThru, SerialNumberAndScanLength) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // With its terminator the text fills all 20 bytes, but the comparison covers the first 16, so
    // the tail is accepted without being checked.
    uint8_t serial[20] = "SERIAL0123456789xyz";
    ASSERT_EQ(Send(kPassThruSetSerialNumber, serial, sizeof serial), TWRC_SUCCESS);
    EXPECT_EQ(std::memcmp(sim->servicePage().data() + 108, serial, 16), 0);

    uint32_t length = 400000;
    ASSERT_EQ(Send(kPassThruSetMaxScanLength, &length, 4), TWRC_SUCCESS);
    uint32_t back = 0;
    ASSERT_EQ(Send(kPassThruGetMaxScanLength, &back, 4), TWRC_SUCCESS);
    EXPECT_EQ(back, 400000u);
}

TEST_F(PassThru, ButtonStatusWithTheDocumentBit) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // The starting value has its low 16 bits set, so the exact comparison shows that the whole
    // word is written and not merged.
    uint32_t status = 0xFFFF;
    ASSERT_EQ(Send(kPassThruGetButtonStatus, &status, 4), TWRC_SUCCESS);
    EXPECT_EQ(status, 0x10000u);
    // A byte of 9 is not zero and still clears the document bit, so the bit does not stand for
    // just any nonzero value.
    sim->setDocumentReadyByte(9);
    ASSERT_EQ(Send(kPassThruGetButtonStatus, &status, 4), TWRC_SUCCESS);
    EXPECT_EQ(status, 0u);
    sim->setDocumentReadyByte(0);
    // Key 3 reads as 1 << 2 = 4, and with a ready byte of 0 bit 16 stays clear.
    sim->pressKey(3);
    ASSERT_EQ(Send(kPassThruGetButtonStatus, &status, 4), TWRC_SUCCESS);
    EXPECT_EQ(status, 0x4u);
}

TEST_F(PassThru, ADeviceFailureAsksToCheckTheDevice) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // The fault comes after the open, which would otherwise be the call that fails.
    sim->injectFault(qxsim::Fault::Unplug);
    uint32_t words[4] = {};
    for (TW_UINT32 code : {kPassThruGetDeviceInfo, kPassThruGetButtonStatus, kPassThruResetRollerCount}) {
        EXPECT_EQ(Send(code, words, sizeof words), TWRC_CHECKSTATUS) << std::hex << code;
        EXPECT_EQ(Status(), TWCC_CHECKDEVICEONLINE);
    }
    // The shading codes never fail.
    TW_HANDLE slot = reinterpret_cast<TW_HANDLE>(1);
    EXPECT_EQ(Send(kPassThruGetShadingData, &slot, sizeof slot), TWRC_SUCCESS);
    EXPECT_EQ(slot, nullptr); // no calibration kept
}

TEST_F(PassThru, ShadingDataTravelsAsHandles) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // Not a handle of the allocator, and a handle that holds no calibration:
    // both are ignored.
    uint8_t notAHandle[64] = {};
    // For this code the data pointer is the handle itself, not the address of a variable that
    // holds one; the get request below does take such an address.
    EXPECT_EQ(Send(kPassThruSetShadingData, notAHandle, sizeof(TW_HANDLE)), TWRC_SUCCESS);
    TwHandleOwner garbage(twHandleNew(300));
    EXPECT_EQ(Send(kPassThruSetShadingData, garbage.get(), sizeof(TW_HANDLE)), TWRC_SUCCESS);
    TW_HANDLE slot = nullptr;
    ASSERT_EQ(Send(kPassThruGetShadingData, &slot, sizeof slot), TWRC_SUCCESS);
    EXPECT_EQ(slot, nullptr);
}

TEST_F(PassThru, AnAbortOutsideTheIdleEventIsASequenceError) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    EXPECT_EQ(Send(kPassThruAbortRequest, nullptr, 0), TWRC_CHECKSTATUS);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
    EXPECT_EQ(Source()->Device()->AbortState(), 0u);
}

// The maker's application answers the idle event with an abort request.
TW_UINT16 sAbortAnswer = 0;
// The callback's signature has no room for a context, so the test leaves the application's
// identity here before the source can call.
TW_IDENTITY* sMakerApp = nullptr;
std::vector<TW_UINT32> sEventsSeen;

TW_UINT16 AbortingManager(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                          TW_MEMREF data) {
    if (dg != DG_CONTROL || dat != DAT_CALLBACK || msg != MSG_INVOKE_CALLBACK || data == nullptr)
        return TWRC_FAILURE;
    // Other messages, such as the one that a transfer is ready, are accepted and ignored so that
    // enabling goes through.
    if (static_cast<TW_CALLBACK*>(data)->Message != MSG_DEVICEEVENT)
        return TWRC_SUCCESS;
    // The callback says just that some event is there; which one has to be fetched with a request
    // of its own.
    TW_DEVICEEVENT event{};
    CDataSource::Entry(sMakerApp, DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, &event);
    sEventsSeen.push_back(event.Event);
    if (event.Event == DeviceEventIdle) {
        TW_UINT32 code = kPassThruAbortRequest;
        TW_PASSTHRU record{};
        record.pCommand = &code;
        record.CommandBytes = 4;
        // This call enters the source again while it is still announcing the idle event, which is
        // the moment at which an abort is accepted.
        sAbortAnswer = CDataSource::Entry(sMakerApp, DG_CONTROL, DAT_PASSTHRU, MSG_PASSTHRU, &record);
    }
    return TWRC_SUCCESS;
}

TEST_F(PassThru, TheMakersApplicationAbortsFromTheIdleEvent) {
    // The name must be in place before the open, since the client's kind is checked right after
    // it.
    qx::twain::SetPascalString(mApp.Manufacturer, "Kelvar Devices");
    sMakerApp = &mApp;
    sEventsSeen.clear();
    sAbortAnswer = 0;
    CDataSource::SetCallbackEntry(&AbortingManager);
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    ASSERT_EQ(Source()->ClientID(), kClientMaker);
    ASSERT_EQ(EnableWithoutUI(), TWRC_SUCCESS);
    Source()->AnnounceDeviceEvent(DeviceEventScanStart);
    Source()->AnnounceIdleEvent();
    EXPECT_EQ(sEventsSeen, (std::vector<TW_UINT32>{DeviceEventScanStart, DeviceEventIdle}));
    EXPECT_EQ(sAbortAnswer, TWRC_SUCCESS);
    EXPECT_EQ(Source()->Device()->AbortState(), 1u);
    // The idle event lasts only for its announcement.
    EXPECT_EQ(Source()->CurrentDeviceEvent(), DeviceEventScanStart);
}

TEST_F(PassThru, TheIdleEventIsOnlyForTheMakersApplication) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    ASSERT_EQ(EnableWithoutUI(), TWRC_SUCCESS);
    // Enabling may already have called back, so the list is emptied before the idle event is
    // tried.
    test::Callbacks().clear();
    Source()->AnnounceIdleEvent();
    EXPECT_TRUE(test::Callbacks().empty());
    Source()->AnnounceDeviceEvent(DeviceEventScanReady);
    EXPECT_EQ(test::Callbacks(), std::vector<TW_UINT16>{MSG_DEVICEEVENT});
}

TEST_F(PassThru, GetDeviceEvent) {
    TW_DEVICEEVENT event;
    EXPECT_EQ(Entry(DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, &event), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // The fill makes bytes that the source leaves alone visible, as everything after the event
    // number has to come back zero.
    std::memset(&event, 0xAB, sizeof event);
    ASSERT_EQ(Entry(DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, &event), TWRC_SUCCESS);
    EXPECT_EQ(event.Event, DeviceEventNone);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&event);
    for (size_t i = sizeof event.Event; i < sizeof event; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(Entry(DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, nullptr), TWRC_SUCCESS);
    Source()->AnnounceDeviceEvent(DeviceEventScanReady);
    ASSERT_EQ(Entry(DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, &event), TWRC_SUCCESS);
    EXPECT_EQ(event.Event, DeviceEventScanReady);
}

TEST_F(PassThru, WithoutAScannerTheDeviceCodesAskToCheckIt) {
    // The simulator goes away before the open. The open still succeeds, and the lack of a scanner
    // shows at the first code that needs one.
    test::SourceSimulator().reset();
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    uint32_t status = 0;
    EXPECT_EQ(Send(kPassThruGetButtonStatus, &status, 4), TWRC_CHECKSTATUS);
    EXPECT_EQ(Status(), TWCC_CHECKDEVICEONLINE);
    TW_HANDLE slot = nullptr;
    EXPECT_EQ(Send(kPassThruGetShadingData, &slot, sizeof slot), TWRC_SUCCESS);
}

} // namespace
} // namespace qxds
