/*
 * Checks the skinned alert through its public parts: the layout of buttons, image and text, the
 * answer and notifications of a run, keyboard handling and widening for long titles. Layout tests
 * call layout and read geometry without running the alert. Tests that run it queue their input
 * with a zero timer first, because runModal blocks until a button ends it. Positions are in Qt's
 * coordinates, with y growing downwards.
 */
#include "KdAlert.h"
#include "KdUI.h"
#include "QtTestApp.h"
#include "foundation/NotificationCenter.h"
#include "ui/RunLoopBridge.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using qx::foundation::NotificationCenter;

namespace {

class KdAlertTest : public qx::ui::test::QtTest {
protected:
    // googletest builds a fresh fixture for each test, so the skin is loaded before a test makes
    // its alert.
    KdAlertTest() { KdUI::load(); }
};

} // namespace

TEST_F(KdAlertTest, ButtonsStandRightToLeftCentredAsARow) {
    // "OK" is narrower than 120; the second title is wider.
    auto alert = KdAlert::alertWithMessageText({.message = "Scan finished",
                                                .defaultButton = "OK",
                                                .alternateButton = "Open the folder with the files",
                                                .informativeText = "Three pages were saved."});
    alert->layout();
    ASSERT_EQ(alert->buttons().size(), 2);
    const QRect first = alert->buttons()[0]->geometry();
    const QRect second = alert->buttons()[1]->geometry();
    const int width = alert->window()->width();
    const int height = alert->window()->height();
    EXPECT_EQ(first.width(), 120);
    EXPECT_GT(second.width(), 120);
    // QRect::right() is left plus width minus 1, so adding 1 gives the edge itself; with the
    // second button's edge at 240 the first starts at 243.
    EXPECT_EQ(second.right() + 1 + 3, first.left()); // first rightmost, 3 apart
    const int span = first.right() + 1 - second.left();
    // An odd remainder is rounded up on the left: 420 less a span of 323 leaves 97, and the row
    // starts at 49.
    EXPECT_EQ(second.left(), static_cast<int>(std::ceil((width - span) / 2.0)));
    for (const QRect& b : {first, second}) {
        EXPECT_EQ(b.height(), 29);
        EXPECT_EQ(b.bottom() + 1, height - 14); // 14 above the bottom
    }
    // The height: 16, the fields, the image, and the buttons with their margin.
    const int expected = 16 + alert->messageField()->height() + alert->informationField()->height() + 3 +
                         alert->imageView()->height() + 3 + 29 + 14;
    EXPECT_EQ(height, expected);
    // From here the column runs down: 13, the image, 3, the headline, 3, the text, which leaves 3
    // more above the buttons. These fixed parts, 13 + 3 + 3 + 3, equal the 16 + 3 + 3 in the
    // height above.
    EXPECT_EQ(alert->imageView()->y(), 13);
    EXPECT_EQ(alert->messageField()->y(), alert->imageView()->geometry().bottom() + 1 + 3);
    EXPECT_EQ(alert->informationField()->y(), alert->messageField()->geometry().bottom() + 1 + 3);
}

TEST_F(KdAlertTest, TheImageFollowsTheStyle) {
    EXPECT_STREQ(KdAlert::imageNameForStyle(KdAlert::kCritical), "bmp_caution.png"); // errors show no tick
    EXPECT_STREQ(KdAlert::imageNameForStyle(KdAlert::kWarning), "bmp_caution.png");
    EXPECT_STREQ(KdAlert::imageNameForStyle(KdAlert::kInformational), "bmp_caution.png");
    // A style outside the three above has no image name, not a default one.
    EXPECT_EQ(KdAlert::imageNameForStyle(3), nullptr);

    auto alert = KdAlert::alertWithMessageText(
        {.message = "Error", .informativeText = "The scanner is not connected."});
    // With an unknown style the image takes no space and the alert can still be laid out; setting
    // a known style and laying out again brings in the 48 by 48 image.
    alert->setAlertStyle(7);
    alert->layout();
    EXPECT_EQ(alert->imageView()->size(), QSize(0, 0));
    EXPECT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons()[0]->text(), "OK"); // the default first button
    alert->setAlertStyle(KdAlert::kCritical);
    alert->layout();
    EXPECT_EQ(alert->imageView()->size(), QSize(48, 48));
    EXPECT_EQ(alert->imageView()->x(), (alert->window()->width() - 48) / 2);
}

