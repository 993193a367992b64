/*
 * Paints a scroll bar in the application's skin and leaves its values and mouse handling to
 * QScrollBar. rectForPart takes the groove and slider from the platform style and fits them to the
 * fixed width, so the painted knob follows the style's slider along the bar. Visibility changes
 * are posted with the surrounding scroll area as payload, from event() when a show or hide really
 * happens and from setVisible() when the call changes nothing.
 */
#include "KdScroller.h"

#include "KdUI.h"
#include "foundation/NotificationCenter.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace {

constexpr int kSlotInset = 2;

// The first view around `view` that paints a background of its own.
std::optional<QColor> backgroundAround(const QWidget* view) {
    for (const QWidget* w = view->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (w->autoFillBackground()) {
            return w->palette().color(w->backgroundRole());
        }
    }
    return std::nullopt;
}

} // namespace

KdScroller::KdScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void KdScroller::setStyle(uint32_t style) {
    mStyle = style;
    update();
}

QSize KdScroller::sizeHint() const {
    const QSize platform = QScrollBar::sizeHint();
    // Only the thickness is replaced; the length stays the platform's.
    return isHoriz() ? QSize(platform.width(), kWidth) : QSize(kWidth, platform.height());
}

QRect KdScroller::rectForPart(Part part) const {
    QStyleOptionSlider option;
    // Copies the range, value and page step into the option, from which the style works out the
    // slider's place and length.
    initStyleOption(&option);
    const QStyle::SubControl control =
        part == kKnob ? QStyle::SC_ScrollBarSlider : QStyle::SC_ScrollBarGroove;
    QRect r = QScrollBar::style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
    if (isHoriz()) {
        r.setTop(0);
        r.setHeight(kWidth);
        // Only the slot is shortened, by 2 at both ends along the bar: a groove 100 long is
        // painted 96 long.
        if (part == kKnobSlot) {
            r.adjust(kSlotInset, 0, -kSlotInset, 0);
        }
    } else {
        r.setLeft(0);
        r.setWidth(kWidth);
        if (part == kKnobSlot) {
            r.adjust(0, kSlotInset, 0, -kSlotInset);
        }
    }
    return r;
}

QAbstractScrollArea* KdScroller::scrollView() const {
    // A scroll area keeps its scrollers in containers of their own.
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            // The nearest scroll area decides. A bar that merely lies inside its content gives
            // null, and nothing is posted for it.
            return area->horizontalScrollBar() == this || area->verticalScrollBar() == this ? area : nullptr;
        }
    }
    return nullptr;
}

void KdScroller::postHideDidChange() {
    if (QAbstractScrollArea* area = scrollView()) {
        qx::foundation::NotificationCenter::defaultCenter().post(kScrollerHideDidChange,
                                                                 qx::foundation::Value::pointer(area));
    }
}

void KdScroller::setVisible(bool visible) {
    const bool before = isVisible();
    // Under a hidden parent, setVisible(true) leaves isVisible() false and sends no show event, so
    // the post is made below.
    QScrollBar::setVisible(visible);
    // A real change posts through its show or hide event.
    if (isVisible() == before) {
        postHideDidChange();
    }
}

bool KdScroller::event(QEvent* event) {
    // These events also arrive when a parent is shown or hidden, which setVisible() here would not
    // notice.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        postHideDidChange();
    }
    return QScrollBar::event(event);
}

void KdScroller::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (const std::optional<QColor> background = backgroundAround(this)) {
        p.fillRect(rect(), *background);
    }
    const KdUIDrawFlags flags = kdUIStyleFlags(mStyle);
    // The slot goes first so that the knob lies on top of it.
    KdUI::drawScrollerWithFrame(p, QRectF(rectForPart(kKnobSlot)), 0, flags);
    KdUI::drawScrollerWithFrame(p, QRectF(rectForPart(kKnob)), 1, flags);
}
