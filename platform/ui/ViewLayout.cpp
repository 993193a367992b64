/*
 * Positions widgets inside a parent, moves them in and out of it and changes how they show. The
 * list functions either skip null entries or pass each one to a single-view function that does, so
 * a list may contain nulls. Each change of parent is paired with a show or a hide, since Qt hides
 * a widget when its parent is set.
 */
#include "ui/ViewLayout.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace qx::ui {

void layoutViews(const QList<QWidget*>& views, QWidget* parent, float length) {
    if (parent != nullptr) {
        // With heights 20, 30 and 10 and length 0 the parent becomes 60 high. Hidden views count
        // too; a sum of 0, as for an empty list, leaves the parent's height alone.
        const float height = length > 0.0f ? length : lengthOfViews(views, false);
        if (height > 0.0f) {
            parent->resize(parent->width(), static_cast<int>(height));
        }
    }
    const QWidget* previous = nullptr;
    for (QWidget* view : views) {
        if (view == nullptr) {
            continue;
        }
        // Those three views get tops 0, 20 and 50. Without a parent the first view stays where it
        // is and the rest hang below it.
        if (previous == nullptr) {
            if (parent != nullptr) {
                // y-up: the view's top at the parent's top.
                view->move(0, 0);
            }
        } else {
            view->move(previous->x(), previous->y() + previous->height());
        }
        previous = view;
    }
}

float lengthOfViews(const QList<QWidget*>& views, bool horizontal) {
    float sum = 0.0f;
    for (const QWidget* view : views) {
        if (view != nullptr) {
            sum += static_cast<float>(horizontal ? view->width() : view->height());
        }
    }
    return sum;
}

void addViewAndFitView(QWidget* view, QWidget* parent) {
    if (view == nullptr || parent == nullptr) {
        return;
    }
    view->setParent(parent);
    // Qt keeps the top-left corner when only the size changes.
    parent->resize(view->size());
    view->move(0, 0);
    view->show();
}

void addViewInParentView(QWidget* parent, QWidget* view) {
    if (parent == nullptr || view == nullptr || view->parentWidget() == parent) {
        return;
    }
    view->setParent(parent);
    view->show();
}

void removeViewInParentView(QWidget* parent, QWidget* view) {
    if (view != nullptr && isAddedView(parent, view)) {
        view->hide();
        // With no parent left, Qt's object tree no longer deletes the view.
        view->setParent(nullptr);
    }
}

// A dialog can have this parent and still be a window of its own; that does not count as added.
bool isAddedView(const QWidget* parent, const QWidget* view) {
    return parent != nullptr && view != nullptr && view->parentWidget() == parent && !view->isWindow();
}

void addViewsInParentView(QWidget* parent, const QList<QWidget*>& views) {
    for (QWidget* view : views) {
        addViewInParentView(parent, view);
    }
}

void removeViewsInParentView(QWidget* parent, const QList<QWidget*>& views) {
    for (QWidget* view : views) {
        removeViewInParentView(parent, view);
    }
}

void setHiddenForViews(const QList<QWidget*>& views, bool hidden) {
    for (QWidget* view : views) {
        if (view != nullptr) {
            view->setHidden(hidden);
        }
    }
}

void setHiddenItem(QWidget* view, bool hidden) {
    // isHidden() tells the view's own state, so a view merely inside a hidden parent does not
    // count as hidden.
    if (view != nullptr && view->isHidden() != hidden) {
        view->setHidden(hidden);
    }
}

void setEnabledForText(bool enabled, QWidget* textControl) {
    // A null control fails all three casts too, so it returns here.
    if (qobject_cast<QLabel*>(textControl) == nullptr && qobject_cast<QLineEdit*>(textControl) == nullptr &&
        qobject_cast<QAbstractButton*>(textControl) == nullptr) {
        return;
    }
    // The colours a disabled control would show, on a control that stays enabled.
    const QPalette standard =
        textControl->style() != nullptr ? textControl->style()->standardPalette() : QPalette();
    QPalette palette = textControl->palette();
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        const QColor colour = standard.color(group, role);
        palette.setColor(QPalette::Active, role, colour);
        // Set as well, so the colour stays when the window is no longer active.
        palette.setColor(QPalette::Inactive, role, colour);
    }
    textControl->setPalette(palette);
}

} // namespace qx::ui