TEST_F(KdAlertTest, ALongTextIsLimitedToTheWindowLessSixAndCentred) {
    const QString longText = QString("The pages could not be written to the chosen folder. ").repeated(4);
    auto alert = KdAlert::alertWithMessageText(
        {.message = "Error", .defaultButton = "OK", .informativeText = longText});
    alert->layout();
    const QRect info = alert->informationField()->geometry();
    // Three pixels stay free on each side, so a window 420 wide gives the text 414.
    EXPECT_EQ(info.width(), alert->window()->width() - 6);
    EXPECT_EQ(info.x(), 3);
    EXPECT_GT(info.height(), alert->messageField()->height()); // wrapped over several lines
    // A short headline is only as wide as it needs.
    EXPECT_LT(alert->messageField()->width(), alert->window()->width() / 2);
}

TEST_F(KdAlertTest, ARunAnswersThePressedButtonBetweenItsTwoNotifications) {
    for (int pressed : {0, 1, 2}) {
        auto alert =
            KdAlert::alertWithMessageText({"Confirm", "OK", "Cancel", "Later", "Restore the settings?"});
        // Collects the start flag of each notification; true then false shows that exactly two
        // came, in this order.
        std::vector<bool> starts;
        NotificationCenter::defaultCenter().addObserver(
            this, kKdAlertRunModalNotification, alert.get(), [&](const auto& n) {
                starts.push_back(qx::foundation::lookup(n.userInfo, kIsStartRunmodalKey).boolValue());
            });
        qx::foundation::RunLoopMode modeDuringRun = qx::foundation::RunLoopMode::Default;
        // The timer fires inside the loop that runModal starts, so the mode read here is the one
        // during the run.
        QTimer::singleShot(0, [&] {
            modeDuringRun = qx::ui::RunLoopBridge::instance()->currentMode();
            alert->buttons()[pressed]->click();
        });
        // The first, second and third button give 1, 0 and -1, which QtAlertPresenter relies on to
        // find the index.
        EXPECT_EQ(alert->runModal(), 1 - pressed);
        // The observer refers to locals of this pass, so it must go before the next one.
        NotificationCenter::defaultCenter().removeObserver(this);
        EXPECT_EQ(starts, (std::vector<bool>{true, false}));
        EXPECT_EQ(modeDuringRun, qx::foundation::RunLoopMode::ModalPanel);
        EXPECT_EQ(qx::ui::RunLoopBridge::instance()->currentMode(), qx::foundation::RunLoopMode::Default);
    }
}

namespace {

// Presses keys in the running alert as the window system delivers them.
void pressKeys(KdAlert& alert, std::vector<Qt::Key> keys, std::vector<QString>* focusBefore = nullptr) {
    // The keys are copied because the argument is gone when the timer fires; the alert and
    // focusBefore are only referred to and must outlive the run.
    QTimer::singleShot(0, [&alert, keys, focusBefore] {
        QWidget* panel = alert.window();
        // Focus and key delivery need an active window, which may come some time after it is
        // shown.
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
        for (Qt::Key key : keys) {
            if (focusBefore != nullptr) {
                auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
                focusBefore->push_back(focused != nullptr ? focused->text() : QString());
            }
            // Sent to the native window, so Qt itself picks the receiver from the focus and
            // shortcuts.
            QTest::keyClick(panel->windowHandle(), key);
        }
    });
}

std::unique_ptr<KdAlert> restoreAlert() {
    return KdAlert::alertWithMessageText({.message = "Restore the settings",
                                          .defaultButton = "Restore",
                                          .alternateButton = "Cancel",
                                          .informativeText = "The backup replaces the current settings."});
}

} // namespace

