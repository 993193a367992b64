// Child windows: windows kept above a parent and moved with it. A parent is a
// window or a view inside one (the shield over a window is such a view); each
// keeps its children in the order they were added.
#pragma once

#include <QList>

class QWidget;

namespace qx::ui {

// Appends `child` to the children of `parent` and raises it above the parent;
// a child that is a window becomes transient for the parent's window. Nothing
// for a null argument or a child already there.
void addChildWindow(QWidget* parent, QWidget* child);
// Takes `child` out of the children of `parent`; the child stays as it is.
void removeChildWindow(QWidget* parent, QWidget* child);
// Children of `parent` in the order they were added; deleted ones drop out.
QList<QWidget*> childWindows(const QWidget* parent);
// The parent that `child` was added to, or null.
QWidget* parentWindowOf(const QWidget* child);

} // namespace qx::ui
