/*
 * Answers USB calls from a reader that moves forward one record at a time. The device and
 * interface classes hold no position of their own: they forward to a shared UsbReplay, whose
 * public methods lock its mutex and then call Take to fetch and check the next record. Because of
 * that shared position, the driver must make its calls in the recorded order. The first failure is
 * stored with its code, and from then on Take refuses without reading further.
 */
#include "ReplayDeviceInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "UsbResult.h"

using qxusb::UsbRecord;
using qxusb::UsbRecordKind;

namespace {

// Builds both halves of a mismatch message, the driver's request and the recorded one. Length
// appears for bulk transfers, and the pipe for those and halt clears, since an open has neither.
std::string Describe(UsbRecordKind kind, uint8_t pipe, std::optional<uint32_t> length) {
    std::string text = std::string("a ") + qxusb::UsbRecordKindName(kind);
    if (kind == UsbRecordKind::BulkIn || kind == UsbRecordKind::BulkOut) {
        text += " of " + std::to_string(length.value_or(0)) + " bytes";
    }
    if (kind == UsbRecordKind::BulkIn || kind == UsbRecordKind::BulkOut || kind == UsbRecordKind::ClearHalt) {
        text += " on pipe " + std::to_string(pipe);
    }
    return text;
}

class ReplayInterface : public USBInterfaceInterface {
public:
    ReplayInterface(std::shared_ptr<UsbReplay> replay, uint32_t location)
        : replay_(std::move(replay)), location_(location) {}

    uint32_t GetLocationID() override { return location_; }

    // The timeouts are ignored: the answer comes from the recording, so there is no device to wait
    // for.
    int32_t ReadPipe(uint8_t pipeRef, uint8_t* buffer, uint32_t& size, uint32_t, uint32_t) override {
        return replay_->Read(pipeRef, buffer, size);
    }

    int32_t WritePipe(uint8_t pipeRef, const uint8_t* buffer, uint32_t size, uint32_t& written, uint32_t,
                      uint32_t) override {
        return replay_->Write(pipeRef, buffer, size, written);
    }

    int32_t ClearPipeStallBothEnds(uint8_t pipeRef) override { return replay_->ClearHalt(pipeRef); }

private:
    std::shared_ptr<UsbReplay> replay_;
    uint32_t location_;
};

} // namespace

UsbReplay::UsbReplay(std::unique_ptr<qxusb::UsbRecordReader> reader, std::string name)
    : reader_(std::move(reader)), name_(std::move(name)) {}

// Stores the reason and returns the code, so a caller can fail and return in one statement. A
// non-empty failure_ is what marks the replay as stopped, so `why` must not be empty.
int32_t UsbReplay::Fail(int32_t code, std::string why) {
    failure_ = std::move(why);
    failureCode_ = code;
    if (!name_.empty()) {
        std::fprintf(stderr, "%s: %s\n", name_.c_str(), failure_.c_str());
    }
    return code;
}

// The caller must hold mutex_. A record that does not match has already been consumed, but the
// stored failure keeps later calls from going on behind it.
bool UsbReplay::Take(UsbRecordKind kind, uint8_t pipe, uint32_t length, UsbRecord& record) {
    if (!failure_.empty()) {
        return false;
    }
    // An interface open carries its location in the length: it is not compared.
    const std::optional<uint32_t> compared =
        kind == UsbRecordKind::InterfaceOpen ? std::nullopt : std::optional<uint32_t>(length);
    switch (reader_->next(record)) {
    case qxusb::UsbRecordReader::Status::End:
        Fail(qxusb::kUsbErrorNoDevice,
             "the recording has ended; the driver asks for " + Describe(kind, pipe, compared));
        return false;
    case qxusb::UsbRecordReader::Status::Broken:
        Fail(qxusb::kUsbErrorIo, reader_->error());
        return false;
    case qxusb::UsbRecordReader::Status::Record:
        break;
    }
    // Lengths are compared as requested, not as moved: a read of 512 that returned 64 matches a
    // new request for 512, but not one for 64.
    if (record.kind != kind || record.pipe != pipe || (compared && record.length != *compared)) {
        const bool transfer = record.kind == UsbRecordKind::BulkIn || record.kind == UsbRecordKind::BulkOut;
        Fail(qxusb::kUsbErrorIo,
             "record " + std::to_string(reader_->index()) + ": the driver asks for " +
                 Describe(kind, pipe, compared) + " where the recording has " +
                 Describe(record.kind, record.pipe,
                          transfer ? std::optional<uint32_t>(record.length) : std::nullopt));
        return false;
    }
    return true;
}

int32_t UsbReplay::Open() {
    std::lock_guard lock(mutex_);
    UsbRecord record;
    // When Take fails, failureCode_ holds the code of the first failure, so later calls return
    // that same code.
    return Take(UsbRecordKind::DeviceOpen, 0, 0, record) ? record.result : failureCode_;
}

