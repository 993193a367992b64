// Filling and changing menus by item tag or index. A pop-up control's menu is
// the QMenu of a push or tool button.
#pragma once

#include "ui/Image.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace qx::ui {

// The menu a pop-up control shows, or null.
QMenu* menuOf(QWidget* control);

// Appends an item with `title`, `tag`, and the image and represented object
// when given; null (and nothing added) without a menu.
QAction* addMenuItem(QMenu* menu, const QString& title, int tag, const ImageRef& image = nullptr,
                     const QVariant& representedObject = {});
// Replaces title, image and represented object, where given, of the item with
// `tag` (or at `index`).
void changeMenuItem(QMenu* menu, const std::optional<QString>& title, int tag,
                    const ImageRef& image = nullptr, const QVariant& representedObject = {});
void changeMenuItemAtIndex(QMenu* menu, const std::optional<QString>& title, int index,
                           const ImageRef& image = nullptr, const QVariant& representedObject = {});

void setEnabledItemWithTag(bool enabled, int tag, QMenu* menu);
void setEnabledItemAtIndex(bool enabled, int index, QMenu* menu);
// The item at `index` runs `action` (and nothing it ran before) when chosen.
void setActionAtIndex(std::function<void()> action, int index, QMenu* menu);

// For each tag from `first` to `last`: the view (or item) with that tag is
// on for `selected` and off for the others.
void viewItemSelect(QWidget* view, int selected, int first, int last);
void menuItemSelect(QMenu* menu, int selected, int first, int last);

// The item of `menu` with `tag`, or null.
QAction* menuItemWithTag(QMenu* menu, int tag);

} // namespace qx::ui
