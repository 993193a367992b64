/*
 * Turns 17-byte commands into calls on the driver and supplies the USB devices those calls run
 * over. One device answers each transfer from the fuzzer's input; the other forwards to a real or
 * simulated device and records the traffic. Commands and transfer answers share a single input
 * stream, so a command's records are consumed while it runs, before the next command is read. The
 * packing functions and RunDeviceCommand must agree on the argument offsets, because seeds written
 * by one side are read by the other.
 */
#include "DeviceScript.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qxfuzz {

namespace {

// Reads of a fuzzed command are kept to a size that a run can fill.
constexpr uint32_t kMaxReadLength = 0x20000;

// Assembles the value lowest byte first: bytes 0x34, 0x12 give 0x1234. Nothing is checked here, so
// callers keep at + bytes within the 16 arguments and bytes at 4 or less.
uint32_t ArgWord(const DeviceCommand& c, size_t at, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i)
        v |= uint32_t(c.args[at + i]) << (8 * i);
    return v;
}

// Inverse of ArgWord. Bits above the given width are dropped, so -1 put into two bytes becomes
// 0xff, 0xff.
void PutArg(DeviceCommand& c, size_t at, uint32_t v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        c.args[at + i] = uint8_t(v >> (8 * i));
}

// Holds the caller's input by reference: each transfer advances the same position from which the
// next command will be read, and the input must outlive the interface.
class FuzzedInterface : public USBInterfaceInterface {
public:
    explicit FuzzedInterface(FuzzInput& in) : mIn(in) {}
    uint32_t GetLocationID() override { return 0x01100000; }
    int32_t ReadPipe(uint8_t, uint8_t* buffer, uint32_t& size, uint32_t, uint32_t) override {
        const uint8_t control = mIn.u8();
        int32_t result = kTransferResults[control & 7];
        // The whole record is taken even when it exceeds the buffer, which keeps the stream
        // aligned on the next record.
        const std::vector<uint8_t> bytes = mIn.bytes(mIn.u16());
        const uint32_t got = std::min<uint32_t>(size, uint32_t(bytes.size()));
        std::copy_n(bytes.begin(), got, buffer);
        // With room for 4 bytes and a record of 6, 4 are copied and success turns into overflow. A
        // failure chosen by the control byte is left as it is.
        if (result == qxusb::kUsbSuccess && bytes.size() > size)
            result = qxusb::kUsbErrorOverflow;
        size = got;
        return result;
    }
    int32_t WritePipe(uint8_t, const uint8_t*, uint32_t size, uint32_t& written, uint32_t,
                      uint32_t) override {
        const uint8_t control = mIn.u8();
        // Bit 3 is independent of the result bits, so a short write can still report success; a
        // size of 5 then moves 2.
        written = (control & 8) != 0 ? size / 2 : size;
        return kTransferResults[control & 7];
    }
    int32_t ClearPipeStallBothEnds(uint8_t) override { return kTransferResults[mIn.u8() & 7]; }

private:
    FuzzInput& mIn;
};

// Opening and closing use up no input and opening succeeds, so the stream is spent on commands and
// transfers alone.
class FuzzedDevice : public USBDeviceInterface {
public:
    explicit FuzzedDevice(FuzzInput& in) : mIn(in) {}
    int32_t USBDeviceOpen() override { return 0; }
    void USBDeviceClose() override {}
    int32_t OpenFirstInterface(std::unique_ptr<USBInterfaceInterface>& interface) override {
        interface = std::make_unique<FuzzedInterface>(mIn);
        return 0;
    }

private:
    FuzzInput& mIn;
};

