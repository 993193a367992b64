/*
 * Runs alert panels through KD_Message with QtAlertPresenter installed and checks the answer, the
 * look and the notifications of both the skinned and the plain alert. showPanel() blocks in a
 * modal loop, so a test first queues its action with whenUp() and then calls showPanel(); the
 * action presses a button or key inside that loop and lets the call return. Observations are
 * copied into locals or into the fixture's starts and titles, and are compared after the return.
 */
#include "QtAlertPresenter.h"

#include "KdUI.h"
#include "QtTestApp.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/Localization.h"
#include "foundation/NotificationCenter.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using pgw::KD_Message;
using pgw::PanelArgs;
using qx::foundation::NotificationCenter;

namespace {

// The panels show their keys as texts: no string table is loaded.
class QtAlertPresenterTest : public qx::ui::test::QtTest {
protected:
    void SetUp() override {
        KdUI::load();
        pgw::Localization::setMain(
            std::make_shared<const pgw::Localization>("/nonexistent", std::vector<std::string>{}));
        QtAlertPresenter::install();
        // Registered without a particular sender, because the alert that posts does not exist yet.
        // The fixture's address is the key by which TearDown removes the handler again.
        NotificationCenter::defaultCenter().addObserver(
            this, kKdAlertRunModalNotification, nullptr, [this](const qx::foundation::Notification& n) {
                starts.push_back(qx::foundation::lookup(n.userInfo, kIsStartRunmodalKey).boolValue());
            });
    }
    void TearDown() override {
        // The handler captures this fixture, which is destroyed after each test while the
        // notification centre lives on. The presenter and the localization are process-wide as
        // well and are cleared for the same reason.
        NotificationCenter::defaultCenter().removeObserver(this);
        pgw::AlertPresenter::setCurrent(nullptr);
        pgw::Localization::setMain(nullptr);
    }

    // Runs `act` on the alert once it is up, and records what it showed.
    void whenUp(std::function<void(QWidget*)> act) {
        // A zero timer fires when an event loop next runs, which is the alert's own modal loop.
        // Calling the action directly would find no alert, and calling it after showPanel() would
        // come too late.
        QTimer::singleShot(0, [this, act = std::move(act)] {
            QWidget* alert = QApplication::activeModalWidget();
            ASSERT_NE(alert, nullptr);
            for (QAbstractButton* b : alert->findChildren<QAbstractButton*>()) {
                titles.push_back(b->text());
            }
            act(alert);
        });
    }
    static QAbstractButton* buttonTitled(QWidget* alert, const QString& title) {
        for (QAbstractButton* b : alert->findChildren<QAbstractButton*>()) {
            if (b->text() == title) {
                return b;
            }
        }
        ADD_FAILURE() << "no button " << title.toStdString();
        return nullptr;
    }

    // One entry per run-modal notification, true for the start and false for the end, so a
    // complete run leaves {true, false}.
    std::vector<bool> starts;
    QStringList titles;
};

PanelArgs threeButtons(bool skinned) {
    PanelArgs args;
    args.title = "Confirm";
    args.localizedMessage = "Restore the settings of the backup?";
    args.button1 = "Restore";
    args.button2 = "Cancel";
    args.button3 = "Later";
    args.useKdAlert = skinned;
    return args;
}

} // namespace

TEST_F(QtAlertPresenterTest, APanelAnswersItsPressedButtonInEitherAlert) {
    const struct {
        const char* pressed;
        // The answer follows the button's position and not its title: first 1, second 0, third -1.
        int32_t answer;
    } cases[] = {{"Restore", 1}, {"Cancel", 0}, {"Later", -1}};
    for (bool skinned : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.pressed) + (skinned ? " skinned" : " plain"));
            // Both lists only grow, and one fixture serves all six rounds, so they are emptied
            // before each panel.
            starts.clear();
            titles.clear();
            bool isKdAlert = false;
            whenUp([&](QWidget* alert) {
                // The kind of alert is noted while it is still on screen; nothing keeps the
                // pointer after the panel has been answered.
                isKdAlert = qobject_cast<KdAlertWindow*>(alert) != nullptr;
                buttonTitled(alert, c.pressed)->click();
            });
            EXPECT_EQ(KD_Message::showPanel(threeButtons(skinned)), c.answer);
            EXPECT_EQ(isKdAlert, skinned);
            EXPECT_TRUE(titles.contains("Restore") && titles.contains("Cancel") && titles.contains("Later"));
            // One pair of notifications, whichever alert posts it.
            EXPECT_EQ(starts, (std::vector<bool>{true, false}));
        }
    }
}

