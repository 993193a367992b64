// The window's set-up, its tabs and their heights, the switches and the
// re-initialise.
#include "PrefsFixture.h"

#include "app/foundation/UserDefaults.h"
#include "app/views/prefs/PrefsTags.h"
#include "app/views/prefs/PrefsWindow.h"
#include "ui/Coordinates.h"
#include "ui/ViewTag.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <cmath>

namespace pgw::test {

namespace {

// Tests here call make() themselves, because some need a language set first and one uses the
// shared controller instead.
class PrefsWindowTest : public PrefsTest {
protected:
    // Waits until the window is active, since the focus and the tab rules checked below depend on
    // it.
    PrefsWindow& shown() {
        PrefsWindow& w = *cntlr->prefsPanel();
        cntlr->runModalPrefs();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }
    // Works out the expected height of a tab apart from the controller: the rectangle around all
    // the tagged controls plus 60. Controls from y 20 to y 219 span 200 and give 260. The controls
    // must share one parent, as each position is relative to it.
    float contentHeight(QWidget* view, std::initializer_list<int> tags) const {
        QRect all;
        for (int tag : tags) {
            all = all.united(qx::ui::itemInViewFromTag(view, tag)->geometry());
        }
        return std::ceil(float(all.height())) + 60.0f;
    }
};

// Gives the identifiers of the actions when names is true, otherwise the texts the user reads, in
// toolbar order.
QStringList actionTexts(const QList<QAction*>& actions, bool names) {
    QStringList out;
    for (QAction* a : actions) {
        out << (names ? a->objectName() : a->text());
    }
    return out;
}

} // namespace

// Looks at the window as make() leaves it, before it is ever shown.
TEST_F(PrefsWindowTest, SetUpGivesTextsToolbarAndTheMaintenanceTabWithoutDeviceView) {
    make();
    PrefsWindow& w = *cntlr->prefsPanel();
    EXPECT_EQ(w.windowTitle(), "Preferences");
    EXPECT_EQ(button(kTagResidingBox)->text(), "Keep the Pagewick agent running in the background");
    EXPECT_EQ(button(kTagPlugInScanBox)->text(), "Start Pagewick when the scanner is connected");
    EXPECT_EQ(qobject_cast<QLabel*>(control(kTagInitializeSubText))->text(),
              "The application quits and starts again to finish the reset.");
    EXPECT_EQ(button(kTagInitializeButton)->text(), "Reset All Settings...");

    EXPECT_EQ(w.toolbar()->objectName(), "Toolbar_Prefs_ID");
    const QList<QAction*> items = w.toolbarItems()->actions();
    EXPECT_EQ(actionTexts(items, true),
              (QStringList{"ToolItem_General_ID", "ToolItem_Plugin_ID", "ToolItem_Maintenance_ID"}));
    EXPECT_EQ(actionTexts(items, false), (QStringList{"General", "Plug-ins", "Maintenance"}));
    EXPECT_EQ(w.toolbar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    for (QAction* a : items) {
        EXPECT_TRUE(a->isEnabled());
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
    }
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_EQ(w.tabView()->currentIndex(), 0);
    // The position of each tab must match its toolbar item, because the tests below use one number
    // for both.
    for (int i = 0; i < 3; ++i) {
        const char* ids[] = {"Tab_General_ID", "Tab_Plugin_ID", "Tab_Maintenance_ID"};
        EXPECT_EQ(w.tabView()->indexOfTabViewItemWithIdentifier(ids[i]), i);
    }
    EXPECT_EQ(cntlr->tabBasicView(), w.tabView()->widget(0));

    // The initialise controls and their box take the place of the hidden device view.
    EXPECT_TRUE(w.deviceView()->isHidden());
    EXPECT_EQ(control(kTagInitializeText)->y(), w.deviceView()->y());
    // Looks only at direct children, since the box has to share its parent with the controls it is
    // compared with.
    const auto* box = w.initializeView()->findChild<QFrame*>("initializeBox", Qt::FindDirectChildrenOnly);
    EXPECT_LT(box->y(), w.deviceView()->y());
    EXPECT_TRUE(box->geometry().contains(control(kTagInitializeSubText)->geometry()));
    EXPECT_LT(box->geometry().bottom(), cntlr->maintenanceHeight()) << "the tab's height holds the box";

    // The window starts on its General tab's height.
    EXPECT_EQ(cntlr->generalHeight(),
              contentHeight(w.tabBasicView(), {100, 101, 102, 103, 104, 105, 106, 107, 108}));
    // The height is made of two parts, the title height and the content of the selected tab.
    EXPECT_EQ(w.height(), cntlr->titleHeight() + cntlr->generalHeight());
    EXPECT_EQ(cntlr->titleHeight(), w.toolbar()->height());
}

// Goes through the tabs by their toolbar items and checks the frame, the selected tab and the
// focus after each step.
TEST_F(PrefsWindowTest, SwitchingTabsKeepsTheTopEdgeAndChangesOnlyTheHeight) {
    make();
    PrefsWindow& w = shown();
    EXPECT_EQ(cntlr->pluginHeight(),
              contentHeight(w.tabPluginView(), {kTagPluginTable, kTagPluginSettingButton}));
    EXPECT_EQ(
        cntlr->maintenanceHeight(),
        contentHeight(w.initializeView(), {kTagInitializeText, kTagInitializeButton, kTagInitializeSubText}));
    // With equal heights a switch that forgot to resize the window would pass unnoticed.
    EXPECT_NE(cntlr->pluginHeight(), cntlr->generalHeight());

    // The frame counts y upwards, so the top edge is y plus height. A window at y 100 with height
    // 400 has its top at 500; shrunk to 300 it must move to y 200.
    const QRectF start = qx::ui::frameOf(&w);
    // The plug-in tab comes twice, reached from two different tabs. The last item is unknown: the
    // tab stays at 1, while the height falls back to that of the General tab.
    const struct {
        const char* item;
        int tab;
        float content;
        QWidget* focus;
    } cases[] = {
        {"ToolItem_Plugin_ID", 1, cntlr->pluginHeight(), w.pluginTable()},
        {"ToolItem_Maintenance_ID", 2, cntlr->maintenanceHeight(), control(kTagInitializeButton)},
        {"ToolItem_General_ID", 0, cntlr->generalHeight(), control(kTagResidingBox)},
        {"ToolItem_Plugin_ID", 1, cntlr->pluginHeight(), w.pluginTable()},
        {"ToolItem_Unknown", 1, cntlr->generalHeight(), nullptr}, // selects nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // An unknown item has no action to trigger, so its identifier goes directly to the
        // controller.
        if (QAction* action = w.toolbarItems()->findChild<QAction*>(c.item)) {
            action->trigger(); // as a click on the item
        } else {
            cntlr->changeToolbarItem(c.item);
        }
        const QRectF frame = qx::ui::frameOf(&w);
        EXPECT_EQ(frame.x(), start.x());
        EXPECT_EQ(frame.width(), start.width());
        EXPECT_EQ(frame.y() + frame.height(), start.y() + start.height()) << "the top edge stays";
        EXPECT_EQ(frame.height(), cntlr->titleHeight() + c.content);
        EXPECT_EQ(w.tabView()->currentIndex(), c.tab);
        EXPECT_TRUE(w.tabView()->currentWidget()->isVisible());
        EXPECT_TRUE(w.toolbarItems()->actions().at(c.tab)->isChecked());
        // The unknown item makes no promise about the focus.
        if (c.focus) {
            EXPECT_EQ(QApplication::focusWidget(), c.focus);
        }
    }
}

// Closing the window and taking it off the screen differ: only the first drops the delegate.
// Showing the window again brings the delegate back.
TEST_F(PrefsWindowTest, ClosingDropsTheTabDelegateAndShowingSetsItAgain) {
    make();
    PrefsWindow& w = shown();
    EXPECT_TRUE(w.tabView()->hasDelegate());
    EXPECT_TRUE(cntlr->tabViewShouldSelectTabViewItem(1)) << "the window is key";
    // The window's own close, as from its close button, and not the controller's
    // closePrefsPanel().
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.tabView()->hasDelegate());
    EXPECT_FALSE(cntlr->tabViewShouldSelectTabViewItem(1));
    cntlr->runModalPrefs();
    EXPECT_TRUE(w.tabView()->hasDelegate());
    EXPECT_TRUE(w.isVisible());
    cntlr->closePrefsPanel();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.tabView()->hasDelegate()) << "taken off the screen, not closed";

