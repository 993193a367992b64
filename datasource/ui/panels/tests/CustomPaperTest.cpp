// The custom-paper dialog over the scanner's data source: sizes typed in a
// unit and kept within the scanner, names refused or counted up, the limit
// of the list, and the preferences file written only on OK.
#include "AccessFunctions.h"
#include "BasicSettings.h"
#include "CustomPaperPanel.h"
#include "PanelControls.h"
#include "TagAccess.h"
#include "UIFixture.h"
#include "twain/CustomCapabilities.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

#include <fstream>
#include <sstream>

namespace qxds::test {
namespace {

namespace custom = qx::twain::custom;
using namespace qxds::ui;

// Reads in binary mode, so that comparing two results compares the files byte for byte.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Opens the paper dialog over a live controller, working in millimetres. Alerts are recorded in
// alerts and answered with alertAnswer instead of being shown, so a test can count them and choose
// to agree (1) or refuse (0).
class CustomPapers : public UISource {
protected:
    void SetUp() override {
        UISource::SetUp();
        controller = std::make_unique<ComKelvarDevicesQxT72QXUIController>();
        auto params = qx::foundation::makeDictionary();
        ASSERT_TRUE(Source()->SetupUserInterfaceParameters(params));
        controller->setupMainUIWithParam(params, true);
        // A change of the setting mode goes ahead as if the reset alert agreed.
        controller->setResetSettingsAlert([] { return 1; });
        controller->settingModeTab()->setCurrentIndex(1);
        SetUnit(kUnitMillimetres);
        panel = &controller->basicSettings().customPaperPanel();
        panel->setAlert([this](const SPaperAlert& alert) {
            alerts.push_back(alert.message);
            return alertAnswer;
        });
        panel->open();
        dialog = panel->dialog();
    }
    QLineEdit* Field(int tag) const {
        return qobject_cast<QLineEdit*>(qx::ui::itemInViewFromTag(dialog, tag));
    }
    // setText does not emit editingFinished, so the panel is told of the edit directly.
    void Type(int tag, const QString& text) {
        Field(tag)->setText(text);
        panel->changeCustomPaper(Field(tag));
    }
    // Calls the panel without going through the button, so it reaches the panel even when the
    // button is disabled.
    void Press(int tag) { panel->changeCustomPaper(qx::ui::itemInViewFromTag(dialog, tag)); }
    bool Enabled(int tag) const { return qx::ui::itemInViewFromTag(dialog, tag)->isEnabled(); }
    // Adds a paper of 100 x 100 mm under that name.
    void Add(const QString& name) {
        Type(kTagPaperName, name);
        Type(kTagPaperWidth, "100");
        Type(kTagPaperHeight, "100");
        Press(kTagPaperAdd);
    }
    // The length the field stands for, in 1/1200 inch and independent of the unit shown.
    double Length(int tag) const { return Field(tag)->property("qxdsLength").toDouble(); }

