/*
 * Checks that a tag lookup covers the starting view and its descendants but stops at child
 * windows, and that a missing tag differs from every number.
 */
#include "ui/ViewTag.h"
#include "QtTestApp.h"

#include <QAction>
#include <QWidget>

#include <gtest/gtest.h>

using namespace qx::ui;

TEST(ViewTag, LookupFindsTheViewItselfAndDeepDescendantsOnly) {
    test::application();
    QWidget root;
    auto* middle = new QWidget(&root);
    auto* deep = new QWidget(middle);
    // A window with a parent is still among the parent's child objects, so the search has to leave
    // it out deliberately.
    auto* childWindow = new QWidget(&root, Qt::Window);
    auto* insideChildWindow = new QWidget(childWindow);
    setTag(&root, 1000);
    setTag(deep, 4042);
    setTag(childWindow, 7000);
    setTag(insideChildWindow, 7001);

    EXPECT_EQ(itemInViewFromTag(&root, 1000), &root);
    EXPECT_EQ(itemInViewFromTag(&root, 4042), deep);
    EXPECT_EQ(itemInViewFromTag(middle, 4042), deep);
    EXPECT_EQ(itemInViewFromTag(middle, 1000), nullptr); // ancestors are not searched
    EXPECT_EQ(itemInViewFromTag(&root, 7001), nullptr);  // another window's views are not
    EXPECT_EQ(itemInViewFromTag(&root, 12), nullptr);
    EXPECT_EQ(itemInViewFromTag(nullptr, 1000), nullptr);
    // An untagged view matches no tag, not even 0 or -1.
    EXPECT_EQ(itemInViewFromTag(middle, 0), nullptr);
    EXPECT_EQ(itemInViewFromTag(middle, -1), nullptr);
}

TEST(ViewTag, ActionsCarryTagsToo) {
    test::application();
    QAction action(nullptr);
    // An empty optional means no tag, which leaves 0 and -1 free as real tags.
    EXPECT_EQ(tag(&action), std::nullopt);
    // This is 131082, so a tag needs more than 16 bits.
    setTag(&action, (2 << 16) | 10);
    EXPECT_EQ(tag(&action), (2 << 16) | 10);
    EXPECT_EQ(tag(nullptr), std::nullopt);
}
