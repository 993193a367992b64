// The plug-in table: its cells, its two buttons, and switching plug-ins on and off.
#include "PrefsFixture.h"

#include "app/views/prefs/PrefsTags.h"
#include "app/views/prefs/PrefsWindow.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QTableView>
#include <QTest>

namespace pgw::test {

namespace {

// Works on three plug-ins: row 0 is on and has an icon file, row 1 is off and has settings of its
// own, row 2 is neither loaded nor entered in the list.
class PrefsPluginTableTest : public PrefsTest {
protected:
    void SetUp() override {
        PrefsTest::SetUp();
        const std::string icon = root_ + "/red.png";
        // Larger than the 16 x 16 of the table, so the icon has to be scaled, and in one plain
        // colour that is easy to recognise.
        QImage red(32, 32, QImage::Format_ARGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(QString::fromStdString(icon)));
        host->plugins = {
            {.id = "Mail.plugin",
             .isValid = true,
             .name = "Attach to mail",
             .version = "2.1",
             .description = "Attaches the files to a new message",
             .icon = icon},
            {.id = "Print.plugin",
             .isValid = false,
             .name = "Print",
             .version = "1.0",
             .description = "Prints",
             .commonSettingButton = true,
             .commonSettingResult = 5},
            {.id = "Lost.plugin", .isValid = std::nullopt, .loaded = false},
        };
        // Comes after the list is filled, so the table has its three rows from the start.
        make();
    }
    // Buttons and focus need an active window, and activation takes time on many desktops. The
    // wait is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    PrefsWindow& shown() {
        cntlr->runModalPrefs();
        EXPECT_TRUE(QTest::qWaitForWindowActive(cntlr->prefsPanel()));
        return *cntlr->prefsPanel();
    }
    // Asks the current controller each time, so it stays right after make() has replaced the
    // window.
    QTableView& table() const { return *cntlr->prefsPanel()->pluginTable(); }
    QVariant cell(int row, int column) const { return table().model()->index(row, column).data(); }
    void select(int row) const { table().selectRow(row); }
};

} // namespace

