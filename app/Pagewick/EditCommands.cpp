/*
 * Finds the widget an edit command applies to, tells whether the command can act there, and
 * carries it out with the widget's own methods. performEditItem does not check the enabling
 * itself, so callers ask editItemEnabled first. Targets other than line edits and text edits, null
 * included, are disabled and ignored.
 */
#include "EditCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>

namespace pgw {

QWidget* editTarget(QWidget* window) {
    QWidget* target = QApplication::focusWidget();
    if (!target || qobject_cast<QMenu*>(target)) {
        // A window remembers its focused child even while a menu holds the keyboard, so the field
        // is still found.
        target = window ? window->focusWidget() : nullptr;
    }
    return target;
}

bool editItemEnabled(QWidget* target, int tag) {
    const bool pasteable = !QGuiApplication::clipboard()->text().isEmpty();
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        const bool selected = line->hasSelectedText();
        // Cut and copy need normal echo, so hidden text such as a password cannot reach the
        // clipboard; delete stays possible.
        const bool shown = line->echoMode() == QLineEdit::Normal;
        switch (tag) {
        case 203:
            return selected && shown && !line->isReadOnly();
        case 206:
            return selected && !line->isReadOnly();
        case 204:
            return selected && shown;
        case 205:
            return pasteable && !line->isReadOnly();
        // Select all, and any tag not listed above.
        default:
            return !line->text().isEmpty();
        }
    }
    if (auto* text = qobject_cast<QTextEdit*>(target)) {
        const bool selected = text->textCursor().hasSelection();
        switch (tag) {
        case 203:
        case 206:
            return selected && !text->isReadOnly();
        case 204:
            return selected;
        case 205:
            return pasteable && !text->isReadOnly();
        default:
            return !text->document()->isEmpty();
        }
    }
    return false;
}

void performEditItem(QWidget* target, int tag) {
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        switch (tag) {
        case 203:
            line->cut();
            break;
        case 204:
            line->copy();
            break;
        case 205:
            line->paste();
            break;
        case 206:
            // Without a selection del() would erase the character after the cursor, which is why
            // item 206 is enabled only with one.
            line->del();
            break;
        default:
            line->selectAll();
            break;
        }
    } else if (auto* text = qobject_cast<QTextEdit*>(target)) {
        switch (tag) {
        case 203:
            text->cut();
            break;
        case 204:
            text->copy();
            break;
        case 205:
            text->paste();
            break;
        case 206:
            text->textCursor().removeSelectedText();
            break;
        default:
            text->selectAll();
            break;
        }
    }
}

} // namespace pgw
