// The preview's picture of a page: its fitted and target sizes, streaming
// the raw page file through the scaler, the edited file's precedence, and
// the expanded preview that is not made twice.
#include "PreviewPicture.h"
#include "BrowserFixture.h"
#include "PreviewFeed.h"

#include <fstream>

namespace pgw::test {
namespace {

// The smaller of the two side ratios decides the fit: 2000x400 in 1000x800 gives 0.5 and 2, so the
// picture becomes 1000x200. A page already inside the area is not enlarged.
TEST(PreviewPictureSizes, FittedAndTargetSizes) {
    const QSizeF area(1000, 800);
    EXPECT_EQ(PreviewPictureBuilder::fittedSize({400, 300}, area), QSizeF(400, 300)); // smaller: its own size
    EXPECT_EQ(PreviewPictureBuilder::fittedSize({2000, 400}, area), QSizeF(1000, 200));
    EXPECT_EQ(PreviewPictureBuilder::fittedSize({1250, 1000}, area), QSizeF(1000, 800));
    EXPECT_EQ(PreviewPictureBuilder::fittedSize({500, 800}, area),
              QSizeF(500, 800)); // equal height: scaled by 1

    // Part pixels round up, so 100.2 becomes 101. With the last argument false the eight-bit size
    // is multiplied by four, from 100x50 to 400x200.
    EXPECT_EQ(PreviewPictureBuilder::targetSize({100.2, 50}, 8, true), QSize(101, 50));
    EXPECT_EQ(PreviewPictureBuilder::targetSize({100, 50}, 8, false), QSize(400, 200));
    EXPECT_EQ(PreviewPictureBuilder::targetSize({100, 50}, 1, true),
              QSize(400, 200)); // bilevel: always four times
    EXPECT_EQ(PreviewPictureBuilder::targetSize({100, 50}, 24, true), QSize(100, 50));
}

class PreviewPictureTest : public BrowserTest {
protected:
    // The byte count is separate from the page's size and depth, so a test can write a file that
    // is too short. The counter gives each page its own path.
    std::shared_ptr<ImageInfoModel> rawPage(int w, int h, int bpp, size_t bytes) {
        const std::string path = root_ + "/tmpImg_" + std::to_string(pages_++);
        std::ofstream out(path, std::ios::binary);
        for (size_t i = 0; i < bytes; ++i) {
            // Each byte is its offset modulo 251, so a pixel's expected value follows from its
            // position.
            out.put(char(i % 251));
        }
        auto page = std::make_shared<ImageInfoModel>();
        page->imgInfo_TmpImagePath.set(path);
        page->imgInfo_Width = w;
        page->imgInfo_Height = h;
        page->imgInfo_bpp = bpp;
        return page;
    }
    int pages_ = 0;
};

TEST_F(PreviewPictureTest, RawPagesStreamIntoTheTargetSize) {
    const auto grey = rawPage(40, 30, 8, 40 * 30);
    const auto picture = PreviewPictureBuilder::build(*grey, QSizeF(100, 100), true);
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->expanded);
    EXPECT_EQ(picture->fitSize, QSizeF(40, 30));
    EXPECT_EQ(picture->realSize, QSizeF(40, 30));
    ASSERT_EQ(picture->picture->width, 40);
    ASSERT_EQ(picture->picture->height, 30);
    // Index 41 is the second pixel of the second row, which also proves that rows of 40 bytes
    // follow each other without a gap.
    EXPECT_EQ(picture->picture->pixels[41], uint8_t(41)); // same size: the rows pass through

    // Sixteen one-bit pixels fill two bytes a row, and four times the width gives the 64 expected
    // below.
    const auto bilevel = rawPage(16, 8, 1, 2 * 8);
    const auto fine = PreviewPictureBuilder::build(*bilevel, QSizeF(100, 100), true);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->picture->width, 64);
    EXPECT_EQ(fine->picture->bitsPerPixel, 1);

    EXPECT_FALSE(PreviewPictureBuilder::build(*rawPage(40, 30, 8, 40 * 29), QSizeF(100, 100), true)); // short
    auto gone = rawPage(40, 30, 8, 0);
    gone->imgInfo_TmpImagePath.set(root_ + "/missing");
    EXPECT_FALSE(PreviewPictureBuilder::build(*gone, QSizeF(100, 100), true));

    // An edited file that is no image is passed over for the raw file.
    const std::string junk = root_ + "/dstImg_0";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // build reads it.
    std::ofstream(junk) << "not a TIFF";
    grey->imgInfo_DstImagePath.set(junk);
    EXPECT_TRUE(PreviewPictureBuilder::build(*grey, QSizeF(100, 100), true));
}

TEST_F(PreviewPictureTest, AnExpandedPreviewIsNotMadeAgain) {
    auto records = std::make_shared<PageRecordVector>();
    records->withPageRecords(
        [&](PageRecordStore::Records& r) { r.push_back(rawPage(40, 30, 24, 40 * 30 * 3)); });
    BrowserDataSource source(std::make_shared<AppModel>(), records, {});
    bool expanded = false;
    int shown = 0;
    PreviewFeed::Hooks hooks;
    // A 40x30 page fits this area at 20 wide, and the expanded picture is four times that, 80. The
    // hook reads the flag when called, so the feed must raise it before handing over the expanded
    // picture.
    hooks.previewArea = [] { return QSizeF(20, 20); };
    hooks.isExpanded = [&] { return expanded; };
    hooks.setIsExpanded = [&](bool e) { expanded = e; };
    hooks.setPreviewImage = [&](const BitmapRef& p, QSizeF fit, QSizeF) {
        ++shown;
        EXPECT_EQ(fit, QSizeF(40, 30));
        EXPECT_EQ(p->width, expanded ? 80 : 20);
    };
    PreviewFeed feed(source, nullptr, nullptr, hooks);
    feed.createPreviewImage(0, true);
    feed.createPreviewImage(0, false);
    EXPECT_TRUE(expanded);
    feed.createPreviewImage(0, false);
    EXPECT_EQ(shown, 2);
    feed.createPreviewImage(1, true); // no such page
    EXPECT_EQ(shown, 2);
}

} // namespace
} // namespace pgw::test