// Reads the cells straight from the model, without showing the window.
TEST_F(PrefsPluginTableTest, RowsAndCellsFollowThePluginList) {
    QTableView& t = table();
    ASSERT_EQ(t.model()->rowCount(), 3);
    EXPECT_EQ(cntlr->prefPluginTableView(), &t);
    const QStringList headers{"Name", "Version", "State", "Description"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(t.model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    }
    EXPECT_EQ(t.columnWidth(0), 280);
    EXPECT_EQ(t.columnWidth(1), 100);
    EXPECT_EQ(t.columnWidth(2), 60);
    EXPECT_TRUE(t.horizontalHeader()->stretchLastSection()) << "the description takes the rest";

    // Name: [row, 16 x 16 icon, name]; the icon file first, else the skin's plug-in icon.
    const QVariantList mail = cell(0, 0).toList();
    // Stops here if the list is short, since the next lines index into it.
    ASSERT_EQ(mail.size(), 3);
    EXPECT_EQ(mail[0].toInt(), 0);
    const QPixmap mailIcon = mail[1].value<QPixmap>();
    // The size is taken without the screen's pixel ratio: a pixmap of 32 x 32 pixels at ratio 2
    // also counts as 16 x 16.
    EXPECT_EQ(mailIcon.deviceIndependentSize(), QSizeF(16, 16));
    EXPECT_EQ(mailIcon.toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(mail[2].toString(), "Attach to mail");
    const QVariantList print = cell(1, 0).toList();
    ASSERT_EQ(print.size(), 3);
    EXPECT_EQ(print[1].value<QPixmap>().deviceIndependentSize(), QSizeF(16, 16));
    // Row 1 names no icon file, so any picture but the red one shows that the skin's icon was
    // used.
    EXPECT_NE(print[1].value<QPixmap>().toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(t.model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), "Attach to mail");

    EXPECT_EQ(cell(0, 1).toString(), "2.1");
    EXPECT_EQ(cell(0, 2).toString(), "On");
    EXPECT_EQ(cell(1, 2).toString(), "Off");
    EXPECT_EQ(cell(2, 2).toString(), "") << "no entry in the list";
    EXPECT_EQ(cell(2, 1).toString(), "") << "not loaded: no version";
    EXPECT_EQ(cell(0, 3).toString(), "Attaches the files to a new message");
    EXPECT_EQ(t.model()->index(0, 3).data(Qt::ToolTipRole).toString(), "Attaches the files to a new message");

    // The variable t belongs to the window that is replaced here, so the next line asks for the
    // table again.
    make(false);
    EXPECT_EQ(table().model()->rowCount(), 0) << "no controller, no plug-ins";
}

// Checks isHidden() and not isVisible(): the window opens on another tab, where a button counts as
// invisible even when it is not hidden itself.
TEST_F(PrefsPluginTableTest, TheButtonsFollowTheSelection) {
    shown();
    QAbstractButton* setting = button(kTagPluginSettingButton);
    QAbstractButton* valid = button(kTagPluginValidButton);
    EXPECT_TRUE(setting->isHidden());
    EXPECT_TRUE(valid->isHidden()) << "no row selected";

    select(0);
    EXPECT_TRUE(setting->isHidden()) << "the plug-in asks for no settings button";
    EXPECT_FALSE(valid->isHidden());
    EXPECT_EQ(valid->text(), "Turn Off");
    select(1);
    // Row 1 is the one with commonSettingButton set, and it is off, so the other button offers to
    // turn it on.
    EXPECT_FALSE(setting->isHidden());
    EXPECT_EQ(valid->text(), "Turn On");
    table().clearSelection();
    EXPECT_TRUE(setting->isHidden());
    EXPECT_TRUE(valid->isHidden());

    // Showing the visible window again keeps the selection; a hidden one starts afresh.
    select(1);
    cntlr->runModalPrefs();
    EXPECT_EQ(table().selectionModel()->selectedRows().size(), 1);
    cntlr->closePrefsPanel();
    // The window was taken off the screen in between, so this showing drops the selection of row
    // 1.
    cntlr->runModalPrefs();
    EXPECT_TRUE(table().selectionModel()->selectedRows().isEmpty());
    EXPECT_TRUE(valid->isHidden());
}

// Follows one plug-in from on to off and back. Only the way to off asks, because outputs that use
// the plug-in are changed with it.
TEST_F(PrefsPluginTableTest, DisablingAsksFirstAndEnablingDoesNot) {
    shown();
    select(0);
    alerts->script({1}); // Cancel
    button(kTagPluginValidButton)->click();
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown()[0].message,
              "Outputs that use this plug-in change to \"Save to a folder\". Turn the plug-in off?");
    // Cancel must stop before the host is asked for anything.
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(cell(0, 2).toString(), "On");

    alerts->script({0});
    button(kTagPluginValidButton)->click();
    // The order matters: the outputs are checked after the switch, when the plug-in already counts
    // as off.
    EXPECT_EQ(host->calls, (std::vector<std::string>{"switchIsValidInPluginInfoList Mail.plugin off",
                                                     "checkAllOutputModelByPlugin"}));
    EXPECT_EQ(cell(0, 2).toString(), "Off");
    EXPECT_EQ(button(kTagPluginValidButton)->text(), "Turn On");
    EXPECT_EQ(table().selectionModel()->selectedRows().size(), 1) << "the row stays selected";

    host->calls.clear();
    // Counts the alerts so far, so that one more question would be noticed.
    const size_t asked = alerts->shown().size();
    button(kTagPluginValidButton)->click();
    EXPECT_EQ(alerts->shown().size(), asked) << "enabling asks nothing";
    EXPECT_EQ(host->calls.front(), "switchIsValidInPluginInfoList Mail.plugin on");
    EXPECT_EQ(cell(0, 2).toString(), "On");
    EXPECT_EQ(button(kTagPluginValidButton)->text(), "Turn Off");

    // A plug-in without an entry in the list cannot be switched; nor with the window hidden.
    host->calls.clear();
    select(2);
    // Called directly, without the button, to show that the method itself refuses. Row 2 has no
    // state to flip; row 0 has one, but the window is gone by then.
    cntlr->changeValidPlugin();
    select(0);
    cntlr->closePrefsPanel();
    cntlr->changeValidPlugin();
    EXPECT_TRUE(host->calls.empty());
}

// The result of the plug-in decides what follows: 5 brings an alert that names the number, 0
// brings none.
TEST_F(PrefsPluginTableTest, CommonSettingsRunOverTheWindowAndReportAFailure) {
    shown();
    select(1);
    button(kTagPluginSettingButton)->click();
    EXPECT_EQ(host->calls, std::vector<std::string>{"showCommonSettingOfPlugin Print.plugin"});
    // The host took this value during the call, so the flag was set before the plug-in's settings
    // opened.
    EXPECT_TRUE(host->showedPluginWinDuringSetting);
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown()[0].message, "The output could not be completed (error 5).");
    EXPECT_EQ(alerts->shown()[0].style, 2);

    // The same row is used again with another result, and the count of alerts must stay at one.
    host->plugins[1].commonSettingResult = 0;
    button(kTagPluginSettingButton)->click();
    EXPECT_EQ(alerts->shown().size(), 1u) << "success shows nothing";

    // Only a plug-in that asks for the button gets its settings run.
    host->calls.clear();
    select(0);
    // Row 0 is selected but does not ask for the button, so even a direct call must not reach the
    // host.
    cntlr->showCommonSettingOfPlugin();
    EXPECT_TRUE(host->calls.empty());
}

} // namespace pgw::test
