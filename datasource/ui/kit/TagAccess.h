// Reading and writing the controls of a window by tag.  A missing control is
// no error: getters answer -1 or nothing, setters do nothing.
#pragma once

#include <QPixmap>
#include <QString>

#include <optional>

class QWidget;

namespace qxds::ui {

// The selected item's index of a pop-up, else the control's integer value
// (a check box 0 or 1, a slider its position, a field its number); -1 for none.
int GetItemIntValue(QWidget* view, int tag);
// A pop-up selects item `value` when it is below the item count (-1 clears
// the selection); other controls take the value.
void SetItemIntValue(QWidget* view, int tag, int value);
// The tag of a pop-up's selected item (its item data); -1 without a pop-up
// or a selection.
int GetMenuItemIntValue(QWidget* view, int tag);
// The index of the first item of the pop-up whose tag is itemTag.
std::optional<int> GetMenuItemWithTag(QWidget* view, int tag, int itemTag);
void SetMenuItemIntValue(QWidget* view, int tag, int itemTag);
void SetItemHidden(QWidget* view, int tag, bool hidden);
// An image view given a normal and a grey picture (SetItemStateImages) also
// shows the one that matches.
void SetItemEnabled(QWidget* view, int tag, bool enabled);
void SetItemString(QWidget* view, int tag, const QString& text);
std::optional<QString> GetItemString(QWidget* view, int tag);

// The two pictures SetItemEnabled switches on an image view (a QLabel).
void SetItemStateImages(QWidget* imageView, const QPixmap& normal, const QPixmap& disabled);

} // namespace qxds::ui