    // While another window is key the tab view refuses to change.
    cntlr->runModalPrefs();
    QWidget other;
    other.show();
    other.activateWindow();
    // Activation comes with a delay on many desktops. Without the wait the preferences could still
    // be key, and the refusal below would not be tested.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(w.tabView()->selectTabViewItemWithIdentifier("Tab_Maintenance_ID"));
    // The refusal has to leave the General tab selected, not just return false.
    EXPECT_EQ(w.tabView()->currentIndex(), 0);
}

// Follows three switches from the box to the model at once, and from there to the defaults when
// the controller is terminated.
TEST_F(PrefsWindowTest, SwitchesTakeTheBoxAtOnceAndReachTheDefaultsAtTermination) {
    // This is the shared controller and not the fixture's cntlr, which stays empty here. The
    // helpers button() and checkBox() would go through cntlr, so the test has its own lookup
    // below.
    PrefsCntlr* shared = PrefsCntlr::sharedPrefsCntlr({.host = host, .model = nullptr, .panels = panels});
    EXPECT_EQ(PrefsCntlr::sharedPrefsCntlr(), shared) << "one controller for the run";
    PrefsModel& model = *shared->prefsModel();
    // Set before the window is shown, as the boxes take their state from the model at that moment.
    model.isPGWResiding = true;
    model.isShowPlugInScan = false;
    model.isHideAppStartFromButton = false;
    shared->runModalPrefs();
    auto box = [&](int tag) {
        return qobject_cast<QCheckBox*>(qx::ui::itemInViewFromTag(shared->prefsPanel(), tag));
    };
    EXPECT_TRUE(box(kTagResidingBox)->isChecked());
    EXPECT_FALSE(box(kTagPlugInScanBox)->isChecked());

    // One click flips each switch: true, false, false become false, true, true.
    for (int tag : {kTagResidingBox, kTagPlugInScanBox, kTagHideAppStartBox}) {
        box(tag)->click();
    }
    EXPECT_FALSE(model.isPGWResiding);
    EXPECT_TRUE(model.isShowPlugInScan);
    EXPECT_TRUE(model.isHideAppStartFromButton);
    EXPECT_FALSE(defaults()->object("Prefs_IsShowPlugInScanKey")) << "stored only at termination";

    // Changed elsewhere (an import): the next showing shows it.
    model.isHideAppStartFromButton = false;
    // The window is already visible, so this shows that a repeated call also brings the boxes up
    // to date.
    shared->runModalPrefs();
    EXPECT_FALSE(box(kTagHideAppStartBox)->isChecked());

    // Stores the switches and ends the shared controller. The test uses neither shared nor model
    // after this point.
    PrefsCntlr::terminatePrefsCntlr();
    EXPECT_EQ(defaults()->object("Prefs_IsPGWResidingKey"), Value(false));
    EXPECT_EQ(defaults()->object("Prefs_IsShowPlugInScanKey"), Value(true));
    // The options are given again because a new controller has to be built. TearDown() terminates
    // it.
    PrefsCntlr* next = PrefsCntlr::sharedPrefsCntlr({.host = host, .model = nullptr, .panels = panels});
    EXPECT_TRUE(next->prefsModel()->isShowPlugInScan) << "a new controller reads them back";
}

