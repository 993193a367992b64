/*
 * Checks the button, segmented and slider controls mostly through the draw flags their cells
 * compute, which stand for the look without comparing pixels. A test puts a control into a state
 * by setters or simulated input, then asks the cell for its flags or the control for its geometry,
 * focus or selection. States build up within a test, so the order of the steps matters. The last
 * test does read pixels, since overlapping paint cannot be seen in the flags.
 */
#include "KdButton.h"
#include "KdSegmentedControl.h"
#include "KdSlider.h"
#include "KdUI.h"
#include "QtTestApp.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class KdButtonCellsTest : public qx::ui::test::QtTest {
protected:
    // The test framework builds a new fixture for each test, so the load comes before any control
    // is made.
    KdButtonCellsTest() { KdUI::load(); }
};

constexpr KdUIDrawFlags kFlipped = kKdUIFlagFlipped;

// Closes the menu as soon as it shows, counting the times.
void closeWhenShown(QMenu* menu, int& shown) {
    // The signal comes before the menu is on screen, when closing would be too early, so the close
    // waits for a zero timer that fires once events are processed again. The counter is held by
    // reference and must outlive every showing of the menu.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &shown] {
        ++shown;
        QTimer::singleShot(0, menu, &QMenu::close);
    });
}

} // namespace

TEST_F(KdButtonCellsTest, EachCellPacksTheFlagsItsTableNames) {
    KdButton button;
    const auto flagsOf = [&](std::unique_ptr<KdButtonCell> cell) {
        // The pointer is taken before the move, because the button then owns the cell. It stays
        // good until the next setCell.
        KdButtonCell* c = cell.get();
        button.setCell(std::move(cell));
        return c->drawFlags(button);
    };
    // The round edit button never looks disabled.
    button.setEnabled(false);
    EXPECT_EQ(flagsOf(std::make_unique<KdRoundedButtonCell>()), kFlipped);
    EXPECT_EQ(flagsOf(std::make_unique<KdArrowButtonCell>()), kFlipped | kKdUIFlagDisabled);
    button.setEnabled(true);

    auto coloured = std::make_unique<KdColoredPushButtonCell>(2);
    // Style and image index are packed into separate parts of the flags, so the expected value is
    // the two joined by OR.
    coloured->setImageIndex(16);
    EXPECT_EQ(flagsOf(std::move(coloured)), kFlipped | kdUIStyleFlags(2) | kdUIPushButtonImageFlags(16));

    // An image button is on only as a checked toggle; it shows the roll-over.
    button.setIsRollOverState(true);
    EXPECT_EQ(flagsOf(std::make_unique<KdImageButtonCell>(5)),
              kFlipped | kKdUIFlagRollOver | kdUIStyleFlags(5));
    button.setCheckable(true);
    button.setChecked(true);
    EXPECT_EQ(flagsOf(std::make_unique<KdImageButtonCell>(5)),
              kFlipped | kKdUIFlagOn | kKdUIFlagRollOver | kdUIStyleFlags(5));
    // The button is now both checked and rolled over, and the cells differ in what they show:
    // preview shows both, the triangle just the on state, the menu cell neither.
    EXPECT_EQ(flagsOf(std::make_unique<KdPreviewButtonCell>()), kFlipped | kKdUIFlagOn | kKdUIFlagRollOver);
    EXPECT_EQ(flagsOf(std::make_unique<KdTriangleButtonCell>()), kFlipped | kKdUIFlagOn);
    EXPECT_EQ(flagsOf(std::make_unique<KdMenuButtonCell>()), kFlipped);
    // Qt also clears the checked state when a button stops being checkable, so the on flag goes
    // while the roll-over stays.
    button.setCheckable(false);
    EXPECT_EQ(flagsOf(std::make_unique<KdImageButtonCell>(5)),
              kFlipped | kKdUIFlagRollOver | kdUIStyleFlags(5));

    button.setDown(true);
    EXPECT_EQ(flagsOf(std::make_unique<KdMenuButtonCell>()), kFlipped | kKdUIFlagPressed);
}

TEST_F(KdButtonCellsTest, TheDisclosureTriangleTurnsAQuarterWhenOn) {
    KdButton button(nullptr, std::make_unique<KdTriangleButtonCell>());
    button.setCheckable(true);
    button.resize(180, 26);
    EXPECT_EQ(KdTriangleButtonCell::rotation(button), 0.0);
    button.setChecked(true);
    EXPECT_EQ(KdTriangleButtonCell::rotation(button), 90.0);
    button.setChecked(false);
    EXPECT_EQ(KdTriangleButtonCell::rotation(button), 0.0);
    // The button is 26 high, so the triangle's centre lies at 13.
    const QRectF at = KdTriangleButtonCell::triangleFrame(button);
    EXPECT_EQ(at.x(), 15);
    EXPECT_EQ(at.center().y(), 13);
}