// Forwards each transfer and keeps two records: the device's answer in mOut, in the layout
// FuzzedInterface reads, and the host's request in mWire. Both outputs are references and must
// outlive the interface.
class RecordingInterface : public USBInterfaceInterface {
public:
    RecordingInterface(std::unique_ptr<USBInterfaceInterface> inner, FuzzOutput& out, FuzzOutput& wire)
        : mInner(std::move(inner)), mOut(out), mWire(wire) {}
    uint32_t GetLocationID() override { return mInner->GetLocationID(); }
    int32_t ReadPipe(uint8_t pipe, uint8_t* buffer, uint32_t& size, uint32_t a, uint32_t b) override {
        // Seeds hold reads that fit a record; the simulator is asked for no more.
        size = std::min<uint32_t>(size, 0xffff);
        // The request is noted before the call, since size is overwritten with the count received.
        // Lengths are stored less one, so 1 to 65535 become 0 to 65534; a zero-length read has no
        // such form and leaves only its answer record.
        if (size > 0) {
            mWire.u8(1);
            mWire.u16(uint16_t(size - 1));
        }
        const int32_t result = mInner->ReadPipe(pipe, buffer, size, a, b);
        mOut.u8(TransferControl(result));
        mOut.u16(uint16_t(size));
        mOut.bytes(buffer, size);
        return result;
    }
    int32_t WritePipe(uint8_t pipe, const uint8_t* buffer, uint32_t size, uint32_t& written, uint32_t a,
                      uint32_t b) override {
        // The device gets the full write, but the record holds at most 65535 bytes because its
        // length field has 16 bits.
        mWire.u8(0);
        mWire.u16(uint16_t(std::min<uint32_t>(size, 0xffff)));
        mWire.bytes(buffer, std::min<uint32_t>(size, 0xffff));
        const int32_t result = mInner->WritePipe(pipe, buffer, size, written, a, b);
        // Bit 3 says only that the write fell short, not by how much: 3 of 10 bytes written is
        // replayed as 5.
        mOut.u8(uint8_t(TransferControl(result) | (written < size ? 8 : 0)));
        return result;
    }
    int32_t ClearPipeStallBothEnds(uint8_t pipe) override {
        mWire.u8(pipe == 1 ? 2 | 4 : 2);
        const int32_t result = mInner->ClearPipeStallBothEnds(pipe);
        mOut.u8(TransferControl(result));
        return result;
    }

private:
    std::unique_ptr<USBInterfaceInterface> mInner;
    FuzzOutput& mOut;
    FuzzOutput& mWire;
};

class RecordingDevice : public USBDeviceInterface {
public:
    RecordingDevice(std::shared_ptr<USBDeviceInterface> inner, FuzzOutput& out, FuzzOutput& wire)
        : mInner(std::move(inner)), mOut(out), mWire(wire) {}
    int32_t USBDeviceOpen() override { return mInner->USBDeviceOpen(); }
    void USBDeviceClose() override { mInner->USBDeviceClose(); }
    // The inner interface is wrapped whenever one was delivered, whatever the result says;
    // otherwise the caller's pointer ends up null.
    int32_t OpenFirstInterface(std::unique_ptr<USBInterfaceInterface>& interface) override {
        std::unique_ptr<USBInterfaceInterface> inner;
        const int32_t result = mInner->OpenFirstInterface(inner);
        interface.reset();
        if (inner)
            interface = std::make_unique<RecordingInterface>(std::move(inner), mOut, mWire);
        return result;
    }

private:
    std::shared_ptr<USBDeviceInterface> mInner;
    FuzzOutput& mOut;
    FuzzOutput& mWire;
};

} // namespace

// Left and top are sign-extended while width and length are not: the bytes 0xff, 0xff mean -1 for
// left but 65535 for width. WindowCommand uses the same offsets, so change the two together.
SScanWindow WindowOf(const DeviceCommand& c) {
    SScanWindow w;
    w.identifier = c.args[0];
    w.xResolution = uint16_t(ArgWord(c, 1, 2));
    w.yResolution = uint16_t(ArgWord(c, 3, 2));
    w.left = int16_t(ArgWord(c, 5, 2));
    w.top = int16_t(ArgWord(c, 7, 2));
    w.width = int32_t(ArgWord(c, 9, 2));
    w.length = int32_t(ArgWord(c, 11, 2));
    w.composition = c.args[13];
    w.bitsPerPixel = c.args[14];
    w.further1 = c.args[15];
    return w;
}

