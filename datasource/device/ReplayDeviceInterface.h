// A USB device interface that answers the driver from a recording instead of a
// scanner: each open, transfer and halt clear must be the one recorded next (same
// kind and pipe, same length, for a bulk-out the same bytes) and gets the recorded
// answer.  A recording that has ended, is damaged, or holds something else there
// fails that transfer and every later one at once, with a message that says where.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "USBDeviceInterface.h"
#include "UsbRecording.h"

// The place in a recording, shared by the device and its interfaces (and by every
// session of a process that replays one file).
class UsbReplay {
public:
    // `name` prefixes the message printed on the first failure; empty prints none.
    UsbReplay(std::unique_ptr<qxusb::UsbRecordReader> reader, std::string name);

    int32_t Open();
    int32_t OpenInterface(bool& found, uint32_t& location);
    int32_t Read(uint8_t pipeRef, uint8_t* buffer, uint32_t& size);
    int32_t Write(uint8_t pipeRef, const uint8_t* buffer, uint32_t size, uint32_t& written);
    int32_t ClearHalt(uint8_t pipeRef);

    // Why the replay stopped matching; empty while it matches.
    std::string Failure() const;
    // Whether every record has been answered.
    bool AtEnd();

private:
    // Takes the next record when it is of this kind, pipe and length; else fails.
    bool Take(qxusb::UsbRecordKind kind, uint8_t pipe, uint32_t length, qxusb::UsbRecord& record);
    int32_t Fail(int32_t code, std::string why);

    mutable std::mutex mutex_;
    std::unique_ptr<qxusb::UsbRecordReader> reader_;
    std::string name_;
    std::string failure_;
    int32_t failureCode_ = 0;
    std::vector<uint8_t> scratch_;
};

class ReplayDeviceInterface : public USBDeviceInterface {
public:
    explicit ReplayDeviceInterface(std::shared_ptr<UsbReplay> replay);

    int32_t USBDeviceOpen() override;
    void USBDeviceClose() override {}
    int32_t OpenFirstInterface(std::unique_ptr<USBInterfaceInterface>& interface) override;

private:
    std::shared_ptr<UsbReplay> replay_;
};

// The process's replay while QXT72_USB_REPLAY names a recording, else null (and a
// message when the file cannot be read).  Kept while the setting stays as it was.
// `requested` tells whether the setting names a file, readable or not.
std::shared_ptr<UsbReplay> UsbReplayFromEnvironment(bool* requested = nullptr);