TEST_F(KdButtonCellsTest, BestWidthKeepsTheRightEdgeAndTheMinimum) {
    KdButton plain(nullptr, std::make_unique<KdRoundedButtonCell>());
    plain.setGeometry(10, 20, 32, 32);
    plain.setBestWidth();
    // With no text and no minimum set there is nothing to fit, and the frame stays as it was.
    EXPECT_EQ(plain.geometry(), QRect(10, 20, 32, 32));

    auto cell = std::make_unique<KdColoredPushButtonCell>(0);
    cell->setMinSize(150);
    KdButton button(nullptr, std::move(cell));
    button.setText("OK");
    button.setGeometry(100, 20, 60, 30);
    button.setBestWidth();
    EXPECT_GE(button.width(), 150);
    // The right edge was 100 + 60 = 160. At the minimum width of 150 the button therefore moves
    // left to x 10, and further left if the title needs more room.
    EXPECT_EQ(button.x() + button.width(), 160);

    KdButton arrow(nullptr, std::make_unique<KdArrowButtonCell>());
    arrow.setText("Next step");
    arrow.setGeometry(0, 0, 10, 10);
    arrow.setBestWidth();
    const QSizeF best = KdUI::calcBestArrowButtonSizeWithTitle("Next step");
    // The arrow button takes its height from the title as well. Both sizes are rounded up, since
    // cutting off a fraction could clip the drawing.
    EXPECT_EQ(arrow.size(),
              QSize(static_cast<int>(std::ceil(best.width())), static_cast<int>(std::ceil(best.height()))));
}

TEST_F(KdButtonCellsTest, AToolButtonCanStayOutOfTheFocusLoopAndShowsNoRollOver) {
    KdToolButton tool;
    EXPECT_EQ(tool.focusPolicy(), Qt::TabFocus);
    tool.setExcludeKeyViewLoop(true);
    EXPECT_EQ(tool.focusPolicy(), Qt::NoFocus);
    // One enter event is sent to both buttons, so the different results come from the buttons and
    // not from the input.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&tool, &enter);
    EXPECT_FALSE(tool.isRollOverState());
    KdButton button;
    // Qt holds back the resize event of a hidden widget until it is shown, so the button must be
    // visible before the resize below.
    button.show();
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isRollOverState());
    button.resize(40, 40); // a frame change ends it
    EXPECT_FALSE(button.isRollOverState());
}

TEST_F(KdButtonCellsTest, AMenuButtonOpensItsMenuFromItsRightEndOrTheArrowKeys) {
    QWidget window;
    auto* button = new KdMenuButton(&window);
    button->setText("New input");
    button->setGeometry(10, 10, 180, 29);
    button->btnMenu()->addAction("Colour document");
    button->btnMenu()->addAction("Black-and-white document");
    window.show();
    int shown = 0;
    closeWhenShown(button->btnMenu(), shown);
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    // The button is 180 wide, so its menu part begins at x 146. Pressing there opens the menu and
    // must neither count as a click nor leave the button down.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(180 - 34, 14)); // inside the 34 points
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(button->isDown());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(180 - 35, 14)); // just outside
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(clicked.count(), 1);
    // Only the first press of a double click may open it.
    QTest::mouseDClick(button, Qt::LeftButton, {}, QPoint(40, 14));
    EXPECT_EQ(shown, 1);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Down);
    QTest::keyClick(button, Qt::Key_Up);
    // One showing from the mouse and one from each of the two arrow keys.
    EXPECT_EQ(shown, 3);
    QTest::keyClick(button, Qt::Key_Left);
    EXPECT_EQ(shown, 3);

    // Right-aligned with the button, 5 below it.
    EXPECT_EQ(button->menuOrigin(), QPoint(180 - button->btnMenu()->sizeHint().width(), 29 + 5));
}

