/*
 * Splits each skinned button into a widget that holds the state and a cell that knows how it
 * looks. paintEvent hands the widget to its cell, which adds its own bits to the common state
 * flags and calls the matching KdUI function; bestSize on the same cell drives the widget's size.
 * Roll-over lives in the widget and is dropped when its frame or an ancestor's changes. The menu
 * button adds a popup that holds showBtnMenu until it closes.
 */
#include "KdButton.h"

#include "KdUI.h"
#include "foundation/NotificationCenter.h"
#include "ui/FrameChangeNotifier.h"
#include "ui/NamedImageStore.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

// Cells.

std::optional<QSizeF> KdButtonCell::bestSize(const KdButton&) const {
    // Without a best size, setBestWidth leaves the geometry alone and sizeHint falls back to Qt's
    // hint, at least 24 by 24.
    return std::nullopt;
}

KdUIDrawFlags KdButtonCell::stateFlags(const KdButton& control) {
    KdUIDrawFlags flags = kKdUIFlagFlipped;
    if (control.isDown()) {
        flags |= kKdUIFlagPressed;
    }
    if (!control.isEnabled()) {
        flags |= kKdUIFlagDisabled;
    }
    if (control.isActiveWindow() && control.hasFocus()) {
        flags |= kKdUIFlagFocused;
    }
    return flags;
}

namespace {

constexpr const char* kTriangleImage = "btn_expandor.png";
constexpr qreal kTriangleX = 15;
constexpr qreal kDisabledTriangleOpacity = 0.5;
constexpr int kMenuGap = 5;

// On for a toggle that is checked: the cell shows its state by its contents.
KdUIDrawFlags onFlag(const KdButton& control) {
    return control.isCheckable() && control.isChecked() ? KdUIDrawFlags{kKdUIFlagOn} : 0u;
}

KdUIDrawFlags rollOverFlag(const KdButton& control) {
    return control.isRollOverState() ? KdUIDrawFlags{kKdUIFlagRollOver} : 0u;
}

} // namespace

KdUIDrawFlags KdColoredPushButtonCell::drawFlags(const KdButton& control) const {
    KdUIDrawFlags flags = stateFlags(control);
    if (mStyle != 0) {
        flags |= kdUIStyleFlags(mStyle);
    }
    if (mImageIndex != 0) {
        flags |= kdUIPushButtonImageFlags(mImageIndex);
    }
    return flags;
}

void KdColoredPushButtonCell::drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const {
    KdUI::drawColoredPushButtonWithFrame(p, frame, control.text(), drawFlags(control));
}

KdUIDrawFlags KdRoundedButtonCell::drawFlags(const KdButton& control) const {
    // Clears the disabled bit alone, so pressed and focused still show; the widget itself stays
    // disabled and takes no clicks.
    return stateFlags(control) & ~KdUIDrawFlags{kKdUIFlagDisabled};
}

void KdRoundedButtonCell::drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const {
    KdUI::drawRoundedButtonWithFrame(p, frame, drawFlags(control));
}

void KdArrowButtonCell::drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const {
    KdUI::drawArrowButtonWithFrame(p, frame, control.text(), drawFlags(control));
}

std::optional<QSizeF> KdArrowButtonCell::bestSize(const KdButton& control) const {
    return KdUI::calcBestArrowButtonSizeWithTitle(control.text());
}

KdUIDrawFlags KdImageButtonCell::drawFlags(const KdButton& control) const {
    KdUIDrawFlags flags = stateFlags(control) | onFlag(control) | rollOverFlag(control);
    if (mImageIndex != 0) {
        // The image index travels through kdUIStyleFlags here, whereas the coloured push button
        // packs its index with kdUIPushButtonImageFlags. Index 0 adds no bits.
        flags |= kdUIStyleFlags(mImageIndex);
    }
    return flags;
}

void KdImageButtonCell::drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const {
    KdUI::drawImageButtonWithFrame(p, frame, drawFlags(control));
}

KdUIDrawFlags KdPreviewButtonCell::drawFlags(const KdButton& control) const {
    return stateFlags(control) | (control.isChecked() ? KdUIDrawFlags{kKdUIFlagOn} : 0u) |
           rollOverFlag(control);
}

