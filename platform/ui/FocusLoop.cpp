#include "ui/FocusLoop.h"

#include <QWidget>

#include <algorithm>

namespace qx::ui {

namespace {

void collect(QWidget* view, QList<QWidget*>& out) {
    out.push_back(view);
    for (QObject* child : view->children()) {
        auto* sub = qobject_cast<QWidget*>(child);
        if (sub != nullptr && !sub->isWindow()) {
            collect(sub, out);
        }
    }
}

QPoint originInWindow(const QWidget* view) {
    if (view->parentWidget() == nullptr || view->isWindow()) {
        return QPoint();
    }
    return view->mapTo(view->window(), QPoint());
}

// Index of the first entry that is `view` or lies inside it; 0 when none does.
qsizetype entryOf(const QList<QWidget*>& list, const QWidget* view) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i] == view || view->isAncestorOf(list[i])) {
            return i;
        }
    }
    return 0;
}

} // namespace

QList<QWidget*> deepSubviewsAtView(QWidget* view) {
    QList<QWidget*> list;
    if (view != nullptr) {
        collect(view, list);
    }
    return list;
}

int sortViewFunc(const QWidget* a, const QWidget* b) {
    const QPoint pa = originInWindow(a);
    const QPoint pb = originInWindow(b);
    // Qt's y grows downwards: a smaller top edge lies higher.
    if (pa.y() != pb.y()) {
        return pa.y() < pb.y() ? -1 : 1;
    }
    if (pa.x() != pb.x()) {
        return pa.x() < pb.x() ? -1 : 1;
    }
    return 0;
}

void setNextKeyViewsAtWindow(QWidget* window, const QList<QWidget*>& targets, QWidget* from, QWidget* to) {
    if (window == nullptr) {
        return;
    }
    QList<QWidget*> list = deepSubviewsAtView(window->window());
    if (list.isEmpty()) {
        return;
    }
    if (!targets.isEmpty() &&
        std::all_of(targets.begin(), targets.end(), [&](QWidget* t) { return list.contains(t); })) {
        list = targets;
    }
    if (from != nullptr && to != nullptr) {
        const qsizetype i = entryOf(list, from);
        const qsizetype j = entryOf(list, to);
        if (i < j) {
            list.move(i, j);
        }
    }
    // Qt keeps one focus circle per window and orders only views that take
    // focus; chaining the list puts its views one after the other in it.
    for (qsizetype k = 0; k + 1 < list.size(); ++k) {
        QWidget::setTabOrder(list[k], list[k + 1]);
    }
}

void setEnabledToAllSubViewsOfView(bool enabled, QWidget* view) {
    for (QWidget* v : deepSubviewsAtView(view)) {
        v->setEnabled(enabled);
    }
}

} // namespace qx::ui
