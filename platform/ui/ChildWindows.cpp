/*
 * Keeps child windows attached to a parent widget and shifts them when the parent's window moves.
 * The free functions filter out null arguments and pass the rest to one shared registry, which
 * maps parents to children and children back to their parent. Adding a pair also installs the
 * registry as event filter on the widgets involved; a move event then yields an offset that is
 * applied to the attached windows. Both maps have to change together, and destroyed widgets are
 * dropped from them through their destroyed signal.
 */
#include "ui/ChildWindows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <map>
#include <vector>

namespace qx::ui {

namespace {

// Owns the parent-to-children map and moves child windows with their parents.
class ChildWindowRegistry : public QObject {
public:
    // Created on the first call as a child of the application object, which deletes it; calls
    // therefore belong within the application's lifetime.
    static ChildWindowRegistry& shared() {
        static auto* registry = new ChildWindowRegistry(QCoreApplication::instance());
        return *registry;
    }

    void add(QWidget* parent, QWidget* child) {
        if (parentOf(child) == parent) {
            return;
        }
        // A child has one parent at a time, so a new parent takes it out of the old list first.
        if (QWidget* previous = parentOf(child)) {
            remove(previous, child);
        }
        entries_[parent].emplace_back(child);
        parentOfChild_[child] = parent;
        // The window supplies the moves; the parent view is watched so that its entry goes when it
        // is destroyed. Watching the child lets its own child windows follow in turn.
        watch(parent->window());
        watch(parent);
        watch(child);
        // A window cannot be transient for itself, which would happen if the child is the window
        // that holds the parent view.
        if (child->isWindow() && child != parent->window()) {
            child->winId(); // a native window, so it can carry its transient parent
            parent->window()->winId();
            child->windowHandle()->setTransientParent(parent->window()->windowHandle());
        }
        child->raise();
    }

    void remove(QWidget* parent, QWidget* child) {
        auto entry = entries_.find(parent);
        if (entry == entries_.end()) {
            return;
        }
        // Entries of deleted children are swept out in the same pass.
        std::erase_if(entry->second,
                      [child](const QPointer<QWidget>& c) { return c == child || c.isNull(); });
        if (entry->second.empty()) {
            entries_.erase(entry);
        }
        // The back link goes only if it names this parent, so removing a child from the wrong
        // parent leaves its real link intact.
        if (parentOfChild_.count(child) != 0 && parentOfChild_[child] == parent) {
            parentOfChild_.erase(child);
        }
    }

    QList<QWidget*> children(const QWidget* parent) const {
        QList<QWidget*> list;
        auto entry = entries_.find(parent);
        if (entry != entries_.end()) {
            for (const QPointer<QWidget>& c : entry->second) {
                if (!c.isNull()) {
                    list.push_back(c.data());
                }
            }
        }
        return list;
    }

    QWidget* parentOf(const QWidget* child) const {
        auto found = parentOfChild_.find(child);
        return found != parentOfChild_.end() ? found->second.data() : nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move) {
            auto* window = qobject_cast<QWidget*>(watched);
            if (window != nullptr && window->isWindow()) {
                // Platforms differ in what a move event's old position means;
                // the last origin seen is certain.
                const QPoint origin = window->geometry().topLeft();
                QPoint& last = watched_[window];
                const QPoint delta = origin - last;
                // Stored before the children move, so a nested move event for this window sees no
                // leftover offset. From (100,100) to (130,90) the offset is (30,-10).
                last = origin;
                moveChildrenOf(window, delta);
            }
        }
        return false;
    }

private:
    using QObject::QObject;

    void watch(QWidget* widget) {
        // A second connection to the destroyed signal would be added without this check.
        if (watched_.count(widget) != 0) {
            return;
        }
        watched_[widget] = widget->geometry().topLeft();
        widget->installEventFilter(this);
        connect(widget, &QObject::destroyed, this, [this, widget] { forget(widget); });
    }

    void forget(const QWidget* widget) {
        // The widget is being destroyed, so its pointer serves as a key and is not dereferenced. A
        // key left behind could match a new widget at the same address.
        watched_.erase(widget);
        entries_.erase(widget);
        parentOfChild_.erase(widget);
    }

    // Moves the child windows of `window` and of the views inside it.
    void moveChildrenOf(const QWidget* window, QPoint delta) {
        if (delta.isNull()) {
            return;
        }
        for (auto& [parent, children] : entries_) {
            if (parent == nullptr || parent->window() != window) {
                continue;
            }
            for (const QPointer<QWidget>& child : children) {
                // Child views that are not windows already move with their parent through Qt;
                // moving them here would shift them twice.
                if (!child.isNull() && child->isWindow() && child != window) {
                    child->move(child->pos() + delta);
                }
            }
        }
    }

    std::map<const QWidget*, std::vector<QPointer<QWidget>>> entries_;
    std::map<const QWidget*, QPointer<QWidget>> parentOfChild_;
    std::map<const QWidget*, QPoint> watched_; // with the window origin last seen
};

} // namespace

void addChildWindow(QWidget* parent, QWidget* child) {
    if (parent != nullptr && child != nullptr && parent != child) {
        ChildWindowRegistry::shared().add(parent, child);
    }
}

void removeChildWindow(QWidget* parent, QWidget* child) {
    if (parent != nullptr && child != nullptr) {
        ChildWindowRegistry::shared().remove(parent, child);
    }
}

QList<QWidget*> childWindows(const QWidget* parent) {
    return parent != nullptr ? ChildWindowRegistry::shared().children(parent) : QList<QWidget*>();
}

QWidget* parentWindowOf(const QWidget* child) {
    return child != nullptr ? ChildWindowRegistry::shared().parentOf(child) : nullptr;
}

} // namespace qx::ui
