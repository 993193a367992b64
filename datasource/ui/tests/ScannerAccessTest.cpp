// The scanner access of the window against a device of the test's own.
#include "ScannerAccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace qxds::ui {
namespace {

// Each answer is taken from a field, so a test changes one field to get one behaviour and leaves
// the rest as a working device. A status of 0 is success.
class FakeDevice : public IScannerDevice {
public:
    // Keyed by the query; the value is the status GetStatus returns for it. ClearRollerCounter
    // only asks whether the key "clear" is present and ignores its value.
    std::map<std::string, uint32_t> failing;
    // The blanks and tabs around both texts are deliberate: the info test expects "QX-T72" and
    // "1.07", so it fails unless the code under test trims both ends.
    std::string name = "  QX-T72 \t";
    std::string version = "\t1.07  ";
    bool ultrasonic = true;
    uint32_t service[3] = {1200, 300, 40};
    uint32_t maxLength = 36000;
    double scaling = 1.0025;
    // The filter: fails with this, or halves the width into a new buffer.
    uint32_t filterAnswer = 0;
    bool newBuffer = true;
    int rowsCopied = 0;

    uint32_t GetStatus(const char* key, void* result) override {
        const std::string k = key;
        // A listed failure returns before anything is written, so the caller's memory stays as it
        // was.
        if (failing.count(k) != 0)
            return failing[k];
        if (k == "ScannerInfo") {
            // The record is 97 bytes: name at 0, version at 64, the ultrasonic flag at 96.
            // Clearing it first puts zeros behind both texts, so a name must stay below 64 bytes
            // and a version below 32 to keep its ending zero.
            auto* record = static_cast<char*>(result);
            std::memset(record, 0, 97);
            std::memcpy(record, name.data(), name.size());
            std::memcpy(record + 64, version.data(), version.size());
            record[96] = ultrasonic ? 1 : 0;
        } else if (k == "ServiceData") {
            std::memcpy(result, service, sizeof service);
        } else if (k == "MaxScanLength") {
            *static_cast<uint32_t*>(result) = maxLength;
        } else if (k == "VerticalScalingControlValue") {
            *static_cast<double*>(result) = scaling;
        }
        return 0;
    }
    uint32_t ClearRollerCounter(bool) override { return failing.count("clear") ? 0x70000 : 0; }
    uint32_t SetMaxScanLength(uint32_t) override { return 0; }
    uint32_t SetVerticalScalingControlValue(double) override { return 0x80000; }
    uint32_t ApplyImageFilter(uint8_t** image, uint32_t* width, uint32_t* height, uint32_t* bytesPerRow,
                              uint32_t, uint32_t, uint32_t, const qx::foundation::Dictionary&) override {
        if (filterAnswer != 0) {
            (*image)[0] = 0xEE; // a failing filter may have scribbled on its buffer
            return filterAnswer;
        }
        if (!newBuffer) {
            // Works in place over whole rows, padding included. Pointer and sizes stay as they
            // came in, which is how a caller can tell that no new buffer was made.
            for (uint32_t i = 0; i < *bytesPerRow * *height; ++i)
                (*image)[i] = static_cast<uint8_t>(255 - (*image)[i]);
            return 0;
        }
        // Keeps every second pixel of 8-bit gray: a width of 6 becomes 3, and output column 1 is
        // input column 2. An odd last column is dropped.
        const uint32_t w = *width / 2;
        // The device keeps no pointer to this array and does not free the one it was given, so
        // both are left to the caller.
        auto* out = new uint8_t[size_t{w} * *height];
        for (uint32_t y = 0; y < *height; ++y)
            for (uint32_t x = 0; x < w; ++x)
                out[y * w + x] = (*image)[y * *bytesPerRow + 2 * x];
        *image = out;
        *width = w;
        *bytesPerRow = w;
        return 0;
    }
    uint32_t GetThumbnailImageInfo(uint32_t* width, uint32_t* height, uint32_t* bytesPerRow,
                                   uint32_t* bitsPerSample, uint32_t* samplesPerPixel) override {
        *width = 8;
        *height = 4;
        *bytesPerRow = 8;
        *bitsPerSample = 8;
        *samplesPerPixel = 1;
        // The byte size of the whole thumbnail: 4 rows of 8 bytes.
        return 32;
    }
    int32_t CopyThumbnailImage(uint8_t* destination, int32_t (*cancel)(void*), void* context) override {
        for (int y = 0; y < 4; ++y) {
            std::memset(destination + y * 8, 10 * (y + 1), 8);
            ++rowsCopied;
            // Asked after a row is written, not before, so even an immediate cancel leaves one row
            // copied. A nonzero answer becomes the result.
            if (const int32_t answer = cancel(context); answer != 0)
                return answer;
        }
        return 0;
    }
};

// Each byte is its own index modulo 256, so a moved or changed pixel shows by its value. Make's
// result is used unchecked: pass only sizes it accepts.
qx::codec::PackedImage Gray(uint32_t w, uint32_t h) {
    qx::codec::PackedImage image = *qx::codec::PackedImage::Make(w, h, 8);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<uint8_t>(i);
    return image;
}

TEST(ScannerAccess, InfoIsWholeOrNothing) {
    FakeDevice device;
    const qx::foundation::DictionaryRef info = GetScannerInfo(&device);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(*qx::foundation::lookup(info, "ScannerName").string(), "QX-T72");
    EXPECT_EQ(*qx::foundation::lookup(info, "ScannerVersion").string(), "1.07");
    EXPECT_TRUE(qx::foundation::lookup(info, "SupportDfdByUSS").boolValue());
    EXPECT_EQ(qx::foundation::lookup(info, "TotalScanCount").intValue(), 1200);
    EXPECT_EQ(qx::foundation::lookup(info, "RollerCount").intValue(), 300);
    EXPECT_EQ(qx::foundation::lookup(info, "PadCount").intValue(), 40);
    EXPECT_EQ(qx::foundation::lookup(info, "MaxScanLength").intValue(), 36000);
    EXPECT_DOUBLE_EQ(qx::foundation::lookup(info, "VerticalScalingControlValue").doubleValue(), 1.0025);

    // One query fails at a time, on a fresh device, so each of the four is shown to be enough on
    // its own to lose the whole dictionary.
    for (const char* query : {"ScannerInfo", "ServiceData", "MaxScanLength", "VerticalScalingControlValue"}) {
        FakeDevice failing;
        failing.failing[query] = 0xA0000;
        EXPECT_EQ(GetScannerInfo(&failing), nullptr) << query;
    }
    EXPECT_EQ(GetScannerInfo(nullptr), nullptr);
}

TEST(ScannerAccess, TheFilterGivesANewImageAndNeverTouchesThePicture) {
    FakeDevice device;
    const qx::codec::PackedImage picture = Gray(6, 3);
    // The filter interface takes a writable pointer, so a const picture alone proves nothing; the
    // bytes are compared with this copy after each run.
    const std::vector<uint8_t> before = picture.pixels;

    std::optional<qx::codec::PackedImage> halved = ApplyFilterWithImage(&device, picture, 200, {});
    ASSERT_TRUE(halved.has_value());
    EXPECT_EQ(halved->width, 3u);
    EXPECT_EQ(halved->bytesPerRow, 3u);
    EXPECT_EQ(halved->height, 3u);
    // Column 1 of the halved row comes from column 2 of the picture, so the value is 2.
    EXPECT_EQ(halved->pixels[1], picture.pixels[2]);
    EXPECT_EQ(picture.pixels, before);

    // A filter that works in place works on a copy.
    device.newBuffer = false;
    std::optional<qx::codec::PackedImage> inverted = ApplyFilterWithImage(&device, picture, 200, {});
    ASSERT_TRUE(inverted.has_value());
    EXPECT_EQ(inverted->pixels[4], 255 - before[4]);
    EXPECT_EQ(picture.pixels, before);

    // The fake writes 0xEE over the first byte before it fails. That byte is 0 in the picture, so
    // a filter run on the picture itself would show in the comparison below.
    device.filterAnswer = 3;
    EXPECT_FALSE(ApplyFilterWithImage(&device, picture, 200, {}).has_value());
    EXPECT_EQ(picture.pixels, before);
}

TEST(ScannerAccess, ACancelStopsTheCopyAfterItsFirstRow) {
    FakeDevice device;
    EXPECT_FALSE(CreateThumbnailImage(
                     &device, [] { return true; }, std::nullopt)
                     .has_value());
    // The count separates a copy stopped by the cancel from one that ran through all four rows and
    // was thrown away afterwards.
    EXPECT_EQ(device.rowsCopied, 1);

    FakeDevice whole;
    std::optional<qx::codec::PackedImage> page = CreateThumbnailImage(
        &whole, [] { return false; }, std::nullopt);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->width, 8u);
    // The first byte of the fourth row, which the fake fills with 10 * (3 + 1).
    EXPECT_EQ(page->pixels[3 * 8], 40);
}

TEST(ScannerAccess, AHeldPrescanPageComesThroughTheFilterInItsOutputSize) {
    FakeDevice device;
    std::optional<qx::codec::PackedImage> page = CreateThumbnailImage(
        &device, [] { return false; }, SThumbnailFilter{100, {}});
    ASSERT_TRUE(page.has_value());
    // The thumbnail is 8 by 4 and the fake filter halves the width only, so a page still 8 wide
    // would mean that the filter's output size was lost.
    EXPECT_EQ(page->width, 4u);
    EXPECT_EQ(page->height, 4u);
    // The copy itself still succeeds here; only the filter fails, and the unfiltered page must not
    // be returned in its place.
    device.filterAnswer = 2;
    EXPECT_FALSE(CreateThumbnailImage(
                     &device, [] { return false; }, SThumbnailFilter{100, {}})
                     .has_value());
}

} // namespace
} // namespace qxds::ui
