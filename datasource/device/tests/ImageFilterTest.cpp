// Filtering outside a scan and the thumbnail of the current page.
#include <gtest/gtest.h>

#include <memory>

#include "EngineFixture.h"

namespace {

using qx::foundation::Dictionary;

// A ramp along x that moves up by one per row and wraps at 256. At width 96 the last pixel of row
// 0 is 95 * 255 / 96 = 252, and in row 63 it is 315 & 0xFF = 59.
std::vector<uint8_t> Gradient(uint32_t width, uint32_t height) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            px[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x * 255 / width + y) & 0xFF);
        }
    }
    return px;
}

bool OnlyBlackAndWhite(const uint8_t* px, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (px[i] != 0 && px[i] != 0xFF) {
            return false;
        }
    }
    return true;
}

using ImageFilter = EngineFixture;

struct BufferCase {
    const char* name;
    Dictionary parameters;
    uint32_t width, height; // of the result, for a 96 × 64 input
    bool binary;
};

class ImageFilterBuffer : public EngineFixture, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(ImageFilterBuffer, CallersBufferIsFiltered) {
    const BufferCase& c = GetParam();
    std::vector<uint8_t> source = Gradient(96, 64);
    // The pointer and the sizes go in by address because the filter may put another buffer and
    // other dimensions in their place.
    uint8_t* image = source.data();
    uint32_t width = 96, height = 64, bytesPerRow = 96;
    ASSERT_EQ(scanner->ApplyImageFilter(&image, &width, &height, &bytesPerRow, 8, 1, 150, c.parameters), 0u);
    // A changed pointer is a new array that the caller has to free. An unchanged one still belongs
    // to the vector, so the owner stays null and nothing is freed twice.
    std::unique_ptr<uint8_t[]> replaced(image != source.data() ? image : nullptr);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    // A row takes one byte per pixel here even in black and white, where the bytes are 0 or 0xFF.
    EXPECT_EQ(bytesPerRow, c.width);
    if (c.binary) {
        EXPECT_TRUE(OnlyBlackAndWhite(image, static_cast<size_t>(bytesPerRow) * height));
    }
}

// GrayToBin works by being present: its value 0 still gives a binary result. Adding AutoResolution
// doubles both sides, from 96 × 64 to 192 × 128.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageFilterBuffer,
    ::testing::Values(
        BufferCase{"Unchanged", {}, 96, 64, false},
        BufferCase{"ToBlackAndWhite", {{"GrayToBin", 0}}, 96, 64, true},
        BufferCase{"DoubledWithAutoResolution", {{"GrayToBin", 0}, {"AutoResolution", 1}}, 192, 128, true},
        BufferCase{"EdgeEmphasis", {{"EmphasisEdge", 3 << 16 | 1}}, 96, 64, false}),
    [](const auto& info) { return std::string(info.param.name); });

// This overload takes no buffer and works on the page the scanner already holds, so a page must
// have been scanned first.
TEST_F(ImageFilter, FinishedPageIsFilteredInPlace) {
    tagScanParam p = GrayParam();
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    ASSERT_EQ(scanner->ScanPage(&p), 0u);
    ASSERT_EQ(scanner->ApplyImageFilter(Dictionary{{"GrayToBin", 0}}), 0u);
    std::shared_ptr<SImageData> page = scanner->FirstImage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->filtered, 1);
    EXPECT_EQ(page->pageWidth, static_cast<uint32_t>(p.pageWidth));
    // Unlike a caller's buffer, the held page is packed eight pixels to a byte, with the last byte
    // rounded up: 2550 pixels would take 319 bytes.
    EXPECT_EQ(page->bytesPerRow, (page->pageWidth + 7) / 8);
    std::vector<uint8_t> rows(static_cast<size_t>(page->bytesPerRow) * page->pageHeight);
    // The count goes in as the rows wanted and comes back as the rows read, so an unchanged value
    // means the whole page was delivered.
    uint32_t lines = page->pageHeight;
    EXPECT_EQ(scanner->ReadLines(rows.data(), page->bytesPerRow, lines), 0u);
    EXPECT_EQ(lines, page->pageHeight);
}

TEST_F(ImageFilter, ThumbnailCopyStopsWhenTheCallerSaysSo) {
    tagScanParam p = GrayParam();
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    ASSERT_EQ(scanner->ScanPage(&p), 0u);
    uint32_t width = 0, height = 0, bpr = 0, bits = 0, samples = 0;
    const uint32_t size = scanner->GetThumbnailImageInfo(&width, &height, &bpr, &bits, &samples);
    EXPECT_EQ(size, bpr * height);
    EXPECT_EQ(width, static_cast<uint32_t>(p.pageWidth));
    EXPECT_EQ(bits, 8u);
    EXPECT_EQ(samples, 1u);
    std::vector<uint8_t> copy(size);
    struct Counter {
        int rows = 0;
    } counter;
    // The callback runs once per row. A result other than 0 ends the copy and becomes its return
    // value: the fifth call answers 7, so the count stays at 5.
    auto cancelAtFive = [](void* context) -> int32_t {
        Counter* c = static_cast<Counter*>(context);
        return ++c->rows == 5 ? 7 : 0;
    };
    EXPECT_EQ(scanner->CopyThumbnailImage(copy.data(), cancelAtFive, &counter), 7);
    EXPECT_EQ(counter.rows, 5);
    // Without a callback the copy runs to the end and returns 0, also after a cancelled one.
    EXPECT_EQ(scanner->CopyThumbnailImage(copy.data(), nullptr, nullptr), 0);
}

} // namespace