TEST_F(KdButtonCellsTest, SegmentsAreMarkedFirstAndLastAndSelectedByClick) {
    KdSegmentedControl one;
    one.setSegmentCount(1);
    EXPECT_EQ(one.height(), 31);
    // A lone segment is both ends at once, so it carries both marks.
    EXPECT_EQ(KdSegmentedCell::drawFlags(one, 0) & (kKdUIFlagFirstSegment | kKdUIFlagLastSegment),
              kKdUIFlagFirstSegment | kKdUIFlagLastSegment);

    QWidget window;
    auto* three = new KdSegmentedControl(&window);
    three->setSegmentCount(3);
    for (int i = 0; i < 3; ++i) {
        three->setLabel(QStringList{"Auto", "Colour", "Grey"}[i], i);
    }
    three->setGeometry(0, 0, 180, 31);
    three->setEnabled(false, 2);
    window.show();
    EXPECT_EQ(KdSegmentedCell::drawFlags(*three, 0), kFlipped | kKdUIFlagFirstSegment);
    EXPECT_EQ(KdSegmentedCell::drawFlags(*three, 1), kFlipped);
    EXPECT_EQ(KdSegmentedCell::drawFlags(*three, 2), kFlipped | kKdUIFlagDisabled | kKdUIFlagLastSegment);

    QSignalSpy chosen(three, &KdSegmentedControl::segmentClicked);
    // Without fixed widths the three segments share 180 evenly, 60 each: x 90 falls in segment 1,
    // x 150 in segment 2 and x 30 in segment 0.
    QTest::mouseClick(three, Qt::LeftButton, {}, QPoint(90, 15));
    EXPECT_EQ(three->selectedSegment(), 1);
    EXPECT_EQ(KdSegmentedCell::drawFlags(*three, 1), kFlipped | kKdUIFlagOn);
    QTest::mouseClick(three, Qt::LeftButton, {}, QPoint(150, 15)); // disabled
    EXPECT_EQ(three->selectedSegment(), 1);
    EXPECT_EQ(chosen.count(), 1);
    // Held down, the segment is pressed.
    QTest::mousePress(three, Qt::LeftButton, {}, QPoint(30, 15));
    EXPECT_EQ(KdSegmentedCell::drawFlags(*three, 0) & kKdUIFlagPressed, kKdUIFlagPressed);
    // The selection moves on release, and the pressed flag goes with it.
    QTest::mouseRelease(three, Qt::LeftButton, {}, QPoint(30, 15));
    EXPECT_EQ(three->selectedSegment(), 0);
    EXPECT_EQ(KdSegmentedCell::drawFlags(*three, 0) & kKdUIFlagPressed, 0u);

    // Fixed widths first; the rest share what is left.
    three->setWidth(100, 0);
    EXPECT_EQ(three->widthForSegment(0), 100);
    // Segment 0 takes 100 of the 180, and the other two split the remaining 80.
    EXPECT_EQ(three->widthForSegment(1), 40);
}

TEST_F(KdButtonCellsTest, AMouseClickLeavesNoFocusRingTabShowsIt) {
    QWidget window;
    window.resize(400, 100);
    auto* field = new QLineEdit(&window);
    field->setGeometry(0, 0, 100, 24);
    auto* button = new KdButton(&window, std::make_unique<KdColoredPushButtonCell>(0));
    button->setGeometry(120, 0, 100, 32);
    auto* slider = new KdSlider(&window);
    slider->setRange(0, 100);
    slider->setGeometry(240, 0, 150, 28);
    window.show();
    // A widget has the focus only while its window is active, so without this wait the focus
    // checks could fail by chance.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    // Input goes to the native window, so Qt finds the target widget itself, as it does for real
    // input. The button is a direct child, which makes its geometry valid as window coordinates.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    EXPECT_FALSE(button->hasFocus());
    EXPECT_EQ(button->cell()->drawFlags(*button) & kKdUIFlagFocused, 0u);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, slider->geometry().center());
    EXPECT_TRUE(slider->hasFocus()); // for its arrow keys, but without the ring
    EXPECT_FALSE(slider->showsFocus());
    EXPECT_EQ(KdSliderCell::drawFlags(*slider) & kKdUIFlagFocused, 0u);

    // Tab follows the order of creation, so starting again from the field leads to the button and
    // then to the slider.
    field->setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    EXPECT_TRUE(button->hasFocus());
    EXPECT_NE(button->cell()->drawFlags(*button) & kKdUIFlagFocused, 0u);
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    EXPECT_TRUE(slider->showsFocus());
    EXPECT_NE(KdSliderCell::drawFlags(*slider) & kKdUIFlagFocused, 0u);
}

TEST_F(KdButtonCellsTest, TheFocusedSegmentsRingLiesOverItsNeighbours) {
    QWidget window;
    auto* control = new KdSegmentedControl(&window);
    control->setSegmentCount(3);
    control->setGeometry(0, 0, 180, KdSegmentedCell::kHeight);
    window.resize(200, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus is given with Tab as its reason, because a ring is wanted and focus from the mouse may
    // show none.
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, Qt::Key_Right); // the middle segment has the keyboard
    const QImage image = control->grab().toImage();
    const uint32_t orange = 0xffa200;
    // The middle segment starts at x 60, so column 59 belongs to its left neighbour. The ring
    // appears there only if that neighbour does not paint over it.
    for (int x : {59, 60, 118, 119}) { // both borders, two points wide
        // The mask drops the alpha byte, which rgb() sets to opaque.
        EXPECT_EQ(image.pixelColor(x, 15).rgb() & 0xffffff, orange) << "x " << x;
    }
    EXPECT_NE(image.pixelColor(30, 15).rgb() & 0xffffff, orange);
}
