/*
 * Checks the geometry, event handling and layout of the kit's small widgets. Each test builds real
 * widgets of fixed size, drives them with Qt events or direct calls, and compares rectangles,
 * values and draw flags with numbers worked out from those sizes. Two helpers watch what a widget
 * passes along: an event filter that logs right-arrow presses and a parent that counts clicks. One
 * test collects notifications from the shared center in a local vector, so it removes its observer
 * before it returns.
 */
#include "KdColoedView.h"
#include "KdScroller.h"
#include "KdSettingGridView.h"
#include "KdSlider.h"
#include "KdUI.h"
#include "QtTestApp.h"
#include "foundation/NotificationCenter.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

using qx::foundation::NotificationCenter;

namespace {

class KdSmallViewsTest : public qx::ui::test::QtTest {
protected:
    KdSmallViewsTest() { KdUI::load(); }
};

// Records the presses of the right arrow that reach a widget.
class KeyCounter : public QObject {
public:
    std::vector<Qt::KeyboardModifiers> seen;

protected:
    // Returning false lets the event go on to the slider, so logging a key does not stop it from
    // taking effect.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Right) {
            seen.push_back(static_cast<QKeyEvent*>(event)->modifiers());
        }
        return false;
    }
};

// A parent that records the clicks its children pass on.
class ClickRecorder : public QWidget {
public:
    int clicks = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

} // namespace

TEST_F(KdSmallViewsTest, TheSliderKnobTravelsTheWidthLessItsSize) {
    KdSlider slider;
    slider.resize(228, 28);
    slider.setRange(0, 100);
    // The knob is 28 wide, so its left edge has 228 - 28 = 200 points for a range of 100, two for
    // each unit: value 33 gives x 66.
    const struct {
        int value;
        int x;
    } cases[] = {{50, 100}, {0, 0}, {100, 200}, {33, 66}};
    for (const auto& c : cases) {
        slider.setValue(c.value);
        EXPECT_EQ(KdSliderCell::knobRect(slider), QRect(c.x, 0, 28, 28)) << c.value;
    }
    slider.setRange(5, 5); // no range: the knob stays at the start
    EXPECT_EQ(KdSliderCell::knobRect(slider).x(), 0);
    EXPECT_EQ(KdSliderCell::cellSizeForBounds(QRectF(0, 0, 10, 40)), QSizeF(28, 40));

    // Style number and state share one flag word. The flipped flag is there by default and goes
    // when the second argument is false.
    slider.setStyle(1);
    slider.setEnabled(false);
    EXPECT_EQ(KdSliderCell::drawFlags(slider), kKdUIFlagFlipped | kKdUIFlagDisabled | kdUIStyleFlags(1));
    EXPECT_EQ(KdSliderCell::drawFlags(slider, false), kKdUIFlagDisabled | kdUIStyleFlags(1));
}

TEST_F(KdSmallViewsTest, APlainArrowComesBackWithAltAndTakesTheAlternateStep) {
    KdSlider slider;
    slider.resize(228, 28);
    slider.setRange(0, 100);
    slider.setValue(50);
    slider.setSingleStep(1);
    slider.setAltIncrementValue(10);
    KeyCounter counter;
    slider.installEventFilter(&counter);

    QTest::keyClick(&slider, Qt::Key_Right);
    // Delivers events still posted to the slider, so that the second press has arrived before the
    // log is read.
    QCoreApplication::sendPostedEvents(&slider);
    ASSERT_EQ(counter.seen.size(), 2u);
    EXPECT_EQ(counter.seen[0], Qt::NoModifier);
    EXPECT_EQ(counter.seen[1], Qt::AltModifier);
    // One alternate step of 10 from 50. If the plain press also took its single step, the value
    // would be 61.
    EXPECT_EQ(slider.value(), 60);

    counter.seen.clear();
    // With Shift held the key does not come back, and the single step applies: 60 + 1.
    QTest::keyClick(&slider, Qt::Key_Right, Qt::ShiftModifier);
    QCoreApplication::sendPostedEvents(&slider);
    EXPECT_EQ(counter.seen.size(), 1u);
    EXPECT_EQ(slider.value(), 61);
}

TEST_F(KdSmallViewsTest, DraggingTheSliderFollowsThePointer) {
    KdSlider slider;
    slider.resize(228, 28);
    slider.setRange(0, 100);
    slider.show();
    // A press on the bar brings the knob's centre under the pointer.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(114, 14));
    // Half the knob is 14, so a press at x 114 puts its left edge at 100 of 200, which is value
    // 50.
    EXPECT_TRUE(slider.isSliderDown());
    EXPECT_EQ(slider.value(), 50);
    EXPECT_EQ(KdSliderCell::drawFlags(slider) & kKdUIFlagPressed, kKdUIFlagPressed);
    // Built by hand because QTest::mouseMove takes no button, and a drag needs the left one held.
    // At x 214 the knob's left edge is 200, the end of its travel.
    QMouseEvent move(QEvent::MouseMove, QPointF(214, 14), QPointF(214, 14), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&slider, &move);
    EXPECT_EQ(slider.value(), 100);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(214, 14));
    EXPECT_FALSE(slider.isSliderDown());
}

