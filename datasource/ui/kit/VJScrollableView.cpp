/*
 * Scrolls a focused control into sight inside a scroll area and draws a focus ring around that
 * area. setup needs the view to be the scroll area's content already; it wraps the area in a ring
 * view and registers with the shared FocusFollower. The follower passes a focus change to the
 * nearest registered view above the focused widget, which starts a timer, and the timer's handler
 * does the scrolling. terminate ends this, and the destructor calls it so that the follower holds
 * no dead view.
 */
#include "VJScrollableView.h"

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

// One watcher of the application's focus for all scrollable views; it lives
// while any of them follows the focus.
class FocusFollower : public QObject {
public:
    static void add(ComKelvarDevicesQxT72VJScrollableView* view) {
        if (sFollower == nullptr) {
            sFollower = new FocusFollower;
            // The follower is the connection's context, so deleting it also ends the connection
            // and arrived can't run with a null sFollower.
            QObject::connect(qApp, &QApplication::focusChanged, sFollower,
                             [](QWidget*, QWidget* now) { arrived(now); });
        }
        sFollower->mViews.append(view);
    }
    static void remove(ComKelvarDevicesQxT72VJScrollableView* view) {
        if (sFollower == nullptr)
            return;
        sFollower->mViews.removeAll(view);
        if (sFollower->mViews.isEmpty()) {
            delete sFollower;
            sFollower = nullptr;
        }
    }

private:
    static void arrived(QWidget* now) {
        // With nested views only the innermost registered one is told. When focus leaves the
        // application, now is null and the loop does nothing.
        for (QWidget* w = now; w != nullptr; w = w->parentWidget()) {
            auto* view = dynamic_cast<ComKelvarDevicesQxT72VJScrollableView*>(w);
            if (view != nullptr && sFollower->mViews.contains(view)) {
                view->focusArrived();
                return;
            }
        }
    }

    static inline FocusFollower* sFollower = nullptr;
    QList<ComKelvarDevicesQxT72VJScrollableView*> mViews;
};

ComKelvarDevicesQxT72VJFocusRingView::ComKelvarDevicesQxT72VJFocusRingView(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    const int inset = ComKelvarDevicesQxT72VJScrollableView::kRingInset;
    layout->setContentsMargins(inset, inset, inset, inset);
}

void ComKelvarDevicesQxT72VJFocusRingView::paintEvent(QPaintEvent*) {
    auto* scroll = findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    // The ring shows only while the content widget itself has the focus in an active window; focus
    // on one of its children draws none.
    if (scroll == nullptr || !window()->isActiveWindow() || scroll->widget() == nullptr ||
        !scroll->widget()->hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = scroll->geometry().adjusted(-2, -2, 2, 2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

ComKelvarDevicesQxT72VJScrollableView::ComKelvarDevicesQxT72VJScrollableView(QWidget* parent)
    : QWidget(parent) {
    mPending.setSingleShot(true);
    mPending.setInterval(kFocusDelayMs);
    // The lambda captures this without a context object, which holds because the timer is a member
    // and dies with the view.
    QObject::connect(&mPending, &QTimer::timeout, [this] { handleBecomeFirstResponder(); });
}

ComKelvarDevicesQxT72VJScrollableView::~ComKelvarDevicesQxT72VJScrollableView() {
    terminate();
}

QScrollArea* ComKelvarDevicesQxT72VJScrollableView::enclosingScrollView() const {
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        // Only the nearest scroll area counts, and only when this view is its content, because
        // ensureVisible takes coordinates of the content widget.
        if (auto* scroll = qobject_cast<QScrollArea*>(w))
            return scroll->widget() == this ? scroll : nullptr;
    }
    return nullptr;
}

void ComKelvarDevicesQxT72VJScrollableView::setup() {
    QScrollArea* scroll = enclosingScrollView();
    if (scroll == nullptr || mFollowing)
        return;
    QWidget* holder = scroll->parentWidget();
    mFocusRingView = new ComKelvarDevicesQxT72VJFocusRingView(holder);
    if (holder != nullptr && holder->layout() != nullptr) {
        // replaceWidget hands the old layout item to the caller, who must delete it; the scroll
        // area itself survives.
        delete holder->layout()->replaceWidget(scroll, mFocusRingView);
    } else {
        // The ring view is larger by its own layout margin on each side, so the scroll area inside
        // it stays where it was.
        mFocusRingView->setGeometry(
            scroll->geometry().adjusted(-kRingInset, -kRingInset, kRingInset, kRingInset));
    }
    // Adding the scroll area to the layout also reparents it, so its old parent and geometry have
    // to be read before this.
    mFocusRingView->layout()->addWidget(scroll);
    mFocusRingView->show();
    mFollowing = true;
    FocusFollower::add(this);
}

void ComKelvarDevicesQxT72VJScrollableView::terminate() {
    mPending.stop();
    if (mFollowing) {
        mFollowing = false;
        FocusFollower::remove(this);
    }
}

void ComKelvarDevicesQxT72VJScrollableView::focusArrived() {
    // A newer focus change replaces the pending one.
    mPending.start();
    if (mFocusRingView)
        mFocusRingView->update();
}

void ComKelvarDevicesQxT72VJScrollableView::handleBecomeFirstResponder() {
    QScrollArea* scroll = enclosingScrollView();
    // The focus is read afresh because it may have moved or gone while the timer ran.
    QWidget* focus = QApplication::focusWidget();
    if (scroll == nullptr || focus == nullptr || focus == this || !isAncestorOf(focus))
        return;
    const QRect visible = visibleRegion().boundingRect();
    const QRect frame(focus->mapTo(this, QPoint(0, 0)), focus->size());
    // The test leaves out the margin, so a control that is fully visible near an edge causes no
    // scrolling.
    if (visible.contains(frame))
        return;
    // The frame with its margin above and below, not sideways.
    const QRect wanted = frame.adjusted(0, -kFocusMargin, 0, kFocusMargin);
    // Half the height is rounded up so that an odd height loses no row. For rows 0 to 30 the
    // centre is 15 and the half 16, which reaches the lower edge at 31; a half of 15 would cut off
    // the last row when scrolling down.
    const int halfHeight = wanted.height() - wanted.height() / 2;
    scroll->ensureVisible(wanted.x() + wanted.width() / 2, wanted.y() + wanted.height() / 2,
                          wanted.width() - wanted.width() / 2, halfHeight);
}