// Positions and sizes keep only their low 16 bits: a left of -5 is stored as 0xfffb and restored
// by WindowOf, whereas a width of 65536 would come back as 0.
DeviceCommand WindowCommand(const SScanWindow& w) {
    DeviceCommand c{kOpSetWindow};
    PutArg(c, 0, w.identifier, 1);
    PutArg(c, 1, w.xResolution, 2);
    PutArg(c, 3, w.yResolution, 2);
    PutArg(c, 5, uint32_t(w.left), 2);
    PutArg(c, 7, uint32_t(w.top), 2);
    PutArg(c, 9, uint32_t(w.width), 2);
    PutArg(c, 11, uint32_t(w.length), 2);
    c.args[13] = w.composition;
    c.args[14] = w.bitsPerPixel;
    c.args[15] = w.further1;
    return c;
}

// The length has three bytes, but RunDeviceCommand reduces it modulo kMaxReadLength + 1, so only
// lengths up to 0x20000 are replayed unchanged.
DeviceCommand ReadCommand(uint32_t kind, uint32_t length) {
    DeviceCommand c{kOpRead};
    PutArg(c, 0, kind, 1);
    PutArg(c, 1, length, 3);
    return c;
}

// The address keeps all 32 bits; the length is limited as in ReadCommand.
DeviceCommand MemoryCommand(uint32_t address, uint32_t length) {
    DeviceCommand c{kOpGetMemory};
    PutArg(c, 0, address, 4);
    PutArg(c, 4, length, 3);
    return c;
}

// Maps a result back to its index in kTransferResults. One that is not in the table becomes 7, the
// entry for other errors.
uint8_t TransferControl(int32_t result) {
    const auto* at = std::find(std::begin(kTransferResults), std::end(kTransferResults), result);
    return at == std::end(kTransferResults) ? 7 : uint8_t(at - std::begin(kTransferResults));
}

// The operation byte is stored unreduced, and an exhausted input fills the rest with zeros, so a
// cut-off command still runs.
DeviceCommand ReadDeviceCommand(FuzzInput& in) {
    DeviceCommand c;
    c.op = in.u8();
    for (uint8_t& a : c.args)
        a = in.u8();
    return c;
}

void WriteDeviceCommand(FuzzOutput& out, const DeviceCommand& command) {
    out.u8(command.op);
    out.bytes(command.args, sizeof command.args);
}

