/*
 * Runs the recording's writer and reader against a real temporary file that the fixture makes and
 * removes for each test. writeSession puts down five records at fixed offsets; one test reads them
 * back, and the damage tests load the file's bytes, patch or cut a copy, store it and expect the
 * reader to refuse it with a fitting reason. The last test covers the writer's lock and a path
 * that cannot be created.
 */
#include "UsbRecording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using qxusb::UsbRecord;
using qxusb::UsbRecordKind;
using qxusb::UsbRecordReader;
using qxusb::UsbRecordWriter;
using Bytes = std::vector<uint8_t>;

class UsbRecording : public ::testing::Test {
protected:
    void SetUp() override {
        // mkstemp writes the final name over the X's, so this has to be a writable array.
        char name[] = "/tmp/qxusbrec-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        // Only the name is needed, as the writer opens the file itself.
        close(fd);
        path = name;
    }
    void TearDown() override { std::remove(path.c_str()); }

    Bytes fileBytes() const {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void setFileBytes(const Bytes& bytes) const {
        // Truncating matters for the cut cases: a shorter copy must not keep the old tail.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // One record of each kind, the transfers with bytes.
    void writeSession() const {
        // The resulting layout, which other tests rely on: file header at 0, device open at 16,
        // interface open at 32, bulk-out at 48 with its bytes from 64, bulk-in at 76 with its
        // bytes from 92, halt clear at 95, end at 111.
        std::string error;
        auto writer = UsbRecordWriter::create(path, &error);
        ASSERT_NE(writer, nullptr) << error;
        const Bytes command = {0x0C, 0, 0, 0, 1, 0, 0x12, 0, 0, 0, 0x60, 0};
        const Bytes answer = {0xFF, 0xD8, 0xFF};
        ASSERT_TRUE(writer->append({UsbRecordKind::DeviceOpen, 0, 0, 0, 0, 0, 0}, nullptr));
        // Here length carries a location id, bus 2 with ports 1 and 3, and no bytes follow the
        // header.
        ASSERT_TRUE(writer->append({UsbRecordKind::InterfaceOpen, 0, 0, 1, 0, 0x02130000, 0}, nullptr));
        ASSERT_TRUE(writer->append({UsbRecordKind::BulkOut, 2, 0, 0, 0, uint32_t(command.size()), 12},
                                   command.data()));
        // A short read that failed part way keeps its bytes.
        ASSERT_TRUE(writer->append({UsbRecordKind::BulkIn, 1, 0, 0, -9, 4096, uint32_t(answer.size())},
                                   answer.data()));
        ASSERT_TRUE(writer->append({UsbRecordKind::ClearHalt, 1, qxusb::kUsbRequestClearFeature, 0, 0, 0, 0},
                                   nullptr));
    }

    std::string path;
};

// One payload is left unread and another is taken, so both ways past a record's bytes are run.
TEST_F(UsbRecording, EveryKindReadsBackAsWritten) {
    writeSession();
    std::string error;
    auto reader = UsbRecordReader::open(path, &error);
    ASSERT_NE(reader, nullptr) << error;
    UsbRecord r;

    ASSERT_EQ(reader->next(r), UsbRecordReader::Status::Record);
    EXPECT_EQ(r.kind, UsbRecordKind::DeviceOpen);

    ASSERT_EQ(reader->next(r), UsbRecordReader::Status::Record);
    EXPECT_EQ(r.kind, UsbRecordKind::InterfaceOpen);
    EXPECT_EQ(r.flags, 1);
    EXPECT_EQ(r.length, 0x02130000u);

    ASSERT_EQ(reader->next(r), UsbRecordReader::Status::Record);
    EXPECT_EQ(r.kind, UsbRecordKind::BulkOut);
    EXPECT_EQ(r.pipe, 2);
    EXPECT_EQ(r.length, 12u);
    // Its bytes are skipped when the next record is asked for.

    ASSERT_EQ(reader->next(r), UsbRecordReader::Status::Record);
    EXPECT_EQ(r.kind, UsbRecordKind::BulkIn);
    EXPECT_EQ(r.result, -9);
    EXPECT_EQ(r.length, 4096u);
    ASSERT_EQ(r.moved, 3u);
    // Sized by the 3 bytes moved, not by the 4096 asked for.
    uint8_t got[3] = {};
    ASSERT_TRUE(reader->payload(got));
    EXPECT_EQ(Bytes(got, got + 3), (Bytes{0xFF, 0xD8, 0xFF}));

    ASSERT_EQ(reader->next(r), UsbRecordReader::Status::Record);
    EXPECT_EQ(r.kind, UsbRecordKind::ClearHalt);
    EXPECT_EQ(r.pipe, 1);
    EXPECT_EQ(r.request, qxusb::kUsbRequestClearFeature);

    EXPECT_EQ(reader->next(r), UsbRecordReader::Status::End);
    // Asked twice, because End must be repeatable and must not raise the record count.
    EXPECT_EQ(reader->next(r), UsbRecordReader::Status::End);
    EXPECT_EQ(reader->index(), 5u);
}

TEST_F(UsbRecording, FilesThatAreNoRecordingAreRefused) {
    writeSession();
    const Bytes good = fileBytes();
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        const char* error;
    };
    const Case cases[] = {
        {"magic", 0, 'X', "not a USB recording"},
        {"version", 8, 2, "another version"},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so that only one byte differs from a good file.
        Bytes bad = good;
        bad[c.at] = c.value;
        setFileBytes(bad);
        std::string error;
        EXPECT_EQ(UsbRecordReader::open(path, &error), nullptr) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
    // Ten bytes still hold the whole magic; the refusal comes from the short read of the 16-byte
    // header.
    setFileBytes(Bytes(good.begin(), good.begin() + 10));
    std::string error;
    EXPECT_EQ(UsbRecordReader::open(path, &error), nullptr) << "header cut short";
    EXPECT_EQ(UsbRecordReader::open(path + ".missing", &error), nullptr);
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// Damage to the third record (the 12-byte bulk-out at offset 48): every length is
// checked against the rest of the file before anything is read or allocated.
TEST_F(UsbRecording, DamagedRecordsBreakTheReaderWithAReason) {
    writeSession();
    const Bytes good = fileBytes();
    // The first two records have no bytes, so the third starts after the file header and two
    // record headers.
    constexpr size_t kThird = 16 + 2 * 16;
    struct Case {
        const char* what;
        size_t cutTo;            // 0: keep the whole file
        std::vector<Bytes> puts; // offset (2 bytes, little-endian) then the bytes
        const char* error;
    };
    // Builds one patch: at(60, {13}) gives {60, 0, 13}, which writes 13 to byte 60, the low byte
    // of the third record's moved field.
    auto at = [](size_t offset, Bytes bytes) {
        bytes.insert(bytes.begin(), {uint8_t(offset), uint8_t(offset >> 8)});
        return bytes;
    };
    // The two lengths meet different checks. Bytes 0, 0, 0, 0x10 read as 0x10000000, which is 256
    // MiB and above the 64 MiB limit; 0xFF, 0xFF, 0x0F, 0 read as 1048575, which is within the
    // limit but more than the file has left. The halt clear case changes only the kind, so the
    // moved count of 12 stays behind and is refused.
    const Case cases[] = {
        {"cut in the header", kThird + 7, {}, "inside a record's header"},
        {"cut in the bytes", kThird + 16 + 5, {}, "inside the bytes of a bulk-out"},
        {"unknown kind", 0, {at(kThird, {9})}, "unknown kind 9"},
        {"length above any transfer", 0, {at(kThird + 8, {0, 0, 0, 0x10})}, "transfer of"},
        {"length far beyond the file", 0, {at(kThird + 8, {0xFF, 0xFF, 0x0F, 0})}, "inside the bytes"},
        {"moved above length", 0, {at(kThird + 12, {13})}, "more bytes than it asked for"},
        {"a halt clear with bytes", 0, {at(kThird, {5})}, "halt clear that moves bytes"},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        if (c.cutTo != 0) {
            bad.resize(c.cutTo);
        }
        for (const Bytes& put : c.puts) {
            const size_t offset = put[0] | put[1] << 8;
            std::copy(put.begin() + 2, put.end(), bad.begin() + long(offset));
        }
        setFileBytes(bad);
        std::string error;
        auto reader = UsbRecordReader::open(path, &error);
        ASSERT_NE(reader, nullptr) << c.what << ": " << error;
        UsbRecord r;
        // The two records before the damage must still read normally.
        ASSERT_EQ(reader->next(r), UsbRecordReader::Status::Record) << c.what;
        ASSERT_EQ(reader->next(r), UsbRecordReader::Status::Record) << c.what;
        EXPECT_EQ(reader->next(r), UsbRecordReader::Status::Broken) << c.what;
        // The broken record is counted too, hence 3 and not 2.
        EXPECT_NE(reader->error().find("record 3"), std::string::npos) << c.what << ": " << reader->error();
        EXPECT_NE(reader->error().find(c.error), std::string::npos) << c.what << ": " << reader->error();
        EXPECT_EQ(reader->next(r), UsbRecordReader::Status::Broken) << c.what << ": stays broken";
    }
}

TEST_F(UsbRecording, ASecondWriterOrAMissingFolderIsRefused) {
    std::string error;
    auto first = UsbRecordWriter::create(path, &error);
    ASSERT_NE(first, nullptr) << error;
    ASSERT_TRUE(first->append({UsbRecordKind::DeviceOpen, 0, 0, 0, 0, 0, 0}, nullptr));
    // The lock belongs to the opened file and not to the process, so a second open in this same
    // process is refused like one from elsewhere.
    EXPECT_EQ(UsbRecordWriter::create(path, &error), nullptr);
    EXPECT_NE(error.find("another process records into"), std::string::npos) << error;
    // One file header and one record, 32 bytes, show that the refused writer did not empty the
    // file.
    EXPECT_EQ(fileBytes().size(), qxusb::kUsbRecordFileHeaderSize + qxusb::kUsbRecordHeaderSize)
        << "the first recording is left whole";
    // Destroying the writer closes the file, which gives up the lock.
    first.reset();
    EXPECT_NE(UsbRecordWriter::create(path, &error), nullptr) << "free again once the first has ended";

    // This fails in the open itself, before any locking, and so gives the other message.
    EXPECT_EQ(UsbRecordWriter::create("/nonexistent-folder/x.qxusb", &error), nullptr);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

} // namespace
