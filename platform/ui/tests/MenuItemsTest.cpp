/*
 * Checks that menu items can be added, changed, enabled, given an action and selected, addressed
 * by tag or by position, and that the same one-of-a-range selection works for tagged buttons in a
 * view.
 */
#include "ui/MenuItems.h"
#include "QtTestApp.h"
#include "ui/ViewTag.h"

#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qx::ui;

TEST(MenuItems, ItemsAreFoundAndChangedByTagOrIndex) {
    test::application();
    QPushButton popUp;
    // A push button does not take ownership of its menu, so the menu is made a child of the
    // button.
    popUp.setMenu(new QMenu(&popUp));
    QMenu* menu = menuOf(&popUp);
    ASSERT_NE(menu, nullptr);
    addMenuItem(menu, "PDF", 0, nullptr, QString("pdf"));
    addMenuItem(menu, "TIFF", 1);
    EXPECT_EQ(addMenuItem(nullptr, "none", 2), nullptr);

    changeMenuItem(menu, QString("PDF/A"), 0);
    EXPECT_EQ(menuItemWithTag(menu, 0)->text(), "PDF/A");
    EXPECT_EQ(menuItemWithTag(menu, 0)->data().toString(), "pdf"); // kept: not given
    // Here 1 is a position, not a tag. The absent title keeps "TIFF", while 7 becomes the item's
    // data.
    changeMenuItemAtIndex(menu, std::nullopt, 1, nullptr, 7);
    EXPECT_EQ(menuItemWithTag(menu, 1)->text(), "TIFF");
    EXPECT_EQ(menuItemWithTag(menu, 1)->data().toInt(), 7);

    setEnabledItemWithTag(false, 1, menu);
    EXPECT_FALSE(menuItemWithTag(menu, 1)->isEnabled());
    int chosen = 0;
    setActionAtIndex([&] { chosen = 1; }, 0, menu);
    setActionAtIndex([&] { chosen = 2; }, 0, menu); // replaces the first
    menu->actions().at(0)->trigger();
    EXPECT_EQ(chosen, 2);

    menuItemSelect(menu, 1, 0, 1);
    EXPECT_FALSE(menuItemWithTag(menu, 0)->isChecked());
    EXPECT_TRUE(menuItemWithTag(menu, 1)->isChecked());
}

TEST(MenuItems, OneViewOfARangeIsOn) {
    test::application();
    QWidget box;
    for (int t = 10; t <= 12; ++t) {
        setTag(new QPushButton(&box), t);
    }
    // Push buttons are not checkable by default and ignore setChecked then, so the selection has
    // to make them checkable for button 11 to read as on.
    viewItemSelect(&box, 11, 10, 12);
    EXPECT_FALSE(static_cast<QPushButton*>(itemInViewFromTag(&box, 10))->isChecked());
    EXPECT_TRUE(static_cast<QPushButton*>(itemInViewFromTag(&box, 11))->isChecked());
    EXPECT_FALSE(static_cast<QPushButton*>(itemInViewFromTag(&box, 12))->isChecked());
}