TEST_F(KdAlertTest, ReturnPressesTheDefaultEscapeCancelsTabMovesAndSpacePresses) {
    {
        // Return answers the default, wherever the focus is; the default is
        // green, and the keyboard starts on it.
        auto alert = restoreAlert();
        std::vector<QString> focus;
        // Each name is noted before its key: Tab has moved the focus to Cancel by the time Return
        // comes, yet the answer is 1, Restore.
        pressKeys(*alert, {Qt::Key_Tab, Qt::Key_Return}, &focus);
        EXPECT_EQ(alert->runModal(), 1);
        EXPECT_EQ(focus, (std::vector<QString>{"Restore", "Cancel"}));
        EXPECT_EQ(alert->buttons()[0]->cellAs<KdColoredPushButtonCell>()->style(), 2u);
        EXPECT_EQ(alert->buttons()[1]->cellAs<KdColoredPushButtonCell>()->style(), 3u);
    }
    {
        // Space presses the focused button.
        auto alert = restoreAlert();
        pressKeys(*alert, {Qt::Key_Tab, Qt::Key_Space});
        // Cancel is the second button, so pressing it gives 1 - 1 = 0.
        EXPECT_EQ(alert->runModal(), 0);
    }
    {
        auto alert = restoreAlert();
        pressKeys(*alert, {Qt::Key_Escape});
        EXPECT_EQ(alert->runModal(), 0); // Cancel
    }
    {
        // Without a cancel button Escape does nothing; Return still ends it.
        auto alert = KdAlert::alertWithMessageText({.message = "Scan finished", .defaultButton = "OK"});
        std::vector<QString> focus;
        pressKeys(*alert, {Qt::Key_Escape, Qt::Key_Return}, &focus);
        EXPECT_EQ(alert->runModal(), 1);
        EXPECT_EQ(focus.size(), 2u); // the alert was still up for Return
    }
}

TEST_F(KdAlertTest, LongButtonTitlesWidenTheAlertInsteadOfBeingCut) {
    auto alert = KdAlert::alertWithMessageText({.message = "Die Einstellungen wiederherstellen",
                                                .defaultButton = "Einstellungen wiederherstellen",
                                                .alternateButton = "Abbrechen",
                                                .otherButton = "Sicherung anzeigen",
                                                .informativeText = "Die Sicherung ersetzt sie."});
    alert->layout();
    const int width = alert->window()->width();
    EXPECT_GT(width, 420);
    // The outermost edges of the row, gathered over all buttons to check the margins and the
    // centring below.
    int left = width;
    int right = 0;
    for (KdButton* button : alert->buttons()) {
        const QRect b = button->geometry();
        const uint32_t style = button->cellAs<KdColoredPushButtonCell>()->style();
        EXPECT_GE(b.width(), KdUI::coloredPushButtonTitleWidth(button->text(), style))
            << button->text().toStdString(); // the title shows whole
        left = std::min(left, b.left());
        right = std::max(right, b.right() + 1);
    }
    EXPECT_GE(left, 10);
    EXPECT_LE(right, width - 10);
    // Rounding an odd remainder puts the extra pixel on one side, so the margins may differ by 1.
    EXPECT_LE(std::abs(left - (width - right)), 1); // still centred
    // The headline is not smaller than the text under it.
    EXPECT_GE(alert->messageField()->font().pixelSize(), alert->informationField()->font().pixelSize());

    // A short alert keeps its width.
    auto small = KdAlert::alertWithMessageText({.message = "Error", .defaultButton = "OK"});
    small->layout();
    EXPECT_EQ(small->window()->width(), 420);
}
