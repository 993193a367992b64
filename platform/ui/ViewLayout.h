// Adding, removing, stacking and showing views.
#pragma once

#include <QList>

class QWidget;

namespace qx::ui {

// Stacks `views` from the top of `parent` down, in list order, each directly
// under the one before and at its x; the first goes to x 0 at the parent's
// top. With a parent, the parent first takes the height `length`, or the sum
// of the views' heights when `length` is not above 0 (its width stays).
void layoutViews(const QList<QWidget*>& views, QWidget* parent, float length);

// The sum of the widths (`horizontal`) or heights of the views.
float lengthOfViews(const QList<QWidget*>& views, bool horizontal);

// Adds `view` to `parent`, gives the parent the view's size keeping the
// parent's top-left corner, and puts the view at the parent's origin.
void addViewAndFitView(QWidget* view, QWidget* parent);

// Adds `view` to `parent` unless it already is a direct child (and shows it);
// nothing when either is missing.
void addViewInParentView(QWidget* parent, QWidget* view);
// Takes `view` out of `parent` (hides and unparents it) only when it is a
// direct child of `parent`.
void removeViewInParentView(QWidget* parent, QWidget* view);
bool isAddedView(const QWidget* parent, const QWidget* view);
void addViewsInParentView(QWidget* parent, const QList<QWidget*>& views);
void removeViewsInParentView(QWidget* parent, const QList<QWidget*>& views);

void setHiddenForViews(const QList<QWidget*>& views, bool hidden);
// Changes the hidden state only when it differs.
void setHiddenItem(QWidget* view, bool hidden);

// Shows a text control as enabled or disabled by its text colour alone.
void setEnabledForText(bool enabled, QWidget* textControl);

} // namespace qx::ui
