/*
 * Checks which edit menu items are enabled for a text widget and what performing them does, for
 * QLineEdit and QTextEdit alike. The steps build on each other: the text cut early on is what
 * later gets pasted.
 */
#include "EditCommands.h"
#include "QtTestApp.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace pgw;

namespace {

constexpr int kCut = 203, kCopy = 204, kPaste = 205, kDelete = 206, kSelectAll = 207;

TEST(EditCommands, ItemsFollowTheSelectionAndTheClipboard) {
    qx::ui::test::application();
    QLineEdit line("Invoice");
    // The clipboard is shared beyond this test, so text left on it would enable Paste.
    QGuiApplication::clipboard()->setText("");
    EXPECT_FALSE(editItemEnabled(&line, kCopy)) << "nothing selected";
    EXPECT_FALSE(editItemEnabled(&line, kPaste)) << "nothing to paste";
    EXPECT_TRUE(editItemEnabled(&line, kSelectAll));
    EXPECT_FALSE(editItemEnabled(nullptr, kSelectAll)) << "no text field has the keyboard";

    performEditItem(&line, kSelectAll);
    EXPECT_TRUE(editItemEnabled(&line, kCut));
    performEditItem(&line, kCut);
    EXPECT_EQ(line.text(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Invoice");
    EXPECT_TRUE(editItemEnabled(&line, kPaste));
    performEditItem(&line, kPaste);
    performEditItem(&line, kPaste);
    EXPECT_EQ(line.text(), "InvoiceInvoice");

    // Two pastes made 14 characters; deleting the first 7 leaves one "Invoice".
    line.setSelection(0, 7);
    performEditItem(&line, kDelete);
    EXPECT_EQ(line.text(), "Invoice");

    // A password field never gives its text away; a read-only one is never changed.
    QLineEdit secret("hidden");
    secret.setEchoMode(QLineEdit::Password);
    secret.selectAll();
    EXPECT_FALSE(editItemEnabled(&secret, kCopy));
    line.setReadOnly(true);
    // With text selected and the clipboard filled, only the read-only state can disable Cut and
    // Paste.
    line.selectAll();
    EXPECT_FALSE(editItemEnabled(&line, kCut));
    EXPECT_FALSE(editItemEnabled(&line, kPaste));
    EXPECT_TRUE(editItemEnabled(&line, kCopy));

    QTextEdit text;
    text.setPlainText("two words");
    performEditItem(&text, kSelectAll);
    performEditItem(&text, kDelete);
    EXPECT_TRUE(text.toPlainText().isEmpty());
}

} // namespace
