// A USB recording as the replaying device reads it (QXT72_USB_REPLAY names
// such a file). Input: the recording's bytes. The harness asks the replay for
// exactly what each record holds, so a well-formed file is answered to its
// end and a damaged one must fail with a message, never read or write out of
// bounds.
#include <cstdio>
#include <vector>

#include "ReplayDeviceInterface.h"
#include "UsbRecording.h"

namespace {

constexpr int kMaxRecords = 256;

std::unique_ptr<qxusb::UsbRecordReader> ReaderOf(const uint8_t* data, size_t size) {
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    return file != nullptr ? qxusb::UsbRecordReader::fromFile(file, nullptr) : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536)
        return 0;
    std::unique_ptr<qxusb::UsbRecordReader> script = ReaderOf(data, size);
    std::unique_ptr<qxusb::UsbRecordReader> answers = ReaderOf(data, size);
    if (!script || !answers)
        return 0;
    UsbReplay replay(std::move(answers), "");
    std::vector<uint8_t> bytes, buffer;
    qxusb::UsbRecord r;
    for (int i = 0; i < kMaxRecords && script->next(r) == qxusb::UsbRecordReader::Status::Record; ++i) {
        bytes.assign(qxusb::UsbRecordPayloadSize(r), 0);
        if (!script->payload(bytes.data()))
            break;
        switch (r.kind) {
        case qxusb::UsbRecordKind::DeviceOpen:
            replay.Open();
            break;
        case qxusb::UsbRecordKind::InterfaceOpen: {
            bool found = false;
            uint32_t location = 0;
            replay.OpenInterface(found, location);
            break;
        }
        case qxusb::UsbRecordKind::BulkIn: {
            buffer.assign(r.length, 0);
            uint32_t length = r.length;
            replay.Read(r.pipe, buffer.data(), length);
            if (length > r.length)
                __builtin_trap();
            break;
        }
        case qxusb::UsbRecordKind::BulkOut: {
            uint32_t written = 0;
            replay.Write(r.pipe, bytes.data(), r.length, written);
            break;
        }
        case qxusb::UsbRecordKind::ClearHalt:
            replay.ClearHalt(r.pipe);
            break;
        }
    }
    // Whatever is left, and a request after the end, fail at once.
    uint32_t length = 4;
    uint8_t four[4];
    replay.Read(1, four, length);
    replay.Failure();
    return 0;
}
