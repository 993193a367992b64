// A scan recorded from the simulated scanner and answered again from the
// recording alone, and what a replay does with a recording that does not fit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "EngineFixture.h"
#include "RecordingDeviceInterface.h"
#include "ReplayDeviceInterface.h"
#include "UsbResult.h"

namespace {

using qxsim::Sheet;

// mkstemp fills in the X's, so the name must be a writable array. It also creates the file, which
// is closed at once because its users open it by name; the caller removes it.
std::string TempPath() {
    char name[] = "/tmp/qxreplay-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    return name;
}

// Records a session with the simulator and then lets a test put a replay in the scanner's place
// through Open, while the path of the recording stays the same.
class ReplayScan : public EngineFixture {
public:
    // Static because the result is passed to the base constructor, before this object exists. The
    // two sheets differ in content, so pages delivered in the wrong order do not compare equal.
    static std::vector<Sheet> Sheets() {
        std::vector<Sheet> s(2);
        s[0].front = qxsim::SheetContent::Photo;
        s[1].seed = 9;
        return s;
    }
    ReplayScan() : EngineFixture(Sheets()) {}

    // The session's scanner talks to the simulator through a recorder.
    void SetUp() override {
        path = TempPath();
        // Has to be set before Open, which hands the tuning to the new scanner.
        tuning.absoluteTime = [this] { return absoluteTime.load(); };
        std::string error;
        recording = qxusb::UsbRecordWriter::create(path, &error);
        ASSERT_NE(recording, nullptr) << error;
        ASSERT_EQ(Open(std::make_shared<RecordingDeviceInterface>(std::make_shared<SimDeviceInterface>(sim),
                                                                  recording)),
                  0u);
    }
    void TearDown() override {
        EngineFixture::TearDown();
        std::remove(path.c_str());
    }

    // Ends the old session before its scanner is replaced, and sets the tuning before the new one
    // opens. After RecordBatch the old session is closed already, so FinishScan and CloseSession
    // must stand a second call.
    uint32_t Open(std::shared_ptr<USBDeviceInterface> device) {
        if (scanner != nullptr) {
            scanner->FinishScan();
            scanner->CloseSession();
        }
        SScannerDesc desc = MakeScannerRequest();
        desc.deviceInterface = std::move(device);
        scanner = std::make_unique<CKelvQX>(desc);
        scanner->SetTuning(tuning);
        return scanner->OpenSession();
    }

    // ASSERT cannot be used in a function that returns a value, so a file that does not open is
    // noted as a failure and null is returned. The callers check for null before they go on.
    std::shared_ptr<UsbReplay> ReplayOf(const std::string& file) {
        std::string error;
        auto reader = qxusb::UsbRecordReader::open(file, &error);
        EXPECT_NE(reader, nullptr) << error;
        return reader ? std::make_shared<UsbReplay>(std::move(reader), "") : nullptr;
    }

    // A two-sided colour batch in small reads and bands, so that a page is many
    // transfers and the engine's threads hand it on in pieces.
    static tagScanParam Param() {
        tagScanParam p = GrayParam();
        p.colorMode = 2;
        p.sides = 2;
        p.continuousFeed = 1;
        return p;
    }
    // The clock stands still, so that no command is sent on a timer: a replay
    // must see the requests of the recording in the same order.
    SEngineTuning SmallReads() {
        SEngineTuning t;
        t.clock = &stepped;
        // Reads of 65536 bytes against bands of 98304 bytes per side: a band is one and a half
        // reads, so the borders of the two do not coincide.
        t.chunkBytes = 64 << 10;
        t.bandBytesPerSide = 96 << 10;
        return t;
    }

    // Records a whole batch and ends the session.
    Batch RecordBatch() {
        SetTuning(SmallReads());
        Batch batch = ScanBatch(Param());
        scanner->FinishScan();
        scanner->CloseSession();
        // Asked after the session has closed, so that the answer covers its last transfers too.
        EXPECT_FALSE(recording->failed());
        return batch;
    }

