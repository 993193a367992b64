// The keyboard focus loop of a window, built from its views in reading order.
#pragma once

#include <QList>

class QWidget;

namespace qx::ui {

// `view`, then each child view's own list in child order (depth first).
// Child windows are not part of it. Empty for none.
QList<QWidget*> deepSubviewsAtView(QWidget* view);

// Reading order of two views by their frames in their window: the higher top
// edge first, then the one further left. -1, 0 or 1.
int sortViewFunc(const QWidget* a, const QWidget* b);

// Orders the focus loop of `window` by its views in tree order, or by
// `targets` in their order when all of them are inside the window. With both
// `from` and `to` given, the entry of `from` (or of a view inside it) moves to
// the place of the entry of `to` when it comes earlier. Qt keeps one circle
// of all the window's views and skips those that take no focus, so the views
// that take focus follow each other in the list's order and the circle closes
// from the last back to the first when the list covers the whole window.
void setNextKeyViewsAtWindow(QWidget* window, const QList<QWidget*>& targets = {}, QWidget* from = nullptr,
                             QWidget* to = nullptr);

// Enables or disables every view of deepSubviewsAtView(`view`).
void setEnabledToAllSubViewsOfView(bool enabled, QWidget* view);

} // namespace qx::ui