// Runs the button three times: cancelled, confirmed, and with a question that fails. Only the
// confirmed run may reach the host.
TEST_F(PrefsWindowTest, ReinitialiseAsksThenTellsThenTerminates) {
    make();
    alerts->script({1}); // Cancel
    button(kTagInitializeButton)->click();
    EXPECT_EQ(alertMessages(),
              std::vector<std::string>{"Return all settings to their factory state? This cannot be undone."});
    EXPECT_TRUE(host->calls.empty());

    // Two answers, one for the question and one for the notice that follows it.
    alerts->script({0, 0});
    button(kTagInitializeButton)->click();
    // The list still holds the cancelled question, so entry 1 is the second question and entry 2
    // the notice.
    const std::vector<AlertRequest> shown = alerts->shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].message, "Pagewick quits now and starts again with its factory settings.");
    EXPECT_EQ(shown[2].buttons.size(), 1u);
    EXPECT_FALSE(shown[1].skinned) << "the plain alert";
    EXPECT_EQ(host->calls, std::vector<std::string>{"terminateByInitInPrefs"});

    // A question that could not be shown is no OK.
    alerts->script({-1});
    button(kTagInitializeButton)->click();
    // Still the one call from the confirmed run.
    EXPECT_EQ(host->calls.size(), 1u);
}

// German texts that are much too long for the usual width test the layout: labels have to wrap,
// and the window has to grow for what cannot.
TEST_F(PrefsWindowTest, LongTextsWrapAndWidenTheWindow) {
    writeStringTable(
        "de", "\"Prefs_PgwStationedChkBx\" = \"Den Hintergrunddienst von %@ nach dem Anmelden "
              "automatisch starten und dauerhaft im Benachrichtigungsfeld der Kontrollleiste anzeigen\";\n"
              "\"Prefs_BackupExpStr\" = \"Alle Aufträge, Bedienfelder und Einstellungen in einer Datei "
              "sichern oder sie durch die Aufträge, Bedienfelder und Einstellungen einer früher "
              "gesicherten Datei ersetzen. Die aktuellen Einstellungen gehen dabei verloren.\";\n");
    // The table and the language are in place before make(), because the window takes its texts
    // when it is set up.
    useLanguages({"de"});
    make();
    PrefsWindow& w = *cntlr->prefsPanel();
    EXPECT_GT(w.width(), PrefsWindow::kWidth);
    for (int tab = 0; tab < 3; ++tab) {
        for (QWidget* v : w.tabView()->widget(tab)->findChildren<QWidget*>()) {
            // Hidden controls take no room. The container of the initialise controls is passed
            // over as well, but its children are still checked, since the search goes through all
            // levels.
            if (v->isHidden() || v == w.initializeView()) {
                continue;
            }
            // A nested control knows only its place in its parent, so it is mapped to the tab
            // before it is compared with the window's width.
            const QRect inTab(v->mapTo(w.tabView()->widget(tab), QPoint()), v->size());
            EXPECT_LE(inTab.right(), w.width() - PrefsWindow::kMargin) << v->metaObject()->className();
            if (auto* label = qobject_cast<QLabel*>(v)) {
                // A label must be tall enough for all its lines at the width it was given, or the
                // last ones would be cut off.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->text().toStdString();
            }
        }
    }
    // A check box does not wrap its text, so it needs its full preferred width.
    EXPECT_GE(button(kTagResidingBox)->width(), button(kTagResidingBox)->sizeHint().width());
}

} // namespace pgw::test