    std::string path;
    // Still holds the writer while a test reads the file back, so the recorded bytes must have
    // reached the file by then.
    std::shared_ptr<qxusb::UsbRecordWriter> recording;
};

TEST_F(ReplayScan, ReplayedScanDeliversTheRecordedPagesByteForByte) {
    const Batch recorded = RecordBatch();
    // Two sheets scanned on both sides make four pages, and the empty feeder is the regular end of
    // the batch.
    ASSERT_EQ(recorded.pages.size(), 4u);
    ASSERT_EQ(recorded.end, DeviceError::kFeederEmptyEnd);

    std::shared_ptr<UsbReplay> replay = ReplayOf(path);
    ASSERT_NE(replay, nullptr);
    ASSERT_EQ(Open(std::make_shared<ReplayDeviceInterface>(replay)), 0u);
    // The replay device is given nothing but the recording, so the location has to come from
    // there.
    EXPECT_EQ(scanner->GetLocationID(), sim->config().locationId);
    const Batch replayed = ScanBatch(Param());
    scanner->FinishScan();
    scanner->CloseSession();
    // Both checks are needed: no failure means that the requests made did match, and being at the
    // end means that none was left out.
    EXPECT_EQ(replay->Failure(), "");
    EXPECT_TRUE(replay->AtEnd()) << "every recorded transfer was asked for";
    EXPECT_EQ(replayed.end, recorded.end);
    ASSERT_EQ(replayed.pages.size(), recorded.pages.size());
    for (size_t i = 0; i < recorded.pages.size(); ++i) {
        EXPECT_EQ(replayed.pages[i].width, recorded.pages[i].width) << "page " << i;
        EXPECT_EQ(replayed.pages[i].height, recorded.pages[i].height) << "page " << i;
        EXPECT_EQ(replayed.pages[i].back, recorded.pages[i].back) << "page " << i;
        // Compared inside EXPECT_TRUE so that a mismatch does not print whole pages of bytes.
        EXPECT_TRUE(replayed.pages[i].rows == recorded.pages[i].rows) << "page " << i;
    }

    // A second session finds the recording used up: its open fails, and so does
    // every transfer after it.
    EXPECT_EQ(Open(std::make_shared<ReplayDeviceInterface>(replay)), DeviceError::kNotFound);
    EXPECT_NE(replay->Failure().find("the recording has ended; the driver asks for a device open"),
              std::string::npos)
        << replay->Failure();
}

TEST_F(ReplayScan, TruncatedRecordingFailsTheScanInsteadOfHanging) {
    RecordBatch();
    const auto size = std::filesystem::file_size(path);
    // Cut inside the image data of the first sheet and inside the second's.
    for (double share : {0.3, 0.8}) {
        const std::string cut = TempPath();
        // TempPath has already created the target, so the copy must be allowed to overwrite it.
        std::filesystem::copy_file(path, cut, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(cut, uintmax_t(double(size) * share));
        std::shared_ptr<UsbReplay> replay = ReplayOf(cut);
        ASSERT_NE(replay, nullptr);
        ASSERT_EQ(Open(std::make_shared<ReplayDeviceInterface>(replay)), 0u);
        const Batch batch = ScanBatch(Param());
        EXPECT_LT(batch.pages.size(), 4u) << share;
        // Fewer pages alone would look like a smaller stack. The end must be neither 0 nor the
        // empty feeder, so that a broken scan cannot pass for a finished one.
        EXPECT_NE(batch.end, 0u) << share;
        EXPECT_NE(batch.end, DeviceError::kFeederEmptyEnd) << share;
        EXPECT_NE(replay->Failure().find("the recording ends inside"), std::string::npos)
            << share << ": " << replay->Failure();
        // Everything after the failure fails at once.
        EXPECT_NE(scanner->ExecTestUnitReady(), 0u) << share;
        std::remove(cut.c_str());
    }
}

TEST_F(ReplayScan, RequestThatDiffersFromTheRecordingFailsThatTransfer) {
    RecordBatch();
    std::shared_ptr<UsbReplay> replay = ReplayOf(path);
    ASSERT_NE(replay, nullptr);
    ASSERT_EQ(Open(std::make_shared<ReplayDeviceInterface>(replay)), 0u);
    tagScanParam other = Param();
    other.resolution = 200; // another window than the one recorded
    // The changed resolution alters the bytes written while the scan is being started, so the call
    // fails there, before any page is read.
    EXPECT_NE(scanner->StartScan(&other), 0u);
    EXPECT_NE(replay->Failure().find("the driver writes other bytes than the recording holds"),
              std::string::npos)
        << replay->Failure();
    // The failure lasts: a read that comes later gets an I/O error too, and the rest of the
    // recording stays unread.
    uint32_t length = 8;
    uint8_t bytes[8];
    EXPECT_EQ(scanner->ExecRead(length, bytes, kReadKeyStatus), DeviceError::kIOError);
    EXPECT_FALSE(replay->AtEnd());
}

TEST(ReplayOrder, TransferOfAnotherKindPipeOrLengthIsRefusedWithWhatWasRecorded) {
    const std::string path = TempPath();
    {
        // The writer lives in this block alone, so it is gone before the replays below open the
        // file.
        auto writer = qxusb::UsbRecordWriter::create(path, nullptr);
        ASSERT_NE(writer, nullptr);
        const uint8_t answer[4] = {1, 2, 3, 4};
        // One transfer on pipe 1 that asked for 8 bytes and received 4. The matching read at the
        // end of the test gets the same numbers back.
        writer->append({qxusb::UsbRecordKind::BulkIn, 1, 0, 0, 0, 8, 4}, answer);
    }
    // The message is searched for as a part of the failure text, so a case need only name the half
    // that matters to it.
    struct Case {
        const char* what;
        std::function<int32_t(UsbReplay&)> call;
        const char* message;
    };
    uint8_t buffer[16] = {};
    const Case cases[] = {
        {"a write",
         [&](UsbReplay& r) {
             uint32_t n = 0;
             return r.Write(2, buffer, 8, n);
         },
         "asks for a bulk-out transfer of 8 bytes on pipe 2 where the recording has a bulk-in transfer of 8 "
         "bytes on pipe 1"},
        {"another pipe",
         [&](UsbReplay& r) {
             uint32_t n = 8;
             return r.Read(3, buffer, n);
         },
         "on pipe 3 where"},
        {"another length",
         [&](UsbReplay& r) {
             uint32_t n = 16;
             return r.Read(1, buffer, n);
         },
         "bulk-in transfer of 16 bytes on pipe 1 where"},
        {"a halt clear", [&](UsbReplay& r) { return r.ClearHalt(1); },
         "asks for a halt clear on pipe 1 where"},
    };
    for (const Case& c : cases) {
        // A new replay for each case, because a failure lasts and would make the next case fail
        // for the wrong reason.
        UsbReplay replay(qxusb::UsbRecordReader::open(path, nullptr), "");
        EXPECT_EQ(c.call(replay), qxusb::kUsbErrorIo) << c.what;
        EXPECT_NE(replay.Failure().find(c.message), std::string::npos) << c.what << ": " << replay.Failure();
    }
    // The matching request goes through, which shows that the refusals above came from the
    // differences and not from the file. The count drops from the 8 asked for to the 4 recorded.
    UsbReplay replay(qxusb::UsbRecordReader::open(path, nullptr), "");
    uint32_t n = 8;
    EXPECT_EQ(replay.Read(1, buffer, n), 0);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_TRUE(replay.AtEnd());
    std::remove(path.c_str());
}

// The environment switches: a replay is the only scanner offered, even beside the
// simulator; a recording wraps the scanner the data source takes.
TEST(ScannerListUsb, ReplayAndRecordFromTheEnvironment) {
    const std::string path = TempPath();
    // Stays set until the end of the test, so that the replay has to win over a simulator that is
    // on offer.
    setenv("QXT72_SIMULATOR", "1", 1);
    setenv("QXT72_USB_RECORD", path.c_str(), 1);
    {
        std::unique_ptr<ScannerList> list = CDocUSBScanner::CreateScannerList(MakeScannerRequest());
        ASSERT_NE(list, nullptr);
        ASSERT_NE(dynamic_cast<RecordingDeviceInterface*>(list->front().deviceInterface.get()), nullptr);
        // The recorded session is an open, one ready test and a close. The replay below must make
        // the same calls, or transfers would be left over and AtEnd would be false.
        CKelvQX device(list->front());
        ASSERT_EQ(device.OpenSession(), 0u);
        EXPECT_EQ(device.ExecTestUnitReady(), 0u);
        device.CloseSession();
    }
    unsetenv("QXT72_USB_RECORD");
    EXPECT_EQ(UsbRecordingFromEnvironment(), nullptr) << "the recording ends with the setting";

    setenv("QXT72_USB_REPLAY", path.c_str(), 1);
    {
        std::unique_ptr<ScannerList> list = CDocUSBScanner::CreateScannerList(MakeScannerRequest());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->size(), 1u);
        ASSERT_NE(dynamic_cast<ReplayDeviceInterface*>(list->front().deviceInterface.get()), nullptr);
        CKelvQX device(list->front());
        ASSERT_EQ(device.OpenSession(), 0u);
        EXPECT_EQ(device.ExecTestUnitReady(), 0u);
        device.CloseSession();
        // This must return the replay that the device has just used; a new one would still stand
        // at the start of the recording.
        EXPECT_TRUE(UsbReplayFromEnvironment()->AtEnd());
    }
    // The setting changes without being cleared in between, so the replay of the old path must not
    // be offered again.
    setenv("QXT72_USB_REPLAY", (path + ".missing").c_str(), 1);
    EXPECT_EQ(CDocUSBScanner::CreateScannerList(MakeScannerRequest()), nullptr)
        << "a replay that cannot be read offers no scanner, not the simulator";
    // The environment belongs to the whole process, so what is left set here would reach the tests
    // that run afterwards.
    unsetenv("QXT72_USB_REPLAY");
    unsetenv("QXT72_SIMULATOR");
    std::remove(path.c_str());
}

} // namespace
