// Panel tiles: the size table, the frames of a cell with the worked
// examples, the colours and corners of the outline, what small panels leave
// out, the badge rule, icon slots and the icon cache.
#include "PanelIBCell.h"
#include "BrowserFixture.h"

#include <QColor>
#include <QDir>

#include <fstream>

namespace pgw::test {
namespace {

class PanelIBCellTest : public BrowserTest {};

struct SizeCase {
    // Picks the model that the switch in the test builds; outputs has an effect only for kind 2.
    int kind; // 0 input, 1 output, 2 job, 3 page item
    int outputs;
    int32_t sizeType;
    double w, h;
};

// The output count changes only the height of a job: at size type 1 it is 140, 232 or 324 for one,
// two or three outputs, while the width stays 280. Combinations without a tile give a zero size
// instead of a nearest match.
TEST_F(PanelIBCellTest, SizeTableByKindOutputsAndSizeType) {
    const SizeCase cases[] = {
        {0, 0, 0, 110, 110},
        {0, 0, 1, 140, 140},
        {0, 0, 2, 190, 190},
        {1, 0, 0, 110, 110},
        {1, 0, 2, 190, 190},
        {2, 1, 0, 210, 110},
        {2, 1, 1, 280, 140},
        {2, 1, 2, 354, 190},
        {2, 2, 0, 210, 188},
        {2, 2, 1, 280, 232},
        {2, 2, 2, 354, 280},
        {2, 3, 0, 210, 266},
        {2, 3, 1, 280, 324},
        {2, 3, 2, 354, 374},
        // zero sizes: a size type outside 0 to 2, a job without or with too many outputs, a page item
        {0, 0, 3, 0, 0},
        {0, 0, -1, 0, 0},
        {2, 0, 1, 0, 0},
        {2, 4, 1, 0, 0},
        {3, 0, 1, 0, 0},
    };
    for (const SizeCase& c : cases) {
        std::shared_ptr<PanelModel> m;
        switch (c.kind) {
        case 0:
            m = input("i");
            break;
        case 1:
            m = output("o");
            break;
        case 2:
            m = job("j", c.outputs);
            break;
        default:
            // A bare PanelModel is neither input, output nor job, so it has no tile size.
            m = std::make_shared<PanelModel>();
        }
        EXPECT_EQ(PanelIBCell::makePanelSize(m.get(), c.sizeType), QSizeF(c.w, c.h))
            << "kind " << c.kind << " outputs " << c.outputs << " type " << c.sizeType;
    }
    // A null model is allowed: it yields a zero size and a null image.
    EXPECT_EQ(PanelIBCell::makePanelSize(nullptr, 1), QSizeF(0, 0));
    EXPECT_TRUE(PanelIBCell::contentsForPanel(nullptr, 1).isNull());
}

// The title is centred across the tile and ends 15 below its top: (280 - 152) / 2 = 64 and 232 -
// 15 - 19 = 198. The edit button is 32 square and 4 from the right and bottom edges, so x is 280 -
// 36 = 244, or 140 - 36 = 104 for the input. The selection frame reaches 5 beyond the tile on each
// side.
TEST_F(PanelIBCellTest, CellFramesFollowTheWorkedExamples) {
    auto j = job("Job", 2);
    j->panelSizeType = 1;
    const PanelIBCell jobCell(j.get(), QRectF(0, 0, 280, 232));
    EXPECT_EQ(jobCell.imageFrame(), QRectF(0, 0, 280, 232));
    EXPECT_EQ(jobCell.titleFrame(), QRectF(64, 198, 152, 19));
    EXPECT_EQ(jobCell.editButtonFrame(), QRectF(244, 4, 32, 32));
    EXPECT_EQ(jobCell.selectionFrame(), QRectF(-5, -5, 290, 242));
    EXPECT_TRUE(jobCell.continueScanButtonFrame().isEmpty()); // only large jobs have the switches

    auto in = input("Input");
    const PanelIBCell inputCell(in.get(), QRectF(0, 0, 140, 140));
    EXPECT_EQ(inputCell.titleFrame(), QRectF(7, 106, 126, 19));
    EXPECT_EQ(inputCell.editButtonFrame(), QRectF(104, 4, 32, 32));

    // A larger framework frame centres the tile; the tool frames move with it.
    auto big = job("Big", 3);
    // The cell takes the size type from the model, so it is set before the cell is built.
    big->panelSizeType = 2;
    // A job with three outputs has a 354 by 374 tile at size type 2. The given frame is 20 larger
    // both ways, which puts the tile 10 in, at (110, 210). The first switch lies 9 and 6 from that
    // corner, and the second starts 43 further right, a width of 36 plus a gap of 7.
    const PanelIBCell bigCell(big.get(), QRectF(100, 200, 374, 394));
    EXPECT_EQ(bigCell.imageFrame(), QRectF(110, 210, 354, 374));
    EXPECT_EQ(bigCell.continueScanButtonFrame(), QRectF(119, 216, 36, 30));
    EXPECT_EQ(bigCell.imageProcessButtonFrame(), QRectF(162, 216, 36, 30));

    in->panelSizeType = 0;
    const PanelIBCell small(in.get(), QRectF(0, 0, 110, 110));
    EXPECT_TRUE(small.editButtonFrame().isEmpty());
}

// Samples the left edge at mid-height, one pixel column at a time. Unselected, column 0 is grey
// and column 1 already white; selected, column 1 turns orange and column 2 shows the pale fill.
// The mask drops the alpha byte, so only the colour is compared.
TEST_F(PanelIBCellTest, OutlineRingsAndCorners) {
    auto m = input("Colour");
    const QImage plain = PanelIBCell::contentsForPanel(m.get(), 1);
    ASSERT_EQ(plain.size(), QSize(140, 140));
    EXPECT_EQ(QColor(pixelUp(plain, 0.5, 70)).rgb() & 0xFFFFFF, 0xDCDCDCu);
    EXPECT_EQ(QColor(pixelUp(plain, 1.5, 70)).rgb() & 0xFFFFFF, 0xFFFFFFu);
    m->isSelected = true;
    const QImage selected = PanelIBCell::contentsForPanel(m.get(), 1);
    EXPECT_EQ(QColor(pixelUp(selected, 1.5, 70)).rgb() & 0xFFFFFF, 0xFFA200u);
    EXPECT_EQ(QColor(pixelUp(selected, 2.5, 70)).rgb() & 0xFFFFFF, 0xFFF9E4u);
    // The large corner is centred at (W - 19, 19), so a point 5 in from both edges is about 14 *
    // 1.41 = 19.8 away, beyond the radius of 19. With radius 4 the point (5, 5) lies past the
    // curved part and is filled, while (0.5, 0.5) is about 4.9 from the centre at (4, 4) and stays
    // transparent.
    for (const QImage& image : {plain, selected}) {
        // Radius 19 at the bottom right leaves (W-5, 5) outside; radius 4 elsewhere keeps it in.
        EXPECT_EQ(qAlpha(pixelUp(image, 140 - 5, 5)), 0);
        EXPECT_EQ(qAlpha(pixelUp(image, 5, 5)), 255);
        EXPECT_EQ(qAlpha(pixelUp(image, 140 - 5, 140 - 5)), 255);
        EXPECT_EQ(qAlpha(pixelUp(image, 0.5, 0.5)), 0);
    }
    const QPainterPath path = PanelIBCell::contentsPathWithFrame(QRectF(0, 0, 140, 140));
    // The path starts on the bottom edge, just after the corner of radius 4.
    EXPECT_EQ(path.elementAt(0).x, 4);
    EXPECT_EQ(path.elementAt(0).y, 0);
}

TEST_F(PanelIBCellTest, SmallPanelsLeaveOutTheEditButtonAndBadges) {
    auto m = output("Folder");
    const QImage middle = PanelIBCell::contentsForPanel(m.get(), 1);
    // Inside the edit button's oval, beside its glyph; then the badge at (9, 9).
    EXPECT_EQ(QColor(pixelUp(middle, 140 - 10, 20)).rgb() & 0xFFFFFF, 0xF6F6F6u);
    // Compared with white only, because the badge's own colour does not matter here, just that
    // something is drawn.
    EXPECT_NE(QColor(pixelUp(middle, 12, 15)).rgb() & 0xFFFFFF, 0xFFFFFFu);
    // The same offsets from the right and bottom edges are sampled again; plain white shows that
    // the button and the badge are both absent.
    const QImage small = PanelIBCell::contentsForPanel(m.get(), 0);
    EXPECT_EQ(QColor(pixelUp(small, 110 - 10, 20)).rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(QColor(pixelUp(small, 12, 15)).rgb() & 0xFFFFFF, 0xFFFFFFu);
}

// The answer for value type 10 decides the badge of a plug-in output, and no answer counts as no.
// An output without a plug-in ID shows the badge without being asked about. The type 2 answer
// supplies the description text.
TEST_F(PanelIBCellTest, BadgeRuleAndPluginDescription) {
    setPluginValues({{{"Shows.plugin", 10}, Value(true)},
                     {{"Hides.plugin", 10}, Value(false)},
                     {{"Shows.plugin", 2}, Value("Attach to a mail")}});
    EXPECT_TRUE(PanelIBCell::showsFileFormatBadge(*output("folder")));
    EXPECT_TRUE(PanelIBCell::showsFileFormatBadge(*output("p", "Shows.plugin")));
    EXPECT_FALSE(PanelIBCell::showsFileFormatBadge(*output("p", "Hides.plugin")));
    EXPECT_FALSE(PanelIBCell::showsFileFormatBadge(*output("p", "Silent.plugin")));

    // The description line of a large plug-in panel: (W/2 - 79, 45, 158, 18).
    const auto darkIn = [](const QImage& image) {
        // The tile is 190 wide, so the text line spans x 16 to 174 and y 45 to 63. The scan stays
        // inside that area, and a single pixel darker than mid-grey is enough to prove that text
        // was drawn.
        for (int x = 95 - 60; x < 95 + 60; ++x) {
            for (double y = 46; y < 62; y += 1) {
                if (qGray(pixelUp(image, x, y)) < 128) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(darkIn(PanelIBCell::contentsForPanel(output("p", "Shows.plugin").get(), 2)));
    // The folder output is the counter-check: with no description, the same area holds nothing
    // dark.
    EXPECT_FALSE(darkIn(PanelIBCell::contentsForPanel(output("folder").get(), 2)));
}

TEST_F(PanelIBCellTest, MissingIconsFallBackAndSkipNoSlot) {
    auto missing = output("gone");
    // Names a file that was not created, so loading has to fail and the fallback is used.
    missing->output_WholeModel.get()->iconPath.set(root_ + "/no-such-icon.png");
    const qx::ui::ImageRef folder = PanelIBCell::getOutputIcon(missing.get());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->size(), QSizeF(68, 68));
    EXPECT_TRUE(PanelIBCell::getOutputIcon(output("p", "Unloaded.plugin").get())); // the plug-in fallback
    EXPECT_EQ(PanelIBCell::iconCacheCount(), 0u);                                  // fallbacks are not cached

    // Three outputs of a middle job, the second missing: the third moves up.
    auto j = job("j", 3);
    // The list is copied, changed and set again, so the model holds a null entry in the middle
    // when the tile is drawn.
    auto outs = j->jobOutputModel_List.get();
    outs[1] = nullptr;
    j->jobOutputModel_List.set(outs);
    const QImage image = PanelIBCell::contentsForPanel(j.get(), 1);
    ASSERT_EQ(image.size(), QSize(280, 324));
    // Slot k: y = H - 36 - (k + 1) * 68 - k * 24; boxes at x 171.
    const auto inked = [&](double y) {
        // Looks at the centre of the 68-point icon box; anything but white counts as an icon.
        return QColor(pixelUp(image, 171 + 34, y + 34)).rgb() != QColor(Qt::white).rgb();
    };
    // With H = 324 the three slots start at y 220, 128 and 36. The null output uses up no slot, so
    // two icons fill the first two and the last stays blank.
    EXPECT_TRUE(inked(220));
    EXPECT_TRUE(inked(128));
    EXPECT_FALSE(inked(36));
}

// The file is overwritten with another colour under the same path between two renderings. The
// second tile still shows red because the icon comes from the cache; only after the cache is
// cleared does the blue file get read.
TEST_F(PanelIBCellTest, AnInputIconFileIsReadOnce) {
    const std::string path = root_ + "/icon.png";
    QImage red(32, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(path)));
    auto m = input("Own icon");
    m->input_WholeModel.get()->iconPath.set(path);
    const QImage first = PanelIBCell::contentsForPanel(m.get(), 1);
    QImage blue(32, 32, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(QString::fromStdString(path)));
    const QImage second = PanelIBCell::contentsForPanel(m.get(), 1);
    EXPECT_EQ(PanelIBCell::iconCacheCount(), 1u);
    // The icon box of a middle input: (36, 36, 68, 68).
    EXPECT_EQ(QColor(pixelUp(first, 70, 70)).red(), 255);
    EXPECT_EQ(pixelUp(second, 70, 70), pixelUp(first, 70, 70));
    PanelIBCell::clearIconCache();
    EXPECT_EQ(QColor(pixelUp(PanelIBCell::contentsForPanel(m.get(), 1), 70, 70)).blue(), 255);
}

TEST_F(PanelIBCellTest, CreatePanelImageStoresTheTileOrLeavesTheModel) {
    auto m = input("Tile");
    PanelIBCell::createPanelImage(m.get(), 2);
    ASSERT_TRUE(m->dispImage.get());
    EXPECT_EQ(m->panelSizeType, 2);
    EXPECT_GE(m->dispImage.get()->width, 190);
    const BitmapRef before = m->dispImage.get();
    // Size type 5 has no tile size, so nothing is rendered, and the earlier bitmap and size type
    // both stay as they were.
    PanelIBCell::createPanelImage(m.get(), 5);
    EXPECT_EQ(m->dispImage.get(), before);
    EXPECT_EQ(m->panelSizeType, 2);
}

} // namespace
} // namespace pgw::test