void KdPreviewButtonCell::drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const {
    KdUI::drawPreviewButtonWithFrame(p, frame, mImage, drawFlags(control));
}

KdUIDrawFlags KdTriangleButtonCell::drawFlags(const KdButton& control) const {
    return stateFlags(control) | onFlag(control);
}

qreal KdTriangleButtonCell::rotation(const KdButton& control) {
    // The glyph points right; turned on it points down.
    return control.isChecked() ? 90.0 : 0.0;
}

QRectF KdTriangleButtonCell::triangleFrame(const KdButton& control) {
    const qx::ui::ImageRef image = qx::ui::NamedImageStore::shared().imageNamed(kTriangleImage);
    const QSizeF size = image ? image->size() : QSizeF();
    // A button 24 high with a glyph 10 high puts the top at (24 - 10) / 2 = 7. A missing image
    // gives an empty rectangle at half height.
    return QRectF(QPointF(kTriangleX, (control.height() - size.height()) / 2), size);
}

void KdTriangleButtonCell::drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const {
    KdUI::drawTriangleButtonWithFrame(p, frame, control.text(), drawFlags(control));
    const qx::ui::ImageRef image = qx::ui::NamedImageStore::shared().imageNamed(kTriangleImage);
    if (!image) {
        return;
    }
    const QRectF at = triangleFrame(control);
    p.save();
    p.setOpacity(control.isEnabled() ? 1.0 : kDisabledTriangleOpacity);
    // Moving the origin to the glyph's centre makes the rotation turn it in place, which is why
    // the image is then drawn from minus half its size. With y pointing down, a positive angle
    // turns clockwise.
    p.translate(at.center());
    p.rotate(rotation(control));
    image->draw(p, QRectF(-at.width() / 2, -at.height() / 2, at.width(), at.height()));
    p.restore();
}

void KdMenuButtonCell::drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const {
    KdUI::drawMenuButtonWithFrame(p, frame, control.text(), drawFlags(control));
}

std::optional<QSizeF> KdMenuButtonCell::bestSize(const KdButton& control) const {
    return KdUI::calcMenuButtonButtonSizeWithTitle(control.text());
}

std::optional<QSizeF> KdColoredPushButtonCell::bestSize(const KdButton& control) const {
    return KdUI::calcColoredPushButtonButtonSizeWithTitle(control.text(), mMinSize);
}

// Button.

KdButton::KdButton(QWidget* parent, std::unique_ptr<KdButtonCell> cell)
    : QAbstractButton(parent), mCell(std::move(cell)) {
    // No platform focus ring: the skin shows the focus.
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Tab reaches it, a click does not take the focus (no ring left behind).
    setFocusPolicy(Qt::TabFocus);
    // The pointer leaves a button whose frame, or a frame it lies in, changes.
    qx::foundation::NotificationCenter::defaultCenter().addObserver(
        this, qx::ui::kViewFrameDidChangeNotification, nullptr,
        [this](const qx::foundation::Notification& n) {
            auto* changed = static_cast<QWidget*>(n.object.pointerValue());
            // Qt sends a child no move event when its parent moves, so ancestors are watched here;
            // the button's own changes arrive in moveEvent and resizeEvent.
            if (changed != nullptr && changed != this && changed->isAncestorOf(this)) {
                setIsRollOverState(false);
            }
        });
}

