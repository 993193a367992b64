/*
 * Writes USB traffic to a file as fixed-size headers with optional payloads, and reads it back
 * with checks. The writer locks and empties the file, puts down the file header and then appends
 * under a mutex until the first failed write. The reader checks the file header once and then
 * keeps offset_ in step with the file position: next takes a record header and leaves the payload
 * size in pending_, and payload or skip uses that up. The first error text stays in error_ and
 * ends the reading.
 */
#include "UsbRecording.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "foundation/ByteOrder.h"

namespace qxusb {

namespace {

constexpr char kMagic[8] = {'Q', 'X', 'U', 'S', 'B', 'R', 'E', 'C'};
constexpr uint32_t kVersion = 1;

bool isTransfer(UsbRecordKind kind) {
    return kind == UsbRecordKind::BulkIn || kind == UsbRecordKind::BulkOut;
}

// A range check is enough while the kinds are consecutive, 1 to 5; a new last kind must move the
// upper bound.
bool knownKind(uint8_t kind) {
    return kind >= uint8_t(UsbRecordKind::DeviceOpen) && kind <= uint8_t(UsbRecordKind::ClearHalt);
}

} // namespace

// Writer and reader both size the payload here, so they agree on where the next record starts. A
// bulk-in that asked for 4096 bytes and got 3 stores 3; a bulk-out that offered 12 stores 12,
// however many moved.
uint32_t UsbRecordPayloadSize(const UsbRecord& record) {
    switch (record.kind) {
    case UsbRecordKind::BulkIn:
        return record.moved;
    case UsbRecordKind::BulkOut:
        return record.length;
    default:
        return 0;
    }
}

const char* UsbRecordKindName(UsbRecordKind kind) {
    switch (kind) {
    case UsbRecordKind::DeviceOpen:
        return "device open";
    case UsbRecordKind::InterfaceOpen:
        return "interface open";
    case UsbRecordKind::BulkIn:
        return "bulk-in transfer";
    case UsbRecordKind::BulkOut:
        return "bulk-out transfer";
    case UsbRecordKind::ClearHalt:
        return "halt clear";
    }
    return "unknown record";
}

// --- writing -------------------------------------------------------------------------

UsbRecordWriter::UsbRecordWriter(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}

UsbRecordWriter::~UsbRecordWriter() {
    std::fclose(file_);
}

std::unique_ptr<UsbRecordWriter> UsbRecordWriter::create(const std::string& path, std::string* error) {
    // A process started by a recording one (the agent by the application) inherits
    // the setting: the lock keeps it from emptying and interleaving the same file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (error != nullptr) {
            *error = "another process records into " + path;
        }
        return nullptr;
    }
    // The file is emptied only once the lock is held, so a refused writer leaves the other's
    // recording whole. This is why the open above does not truncate.
    std::FILE* file = fd >= 0 && ftruncate(fd, 0) == 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        if (error != nullptr) {
            *error = "cannot write " + path + ": " + std::strerror(errno);
        }
        // No stream has taken the descriptor over yet. The message is built before the close,
        // which may change errno.
        if (fd >= 0) {
            ::close(fd);
        }
        return nullptr;
    }
    uint8_t header[kUsbRecordFileHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    qx::bytes::putLe32(header + 8, kVersion);
    // From here the writer owns the stream, so a failed header write closes it on return.
    std::unique_ptr<UsbRecordWriter> writer(new UsbRecordWriter(file, path));
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header || std::fflush(file) != 0) {
        if (error != nullptr) {
            *error = "cannot write " + path + ": " + std::strerror(errno);
        }
        return nullptr;
    }
    return writer;
}

bool UsbRecordWriter::append(const UsbRecord& record, const uint8_t* bytes) {
    std::lock_guard lock(mutex_);
    // After a partly written record nothing more may follow: the reader would take the new bytes
    // for the rest of the torn one.
    if (failed_) {
        return false;
    }
    uint8_t header[kUsbRecordHeaderSize];
    header[0] = uint8_t(record.kind);
    header[1] = record.pipe;
    header[2] = record.request;
    header[3] = record.flags;
    // The sign survives as two's complement bits: -9 is stored as F7 FF FF FF, and the reader
    // casts it back.
    qx::bytes::putLe32(header + 4, uint32_t(record.result));
    qx::bytes::putLe32(header + 8, record.length);
    qx::bytes::putLe32(header + 12, record.moved);
    const uint32_t size = UsbRecordPayloadSize(record);
    // Flushed per record, so that a process that dies leaves every transfer before it.
    const bool ok = std::fwrite(header, 1, sizeof header, file_) == sizeof header &&
                    (size == 0 || std::fwrite(bytes, 1, size, file_) == size) && std::fflush(file_) == 0;
    if (!ok) {
        failed_ = true;
        std::fprintf(stderr, "QXT72_USB_RECORD: writing %s failed (%s); the recording ends here\n",
                     path_.c_str(), std::strerror(errno));
    }
    return ok;
}

