/*
 * Calls go to the wrapped device or interface first and are recorded afterwards, so a record can
 * hold the result and the byte count that came back. The device wrapper hands out interface
 * wrappers that share its writer, which puts opens and the transfers that follow them into one
 * sequence. The caller gets the inner result unchanged, and what append does has no influence on
 * it. UsbRecordingFromEnvironment supplies the writer and keeps it between calls.
 */
#include "RecordingDeviceInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

using qxusb::UsbRecord;
using qxusb::UsbRecordKind;

namespace {

class RecordingInterface : public USBInterfaceInterface {
public:
    RecordingInterface(std::unique_ptr<USBInterfaceInterface> interface,
                       std::shared_ptr<qxusb::UsbRecordWriter> recording)
        : interface_(std::move(interface)), recording_(std::move(recording)) {}

    uint32_t GetLocationID() override { return interface_->GetLocationID(); }

    int32_t ReadPipe(uint8_t pipeRef, uint8_t* buffer, uint32_t& size, uint32_t noDataTimeoutMs,
                     uint32_t completionTimeoutMs) override {
        // The inner call overwrites size with the count it read, so the requested length is saved
        // first; replay matches on that length.
        const uint32_t wanted = size;
        const int32_t result =
            interface_->ReadPipe(pipeRef, buffer, size, noDataTimeoutMs, completionTimeoutMs);
        // A device that claims more than was asked for is recorded as far as the buffer goes.
        const uint32_t moved = std::min(size, wanted);
        // With 512 bytes asked for and 600 claimed, the record says length 512 and moved 512,
        // while the caller still sees 600 in size.
        recording_->append({UsbRecordKind::BulkIn, pipeRef, 0, 0, result, wanted, moved}, buffer);
        return result;
    }

    int32_t WritePipe(uint8_t pipeRef, const uint8_t* buffer, uint32_t size, uint32_t& written,
                      uint32_t noDataTimeoutMs, uint32_t completionTimeoutMs) override {
        const int32_t result =
            interface_->WritePipe(pipeRef, buffer, size, written, noDataTimeoutMs, completionTimeoutMs);
        // The length is what the driver wanted to send, and moved is how much went out. A write of
        // 512 that stopped after 64 is recorded as 512 and 64.
        recording_->append({UsbRecordKind::BulkOut, pipeRef, 0, 0, result, size, std::min(written, size)},
                           buffer);
        return result;
    }

    int32_t ClearPipeStallBothEnds(uint8_t pipeRef) override {
        const int32_t result = interface_->ClearPipeStallBothEnds(pipeRef);
        recording_->append(
            {UsbRecordKind::ClearHalt, pipeRef, qxusb::kUsbRequestClearFeature, 0, result, 0, 0}, nullptr);
        return result;
    }

private:
    std::unique_ptr<USBInterfaceInterface> interface_;
    std::shared_ptr<qxusb::UsbRecordWriter> recording_;
};

} // namespace

RecordingDeviceInterface::RecordingDeviceInterface(std::shared_ptr<USBDeviceInterface> device,
                                                   std::shared_ptr<qxusb::UsbRecordWriter> recording)
    : device_(std::move(device)), recording_(std::move(recording)) {}

int32_t RecordingDeviceInterface::USBDeviceOpen() {
    const int32_t result = device_->USBDeviceOpen();
    recording_->append({UsbRecordKind::DeviceOpen, 0, 0, 0, result, 0, 0}, nullptr);
    return result;
}

// A close leaves no record; the replay's close takes none either, so the two sequences stay in
// step.
void RecordingDeviceInterface::USBDeviceClose() {
    device_->USBDeviceClose();
}

int32_t RecordingDeviceInterface::OpenFirstInterface(std::unique_ptr<USBInterfaceInterface>& interface) {
    std::unique_ptr<USBInterfaceInterface> opened;
    const int32_t result = device_->OpenFirstInterface(opened);
    UsbRecord record{UsbRecordKind::InterfaceOpen, 0, 0, 0, result, 0, 0};
    if (opened) {
        record.flags = qxusb::kUsbRecordInterfaceFound;
        // An open moves no data, so the length field is free to carry the location ID, which
        // OpenInterface in the replay reads back from there.
        record.length = opened->GetLocationID();
        interface = std::make_unique<RecordingInterface>(std::move(opened), recording_);
    } else {
        // Without an opened interface the caller's pointer is emptied, and the record goes out
        // without the found flag.
        interface.reset();
    }
    recording_->append(record, nullptr);
    return result;
}

std::shared_ptr<qxusb::UsbRecordWriter> UsbRecordingFromEnvironment() {
    static std::mutex mutex;
    static std::shared_ptr<qxusb::UsbRecordWriter> recording;
    static std::string madeFor;
    std::lock_guard lock(mutex);
    const char* setting = std::getenv("QXT72_USB_RECORD");
    const std::string path = setting != nullptr ? setting : "";
    // The path is remembered before the file is created, so a path that fails is reported once and
    // not tried again until the setting changes. An unset variable counts as an empty path, which
    // equals the initial madeFor.
    if (path != madeFor) {
        // This drops the reference held here; devices made earlier keep their own reference to the
        // previous writer.
        recording.reset();
        madeFor = path;
        if (!path.empty()) {
            std::string error;
            recording = qxusb::UsbRecordWriter::create(path, &error);
            if (!recording) {
                std::fprintf(stderr, "QXT72_USB_RECORD: %s\n", error.c_str());
            }
        }
    }
    return recording;
}
