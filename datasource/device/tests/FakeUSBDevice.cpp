/*
 * Plays the far end of a USB link from queues that a test fills beforehand. Opening the interface
 * gives the driver an object that holds a reference to the FakeUSBDevice, so its pipe calls draw
 * their answers from that device and leave their log in it. Reads, writes and stall clears take
 * from the front of separate queues, so the scripts must be filled in call order. The free
 * functions build message bytes and a scanner on which OpenSession has been called.
 */
#include "FakeUSBDevice.h"

#include <algorithm>
#include <cstring>

#include "UsbResult.h"

namespace {

class FakeInterface : public USBInterfaceInterface {
public:
    // Counts up here and down in the destructor, so interfacesOpen shows whether the driver has
    // let its interface go. The device must outlive this object, which keeps a plain reference.
    explicit FakeInterface(FakeUSBDevice& device) : device_(device) { ++device_.interfacesOpen; }
    ~FakeInterface() override { --device_.interfacesOpen; }

    uint32_t GetLocationID() override { return device_.location; }

    int32_t ReadPipe(uint8_t pipeRef, uint8_t* buffer, uint32_t& size, uint32_t noDataTimeoutMs,
                     uint32_t completionTimeoutMs) override {
        device_.readPipes.push_back(pipeRef);
        device_.timeouts.push_back(noDataTimeoutMs);
        device_.timeouts.push_back(completionTimeoutMs);
        // On entry size is the room asked for, on return the bytes delivered. It is saved and then
        // zeroed so that a time-out reports no data.
        uint32_t wanted = size;
        device_.readSizes.push_back(wanted);
        size = 0;
        if (device_.replies.empty()) {
            return qxusb::kUsbErrorTimeout;
        }
        FakeUSBDevice::Reply reply = std::move(device_.replies.front());
        device_.replies.pop_front();
        size = static_cast<uint32_t>(std::min<size_t>(wanted, reply.bytes.size()));
        std::copy_n(reply.bytes.begin(), size, buffer);
        // A long reply is cut and its rest is lost with the queue entry: 12 bytes against 8 wanted
        // deliver 8 and an overflow. A scripted error goes before the overflow.
        if (reply.result == 0 && reply.bytes.size() > wanted) {
            return qxusb::kUsbErrorOverflow;
        }
        return reply.result;
    }

    int32_t WritePipe(uint8_t pipeRef, const uint8_t* buffer, uint32_t size, uint32_t& written,
                      uint32_t noDataTimeoutMs, uint32_t completionTimeoutMs) override {
        device_.writePipes.push_back(pipeRef);
        device_.timeouts.push_back(noDataTimeoutMs);
        device_.timeouts.push_back(completionTimeoutMs);
        written = size;
        // Limits and results are separate queues, so a limit of 5 on a 12-byte write logs 5 bytes
        // and still returns 0 unless a result is scripted too.
        if (!device_.writeLimits.empty()) {
            written = std::min(size, device_.writeLimits.front());
            device_.writeLimits.pop_front();
        }
        device_.written.emplace_back(buffer, buffer + written);
        int32_t result = 0;
        if (!device_.writeResults.empty()) {
            result = device_.writeResults.front();
            device_.writeResults.pop_front();
        }
        return result;
    }

    int32_t ClearPipeStallBothEnds(uint8_t pipeRef) override {
        device_.clearedPipes.push_back(pipeRef);
        int32_t result = 0;
        if (!device_.clearResults.empty()) {
            result = device_.clearResults.front();
            device_.clearResults.pop_front();
        }
        return result;
    }

private:
    FakeUSBDevice& device_;
};

} // namespace

int32_t FakeUSBDevice::USBDeviceOpen() {
    ++opens;
    return openResult;
}

int32_t FakeUSBDevice::OpenFirstInterface(std::unique_ptr<USBInterfaceInterface>& interface) {
    // Without an interface the call still returns 0 and leaves the pointer null, so the caller has
    // to look at the pointer.
    interface.reset();
    if (hasInterface) {
        interface = std::make_unique<FakeInterface>(*this);
    }
    return 0;
}

void FakeUSBDevice::respond(uint32_t status, uint32_t value) {
    Bytes r(8);
    // The status keeps the host's byte order while the value is sent high byte first: 0x01020304
    // becomes 01 02 03 04.
    std::memcpy(r.data(), &status, 4);
    r[4] = value >> 24;
    r[5] = value >> 16;
    r[6] = value >> 8;
    r[7] = value;
    replyBytes(r);
}

std::unique_ptr<CKelvQX> OpenKelvQX(const std::shared_ptr<FakeUSBDevice>& device) {
    SScannerDesc desc = MakeScannerRequest();
    desc.deviceInterface = device;
    auto scanner = std::make_unique<CKelvQX>(desc);
    scanner->OpenSession();
    return scanner;
}

Bytes CommandHeader() {
    return {0x00, 0x00, 0x00, 0x14, 0x00, 0x01, 0x90, 0x00, 0x00, 0x00, 0x00, 0x00};
}

Bytes DataHeader(uint32_t payloadLength) {
    // The length leaves out its own four bytes but counts the other 8 of the header: a payload of
    // 4 gives 12, in a container of 16 bytes.
    uint32_t length = payloadLength + 8;
    return {uint8_t(length >> 24),
            uint8_t(length >> 16),
            uint8_t(length >> 8),
            uint8_t(length),
            0x00,
            0x02,
            0xB0,
            0x00,
            0x00,
            0x00,
            0x00,
            0x00};
}

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}
