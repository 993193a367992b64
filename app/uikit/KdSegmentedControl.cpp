/*
 * Draws and operates a row of segments of which at most one is selected. The control holds the
 * state; the cell reads it back at paint time, turns it into skin flags for each segment and hands
 * the frames to KdUI. Painting and hit testing both go through widthForSegment, so a change to how
 * widths are shared moves the two together. Mouse and keyboard input end in choose, which stores
 * the selection before it emits segmentClicked. The setters ignore a segment index out of range,
 * except that setSelectedSegment takes it as none.
 */
#include "KdSegmentedControl.h"

#include "KdUI.h"

#include <QKeyEvent>
#include <cmath>
#include <vector>

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr qreal kNaturalPadding = 20; // the label's width plus this, for the size hint

} // namespace

void KdSegmentedCell::drawWithFrame(QPainter& p, const QRectF& frame, const KdSegmentedControl& control) {
    // Borders on whole points, and the focused segment last, so that no
    // neighbour's border covers its ring.
    std::vector<QRectF> frames;
    qreal x = frame.x();
    for (int i = 0; i < control.segmentCount(); ++i) {
        const qreal next = x + control.widthForSegment(i);
        const qreal left = std::round(x);
        // The edges are rounded, not the widths, so neighbours meet without a gap or overlap.
        // Three equal segments in 100 points have edges at 0, 33.33, 66.67 and 100, which gives
        // frames 33, 34 and 33 wide.
        frames.emplace_back(left, frame.y(), std::round(next) - left, frame.height());
        x = next;
    }
    int focused = -1;
    for (int i = 0; i < control.segmentCount(); ++i) {
        const KdUIDrawFlags flags = drawFlags(control, i);
        if ((flags & kKdUIFlagFocused) != 0) {
            focused = i;
            continue;
        }
        KdUI::drawSegmentWithFrame(p, frames[static_cast<size_t>(i)], control.labelForSegment(i), flags);
    }
    if (focused >= 0) {
        KdUI::drawSegmentWithFrame(p, frames[static_cast<size_t>(focused)], control.labelForSegment(focused),
                                   drawFlags(control, focused));
    }
}

KdUIDrawFlags KdSegmentedCell::drawFlags(const KdSegmentedControl& control, int segment) {
    KdUIDrawFlags flags = kKdUIFlagFlipped;
    if (control.highlightedSegment() == segment) {
        flags |= kKdUIFlagPressed;
    }
    // Disabling the whole control greys every segment, whatever their own settings say.
    if (!control.isEnabled() || !control.isEnabledForSegment(segment)) {
        flags |= kKdUIFlagDisabled;
    }
    if (control.isActiveWindow() && control.hasFocus() && control.keySegment() == segment) {
        flags |= kKdUIFlagFocused;
    }
    if (control.isSelectedForSegment(segment)) {
        flags |= kKdUIFlagOn;
    }
    // A single segment gets both end flags; KdUI tests the first one before the last.
    if (segment == 0) {
        flags |= kKdUIFlagFirstSegment;
    }
    if (segment == control.segmentCount() - 1) {
        flags |= kKdUIFlagLastSegment;
    }
    return flags;
}

KdSegmentedControl::KdSegmentedControl(QWidget* parent) : QWidget(parent) {
    // The keyboard reaches it by Tab; a click leaves no focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    resize(width(), KdSegmentedCell::kHeight);
}

void KdSegmentedControl::setSegmentCount(int count) {
    mSegments.resize(static_cast<size_t>(std::max(0, count)));
    // A selection past the new end is dropped, while the key segment is pulled back to the last
    // one: cut from 5 to 3, a selection of 4 becomes -1 and a key segment of 4 becomes 2.
    if (mSelected >= count) {
        mSelected = -1;
    }
    mKeySegment = std::clamp(mKeySegment, 0, std::max(0, count - 1));
    updateGeometry();
    update();
}

QString KdSegmentedControl::labelForSegment(int segment) const {
    return segment >= 0 && segment < segmentCount() ? mSegments[static_cast<size_t>(segment)].label
                                                    : QString();
}

void KdSegmentedControl::setLabel(const QString& label, int segment) {
    if (segment >= 0 && segment < segmentCount()) {
        mSegments[static_cast<size_t>(segment)].label = label;
        updateGeometry();
        update();
    }
}