TEST_F(QtAlertPresenterTest, TheSkinnedAlertShowsTheTextsStyleAndButtonOrder) {
    PanelArgs args = threeButtons(true);
    args.style = KD_Message::kStyleInformational;
    whenUp([&](QWidget* alert) {
        const auto labels = alert->findChildren<KdStaticLabel*>();
        ASSERT_EQ(labels.size(), 2);
        EXPECT_EQ(labels[0]->text(), "Confirm");
        EXPECT_EQ(labels[1]->text(), "Restore the settings of the backup?");
        const auto buttons = alert->findChildren<KdButton*>();
        ASSERT_EQ(buttons.size(), 3);
        // The first button stands rightmost.
        EXPECT_GT(buttons[0]->x(), buttons[1]->x());
        EXPECT_GT(buttons[1]->x(), buttons[2]->x());
        // The answer of 1 below ties the rightmost button to button1, so the order on screen and
        // the order of the answers are checked together.
        buttons[0]->click();
    });
    EXPECT_EQ(KD_Message::showPanel(args), 1);
}

TEST_F(QtAlertPresenterTest, ReturnAndEscapeFollowTheDefaultButton) {
    // Two buttons, the first default: Return takes it, Escape the second.
    // The second default: Return takes the second and Escape nothing.
    const struct {
        // Counts from zero: 0 makes button1 the default and 1 makes button2 the default.
        int32_t defaultButton;
        Qt::Key key;
        int32_t answer;
    } cases[] = {{0, Qt::Key_Return, 1},
                 {0, Qt::Key_Escape, 0},
                 {0, Qt::Key_Enter, 1},
                 {1, Qt::Key_Return, 0},
                 {1, Qt::Key_Escape, -2}};
    // The -2 in the last case is no answer of a panel; it marks a key that must leave the alert
    // open.
    for (bool skinned : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.defaultButton << " " << c.key << (skinned ? " skinned" : ""));
            PanelArgs args = threeButtons(skinned);
            args.button3.reset();
            args.defaultButton = c.defaultButton;
            bool stillUp = false;
            whenUp([&](QWidget* alert) {
                QTest::keyClick(alert, c.key);
                // The key is handled before keyClick() returns, so an alert that took it is no
                // longer the active modal widget here. One that is still up has to be closed by
                // hand, or showPanel() would never return.
                stillUp = QApplication::activeModalWidget() == alert;
                if (stillUp) {
                    // Nothing took the key; neither alert closes but by a button.
                    buttonTitled(alert, "Cancel")->click();
                }
            });
            const int32_t answer = KD_Message::showPanel(args);
            if (c.answer == -2) {
                // The answer here is the 0 of the Cancel click made above, which says nothing
                // about the key, so the flag is checked instead.
                EXPECT_TRUE(stillUp);
            } else {
                EXPECT_EQ(answer, c.answer);
            }
        }
    }
}

TEST_F(QtAlertPresenterTest, NoAlertAwayFromTheGuiThread) {
    // Starts at a value that is neither empty nor the button's 1, so an empty result can only have
    // come from runModal(). Joining the thread before the checks makes its write visible here.
    std::optional<int32_t> answer = 5;
    pgw::AlertRequest request;
    request.headline = "Error";
    request.buttons = {{"OK", "\r", 1}};
    std::thread([&] { answer = QtAlertPresenter().runModal(request); }).join();
    EXPECT_EQ(answer, std::nullopt);
    // The refusal comes before any notification is posted, so observers never see a start without
    // an end.
    EXPECT_TRUE(starts.empty());
}

TEST_F(QtAlertPresenterTest, AnErrorPanelIsACriticalSkinnedAlertWithOneButton) {
    KdAlert* shown = nullptr;
    int32_t style = -1;
    whenUp([&](QWidget* alert) {
        ASSERT_NE(qobject_cast<KdAlertWindow*>(alert), nullptr);
        EXPECT_EQ(alert->findChildren<KdButton*>().size(), 1);
        QTest::keyClick(alert, Qt::Key_Return);
    });
    // The address of a local serves as a second observer key, so this handler can be removed
    // without touching the fixture's own, which listens to the same notification.
    NotificationCenter::defaultCenter().addObserver(
        &shown, kKdAlertRunModalNotification, nullptr, [&](const qx::foundation::Notification& n) {
            shown = static_cast<KdAlert*>(n.object.pointerValue());
            // The alert is used only during the notification, and its style is copied out for the
            // check after the panel has returned.
            style = shown->alertStyle();
        });
    EXPECT_FALSE(KD_Message::showErrorPanel(pgw::ErrorKey("Err_UnknownError")));
    // The handler refers to locals of this test, so it has to go before they do.
    NotificationCenter::defaultCenter().removeObserver(&shown);
    EXPECT_EQ(style, KdAlert::kCritical);
    EXPECT_EQ(titles, QStringList{"OK"});
}
