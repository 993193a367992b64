/*
 * Turns fuzz input into pass-through records and back, and plays them against a data source that
 * talks to a device the harness supplies. Opening installs a factory for that source and parks the
 * device in a file-level pointer, which scanner setup picks up while the source opens. Records can
 * then be run one after another until closing puts the ordinary factory back. A reply outside the
 * expected return codes aborts the process, which the fuzzer reports as a crash.
 */
#include "PassThruScript.h"

#include "CKelvQX.h"
#include "KelvQXDS.h"
#include "ScannerDesc.h"
#include "SourceWorld.h"
#include "twain/TwainHandle.h"

#include <cstdlib>
#include <cstring>

namespace qxfuzz {

namespace {

// The factory takes no arguments, so the device travels through here. It is set only while
// OpenPassThruSource runs; a scanner setup at any other time finds it null and fails.
std::shared_ptr<USBDeviceInterface> gNextDevice;

// The scanner's data source with the harness's device in place of the USB scanner.
class CGivenDeviceSource : public qxds::CKelvQXDS {
public:
    bool SetupScanner() override {
        if (!gNextDevice)
            return false;
        SScannerDesc desc = MakeScannerRequest();
        desc.deviceInterface = gNextDevice;
        mDevice = std::make_unique<CKelvQX>(desc);
        return mDevice->OpenSession() == 0;
    }
    void TerminateScanner() override {
        if (mDevice)
            mDevice->CloseSession();
        mDevice.reset();
    }
};

qxds::CKelvQXDS* Source() {
    return static_cast<qxds::CKelvQXDS*>(qxds::CDataSource::CurrentDataSource());
}

} // namespace

PassThruRecord ReadPassThruRecord(FuzzInput& in) {
    PassThruRecord record;
    record.kind = uint8_t(in.u8() % kRecordKindCount);
    if (record.kind != kRecordPassThru)
        return record;
    const uint8_t selector = in.u8();
    // Selectors 0 to 10 index the table, so 3 gives kPassThruGetShadingData; 11 and above read a
    // 32-bit code from the input.
    record.code = selector < std::size(kPassThruCodes) ? kPassThruCodes[selector] : in.u32();
    record.commandBytes = in.u8();
    record.payload = in.u8() % 3;
    // The modulus is 257, so 256 stays reachable: 256 is kept and 257 becomes 0.
    const uint16_t dataBytes = in.u16() % (kMaxPassThruData + 1);
    record.data = in.bytes(dataBytes);
    // What the input lacks reads as zero, as everywhere else.
    record.data.resize(dataBytes, 0);
    return record;
}

void WritePassThruRecord(FuzzOutput& out, const PassThruRecord& record) {
    out.u8(record.kind);
    if (record.kind != kRecordPassThru)
        return;
    // 0xFF lies beyond the table, so the reader takes it as the sign that a raw 32-bit code
    // follows. The field order here must match ReadPassThruRecord.
    uint8_t selector = 0xFF;
    for (size_t i = 0; i < std::size(kPassThruCodes); ++i)
        if (kPassThruCodes[i] == record.code)
            selector = uint8_t(i);
    out.u8(selector);
    if (selector == 0xFF)
        out.u32(record.code);
    out.u8(record.commandBytes);
    out.u8(record.payload);
    out.u16(uint16_t(record.data.size()));
    out.bytes(record.data);
}

bool OpenPassThruSource(std::shared_ptr<USBDeviceInterface> device) {
    PrepareSourceWorld();
    qxds::CDataSource::SetFactory(
        []() -> std::unique_ptr<qxds::CDataSource> { return std::make_unique<CGivenDeviceSource>(); });
    gNextDevice = std::move(device);
    const bool opened = OpenSource() == TWRC_SUCCESS;
    gNextDevice.reset();
    // A failed open is closed here, but the harness's factory stays installed until the next
    // ClosePassThruSource.
    if (!opened)
        CloseSource();
    return opened;
}

void ClosePassThruSource() {
    CloseSource();
    qxds::CDataSource::SetFactory(
        []() -> std::unique_ptr<qxds::CDataSource> { return std::make_unique<qxds::CKelvQXDS>(); });
}

void RunPassThruRecord(const PassThruRecord& record) {
    if (record.kind == kRecordDeviceEvent) {
        TW_DEVICEEVENT event{};
        if (SourceEntry(DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, &event) != TWRC_SUCCESS)
            std::abort();
        return;
    }
    if (record.kind == kRecordIdleEvent) {
        Source()->AnnounceDeviceEvent(DeviceEventIdle);
        return;
    }
    TW_UINT32 code = record.code;
    std::vector<uint8_t> buffer = record.data;
    // With any other code, a handle payload falls through to the plain buffer below.
    const bool asHandle = record.payload == kPayloadHandle && code == kPassThruSetShadingData;
    const TwHandleOwner handle(asHandle ? HandleOf(buffer) : nullptr);
    TW_PASSTHRU request{};
    request.pCommand = &code;
    request.CommandBytes = record.commandBytes;
    request.DataBytes = TW_UINT32(buffer.size());
    // The buffer is as long as DataBytes says, as an application's must be.
    if (asHandle) {
        request.pData = handle.get();
    } else if (record.payload != kPayloadNull) {
        request.pData = buffer.empty() ? nullptr : buffer.data();
    }
    const TW_UINT16 rc = SourceEntry(DG_CONTROL, DAT_PASSTHRU, MSG_PASSTHRU, &request);
    if (rc != TWRC_SUCCESS && rc != TWRC_FAILURE && rc != TWRC_CHECKSTATUS)
        std::abort();
    if (rc == TWRC_SUCCESS && code == kPassThruGetShadingData && request.pData != nullptr) {
        // The new handle is the caller's to dispose of.
        TW_HANDLE given = nullptr;
        std::memcpy(&given, request.pData, sizeof given);
        twHandleDispose(given);
    }
}

} // namespace qxfuzz
