#include "ui/WindowShield.h"

#include "ui/ChildWindows.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

namespace qx::ui {

namespace {

// How long a retired shield waits for the press of the click that ended the
// modal state: the window manager's activation can come first, and a fade
// may hold the press back for its quarter second.
constexpr int kRetireGraceMs = 700;

bool isInputEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// The widget an event is aimed at: the receiver itself, or the parent widget
// of a shortcut.
QWidget* targetWidget(QObject* receiver) {
    if (auto* widget = qobject_cast<QWidget*>(receiver)) {
        return widget;
    }
    if (auto* shortcut = qobject_cast<QShortcut*>(receiver)) {
        return qobject_cast<QWidget*>(shortcut->parent());
    }
    return nullptr;
}

// Drops input aimed at shielded windows and passes their activation on.
class ShieldGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::WindowActivate) {
            if (auto* window = qobject_cast<QWidget*>(watched); window != nullptr && window->isWindow()) {
                if (WindowShield* shield = WindowShield::of(window)) {
                    activateNewestChild(shield);
                }
            }
            return false;
        }
        if (!isInputEvent(type)) {
            return false;
        }
        QWidget* target = targetWidget(watched);
        if (target == nullptr) {
            return false;
        }
        if (qobject_cast<WindowShield*>(target) != nullptr) {
            // The shield takes clicks, nothing else.
            return type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
                   type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove;
        }
        return WindowShield::of(target->window()) != nullptr;
    }

private:
    static void activateNewestChild(WindowShield* shield) {
        const QList<QWidget*> children = childWindows(shield);
        if (children.isEmpty()) {
            return;
        }
        // Later: the window manager is still busy activating the parent.
        QPointer<QWidget> newest = children.back();
        QTimer::singleShot(0, newest, [newest] {
            if (newest && newest->isVisible()) {
                newest->raise();
                newest->activateWindow();
            }
        });
    }
};

} // namespace

WindowShield::WindowShield(QWidget* window) : QWidget(window), window_(window) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    if (window != nullptr) {
        setGeometry(window->rect());
        window->installEventFilter(this);
        addChildWindow(window, this);
        show();
        raise();
    }
    installGuard();
}

WindowShield::~WindowShield() {
    if (window_ != nullptr && !retired_) {
        removeChildWindow(window_, this);
    }
}

WindowShield* WindowShield::of(const QWidget* window) {
    for (QWidget* child : childWindows(window)) {
        if (auto* shield = qobject_cast<WindowShield*>(child)) {
            return shield;
        }
    }
    return nullptr;
}

void WindowShield::installGuard() {
    static ShieldGuard* guard = nullptr;
    if (guard == nullptr && QCoreApplication::instance() != nullptr) {
        guard = new ShieldGuard(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(guard);
    }
}

void WindowShield::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (retired_) {
        pressSeen_ = true; // swallowed: it ended the modal state
        return;
    }
    if (clickHandler_) {
        clickHandler_();
    }
}

void WindowShield::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (retired_ && QGuiApplication::mouseButtons() == Qt::NoButton) {
        hide();
        deleteLater();
    }
}

void WindowShield::retire() {
    if (retired_) {
        return;
    }
    retired_ = true;
    clickHandler_ = nullptr;
    if (window_ != nullptr) {
        removeChildWindow(window_, this);
    }
    // A button held: the click is under way and ends with its release. The
    // window active: the window manager activated it for a press that has
    // not arrived yet. Otherwise (a key, a timer) no click is coming.
    const bool clickUnderWay = QGuiApplication::mouseButtons() != Qt::NoButton;
    const bool pressComing = window_ != nullptr && window_->isActiveWindow();
    if (!clickUnderWay && !pressComing) {
        hide();
        deleteLater();
        return;
    }
    raise();
    QPointer<WindowShield> self(this);
    QTimer::singleShot(kRetireGraceMs, this, [self] {
        if (self && (!self->pressSeen_ || QGuiApplication::mouseButtons() == Qt::NoButton)) {
            self->hide();
            self->deleteLater();
        }
    });
}

bool WindowShield::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Resize) {
            setGeometry(window_->rect());
        } else if (event->type() == QEvent::ChildAdded) {
            // A view added later must not come to lie above the shield.
            QTimer::singleShot(0, this, [this] { raise(); });
        }
    }
    return false;
}

} // namespace qx::ui
