// A scripted USB device for the transport and protocol tests: it records every
// bulk-out transfer byte for byte and answers bulk-in transfers from a queue.  An
// empty queue answers a time-out at once, so no test can wait on it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "CKelvQX.h"
#include "USBDeviceInterface.h"

using Bytes = std::vector<uint8_t>;

class FakeUSBDevice : public USBDeviceInterface {
public:
    struct Reply {
        Bytes bytes;
        int32_t result = 0;
    };

    int32_t USBDeviceOpen() override;
    void USBDeviceClose() override { ++closes; }
    int32_t OpenFirstInterface(std::unique_ptr<USBInterfaceInterface>& interface) override;

    // An 8-byte response: status word as sent, then the big-endian value.
    void respond(uint32_t status = 0, uint32_t value = 0);
    void replyBytes(Bytes bytes) { replies.push_back({std::move(bytes), 0}); }
    void replyError(int32_t result) { replies.push_back({{}, result}); }

    // Settings of the device.
    bool hasInterface = true;
    int32_t openResult = 0;
    uint32_t location = 0x02130000;
    std::deque<int32_t> writeResults; // per write, 0 when empty
    std::deque<uint32_t> writeLimits; // bytes a write moves before it ends, all when empty
    std::deque<int32_t> clearResults; // per pipe cleared, 0 when empty
    std::deque<Reply> replies;

    // What happened.
    std::vector<Bytes> written;
    std::vector<uint8_t> readPipes;
    std::vector<uint32_t> readSizes;
    std::vector<uint8_t> writePipes;
    std::vector<uint8_t> clearedPipes;
    std::vector<uint32_t> timeouts;
    int opens = 0;
    int closes = 0;
    int interfacesOpen = 0;
};

// A device made from a descriptor holding `device`, its session open.
std::unique_ptr<CKelvQX> OpenKelvQX(const std::shared_ptr<FakeUSBDevice>& device);

// The 12-byte header of a command container and of a data container.
Bytes CommandHeader();
Bytes DataHeader(uint32_t payloadLength);
Bytes Concat(const Bytes& a, const Bytes& b);
