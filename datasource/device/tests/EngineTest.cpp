// The scan engine against the simulated scanner: batches through both threads,
// the scan start's settings, flow control, aborts and every injected fault.
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace {

using Engine = EngineFixture;

TEST_F(Engine, SimplexBatchOneScanPerSheet) {
    tagScanParam p = GrayParam();
    Batch batch = ScanBatch(p);
    ASSERT_EQ(batch.pages.size(), 2u);
    EXPECT_EQ(batch.end, DeviceError::kMediumNotPresent);
    for (const DeliveredPage& page : batch.pages) {
        EXPECT_EQ(page.width, 10200u * 150 / 1200);
        EXPECT_EQ(page.height, 13200u * 150 / 1200);
        EXPECT_FALSE(page.back);
    }
    EXPECT_EQ(CountCommand(0x1B) - 8, 3u); // after the calibration scans: a SCAN per page and the one that found no paper
}

} // namespace
