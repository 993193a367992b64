// The page-thumbnail browser: the picture's frame in its cell, the gate on
// drags and delete keys, Tab, and the hit test.
#include "BrowserFixture.h"

#include <QTest>

namespace pgw::test {
namespace {

// The expected frames keep a margin of 8 inside the cell size, which sits at the high-y end of the
// cell. In the landscape case the room is 120 - 16 = 104 wide, the height becomes 104 * 300 / 400
// = 78, and y is (140 - 120) + 8 + (104 - 78) / 2 = 41. In the fourth case 10.5 + 8 = 18.5 goes up
// to 19 and 3.2 + 28 = 31.2 to 32.
TEST(ImageIBCellFrames, PictureCentredInTheUpperCellSize) {
    struct Case {
        QRectF cell;
        QSizeF cellSize, picture;
        QRectF expected;
    };
    const Case cases[] = {
        {{0, 0, 120, 140}, {120, 120}, {400, 300}, {8, 41, 104, 78}},        // landscape: the height shrinks
        {{0, 0, 120, 140}, {120, 120}, {300, 400}, {21, 28, 78, 104}},       // portrait: the width shrinks
        {{0, 0, 120, 140}, {120, 120}, {100, 100}, {8, 28, 104, 104}},       // square
        {{10.5, 3.2, 120, 140}, {120, 120}, {100, 100}, {19, 32, 104, 104}}, // origins rounded up
        {{0, 0, 16, 36}, {16, 16}, {10, 10}, {8, 28, 1, 1}},                 // at least one point
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageIBCell::imageFrame(c.cell, c.cellSize, c.picture), c.expected) << c.picture.width();
    }
    // The selection frame is the picture's frame grown by 8 on each side: 41 - 8 = 33 and 78 + 16
    // = 94.
    EXPECT_EQ(ImageIBCell::selectionFrame(QRectF(8, 41, 104, 78)), QRectF(0, 33, 120, 94));
}

class ImageIBViewTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        records_ = std::make_shared<PageRecordVector>();
        BrowserDataSource::Hooks hooks;
        // Answers yes at once, so removing pages needs no user.
        hooks.confirmRemovePages = [] { return true; };
        source_ = std::make_unique<BrowserDataSource>(std::make_shared<AppModel>(), records_, hooks);
        pages_ = std::make_unique<ImageIBView>();
        pages_->resize(400, 600);
        source_->setBrowsers(nullptr, nullptr, nullptr, pages_.get());
        for (int i = 0; i < 6; ++i) {
            auto item = std::make_shared<PanelModel>();
            item->dispImage.set(flatThumbnail(30, 40, 24, 0x40));
            source_->preImageModel_List().push_back(item);
            // One record goes in for each thumbnail item, so both lists hold six entries and their
            // indexes agree.
            records_->withPageRecords(
                [](PageRecordStore::Records& r) { r.push_back(std::make_shared<ImageInfoModel>()); });
        }
        pages_->show();
        pages_->reloadData();
        pages_->setSelectionIndexes({0});
    }
    void TearDown() override {
        // The view goes before the source it was connected to, and both go before the base class
        // resets the shared state.
        pages_.reset();
        source_.reset();
        BrowserTest::TearDown();
    }
    QPoint centreOf(int64_t i) const {
        // Mouse events sent to the viewport need viewport coordinates, so the item frame is
        // converted first.
        return pages_->viewportRect(pages_->itemFrameAtIndex(i)).center().toPoint();
    }

    std::shared_ptr<PageRecordVector> records_;
    std::unique_ptr<BrowserDataSource> source_;
    std::unique_ptr<ImageIBView> pages_;
};

// The same gesture is tried twice with the gate closed. Pressed on a page, it selects just that
// page and the move to item 4 has no effect; pressed in a gap, it still sweeps up the pages it
// crosses.
TEST_F(ImageIBViewTest, ClosedGateIgnoresDragsOnPagesButNotRubberBands) {
    ASSERT_FALSE(pages_->isValidMouseDragged());
    QTest::mousePress(pages_->viewport(), Qt::LeftButton, {}, centreOf(1));
    EXPECT_TRUE(ImageIBView::isHitTestCell());
    QTest::mouseMove(pages_->viewport(), centreOf(4));
    QTest::mouseRelease(pages_->viewport(), Qt::LeftButton, {}, centreOf(4));
    EXPECT_EQ(pages_->selectionIndexes(), (IndexSet{1}));

    // From the gap between the first two cells across the first row.
    const QRectF a = pages_->viewportRect(pages_->itemFrameAtIndex(0));
    // Four points past the first cell's right edge; the next check makes sure this point really
    // belongs to no item, or the second half would test nothing new.
    const QPoint gap(int(a.right() + 4), int(a.top() + 2));
    EXPECT_EQ(pages_->indexAtPoint(gap), kNotFound);
    QTest::mousePress(pages_->viewport(), Qt::LeftButton, {}, gap);
    EXPECT_FALSE(ImageIBView::isHitTestCell());
    QTest::mouseMove(pages_->viewport(), centreOf(2));
    QTest::mouseRelease(pages_->viewport(), Qt::LeftButton, {}, centreOf(2));
    EXPECT_TRUE(pages_->selectionIndexes().count(1) && pages_->selectionIndexes().count(2));
}

// With the gate closed neither key removes a page, so six remain. Once it is open, a single Delete
// takes out the one selected page and leaves five.
TEST_F(ImageIBViewTest, DeleteKeysPassOnlyThroughAnOpenGate) {
    pages_->setFocus();
    pages_->setSelectionIndexes({2});
    for (auto key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        QTest::keyClick(pages_.get(), key);
    }
    EXPECT_EQ(source_->preImageModel_List().size(), 6u);
    pages_->setIsValidMouseDragged(true);
    QTest::keyClick(pages_.get(), Qt::Key_Delete);
    EXPECT_EQ(source_->preImageModel_List().size(), 5u);
}

TEST_F(ImageIBViewTest, TabKeepsTheSelectionWithAnOpenGate) {
    pages_->setIsValidMouseDragged(true);
    pages_->setFocus();
    // Two items that are not neighbours show up both a move to the next item and a collapse to a
    // single one.
    pages_->setSelectionIndexes({1, 3});
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(pages_.get(), &tab);
    EXPECT_EQ(pages_->selectionIndexes(), (IndexSet{1, 3}));
}

} // namespace
} // namespace pgw::test
