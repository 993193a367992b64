/*
 * Checks stacking views from the top of a parent, summing their lengths, and moving views between
 * parents, including the cases where a view belongs to a different parent.
 */
#include "ui/ViewLayout.h"
#include "QtTestApp.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace qx::ui;

TEST(ViewLayout, ViewsStackFromTheTopAndTheParentTakesTheirLength) {
    test::application();
    QWidget parent;
    parent.resize(200, 10);
    auto* first = new QWidget(&parent);
    auto* second = new QWidget(&parent);
    auto* third = new QWidget(&parent);
    first->setGeometry(30, 70, 200, 40);
    second->setGeometry(0, 0, 200, 25);
    third->setGeometry(0, 0, 180, 35);

    // Each top edge is the sum of the heights before it: 0, 40, 40 + 25 = 65, ending at 100. Old
    // positions are dropped, widths are kept.
    layoutViews({first, second, third}, &parent, 0); // length from the views: 100
    EXPECT_EQ(parent.size(), QSize(200, 100));
    EXPECT_EQ(first->geometry(), QRect(0, 0, 200, 40));
    EXPECT_EQ(second->geometry(), QRect(0, 40, 200, 25));
    EXPECT_EQ(third->geometry(), QRect(0, 65, 180, 35));

    layoutViews({first}, &parent, 300);
    EXPECT_EQ(parent.height(), 300);
    // With true the widths are summed: 200 + 180 = 380.
    EXPECT_FLOAT_EQ(lengthOfViews({first, third}, true), 380);
}

TEST(ViewLayout, AddingAndRemovingTouchOnlyDirectSubviews) {
    test::application();
    QWidget parent;
    QWidget other;
    auto* view = new QWidget(&other);
    EXPECT_FALSE(isAddedView(&parent, view));
    removeViewInParentView(&parent, view); // not its child: left alone
    EXPECT_EQ(view->parentWidget(), &other);

    addViewInParentView(&parent, view);
    EXPECT_TRUE(isAddedView(&parent, view));
    removeViewInParentView(&parent, view);
    EXPECT_EQ(view->parentWidget(), nullptr);
    // Without a parent, no widget deletes the view, so the test has to.
    delete view;

    QWidget fitted;
    QWidget panel;
    panel.setGeometry(10, 20, 50, 50);
    fitted.setGeometry(5, 5, 120, 80);
    addViewAndFitView(&fitted, &panel);
    EXPECT_EQ(panel.geometry(), QRect(10, 20, 120, 80));
    EXPECT_EQ(fitted.geometry(), QRect(0, 0, 120, 80));
    // The panel is destroyed first and would delete its children, but this one lives on the stack;
    // it must be detached before that.
    fitted.setParent(nullptr);
}
