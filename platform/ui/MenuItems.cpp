/*
 * Finds menu items by tag or index and applies changes to them. Both lookups answer null for a
 * missing menu or item, and the changing functions then do nothing, so callers need not check
 * first. Adding and changing share one helper that touches only the properties given. Selection
 * walks a range of tags and sets each item it finds on or off.
 */
#include "ui/MenuItems.h"

#include "ui/ViewTag.h"

#include <QAbstractButton>
#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace qx::ui {

namespace {

// Both densities go in, so Qt can pick the sharper one on dense screens; a null image gives an
// empty icon.
QIcon iconOf(const ImageRef& image) {
    QIcon icon;
    if (image) {
        for (qreal scale : {1.0, 2.0}) {
            icon.addPixmap(QPixmap::fromImage(image->render(scale)));
        }
    }
    return icon;
}

// An absent title, null image or invalid variant leaves that property as it was, so a null image
// does not remove an icon; a present but empty title does blank the text.
void change(QAction* item, const std::optional<QString>& title, const ImageRef& image,
            const QVariant& representedObject) {
    if (item == nullptr) {
        return;
    }
    if (title) {
        item->setText(*title);
    }
    if (image) {
        item->setIcon(iconOf(image));
    }
    if (representedObject.isValid()) {
        item->setData(representedObject);
    }
}

QAction* itemAt(QMenu* menu, int index) {
    if (menu == nullptr || index < 0 || index >= menu->actions().size()) {
        return nullptr;
    }
    return menu->actions().at(index);
}

} // namespace

QMenu* menuOf(QWidget* control) {
    if (auto* push = qobject_cast<QPushButton*>(control)) {
        return push->menu();
    }
    if (auto* tool = qobject_cast<QToolButton*>(control)) {
        return tool->menu();
    }
    return nullptr;
}

QAction* addMenuItem(QMenu* menu, const QString& title, int tag, const ImageRef& image,
                     const QVariant& representedObject) {
    if (menu == nullptr) {
        return nullptr;
    }
    QAction* item = menu->addAction(title);
    setTag(item, tag);
    change(item, std::nullopt, image, representedObject);
    return item;
}

QAction* menuItemWithTag(QMenu* menu, int wanted) {
    if (menu == nullptr) {
        return nullptr;
    }
    // With duplicate tags the first in menu order wins.
    for (QAction* item : menu->actions()) {
        if (tag(item) == wanted) {
            return item;
        }
    }
    return nullptr;
}

void changeMenuItem(QMenu* menu, const std::optional<QString>& title, int tag, const ImageRef& image,
                    const QVariant& representedObject) {
    change(menuItemWithTag(menu, tag), title, image, representedObject);
}

void changeMenuItemAtIndex(QMenu* menu, const std::optional<QString>& title, int index, const ImageRef& image,
                           const QVariant& representedObject) {
    change(itemAt(menu, index), title, image, representedObject);
}

void setEnabledItemWithTag(bool enabled, int tag, QMenu* menu) {
    if (QAction* item = menuItemWithTag(menu, tag)) {
        item->setEnabled(enabled);
    }
}

void setEnabledItemAtIndex(bool enabled, int index, QMenu* menu) {
    if (QAction* item = itemAt(menu, index)) {
        item->setEnabled(enabled);
    }
}

void setActionAtIndex(std::function<void()> action, int index, QMenu* menu) {
    QAction* item = itemAt(menu, index);
    if (item == nullptr) {
        return;
    }
    // Earlier receivers are removed first, or they would run beside the new action; an empty
    // function then leaves none connected.
    QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
    if (action) {
        // With the item as context, the connection ends when the item is destroyed.
        QObject::connect(item, &QAction::triggered, item, [action = std::move(action)] { action(); });
    }
}

void viewItemSelect(QWidget* view, int selected, int first, int last) {
    for (int t = first; t <= last; ++t) {
        if (auto* button = qobject_cast<QAbstractButton*>(itemInViewFromTag(view, t))) {
            // A button ignores setChecked until it is checkable. For tags 1 to 3 and selected 2,
            // buttons 1 and 3 are set off and 2 on; a selected outside the range matches none.
            button->setCheckable(true);
            button->setChecked(t == selected);
        }
    }
}

void menuItemSelect(QMenu* menu, int selected, int first, int last) {
    for (int t = first; t <= last; ++t) {
        if (QAction* item = menuItemWithTag(menu, t)) {
            item->setCheckable(true);
            item->setChecked(t == selected);
        }
    }
}

} // namespace qx::ui
