// A recording of a USB device's traffic in a small binary format of our own:
// every open, control and bulk transfer with its direction, pipe, request,
// length, bytes and result, so that a session can be answered again later
// without the device.
//
// Layout, little-endian: a 16-byte file header ("QXUSBREC", version 1, a zero
// word), then one record after another, each a 16-byte header
//     kind (1 byte), pipe (1), control request (1), flags (1), result (int32),
//     length (uint32: bytes asked to move), moved (uint32: bytes moved)
// and its bytes: for a bulk-in transfer the `moved` bytes received, for a
// bulk-out transfer the `length` bytes offered.  A recording is outside input:
// the reader checks every field before it trusts it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace qxusb {

enum class UsbRecordKind : uint8_t {
    DeviceOpen = 1,
    // flags bit 0: an interface was found; length: its location id.
    InterfaceOpen = 2,
    BulkIn = 3,
    BulkOut = 4,
    // CLEAR_FEATURE(ENDPOINT_HALT) on a pipe, a control transfer.
    ClearHalt = 5,
};

constexpr uint8_t kUsbRequestClearFeature = 1;
constexpr uint8_t kUsbRecordInterfaceFound = 1;
// No transfer of the driver moves more than the 24-bit length of a READ; a record
// that claims more is damaged.
constexpr uint32_t kUsbRecordMaxBytes = 64u << 20;
constexpr size_t kUsbRecordFileHeaderSize = 16;
constexpr size_t kUsbRecordHeaderSize = 16;

struct UsbRecord {
    UsbRecordKind kind = UsbRecordKind::DeviceOpen;
    uint8_t pipe = 0;
    uint8_t request = 0;
    uint8_t flags = 0;
    int32_t result = 0;
    uint32_t length = 0;
    uint32_t moved = 0;
};

// Bytes that follow a record's header.
uint32_t UsbRecordPayloadSize(const UsbRecord& record);
// "bulk-in", "bulk-out", ... for messages.
const char* UsbRecordKindName(UsbRecordKind kind);

// Appends records to a file.  Shared by every session of a process, so calls are
// serialised.  A failed write is reported once and ends the recording; it never
// changes what the device answered.
class UsbRecordWriter {
public:
    // Creates or empties `path` (mode 0600: it holds the scanned pages) and holds a
    // lock on it: a second writer of the same file, in any process, is refused.
    static std::unique_ptr<UsbRecordWriter> create(const std::string& path, std::string* error);
    ~UsbRecordWriter();
    UsbRecordWriter(const UsbRecordWriter&) = delete;
    UsbRecordWriter& operator=(const UsbRecordWriter&) = delete;

    // `bytes` holds UsbRecordPayloadSize(record) bytes.
    bool append(const UsbRecord& record, const uint8_t* bytes);
    bool failed() const;

private:
    UsbRecordWriter(std::FILE* file, std::string path);
    mutable std::mutex mutex_;
    std::FILE* file_;
    std::string path_;
    bool failed_ = false;
};

// Reads records one at a time, the bytes of each straight into the caller's buffer.
class UsbRecordReader {
public:
    enum class Status { Record, End, Broken };

    static std::unique_ptr<UsbRecordReader> open(const std::string& path, std::string* error);
    // Takes `file` over; its size bounds every record.
    static std::unique_ptr<UsbRecordReader> fromFile(std::FILE* file, std::string* error);
    ~UsbRecordReader();
    UsbRecordReader(const UsbRecordReader&) = delete;
    UsbRecordReader& operator=(const UsbRecordReader&) = delete;

    // The next record's header, checked; its bytes must then be taken with
    // `payload` or `skip` before the next call.  After Broken, `error` says why.
    Status next(UsbRecord& record);
    bool payload(uint8_t* to);
    bool skip();
    const std::string& error() const { return error_; }
    // Every record read, with its bytes.
    bool atEnd() const { return error_.empty() && pending_ == 0 && offset_ == size_; }
    // Records read so far, counted from 1 (for messages).
    uint64_t index() const { return index_; }

private:
    UsbRecordReader(std::FILE* file, uint64_t size);
    Status broken(std::string why);
    std::FILE* file_;
    uint64_t size_;
    uint64_t offset_ = kUsbRecordFileHeaderSize;
    uint32_t pending_ = 0;
    uint64_t index_ = 0;
    std::string error_;
};

} // namespace qxusb