    CustomPaperPanel* panel = nullptr;
    QDialog* dialog = nullptr;
    std::vector<QString> alerts;
    int alertAnswer = 1;
};

TEST_F(CustomPapers, SizesAreTypedInTheUnitAndKeptWithinTheScanner) {
    Type(kTagPaperWidth, "50");
    Type(kTagPaperHeight, "60");
    // 50 mm is 50 * 1200 / 25.4 = 2362.2 units and 60 mm is 2834.6; both are cut, not rounded.
    EXPECT_EQ(Length(kTagPaperWidth), 2362);
    EXPECT_EQ(Length(kTagPaperHeight), 2834);
    EXPECT_EQ(Field(kTagPaperHeight)->text(), "60"); // not redrawn: nothing was clamped
    // 10 mm is below the minimum and is raised to 2362 units. The field is then rewritten with two
    // decimals, unlike the accepted \"60\" above.
    Type(kTagPaperWidth, "10");
    EXPECT_EQ(Length(kTagPaperWidth), 2362);
    EXPECT_EQ(Field(kTagPaperWidth)->text(), "50.00");
    Type(kTagPaperWidth, "5000");
    EXPECT_EQ(Length(kTagPaperWidth), std::trunc(GetCapFloatValue(Pool(), ICAP_PHYSICALWIDTH)));
    // The unit changes the text, not the length.
    auto* unit = PopupOf(dialog, kTagPaperUnit);
    unit->setCurrentIndex(kUnitInches);
    panel->changeCustomPaper(unit);
    // 2834 / 1200 shows as 2.36, while the next check proves that the stored length did not pick
    // up that rounding.
    EXPECT_EQ(Field(kTagPaperHeight)->text(), QString::asprintf("%.02f", 2834 / 1200.0));
    EXPECT_EQ(Length(kTagPaperHeight), 2834);
}

TEST_F(CustomPapers, NamesOfTheStandardSizesAreRefusedAndUntitledNamesCountUp) {
    EXPECT_EQ(Field(kTagPaperName)->text(), "Custom");
    // Each name gets its own alert count, and the list must still be empty after each refusal.
    for (const char* taken : {"A4", "Automatic", "Largest Size", "Custom Sizes…"}) {
        alerts.clear();
        Add(taken);
        EXPECT_EQ(alerts.size(), 1u) << taken;
        EXPECT_TRUE(panel->papers()->empty()) << taken;
    }
    Add("Custom");
    // The suggestion is the lowest free number: adding \"Custom-3\" leaves \"Custom-2\" on offer,
    // and adding \"Custom-2\" then skips the taken 3 and offers \"Custom-4\".
    EXPECT_EQ(Field(kTagPaperName)->text(), "Custom-2");
    Add("Custom-3");
    EXPECT_EQ(Field(kTagPaperName)->text(), "Custom-2");
    Add("Custom-2");
    EXPECT_EQ(Field(kTagPaperName)->text(), "Custom-4");
    // Surrounding space goes and a name keeps its first 32 characters.
    Add("  " + QString(40, 'x') + " ");
    EXPECT_GE(panel->containsCustomPaperNames(QString(32, 'x')), 0);

    // The same name again replaces the paper only when the user agrees.
    alerts.clear();
    alertAnswer = 0;
    Type(kTagPaperName, "Custom");
    Type(kTagPaperWidth, "70");
    Press(kTagPaperAdd);
    ASSERT_EQ(alerts.size(), 1u);
    const size_t count = panel->papers()->size();
    // Looks the paper up again on each call, so the same lambda sees the list before and after the
    // replacement.
    const auto width = [this] {
        return qx::foundation::lookup((*panel->papers())[0].dictionary(), "Width").doubleValue();
    };
    // Refused, so the paper keeps its 100 mm, which is 4724 units; once the user agrees it becomes
    // 70 mm, or 3307, at the same place in the list.
    EXPECT_EQ(width(), std::trunc(100 * 1200 / 25.4));
    alertAnswer = 1;
    Press(kTagPaperAdd);
    EXPECT_EQ(panel->papers()->size(), count);
    EXPECT_EQ(width(), std::trunc(70 * 1200 / 25.4));
}

TEST_F(CustomPapers, TheFiftyFirstPaperCannotBeAdded) {
    for (int i = 0; i < kMaxCustomPapers; ++i)
        Add(QString("Paper %1").arg(i));
    ASSERT_EQ(panel->papers()->size(), 50u);
    Type(kTagPaperName, "One more");
    EXPECT_FALSE(Enabled(kTagPaperAdd));
    // Press bypasses the disabled button, so this checks that the panel itself refuses the paper.
    Press(kTagPaperAdd);
    EXPECT_EQ(panel->papers()->size(), 50u);
}

TEST_F(CustomPapers, CancelLeavesTheFileAsItWasAndOkStoresTheList) {
    // Closes the dialog opened by SetUp, so that the next open reads the preferences written here.
    panel->finish(kTagPaperCancel);
    // A file with something of the source's own.
    ASSERT_TRUE(UpdateDataSourcePreference([](qx::foundation::PropertyList& prefs) {
        // A key unrelated to papers, checked at the end to show that storing the list keeps the
        // rest of the file.
        prefs.Set("SettingMode", qx::foundation::Value(1));
        prefs.Set("CustomPapers",
                  qx::foundation::Value(qx::foundation::makeArray({qx::foundation::makeDictionary(
                      {{"Name", "Old"}, {"Width", 3000.0}, {"Height", 4000.0}})})));
    }));
    const std::string before = FileText(DataSourcePreferencePath());
    panel->open();
    ASSERT_EQ(panel->papers()->size(), 1u);
    Add("New");
    auto* list = qobject_cast<QListWidget*>(qx::ui::itemInViewFromTag(dialog, kTagPaperList));
    list->setCurrentRow(0);
    EXPECT_EQ(Field(kTagPaperName)->text(), "Old");
    EXPECT_TRUE(Enabled(kTagPaperDelete));
    Press(kTagPaperDelete);
    // \"Old\" plus \"New\" less the deleted \"Old\" leaves one paper, but only in the dialog's
    // list: the file must not change on Cancel.
    EXPECT_EQ(panel->papers()->size(), 1u);
    EXPECT_FALSE(panel->finish(kTagPaperCancel).has_value());
    EXPECT_EQ(FileText(DataSourcePreferencePath()), before);

    // Through the paper pop-up: OK stores the list, and the paper added is selected.
    controller->basicSettings().setPaperEditRunner([this](std::optional<std::string>* name) {
        panel->open();
        Type(kTagPaperName, "Cheque");
        Type(kTagPaperWidth, "180");
        Type(kTagPaperHeight, "80");
        Press(kTagPaperAdd);
        *name = panel->finish(kTagPaperOk);
        return 1;
    });
    QWidget* view = controller->currentView();
    QComboBox* paper = PopupOf(view, kTagPaperSize);
    paper->setCurrentIndex(*GetMenuItemWithTag(view, kTagPaperSize, kPaperCustomize));
    // setCurrentIndex does not emit activated, which Qt keeps for the user's own choice, so the
    // signal is sent by hand.
    emit paper->activated(paper->currentIndex());
    const std::optional<qx::foundation::PropertyList> prefs = GetDataSourcePreference();
    ASSERT_TRUE(prefs.has_value());
    EXPECT_EQ(prefs->Get("SettingMode").intValue(), 1);
    // \"Old\" and \"Cheque\": the earlier \"New\" and the deletion of \"Old\" went with the
    // Cancel.
    ASSERT_EQ(prefs->Get("CustomPapers").array()->size(), 2u);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDIM_PAPERSIZE), kPaperCustom);
    EXPECT_EQ(GetCapName(Pool(), custom::CCAP_KDIM_CUSTOMPAGESIZENAME), "Cheque");
    EXPECT_EQ(paper->currentText(), "Cheque");
    // 180 mm is 8503.9 units, cut to 8503, so the new paper's width has reached the scan area as
    // well.
    EXPECT_EQ(GetCapFloatValue(Pool(), custom::CCAP_KDIM_SCANAREA_WIDTH), std::trunc(180 * 1200 / 25.4));
}

TEST_F(CustomPapers, TheDialogStartsAtTheSizeOfTheSelectedPaperByItsId) {
    panel->finish(kTagPaperCancel);
    // Set while the dialog is closed, because the starting size is taken when it opens.
    SetCapSIntValue(Pool(), custom::CCAP_KDIM_PAPERSIZE, 3); // A6
    panel->open();
    // A6 is 105 x 148 mm, or 4960.6 x 6992.1 units; the expected sizes are the nearest whole
    // units, whereas typed sizes are cut.
    EXPECT_EQ(Length(kTagPaperWidth), 4961);
    EXPECT_EQ(Length(kTagPaperHeight), 6992);
    // Opening the dialog alone enables neither OK nor Delete.
    EXPECT_FALSE(Enabled(kTagPaperOk));
    EXPECT_FALSE(Enabled(kTagPaperDelete));
}

} // namespace
} // namespace qxds::test
