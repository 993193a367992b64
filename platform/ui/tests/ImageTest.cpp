/*
 * Checks how pictures are found by name, how sizes are fitted into a box, how menu icons are
 * picked, and how one-bit lines are turned. The store tests write real files into a temporary
 * directory, so lookup goes through the file system. Solid colours mark each bitmap, so that a
 * single pixel tells which one was chosen.
 */
#include "QtTestApp.h"
#include "ui/ImageUtils.h"
#include "ui/NamedImageStore.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace qx::ui;

namespace {

// The assertion inside returns from this helper only; a failed save marks the test as failed but
// the caller runs on.
void writeSquare(const QString& path, int side, QColor colour) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path));
}

} // namespace

TEST(NamedImageStore, NamesFindTheirPictureByBaseNameAtBothDensities) {
    test::application();
    QTemporaryDir dir;
    writeSquare(dir.filePath("btn_grid_O.png"), 24, Qt::red);
    // 48 pixels at double density cover the same 24 points as the plain file, which is why the
    // image's size stays 24 x 24.
    writeSquare(dir.filePath("btn_grid_O@2x.png"), 48, Qt::blue);
    writeSquare(dir.filePath("icn_plugin.png"), 32, Qt::green);
    NamedImageStore store;
    store.addSearchPath(dir.path());

    ImageRef grid = store.imageNamed("btn_grid_O.png");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->size(), QSizeF(24, 24));
    ASSERT_EQ(grid->representations().size(), 1u); // both densities are one picture
    EXPECT_EQ(grid->representations()[0]->bitmapFor(1.0).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(grid->representations()[0]->bitmapFor(2.0).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(store.imageNamed("btn_grid_O"), grid); // one image per name

    EXPECT_TRUE(store.imageNamed("icn_plugin.icns"));
    // There is no @2x file for this name, so the 32-pixel bitmap also serves scale 2, without
    // being enlarged.
    EXPECT_EQ(store.imageNamed("icn_plugin")->representations()[0]->bitmapFor(2.0).width(), 32);
    EXPECT_EQ(store.imageNamed("btn_missing.png"), nullptr);
    EXPECT_EQ(store.imageNamed(""), nullptr);
    // A name with a directory part finds nothing, although its last part names a known picture.
    EXPECT_EQ(store.imageNamed("../tmp/btn_grid_O.png"), nullptr);
}

TEST(ImageUtils, FittingKeepsTheRatio) {
    struct Case {
        QSizeF size, box, fitted, resized;
    };
    // The smaller of the two side ratios sets the scale. For 800 x 400 in 400 x 400 it is min(0.5,
    // 1) = 0.5, giving 400 x 200; for 100 x 50 it is min(4, 8) = 4, which only resizing applies.
    // For 10 x 1 in 5 x 5 the height would be 0.5 and is raised to 1.
    const Case cases[] = {
        {{100, 50}, {400, 400}, {100, 50}, {400, 200}}, // fitting never grows
        {{800, 400}, {400, 400}, {400, 200}, {400, 200}},
        {{10, 1}, {5, 5}, {5, 1}, {5, 1}},       // a side below 1 becomes 1
        {{0, 50}, {400, 400}, {0, 50}, {0, 50}}, // an empty side: unchanged
        {{100, 50}, {400, -1}, {100, 50}, {100, 50}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sizeForPreviewFitImage(c.size, c.box), c.fitted)
            << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(resizeKeepRatio(c.size, c.box), c.resized) << c.size.width() << "x" << c.size.height();
    }
}

TEST(ImageUtils, MenuIconsAreSixteenPointsWhenThereIsAChoice) {
    test::application();
    // With one representation there is nothing to choose, and the very same image object comes
    // back, still 32 points wide.
    auto single = Image::fromBitmaps({QImage(32, 32, QImage::Format_ARGB32)});
    EXPECT_EQ(imageForMenuIcon(single), single);

    auto multi = std::make_shared<Image>(QSizeF(32, 32));
    QImage big(32, 32, QImage::Format_ARGB32);
    big.fill(Qt::red);
    QImage small(16, 16, QImage::Format_ARGB32);
    small.fill(Qt::blue);
    multi->addRepresentation(std::make_shared<ImageRep>(big));
    multi->addRepresentation(std::make_shared<ImageRep>(small));
    ImageRef icon = imageForMenuIcon(multi);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSizeF(16, 16));
    // Blue shows that the 16-pixel representation was drawn; the 32-pixel one scaled down would be
    // red.
    EXPECT_EQ(icon->render().pixelColor(8, 8), QColor(Qt::blue));
}

TEST(ImageUtils, OneBitLinesTurn) {
    // 3 x 2 source:  row 0: 1 0 0   row 1: 1 1 0
    const std::array<uint8_t, 2> src{0b1000'0000, 0b1100'0000};
    // Starting from all ones shows that the unused bits after a line's last pixel are cleared too.
    uint8_t dst[2] = {0xff, 0xff};
    rotate_Image1Bpp(dst, 0, src.data(), 3, 2, 0); // column 0, bottom to top: 1 1
    EXPECT_EQ(dst[0], 0b1100'0000);
    rotate_Image1Bpp(dst, 0, src.data(), 3, 2, 1); // column 2, top to bottom: 0 0
    EXPECT_EQ(dst[0], 0);
    rotate_Image1Bpp(dst, 1, src.data(), 3, 2, 1); // column 1: 0 1
    EXPECT_EQ(dst[0], 0b0100'0000);
    // A row of 3 pixels fills one byte, so adding 1 to the source moves to row 1.
    rotate_Image1Bpp(dst, 0, src.data() + 1, 3, 2, 2); // row 1 backwards: 0 1 1
    EXPECT_EQ(dst[0], 0b0110'0000);
    // A marker value: mode 3 must leave the destination as it was.
    dst[0] = 0x5a;
    rotate_Image1Bpp(dst, 0, src.data(), 3, 2, 3);
    EXPECT_EQ(dst[0], 0x5a);
}

TEST(ImageUtils, ColoursAndWidths) {
    const float grey105[] = {105 / 255.0f, 105 / 255.0f, 105 / 255.0f, 1.0f};
    EXPECT_EQ(colorWithDeviceWithComp(grey105), QColor(105, 105, 105));
    EXPECT_EQ(colorWithDeviceWithComp(nullptr), QColor(255, 255, 255));

    test::application();
    QFont font;
    font.setPixelSize(15);
    const float width = frameWidthFitString("Scan", &font, 0.5f);
    EXPECT_GT(width, 0.0f);
    EXPECT_EQ(width, std::floor(width));
    EXPECT_EQ(frameWidthFitString("", &font, 0.5f), 0.0f);
    EXPECT_EQ(frameWidthFitString("Scan", nullptr, 0.5f), 0.0f);
}
