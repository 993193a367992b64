/*
 * Draws a button whose look follows the pointer, and finds out which button the pointer is over.
 * The initiator polls the cursor on a timer, looks for a button beneath it in one window and calls
 * setRollOver on the button left and the button entered. That flag, with the enabled, pressed and
 * focus states, picks a picture in paintEvent; a translucent fill stands in where a pressed or
 * rolled state has none. The initiator must be started with a window before it marks anything, and
 * stopping it clears the mark.
 */
#include "FRollOverButtonCell.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

namespace {

// The fills of a state whose picture is missing, over the normal picture.
constexpr ComKelvarDevicesQxT72FRollOverButtonCell::SFill kPressedFill{0.24, 0.26};
constexpr ComKelvarDevicesQxT72FRollOverButtonCell::SFill kRolledFill{0.16, 0.40};
// A checked toggle shows sunk in.
constexpr ComKelvarDevicesQxT72FRollOverButtonCell::SFill kOnFill{0.32, 0.34};
constexpr qreal kCornerRadius = 2.0;
// The pointer is sampled ten times a second, so a highlight can trail it by about this long.
constexpr int kPollMs = 100;

QPainterPath Rounded(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    return path;
}

// Two layers: black over the whole frame, then white inset by one pixel. The outer pixel stays as
// a dark rim, while the inside blends both.
void Fill(QPainter& painter, const QRectF& frame, ComKelvarDevicesQxT72FRollOverButtonCell::SFill fill) {
    painter.fillPath(Rounded(frame), QColor::fromRgbF(0, 0, 0, fill.outline));
    painter.fillPath(Rounded(frame.adjusted(1, 1, -1, -1)), QColor::fromRgbF(1, 1, 1, fill.inner));
}

} // namespace

ComKelvarDevicesQxT72FRollOverButtonCell::ComKelvarDevicesQxT72FRollOverButtonCell(QWidget* parent)
    : QAbstractButton(parent) {
    // Tab reaches the button, but a click does not take the keyboard focus from another control.
    setFocusPolicy(Qt::TabFocus);
}

void ComKelvarDevicesQxT72FRollOverButtonCell::setButtonImages(const Images& images) {
    mImages = images;
    // The size hint comes from the normal picture, so the layout has to ask again.
    updateGeometry();
    update();
}

void ComKelvarDevicesQxT72FRollOverButtonCell::setRollOver(bool rolledOver) {
    if (mIsRollOver != rolledOver) {
        mIsRollOver = rolledOver;
        update();
    }
}

// The order is the priority: disabled beats pressed, and pressed beats rolled over. Focus picks a
// separate picture only for the normal and rolled states.
int ComKelvarDevicesQxT72FRollOverButtonCell::stateIndex(bool enabled, bool pressed, bool rolledOver,
                                                         bool keyboardFocus) {
    if (!enabled)
        return Disabled;
    if (pressed)
        return Pressed;
    if (rolledOver)
        return keyboardFocus ? RollOverFocus : RollOver;
    return keyboardFocus ? NormalFocus : Normal;
}

ComKelvarDevicesQxT72FRollOverButtonCell::SFill
ComKelvarDevicesQxT72FRollOverButtonCell::fillFor(bool pressed, bool rolledOver) {
    if (pressed)
        return kPressedFill;
    if (rolledOver)
        return kRolledFill;
    return {0.0, 0.0};
}

QSize ComKelvarDevicesQxT72FRollOverButtonCell::sizeHint() const {
    QSize size = mImages[Normal].isNull() ? QSize(24, 24) : mImages[Normal].deviceIndependentSize().toSize();
    if (!text().isEmpty()) {
        const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text());
        // Each dimension takes the larger value. Text of 60 x 16 needs 84 x 26 with its margins,
        // so a 24 x 24 picture grows to 84 x 26.
        size = size.expandedTo(textSize + QSize(24, 10));
    }
    return size;
}