bool UsbRecordWriter::failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

// --- reading -------------------------------------------------------------------------

UsbRecordReader::UsbRecordReader(std::FILE* file, uint64_t size) : file_(file), size_(size) {}

UsbRecordReader::~UsbRecordReader() {
    std::fclose(file_);
}

std::unique_ptr<UsbRecordReader> UsbRecordReader::open(const std::string& path, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        if (error != nullptr) {
            *error = "cannot read " + path + ": " + std::strerror(errno);
        }
        return nullptr;
    }
    std::unique_ptr<UsbRecordReader> reader = fromFile(file, error);
    if (!reader && error != nullptr) {
        *error = path + ": " + *error;
    }
    return reader;
}

std::unique_ptr<UsbRecordReader> UsbRecordReader::fromFile(std::FILE* file, std::string* error) {
    // The stream belongs to this function from the start, so each refusal closes it.
    auto fail = [&](const char* why) {
        std::fclose(file);
        if (error != nullptr) {
            *error = why;
        }
        return nullptr;
    };
    // The size from seeking, so that a file in memory (fmemopen) reads too.
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return fail("not a file that can be read");
    }
    const long size = std::ftell(file);
    uint8_t header[kUsbRecordFileHeaderSize];
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0 ||
        std::fread(header, 1, sizeof header, file) != sizeof header ||
        std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        return fail("not a USB recording");
    }
    if (qx::bytes::getLe32(header + 8) != kVersion) {
        return fail("a USB recording of another version");
    }
    // The stream now stands just after the file header, at the value offset_ starts with.
    return std::unique_ptr<UsbRecordReader>(new UsbRecordReader(file, uint64_t(size)));
}

// A non-empty error_ is what marks the reader as broken; next tests it first and atEnd is false
// from then on.
UsbRecordReader::Status UsbRecordReader::broken(std::string why) {
    error_ = "record " + std::to_string(index_) + ": " + std::move(why);
    return Status::Broken;
}

UsbRecordReader::Status UsbRecordReader::next(UsbRecord& record) {
    if (!error_.empty()) {
        return Status::Broken;
    }
    // Bytes the caller left are passed over here, or they would be read as a header.
    if (pending_ != 0 && !skip()) {
        return Status::Broken;
    }
    // The end counts as clean only exactly between two records. Nothing changes here, so further
    // calls answer End again.
    if (offset_ == size_) {
        return Status::End;
    }
    // Counted before the checks, so that an error names the record being read.
    ++index_;
    uint8_t header[kUsbRecordHeaderSize];
    // The subtraction cannot wrap: headers and payloads are both checked against the rest of the
    // file before offset_ moves past them.
    if (size_ - offset_ < sizeof header || std::fread(header, 1, sizeof header, file_) != sizeof header) {
        return broken("the recording ends inside a record's header");
    }
    offset_ += sizeof header;
    if (!knownKind(header[0])) {
        return broken("unknown kind " + std::to_string(header[0]));
    }
    record.kind = UsbRecordKind(header[0]);
    record.pipe = header[1];
    record.request = header[2];
    record.flags = header[3];
    record.result = int32_t(qx::bytes::getLe32(header + 4));
    record.length = qx::bytes::getLe32(header + 8);
    record.moved = qx::bytes::getLe32(header + 12);
    if (isTransfer(record.kind)) {
        // With moved no greater than length, a buffer of length bytes holds the payload of either
        // direction.
        if (record.moved > record.length) {
            return broken("moves more bytes than it asked for");
        }
        if (record.length > kUsbRecordMaxBytes) {
            return broken("a transfer of " + std::to_string(record.length) + " bytes");
        }
    } else if (record.moved != 0) {
        return broken("a " + std::string(UsbRecordKindName(record.kind)) + " that moves bytes");
    }
    const uint32_t size = UsbRecordPayloadSize(record);
    if (size > size_ - offset_) {
        return broken("the recording ends inside the bytes of a " +
                      std::string(UsbRecordKindName(record.kind)));
    }
    pending_ = size;
    return Status::Record;
}

bool UsbRecordReader::payload(uint8_t* to) {
    // A second call for the same record finds nothing pending, leaves the buffer alone and returns
    // true.
    const uint32_t size = pending_;
    pending_ = 0;
    if (size != 0 && std::fread(to, 1, size, file_) != size) {
        broken("the recording could not be read");
        return false;
    }
    offset_ += size;
    return true;
}

bool UsbRecordReader::skip() {
    const uint32_t size = pending_;
    pending_ = 0;
    // Seeking beyond the end of a file can succeed, so a cut payload is caught by the size check
    // in next, not here.
    if (size != 0 && std::fseek(file_, long(size), SEEK_CUR) != 0) {
        broken("the recording could not be read");
        return false;
    }
    offset_ += size;
    return true;
}

} // namespace qxusb
