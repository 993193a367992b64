/*
 * Checks the edit settings record: its defaults, the mapping from a bits-per-pixel value to an
 * index into kTypicalSamples, and that one thread can read the crop rectangle while another
 * replaces it.
 */
#include "app/foundation/EditImageInfoModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace pgw;

TEST(EditImageInfoModel, DefaultsAndTheRevertedSample) {
    EditImageInfoModel e;
    EXPECT_TRUE(e.isTypicalMode);
    EXPECT_EQ(e.sampleType, 1);
    EXPECT_EQ(e.ratioOfCropInfo(), (RatioRect{0, 0, 1, 1}));
    const std::pair<int32_t, int32_t> cases[] = {{32, 1}, {24, 1}, {23, 4}, {8, 4}, {7, 7}, {1, 7}};
    // The steps lie at 24 and 8: 24 still gives sample 1 and 23 gives 4, 8 still gives 4 and 7
    // gives 7.
    for (auto [bpp, sample] : cases) {
        EXPECT_EQ(EditImageInfoModel::revertedSampleType(bpp), sample) << bpp;
        EXPECT_EQ(kTypicalSamples[static_cast<size_t>(sample)].brightness, 0);
    }
    EXPECT_EQ(kTypicalSamples[5].treatment, TypicalSample::Gray);
    EXPECT_EQ(kTypicalSamples[6].brightness, -50);
}

TEST(EditImageInfoModel, TheCropRectangleIsNeverSeenHalfWritten) {
    EditImageInfoModel e;
    // The default {0, 0, 1, 1} has unequal fields and would fail the check below if the reader ran
    // before the writer's first store.
    e.setRatioOfCropInfo({0.5f, 0.5f, 0.5f, 0.5f});
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            float v = i % 2 ? 0.25f : 0.75f;
            e.setRatioOfCropInfo({v, v, v, v});
        }
    });
    for (int i = 0; i < 20000; ++i) {
        RatioRect r = e.ratioOfCropInfo();
        ASSERT_TRUE(r.x == r.y && r.y == r.width && r.width == r.height);
    }
    stop = true;
    writer.join();
}