KdButton::~KdButton() {
    // The observer block captures this and must not outlive the button.
    qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void KdButton::setCell(std::unique_ptr<KdButtonCell> cell) {
    mCell = std::move(cell);
    update();
}

void KdButton::setIsRollOverState(bool rollOver) {
    mIsRollOverState = rollOver;
    update();
}

bool KdButton::matchesKeyEquivalent(const QKeyEvent& event) const {
    // The keypad modifier is masked out so that Enter on the keypad still matches "\r". Any other
    // modifier refuses the event before the key is looked at, Shift included.
    if (mKeyEquivalent.isEmpty() || (event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return mKeyEquivalent == QLatin1String("\r");
    case Qt::Key_Escape:
        return mKeyEquivalent == QLatin1String("\x1b");
    default:
        return mKeyEquivalent.size() == 1 && event.text() == mKeyEquivalent;
    }
}

void KdButton::setBestWidth() {
    const std::optional<QSizeF> best = mCell ? mCell->bestSize(*this) : std::nullopt;
    if (!best) {
        return;
    }
    const int width = static_cast<int>(std::ceil(best->width()));
    const int height = static_cast<int>(std::ceil(best->height()));
    // The x moves by the change in width to hold the right edge. At x 100 and width 80, a best
    // width of 95.2 rounds up to 96 and x becomes 100 + 80 - 96 = 84, so the edge stays at 180.
    setGeometry(x() + this->width() - width, y(), width, height);
}

QSize KdButton::sizeHint() const {
    const std::optional<QSizeF> best = mCell ? mCell->bestSize(*this) : std::nullopt;
    return best ? best->toSize() : QAbstractButton::sizeHint().expandedTo(QSize(24, 24));
}

void KdButton::paintEvent(QPaintEvent*) {
    if (!mCell) {
        return;
    }
    QPainter p(this);
    mCell->drawWithFrame(p, QRectF(rect()), *this);
}

void KdButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (mTracksRollOver) {
        setIsRollOverState(true);
    }
}

void KdButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (mTracksRollOver) {
        setIsRollOverState(false);
    }
}

void KdButton::moveEvent(QMoveEvent* event) {
    QAbstractButton::moveEvent(event);
    // Cleared even when mTracksRollOver is off, since setIsRollOverState can also be called from
    // outside.
    setIsRollOverState(false);
}

void KdButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    setIsRollOverState(false);
}

bool KdButton::event(QEvent* event) {
    // A tool tip set on the widget itself wins and takes Qt's usual path; the cell's text is asked
    // for only when there is none.
    if (event->type() == QEvent::ToolTip && mCell && toolTip().isEmpty()) {
        const QString tip = mCell->toolTipString();
        if (!tip.isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QAbstractButton::event(event);
}

// Tool button.

KdToolButton::KdToolButton(QWidget* parent, std::unique_ptr<KdButtonCell> cell)
    : KdButton(parent, std::move(cell)) {
    setTracksRollOver(false);
}

void KdToolButton::setExcludeKeyViewLoop(bool exclude) {
    mExcludeKeyViewLoop = exclude;
    setFocusPolicy(exclude ? Qt::NoFocus : Qt::TabFocus);
}

// Menu button.

KdMenuButton::KdMenuButton(QWidget* parent)
    : KdButton(parent, std::make_unique<KdMenuButtonCell>()), mBtnMenu(new QMenu(this)) {}

QPoint KdMenuButton::menuOrigin() const {
    const int menuWidth = mBtnMenu ? mBtnMenu->sizeHint().width() : 0;
    // Right edges line up, so a menu wider than the button starts left of it: width 120 with a
    // menu of 150 gives x = -30.
    return QPoint(width() - menuWidth, height() + kMenuGap);
}

void KdMenuButton::showBtnMenu() {
    // mBtnMenu is a QPointer and turns null when the menu is deleted elsewhere.
    if (!mBtnMenu) {
        return;
    }
    // Logical coordinates already: nothing is divided by the screen's scale.
    const QPoint at = mapToGlobal(menuOrigin());
    // exec returns only after the menu closes, so the button is drawn pressed for that whole time,
    // and menuShown has to be emitted before it. The position is already fixed by then, so a
    // listener that changes the menu does not move it.
    setDown(true);
    emit menuShown();
    mBtnMenu->exec(at);
    setDown(false);
}

void KdMenuButton::mousePressEvent(QMouseEvent* event) {
    // With a width of 120 the menu area starts at x = 120 - 34 = 86; presses left of it act as an
    // ordinary click.
    if (isEnabled() && event->button() == Qt::LeftButton && event->position().x() >= width() - kMenuArea &&
        rect().contains(event->position().toPoint())) {
        event->accept();
        showBtnMenu();
        return;
    }
    KdButton::mousePressEvent(event);
}

// Qt's default handler would call the virtual mousePressEvent and so reach showBtnMenu; going to
// the base class directly keeps the second press an ordinary one.
void KdMenuButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click never opens the menu.
    KdButton::mousePressEvent(event);
}

void KdMenuButton::keyPressEvent(QKeyEvent* event) {
    // Taken before the base class, which would use these arrows to move the focus to a
    // neighbouring button.
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        event->accept();
        showBtnMenu();
        return;
    }
    KdButton::keyPressEvent(event);
}