void KdSegmentedControl::setWidth(qreal width, int segment) {
    if (segment >= 0 && segment < segmentCount()) {
        mSegments[static_cast<size_t>(segment)].width = std::max<qreal>(0, width);
        update();
    }
}

qreal KdSegmentedControl::widthForSegment(int segment) const {
    if (segment < 0 || segment >= segmentCount()) {
        return 0;
    }
    if (mSegments[static_cast<size_t>(segment)].width > 0) {
        return mSegments[static_cast<size_t>(segment)].width;
    }
    qreal fixed = 0;
    int shared = 0;
    for (const Segment& s : mSegments) {
        fixed += s.width;
        shared += s.width > 0 ? 0 : 1;
    }
    // The asked segment has no fixed width here, so shared is at least 1 and the division never
    // meets a zero. In a control 300 wide with one segment fixed at 100 and two at 0, those two
    // get 100 each; fixed widths beyond the control's leave them 0.
    return std::max<qreal>(0, width() - fixed) / shared;
}

bool KdSegmentedControl::isEnabledForSegment(int segment) const {
    return segment >= 0 && segment < segmentCount() && mSegments[static_cast<size_t>(segment)].enabled;
}

void KdSegmentedControl::setEnabled(bool enabled, int segment) {
    if (segment >= 0 && segment < segmentCount()) {
        mSegments[static_cast<size_t>(segment)].enabled = enabled;
        update();
    }
}

void KdSegmentedControl::setSelectedSegment(int segment) {
    mSelected = segment >= 0 && segment < segmentCount() ? segment : -1;
    update();
}

int KdSegmentedControl::segmentAt(QPointF point) const {
    if (point.y() < 0 || point.y() >= height()) {
        return -1;
    }
    qreal x = 0;
    for (int i = 0; i < segmentCount(); ++i) {
        x += widthForSegment(i);
        // Each segment owns its left edge but not its right, so a point on a shared edge belongs
        // to the right-hand one only.
        if (point.x() >= x - widthForSegment(i) && point.x() < x) {
            return i;
        }
    }
    return -1;
}

QSize KdSegmentedControl::sizeHint() const {
    const QFontMetricsF metrics(KdUI::systemFont(13));
    qreal w = 0;
    for (const Segment& s : mSegments) {
        w += s.width > 0 ? s.width : metrics.horizontalAdvance(s.label) + kNaturalPadding;
    }
    return QSize(static_cast<int>(std::ceil(w)), KdSegmentedCell::kHeight);
}

void KdSegmentedControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KdSegmentedCell::drawWithFrame(p, QRectF(rect()), *this);
}

void KdSegmentedControl::choose(int segment) {
    setSelectedSegment(segment);
    emit segmentClicked(segment);
}

void KdSegmentedControl::mousePressEvent(QMouseEvent* event) {
    const int segment = segmentAt(event->position());
    // A point outside the segments gives -1, which isEnabledForSegment answers with false, so this
    // one test rejects it too.
    if (event->button() != Qt::LeftButton || !isEnabledForSegment(segment)) {
        return;
    }
    mPressed = mHighlighted = segment;
    update();
}

void KdSegmentedControl::mouseMoveEvent(QMouseEvent* event) {
    if (mPressed < 0) {
        return;
    }
    // Held down only while the pointer stays on the pressed segment.
    const int highlighted = segmentAt(event->position()) == mPressed ? mPressed : -1;
    if (highlighted != mHighlighted) {
        mHighlighted = highlighted;
        update();
    }
}

void KdSegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = mPressed;
    // The press ends with the release of whichever button, and before the choice is made, so that
    // a slot run by segmentClicked finds nothing held down.
    mPressed = mHighlighted = -1;
    update();
    if (pressed >= 0 && event->button() == Qt::LeftButton && segmentAt(event->position()) == pressed) {
        choose(pressed);
    }
}

void KdSegmentedControl::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        // The arrows move only the key segment and stop at the ends; the selection waits for
        // Space. Disabled segments are not skipped, but Space does nothing on them.
        mKeySegment = std::clamp(mKeySegment + step, 0, std::max(0, segmentCount() - 1));
        update();
        break;
    }
    case Qt::Key_Space:
        if (isEnabledForSegment(mKeySegment)) {
            choose(mKeySegment);
        }
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void KdSegmentedControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}
