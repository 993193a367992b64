#include "ui/FrameChangeNotifier.h"

#include "foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace qx::ui {

namespace {
// The frame last announced for a widget, so a move and a resize from one
// geometry change announce it once.
constexpr const char* kPostedFrameProperty = "qxPostedFrame";
} // namespace

void postFrameDidChange(QWidget* view) {
    foundation::NotificationCenter::defaultCenter().post(kViewFrameDidChangeNotification,
                                                         foundation::Value::pointer(view));
}

void FrameChangeNotifier::install() {
    static FrameChangeNotifier* notifier = nullptr;
    if (notifier == nullptr && QCoreApplication::instance() != nullptr) {
        notifier = new FrameChangeNotifier(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(notifier);
    }
}

bool FrameChangeNotifier::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Move && type != QEvent::Resize) {
        return false;
    }
    auto* view = qobject_cast<QWidget*>(watched);
    if (view == nullptr) {
        return false;
    }
    // A window moving on the screen leaves its content's frame as it was.
    const QRect frame = view->isWindow() ? QRect(QPoint(), view->size()) : view->geometry();
    const QVariant posted = view->property(kPostedFrameProperty);
    if (posted.isValid() && posted.toRect() == frame) {
        return false;
    }
    view->setProperty(kPostedFrameProperty, frame);
    postFrameDidChange(view);
    return false;
}

} // namespace qx::ui