void ComKelvarDevicesQxT72FRollOverButtonCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A focused button in an inactive window is drawn as unfocused.
    const bool focus = hasFocus() && window()->isActiveWindow();
    const int state = stateIndex(isEnabled(), isDown(), mIsRollOver, focus);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = isCheckable() && isChecked() && state != Disabled;
    const QPixmap& own = mImages[static_cast<size_t>(state)];
    const QPixmap* picture = &mImages[Normal];
    // The bevel goes first, since the fills, picture and text below are painted over it.
    if (mImages[Normal].isNull()) {
        // No pictures at all: the style's button, so that it reads as one.
        QStyleOptionButton option;
        option.initFrom(this);
        option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
        if (mIsRollOver)
            option.state |= QStyle::State_MouseOver;
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
    }
    // The checked look comes before the state's own picture: a checked button keeps the normal
    // picture over the sunk fill, even while pressed or rolled over.
    if (on) {
        Fill(painter, frame, kOnFill);
    } else if (!own.isNull()) {
        picture = &own;
    } else if (state == Pressed || mIsRollOver) {
        Fill(painter, frame, fillFor(state == Pressed, mIsRollOver));
    }
    if (!picture->isNull()) {
        const QSizeF size = picture->deviceIndependentSize();
        // A 24 x 24 button has a frame of 23 x 23 starting at 0.5. A picture 16 wide then starts
        // at 0.5 + 3.5 = 4, a whole pixel.
        const QPointF origin = frame.topLeft() + QPointF((frame.width() - size.width()) * 0.5,
                                                         (frame.height() - size.height()) * 0.5);
        painter.drawPixmap(origin, *picture);
    }
    // The ring is drawn only while the normal picture is in use; a picture of the state's own
    // replaces it.
    if (focus && picture == &mImages[Normal]) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
    if (!text().isEmpty()) {
        painter.setPen(
            palette().color(state == Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
        // The text moves one pixel right and down while pressed.
        const QRect textRect = state == Pressed ? rect().translated(1, 1) : rect();
        painter.drawText(textRect, Qt::AlignCenter, text());
    }
}

ComKelvarDevicesQxT72FRollOverInitiator::ComKelvarDevicesQxT72FRollOverInitiator() {
    mTimer.setInterval(kPollMs);
    // The connection ends with the timer, a member of this object, so the captured pointer can't
    // be used after destruction.
    QObject::connect(&mTimer, &QTimer::timeout, [this] { testRollOverControls(QCursor::pos()); });
}

ComKelvarDevicesQxT72FRollOverInitiator::~ComKelvarDevicesQxT72FRollOverInitiator() {
    // A button may outlive the initiator and would otherwise stay highlighted.
    stop();
}

void ComKelvarDevicesQxT72FRollOverInitiator::startWithWindow(QWidget* window) {
    // Clears the highlight in the previous window first. With a null window nothing more happens,
    // so this call can also serve to stop.
    stop();
    mWindow = window;
    if (window != nullptr) {
        mTimer.start();
        // Tests at once, so a button already under the pointer lights up without waiting for the
        // first tick. mWindow has to be set by then.
        testRollOverControls(QCursor::pos());
    }
}

void ComKelvarDevicesQxT72FRollOverInitiator::stop() {
    mTimer.stop();
    if (mCurrent)
        mCurrent->setRollOver(false);
    mCurrent = nullptr;
    mWindow = nullptr;
}

void ComKelvarDevicesQxT72FRollOverInitiator::testRollOverControls(const QPoint& globalPos) {
    // Stays null when the window is hidden or inactive, so the highlight goes out at the next
    // tick.
    ComKelvarDevicesQxT72FRollOverButtonCell* hit = nullptr;
    if (mWindow && mWindow->isVisible() && mWindow->isActiveWindow()) {
        QWidget* under = mWindow->childAt(mWindow->mapFromGlobal(globalPos));
        // childAt gives the deepest widget, which may lie inside a button, so the search climbs
        // through the parents. The nearest button decides: if it declines roll-over, no button
        // further out is tried.
        for (QWidget* w = under; w != nullptr && w != mWindow; w = w->parentWidget()) {
            if (auto* button = dynamic_cast<ComKelvarDevicesQxT72FRollOverButtonCell*>(w)) {
                hit = button->acceptsRollOverControl() ? button : nullptr;
                break;
            }
        }
    }
    // Nothing is repainted while the pointer stays on the same button. Past this point the old
    // button is cleared before the new one is set, so at most one is marked by this initiator.
    if (hit == mCurrent)
        return;
    if (mCurrent)
        mCurrent->setRollOver(false);
    mCurrent = hit;
    if (hit != nullptr)
        hit->setRollOver(true);
}
