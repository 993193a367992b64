// A device of the model class on its own simulated scanner, session open, with
// what the scan tests share: small scan settings, a fake absolute clock, and a
// loop that takes a whole batch the way the data source does.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "CKelvQX.h"
#include "DeviceError.h"
#include "SimDeviceInterface.h"

// Opcodes of the commands the tests look for in the traffic.
inline constexpr uint8_t kOpTestUnitReady = 0x00;
inline constexpr uint8_t kOpInquiry = 0x12;
inline constexpr uint8_t kOpScan = 0x1B;
inline constexpr uint8_t kOpSetWindow = 0x24;
inline constexpr uint8_t kOpRead = 0x28;
inline constexpr uint8_t kOpSend = 0x2A;
inline constexpr uint8_t kOpObjectPosition = 0x31;
inline constexpr uint8_t kOpStopBatch = 0xD8;
inline constexpr uint8_t kOpSetAdjustData = 0xE1;
inline constexpr uint8_t kOpSetScanParameter = 0xE5;

// A clock that only moves when the test moves it; a wait on it waits for a
// notification, so a thread that waits for time stays put until the test advances.
class SteppedClock final : public qx::foundation::Clock {
public:
    double now() const override { return now_.load(); }
    void advance(double seconds) { now_.store(now_.load() + seconds); }
    void waitUntil(double, std::condition_variable& cv, std::unique_lock<std::mutex>& lock) override {
        cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    void sleepFor(double) override {}

private:
    std::atomic<double> now_{1000.0};
};

struct DeliveredPage {
    uint32_t width = 0, height = 0, bytesPerRow = 0, colorKind = 0;
    bool back = false;
    std::vector<uint8_t> rows;
};

struct Batch {
    std::vector<DeliveredPage> pages;
    uint32_t end = 0; // what ScanPage answered last
};

class EngineFixture : public ::testing::Test {
public:
    explicit EngineFixture(std::vector<qxsim::Sheet> sheets = {qxsim::Sheet{}, qxsim::Sheet{}},
                           qxsim::SimConfig config = {})
        : sim(std::make_shared<qxsim::SimScanner>(std::move(sheets), std::move(config))) {}

    void SetUp() override {
        SScannerDesc desc = MakeScannerRequest();
        desc.deviceInterface = std::make_shared<SimDeviceInterface>(sim);
        scanner = std::make_unique<CKelvQX>(desc);
        tuning.absoluteTime = [this] { return absoluteTime.load(); };
        scanner->SetTuning(tuning);
        ASSERT_EQ(scanner->OpenSession(), 0u);
    }

    void TearDown() override {
        if (scanner != nullptr) {
            scanner->FinishScan();
            scanner->CloseSession();
        }
    }

    // A gray Letter page at 150 dpi with the scanner's own tone: the stages it
    // runs are the page making and cut-out only.
    static tagScanParam GrayParam() {
        tagScanParam p;
        p.resolution = 150;
        p.width = 10200;
        p.length = 13200;
        p.colorMode = 1;
        p.dataOrientation = 1;
        p.brightnessFront = p.brightnessBack = 128;
        p.contrastFront = p.contrastBack = 4;
        return p;
    }

    void SetTuning(const SEngineTuning& t) {
        tuning = t;
        tuning.absoluteTime = [this] { return absoluteTime.load(); };
        scanner->SetTuning(tuning);
    }

    // Reads the page ScanPage announced, in strips as a memory transfer would.
    DeliveredPage ReadPage(const tagScanParam& p) {
        DeliveredPage page;
        std::shared_ptr<SImageData> image = scanner->FirstImage();
        EXPECT_NE(image, nullptr);
        page.width = static_cast<uint32_t>(p.pageWidth);
        page.height = static_cast<uint32_t>(p.pageHeight);
        page.colorKind = static_cast<uint32_t>(p.pageColorKind);
        page.bytesPerRow = image != nullptr ? image->bytesPerRow : 0;
        page.back = image != nullptr && image->back != 0;
        page.rows.resize(static_cast<size_t>(page.bytesPerRow) * page.height);
        uint32_t done = 0;
        while (done < page.height) {
            uint32_t lines = std::min<uint32_t>(page.height - done, 500);
            if (scanner->ReadLines(page.rows.data() + static_cast<size_t>(done) * page.bytesPerRow,
                                   page.bytesPerRow, lines) != 0 ||
                lines == 0) {
                break;
            }
            done += lines;
        }
        EXPECT_EQ(done, page.height);
        return page;
    }

    // StartScan, then pages until ScanPage answers anything but a page.
    // `afterPage` runs after each delivered page with the count so far.
    Batch ScanBatch(tagScanParam p, size_t maxPages = 16, const std::function<void(size_t)>& afterPage = {}) {
        Batch batch;
        batch.end = scanner->StartScan(&p);
        if (batch.end != 0) {
            return batch;
        }
        while (batch.pages.size() < maxPages) {
            tagScanParam page = p;
            batch.end = scanner->ScanPage(&page);
            if (batch.end != 0 && batch.end != DeviceError::kEndOfBatch) {
                break;
            }
            batch.pages.push_back(ReadPage(page));
            scanner->ScanComplete();
            if (afterPage) {
                afterPage(batch.pages.size());
            }
            if (batch.end == DeviceError::kEndOfBatch) {
                break;
            }
        }
        return batch;
    }

    size_t CountCommand(uint8_t opcode) const { return sim->count(opcode); }

    SteppedClock stepped; // outlives the scanner's threads
    std::shared_ptr<qxsim::SimScanner> sim;
    std::unique_ptr<CKelvQX> scanner;
    SEngineTuning tuning;
    std::atomic<double> absoluteTime{800000000.0};
};