int32_t UsbReplay::OpenInterface(bool& found, uint32_t& location) {
    std::lock_guard lock(mutex_);
    // Both outputs are cleared first, so a failed match reports no interface.
    found = false;
    location = 0;
    UsbRecord record;
    if (!Take(UsbRecordKind::InterfaceOpen, 0, 0, record)) {
        return failureCode_;
    }
    found = (record.flags & qxusb::kUsbRecordInterfaceFound) != 0;
    location = record.length;
    return record.result;
}

int32_t UsbReplay::Read(uint8_t pipeRef, uint8_t* buffer, uint32_t& size) {
    std::lock_guard lock(mutex_);
    const uint32_t wanted = size;
    // The count stays 0 unless the record matches and its payload can be read.
    size = 0;
    UsbRecord record;
    if (!Take(UsbRecordKind::BulkIn, pipeRef, wanted, record)) {
        return failureCode_;
    }
    // The payload goes straight into the caller's buffer, after Take has matched the recorded
    // request length against the buffer's size.
    if (!reader_->payload(buffer)) {
        return Fail(qxusb::kUsbErrorIo, reader_->error());
    }
    // Count and result are returned as recorded, so a transfer that failed on the device fails
    // here in the same way without stopping the replay.
    size = record.moved;
    return record.result;
}

int32_t UsbReplay::Write(uint8_t pipeRef, const uint8_t* buffer, uint32_t size, uint32_t& written) {
    std::lock_guard lock(mutex_);
    written = 0;
    UsbRecord record;
    if (!Take(UsbRecordKind::BulkOut, pipeRef, size, record)) {
        return failureCode_;
    }
    // The buffer is a member so that its storage can be reused between writes; the lock keeps
    // other calls off it.
    scratch_.resize(size);
    if (!reader_->payload(scratch_.data())) {
        return Fail(qxusb::kUsbErrorIo, reader_->error());
    }
    // An empty write skips memcmp, which requires valid pointers even for a length of 0.
    if (size != 0 && std::memcmp(scratch_.data(), buffer, size) != 0) {
        // Finds the first differing byte, counted from 0: if bytes 0 to 2 of 8 agree and the next
        // does not, the message says byte 3 of 8.
        const auto recorded = std::mismatch(scratch_.begin(), scratch_.end(), buffer).first;
        return Fail(qxusb::kUsbErrorIo,
                    "record " + std::to_string(reader_->index()) +
                        ": the driver writes other bytes than the recording holds, from byte " +
                        std::to_string(recorded - scratch_.begin()) + " of " + std::to_string(size) + " on");
    }
    // May be less than size when the recorded write was short, although the comparison above
    // covered the full request.
    written = record.moved;
    return record.result;
}

int32_t UsbReplay::ClearHalt(uint8_t pipeRef) {
    std::lock_guard lock(mutex_);
    UsbRecord record;
    return Take(UsbRecordKind::ClearHalt, pipeRef, 0, record) ? record.result : failureCode_;
}

std::string UsbReplay::Failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

bool UsbReplay::AtEnd() {
    std::lock_guard lock(mutex_);
    // A replay that stopped on a failure is not at its end, even if the record that failed was the
    // last one.
    return failure_.empty() && reader_->atEnd();
}

ReplayDeviceInterface::ReplayDeviceInterface(std::shared_ptr<UsbReplay> replay)
    : replay_(std::move(replay)) {}

int32_t ReplayDeviceInterface::USBDeviceOpen() {
    return replay_->Open();
}

int32_t ReplayDeviceInterface::OpenFirstInterface(std::unique_ptr<USBInterfaceInterface>& interface) {
    interface.reset();
    bool found = false;
    uint32_t location = 0;
    const int32_t result = replay_->OpenInterface(found, location);
    // The found flag decides whether an interface is made, independently of the result, which is
    // passed on as recorded.
    if (found) {
        interface = std::make_unique<ReplayInterface>(replay_, location);
    }
    return result;
}

std::shared_ptr<UsbReplay> UsbReplayFromEnvironment(bool* requested) {
    static std::mutex mutex;
    static std::shared_ptr<UsbReplay> replay;
    static std::string madeFor;
    std::lock_guard lock(mutex);
    const char* setting = std::getenv("QXT72_USB_REPLAY");
    const std::string path = setting != nullptr ? setting : "";
    if (requested != nullptr) {
        *requested = !path.empty();
    }
    // While the path stays the same, callers share one replay and continue at its current
    // position. A changed path starts at the first record of the new file. A file that could not
    // be opened is not tried again until the setting changes, and null is returned meanwhile.
    if (path != madeFor) {
        replay.reset();
        madeFor = path;
        if (!path.empty()) {
            std::string error;
            std::unique_ptr<qxusb::UsbRecordReader> reader = qxusb::UsbRecordReader::open(path, &error);
            if (reader) {
                replay = std::make_shared<UsbReplay>(std::move(reader), "QXT72_USB_REPLAY");
            } else {
                std::fprintf(stderr, "QXT72_USB_REPLAY: %s\n", error.c_str());
            }
        }
    }
    return replay;
}
