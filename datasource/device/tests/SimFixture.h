// A device of the model class running on its own simulated scanner, session open.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CKelvQX.h"
#include "SimDeviceInterface.h"

class SimFixture : public ::testing::Test {
public:
    explicit SimFixture(qxsim::SimConfig config = {})
        : sim(std::make_shared<qxsim::SimScanner>(qxsim::builtInSheets(), std::move(config))) {}

    void SetUp() override {
        SScannerDesc desc = MakeScannerRequest();
        desc.deviceInterface = std::make_shared<SimDeviceInterface>(sim);
        scanner = std::make_unique<CKelvQX>(desc);
        ASSERT_EQ(scanner->OpenSession(), 0u);
    }

    // A small gray front window over the whole belt.
    static SScanWindow PageWindow(uint8_t id = 0) {
        SScanWindow w;
        w.identifier = id;
        w.xResolution = w.yResolution = 100;
        w.width = 10208;
        w.length = 13200; // whole lines at 100 dpi
        w.composition = kCompositionGray;
        w.bitsPerPixel = 8;
        w.further1 = 0x80;
        w.further2 = 0x5A;
        return w;
    }

    // Sets the window and starts a one-sided scan.
    uint32_t StartPageScan() {
        uint32_t code = scanner->ExecSetWindow(PageWindow());
        const uint8_t front = 0;
        return code != 0 ? code : scanner->ExecScan(1, &front);
    }

    // Reads image data until the scanner ends the page, and answers the code that the
    // recovery rule makes of that end (0 for a page that completed).
    uint32_t ReadPage(std::vector<uint8_t>& page) {
        std::vector<uint8_t> chunk(kReadChunk);
        for (;;) {
            uint32_t length = kReadChunk;
            uint32_t code = scanner->ExecRead(length, chunk.data(), kReadImage);
            if (code != 0) {
                return scanner->ApplyRecovery(code);
            }
            page.insert(page.end(), chunk.begin(), chunk.begin() + length);
        }
    }

    static constexpr uint32_t kReadChunk = 2 << 20;
    std::shared_ptr<qxsim::SimScanner> sim;
    std::unique_ptr<CKelvQX> scanner;
};