// The modulo gives every operation byte a case: with 20 operations, 29 runs kOpRead. Arguments are
// narrowed per case, while output values of the driver calls are discarded; only the return code
// matters afterwards.
void RunDeviceCommand(CKelvQX& scanner, const DeviceCommand& c) {
    uint32_t code = 0;
    switch (c.op % kDeviceOpCount) {
    case kOpTestUnitReady:
        code = scanner.ExecTestUnitReady();
        break;
    case kOpRequestSense: {
        uint32_t sense = 0, information = 0;
        bool endOfMedium = false;
        code = scanner.ExecRequestSense(&sense, &endOfMedium, &information);
        break;
    }
    case kOpInquiry: {
        char vendor[kInquiryVendorSize], product[kInquiryProductSize], revision[kInquiryRevisionSize];
        uint8_t type = 0;
        code = scanner.ExecInquiry(vendor, product, revision, &type);
        break;
    }
    case kOpInquiryEx: {
        SDeviceCapabilty capability{};
        code = scanner.ExecInquiryEx(&capability);
        break;
    }
    case kOpReserveUnit:
        code = scanner.ExecReserveUnit();
        break;
    case kOpReleaseUnit:
        code = scanner.ExecReleaseUnit();
        break;
    case kOpSetWindow:
        code = scanner.ExecSetWindow(WindowOf(c));
        break;
    case kOpGetWindow: {
        SScanWindow window;
        window.identifier = c.args[0];
        code = scanner.ExecGetWindow(window);
        break;
    }
    case kOpScan:
        code = scanner.ExecScan(c.args[0], c.args + 1);
        break;
    case kOpRead: {
        // A length of 0x20000 is kept and 0x20001 wraps to 0. The buffer has at least one byte, so
        // a zero-length read still passes a valid pointer.
        uint32_t length = ArgWord(c, 1, 3) % (kMaxReadLength + 1);
        std::vector<uint8_t> buffer(std::max<uint32_t>(length, 1));
        code = scanner.ExecRead(length, buffer.data(), c.args[0] % 10);
        break;
    }
    case kOpSend: {
        // Only the size, 0 to 1023, comes from the command; the payload is a constant fill.
        const std::vector<uint8_t> data(ArgWord(c, 1, 2) % 1024, 0x5a);
        code = scanner.ExecSend(uint32_t(data.size()), data.data(), c.args[0] % 10);
        break;
    }
    case kOpDefineScanMode: {
        SScanModeParam mode;
        // Arguments 0 to 10 are used in order: mode, three flags, value, a two-byte word and four
        // bytes.
        mode.mode = c.args[0] % 4;
        std::memcpy(mode.flags, c.args + 1, 3);
        mode.value = c.args[4];
        mode.word = uint16_t(ArgWord(c, 5, 2));
        std::memcpy(mode.bytes, c.args + 7, 4);
        code = scanner.ExecDefineScanMode(mode);
        break;
    }
    case kOpSetScanParameter: {
        SScanParameter parameter;
        // The kind is held to 0 to 7; of argument 9 only the lowest bit counts.
        parameter.kind = c.args[0] % 8;
        std::memcpy(parameter.flags, c.args + 1, 4);
        parameter.values[0] = uint16_t(ArgWord(c, 5, 2));
        parameter.values[1] = uint16_t(ArgWord(c, 7, 2));
        code = scanner.ExecSetScanParameter(parameter, c.args[9] & 1);
        break;
    }
    case kOpObjectPosition:
        code = scanner.ExecObjectPosition(c.args[0] % 4);
        break;
    case kOpStopBatch:
        code = scanner.ExecStopBatch();
        break;
    case kOpGetScannerStatus: {
        bool a = false, b = false;
        code = scanner.ExecGetScannerStatus(&a, &b);
        break;
    }
    case kOpSetAdjustData: {
        SAdjustInfo front, back;
        // Bytes 0 to 2 are the front gains and 3 to 5 the back ones.
        std::memcpy(front.gain, c.args, 3);
        std::memcpy(back.gain, c.args + 3, 3);
        code = scanner.ExecSetAdjustData(front, back);
        break;
    }
    case kOpGetMemory: {
        // The length is bounded as for kOpRead, but the address is passed on with any 32-bit
        // value.
        const uint32_t length = ArgWord(c, 4, 3) % (kMaxReadLength + 1);
        std::vector<uint8_t> buffer(std::max<uint32_t>(length, 1));
        code = scanner.ExecGetMemory(ArgWord(c, 0, 4), length, buffer.data());
        break;
    }
    case kOpErrorClear:
        code = scanner.ExecErrorClear();
        break;
    case kOpGetResponse: {
        uint32_t value = 0;
        code = scanner.GetResponse(&value);
        break;
    }
    }
    // Recovery runs within the same command, so any transfers it makes take their answers from the
    // input before the next command does.
    if (code != 0)
        scanner.ApplyRecovery(code);
}

// The device keeps a reference to in, which must outlive it and the interfaces it opens.
std::shared_ptr<USBDeviceInterface> MakeFuzzedDevice(FuzzInput& in) {
    return std::make_shared<FuzzedDevice>(in);
}

// Shares ownership of the wrapped device but only refers to out and wire, which the caller keeps
// alive.
std::shared_ptr<USBDeviceInterface> MakeRecordingDevice(std::shared_ptr<USBDeviceInterface> device,
                                                        FuzzOutput& out, FuzzOutput& wire) {
    return std::make_shared<RecordingDevice>(std::move(device), out, wire);
}

} // namespace qxfuzz
