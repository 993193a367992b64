// The edit menu's items (203 cut, 204 copy, 205 paste, 206 delete, 207
// select all) on the text field that has the keyboard.
#pragma once

class QWidget;

namespace pgw {

// The focused widget of the program, or of `window` while a menu has the keyboard.
QWidget* editTarget(QWidget* window);
// Whether item `tag` does something on `target` now (a selection, a clipboard text).
bool editItemEnabled(QWidget* target, int tag);
void performEditItem(QWidget* target, int tag);

} // namespace pgw