TEST_F(KdSmallViewsTest, ScrollersAreEightThickWithAShorterSlot) {
    EXPECT_EQ(KdScroller::scrollerWidth(), 8);
    for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
        KdScroller scroller(o);
        scroller.resize(o == Qt::Vertical ? QSize(15, 200) : QSize(200, 15));
        scroller.setRange(0, 100);
        scroller.setPageStep(50);
        QStyleOptionSlider option;
        // initFrom copies general widget state only, so range, page step and position are filled
        // in to match the scroller.
        option.initFrom(&scroller);
        option.orientation = o;
        option.minimum = 0;
        option.maximum = 100;
        option.pageStep = 50;
        option.sliderPosition = option.sliderValue = 0;
        const QRect groove = scroller.QScrollBar::style()->subControlRect(
            QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &scroller);
        const QRect knob = scroller.QScrollBar::style()->subControlRect(
            QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &scroller);
        const QRect slot = scroller.rectForPart(KdScroller::kKnobSlot);
        const QRect thumb = scroller.rectForPart(KdScroller::kKnob);
        if (o == Qt::Vertical) {
            // The slot leaves 2 points free at each end of Qt's groove, hence 4 less in length,
            // while the knob keeps the full length of Qt's handle. Across the bar both are 8,
            // though the widget is 15.
            EXPECT_EQ(slot, QRect(0, groove.y() + 2, 8, groove.height() - 4));
            EXPECT_EQ(thumb, QRect(0, knob.y(), 8, knob.height()));
            EXPECT_EQ(scroller.sizeHint().width(), 8);
        } else {
            EXPECT_EQ(slot, QRect(groove.x() + 2, 0, groove.width() - 4, 8));
            EXPECT_EQ(thumb, QRect(knob.x(), 0, knob.width(), 8));
            EXPECT_EQ(scroller.sizeHint().height(), 8);
        }
    }
}

TEST_F(KdSmallViewsTest, HidingAScrollerOfAScrollAreaIsAnnounced) {
    QScrollArea area;
    auto* scroller = new KdScroller(Qt::Vertical);
    area.setVerticalScrollBar(scroller);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.resize(200, 200);
    area.show();
    std::vector<const void*> posted;
    // Added after the area is shown, so nothing posted during set-up is recorded.
    NotificationCenter::defaultCenter().addObserver(
        this, kScrollerHideDidChange, nullptr,
        [&](const qx::foundation::Notification& n) { posted.push_back(n.object.pointerValue()); });
    // Three calls give three posts, and each names the scroll area, not the scroller, as its
    // object.
    scroller->setHidden(true);
    scroller->setHidden(true); // also when nothing changed
    scroller->setHidden(false);
    EXPECT_EQ(posted, (std::vector<const void*>{&area, &area, &area}));

    posted.clear();
    QWidget plain;
    auto* loose = new KdScroller(Qt::Vertical, &plain);
    plain.show();
    loose->setHidden(true);
    loose->setHidden(false);
    EXPECT_TRUE(posted.empty());
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(KdSmallViewsTest, AColourViewInWrapModeTakesEveryClick) {
    ClickRecorder parent;
    parent.resize(200, 200);
    auto* cover = new KdColoedView(&parent);
    cover->setGeometry(0, 0, 200, 200);
    cover->setColor(QColor(0, 0, 0, 100));
    parent.show();

    QTest::mouseClick(cover, Qt::LeftButton); // not wrapping: the click goes on
    EXPECT_EQ(parent.clicks, 1);
    cover->setWrapMode(true);
    QTest::mouseClick(cover, Qt::LeftButton); // swallowed, no block
    EXPECT_EQ(parent.clicks, 1);
    int ran = 0;
    cover->setClickActionBlock([&] { ++ran; });
    QTest::mouseClick(cover, Qt::LeftButton);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(parent.clicks, 1);
    // The colour's own alpha is 100, so an opaque pixel can only come from the parent's background
    // beneath it.
    EXPECT_EQ(cover->grab().toImage().pixelColor(100, 100).alpha(), 255); // painted over the parent
}

// The row grows by as much as its label does, and the control is centred in the new height. If the
// text needed 51, the row would become 30 + 51 - 17 = 64 and the control would sit at (64 - 22) /
// 2 = 21.
TEST_F(KdSmallViewsTest, ASettingsRowGrowsForItsLabelAndCentresItsControl) {
    const QString longText = QString("Skip blank pages on both sides of each sheet ").repeated(3);
    KdSettingGridView row;
    row.resize(400, 30);
    auto* label = new QLabel(longText, &row);
    label->setGeometry(0, 6, 150, 17);
    auto* control = new QWidget(&row);
    control->setGeometry(200, 4, 150, 22);
    row.performLayout();
    // The text is wrapped at 146, 4 less than the label's 150; the height of 100000 leaves room
    // for all its lines.
    const int needed = QFontMetrics(label->font())
                           .boundingRect(QRect(0, 0, 146, 100000), Qt::TextWordWrap, longText)
                           .height();
    ASSERT_GT(needed, 17);
    EXPECT_EQ(label->height(), needed);
    EXPECT_EQ(row.height(), 30 + needed - 17);
    EXPECT_EQ(control->y(), (row.height() - 22) / 2);

    // A label that needs less shrinks; the row and its control stay.
    KdSettingGridView shortRow;
    shortRow.resize(400, 60);
    auto* shortLabel = new QLabel("DPI", &shortRow);
    shortLabel->setGeometry(0, 0, 150, 60);
    auto* other = new QWidget(&shortRow);
    other->setGeometry(200, 3, 150, 22);
    shortRow.performLayout();
    EXPECT_LT(shortLabel->height(), 60);
    EXPECT_EQ(shortRow.height(), 60);
    EXPECT_EQ(other->y(), 3);
}
