// Favourites: saved from the present pool, applied back with every panel,
// deleted, and kept apart when they come from another record version.
#include "PaletteFixture.h"
#include "PaletteKit.h"
#include "twain/NameSlot.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>

namespace qxds::test {
namespace {

using namespace qxds::ui;
using qx::foundation::Value;

// Saves, applies and deletes favourites through pop-up 50 of the advanced view and the panel
// behind its last entry. A test queues an answer, and RunPanel picks that entry and calls the
// palettes, which run the answer on the panel. The results are then read from the capability pool,
// from the controls and from the stored FavoriteSettings list. The name kept in the pool links
// them: it is set when a favourite is saved or applied and emptied by a later change.
class Favorites : public PaletteSource {
protected:
    QComboBox* Popup50() {
        return qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(controller->advanceModeView(), 50));
    }
    // The entry with data -1 opens the add and remove panel. Setting a combo box index from code
    // does not send activated, so the change is reported by hand. Any answer must be queued before
    // this call.
    void RunPanel() {
        Popup50()->setCurrentIndex(Popup50()->findData(-1));
        palettes->changeFavoriteControls(-1);
    }
    // Reads the name of the favourite in force. The slot starts zeroed, and an empty result means
    // that none is in force.
    std::string Name() {
        uint8_t slot[66] = {};
        GetCapStrValue(P(), custom::CCAP_KDIM_FAVORITENAME, slot);
        return qx::twain::NameFromSlot(slot);
    }
    // Makes a panel answer that types the name, clicks the add button and accepts. The name is
    // captured by value because the answer may run after the caller's string is gone. It can also
    // be called directly on an open panel to add several.
    static std::function<int(QWidget*)> Add(const QString& name) {
        return [name](QWidget* panel) {
            qobject_cast<QLineEdit*>(qx::ui::itemInViewFromTag(panel, 930))->setText(name);
            qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(panel, 931))->click();
            return 1;
        };
    }
};

TEST_F(Favorites, SavedSettingsComeBackWithEveryPanelAndTheirName) {
    Window();
    int basicInits = 0;
    // Counts how often the basic and area panels are set up again. Saving must not do it, and
    // applying must do it once.
    palettes->hooks.initBasicAndAreaPanels = [&basicInits] { ++basicInits; };
    SetCapSIntValue(P(), custom::CCAP_KDI_EDGEEMPHASIS, 4);
    SetCapSIntValue(P(), custom::CCAP_KDI_DROPOUT, 2);
    panelAnswers.push_back(Add("Receipts"));
    RunPanel();
    EXPECT_EQ(Name(), "Receipts");
    EXPECT_EQ(Popup50()->currentText(), "Receipts");

    // Any change afterwards: the settings are no longer the favourite's.
    SetItemIntValue(palettes->imagePalette(), 302, 1);
    palettes->changeImageEnhanceControl(302);
    EXPECT_EQ(Name(), "");
    EXPECT_EQ(Popup50()->currentIndex(), 0);
    // Drop-out is moved away from 2 as well, so finding 2 again below proves that it came from the
    // favourite.
    SetCapSIntValue(P(), custom::CCAP_KDI_DROPOUT, 0);

    Popup50()->setCurrentIndex(Popup50()->findText("Receipts"));
    palettes->changeFavoriteControls(1);
    EXPECT_EQ(S(custom::CCAP_KDI_EDGEEMPHASIS), 4);
    EXPECT_EQ(S(custom::CCAP_KDI_DROPOUT), 2);
    // The pool alone is not enough: the palette's controls must show the applied values too.
    EXPECT_EQ(GetItemIntValue(palettes->imagePalette(), 302), 4);
    EXPECT_EQ(GetItemIntValue(palettes->imagePalette(), 362), 2);
    EXPECT_EQ(basicInits, 1);
    EXPECT_EQ(Name(), "Receipts");
    EXPECT_EQ(Popup50()->currentText(), "Receipts");
}

TEST_F(Favorites, AFavouriteSetsTheBasicPanelsToo) {
    Window();
    SetCapUIntValue(P(), ICAP_PIXELTYPE, TWPT_GRAY);
    ShowPoolInBasicPopups();
    panelAnswers.push_back(Add("Gray pages"));
    RunPanel();
    SetCapUIntValue(P(), ICAP_PIXELTYPE, TWPT_RGB);
    ShowPoolInBasicPopups();
    // If the pop-up did not show colour here, finding gray after applying would prove nothing.
    ASSERT_EQ(GetMenuItemIntValue(controller->currentView(), kTagColorMode), kColorColor);
    Popup50()->setCurrentIndex(Popup50()->findText("Gray pages"));
    palettes->changeFavoriteControls(1);
    EXPECT_EQ(GetMenuItemIntValue(controller->currentView(), kTagColorMode), kColorGray);
    EXPECT_EQ(Name(), "Gray pages");
}

TEST_F(Favorites, DeletingAskesFirstAndLeavesTheOthers) {
    Window();
    // Two favourites are added in one opening of the panel. The answers of the inner calls are
    // dropped, and only the last return closes the panel.
    panelAnswers.push_back([](QWidget* panel) {
        Add("One")(panel);
        Add("Two")(panel);
        return 1;
    });
    RunPanel();
    // Consumed in order by the two removals: 2 keeps the entry, 1 deletes it.
    alertAnswers = {2, 1};
    panelAnswers.push_back([](QWidget* panel) {
        auto* table = qobject_cast<QListWidget*>(qx::ui::itemInViewFromTag(panel, 933));
        auto* remove = qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(panel, 932));
        table->setCurrentRow(0);
        remove->click(); // Cancel
        // Selects the first row again, so both clicks aim at "One" and not at a neighbour.
        table->setCurrentRow(0);
        remove->click(); // OK
        return 1;
    });
    RunPanel();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, kit::Format("RemoveFavoriteMessage", {std::string("One")}));
    const Value list = kit::StoredValue("FavoriteSettings");
    ASSERT_EQ(list.array()->size(), 1u);
    EXPECT_EQ(*qx::foundation::lookup(list.array()->at(0).dictionary(), "Name").string(), "Two");
    EXPECT_EQ(Popup50()->count(), 4); // none, Two, separator, Add/Remove
}

TEST_F(Favorites, OtherVersionsAndBrokenEntriesStayInTheFileUnoffered) {
    Window();
    // Builds a stored entry with a free choice of version and data size. The data is all zero
    // bytes.
    auto entry = [](const char* name, int64_t version, size_t bytes) {
        return Value(
            qx::foundation::makeDictionary({{"Name", Value(name)},
                                            {"DataVersion", Value(version)},
                                            {"Data", Value::data(qx::foundation::Bytes(bytes, 0))}}));
    };
    // Three entries that cannot be offered: another version, data of only 12 bytes, and a name
    // that is a number.
    kit::StoreValue("FavoriteSettings", Value(qx::foundation::makeArray(
                                            {entry("Old", 2, 2568), entry("Short", 1, 12),
                                             Value(qx::foundation::makeDictionary({{"Name", Value(7)}}))})));
    palettes->buildFavoriteControls();
    // What is left is the empty choice, the separator and the add and remove entry.
    EXPECT_EQ(Popup50()->count(), 3);
    // Applying a name no entry of this version has changes nothing.
    const int32_t edge = S(custom::CCAP_KDI_EDGEEMPHASIS);
    panelAnswers.push_back(Add("New"));
    RunPanel();
    const Value list = kit::StoredValue("FavoriteSettings");
    // Saving puts the new entry first and writes the three unusable ones back behind it, so 1 + 3
    // = 4.
    ASSERT_EQ(list.array()->size(), 4u);
    EXPECT_EQ(*qx::foundation::lookup(list.array()->at(0).dictionary(), "Name").string(), "New");
    EXPECT_EQ(*qx::foundation::lookup(list.array()->at(1).dictionary(), "Name").string(), "Old");
    EXPECT_EQ(S(custom::CCAP_KDI_EDGEEMPHASIS), edge);
}

TEST_F(Favorites, DefaultNamesReservedTitlesAndTheFiftyLimit) {
    Window();
    QString first;
    panelAnswers.push_back([&](QWidget* panel) {
        auto* field = qobject_cast<QLineEdit*>(qx::ui::itemInViewFromTag(panel, 930));
        first = field->text();
        // A title the pop-up uses itself cannot name a favourite. The click raises an alert and
        // adds nothing.
        Add(kit::Text("FavoriteSetting"))(panel);
        return 2;
    });
    RunPanel();
    EXPECT_EQ(first, kit::Text("FavoriteName"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message,
              kit::Format("FavoriteNotUsed Message", {kit::Text("FavoriteSetting").toStdString()}));
    EXPECT_EQ(alerts[0].info, kit::Text("FavoriteNotUsed Info"));
    // Cancel wrote nothing.
    EXPECT_TRUE(kit::StoredValue("FavoriteSettings").isNull());

    bool full = false;
    panelAnswers.push_back([&](QWidget* panel) {
        // F0 to F49 fill the list to its limit. The add button is then off, and the field proposes
        // the plain default name because none of the fifty has taken it.
        for (int i = 0; i < 50; ++i)
            Add(QString("F%1").arg(i))(panel);
        first = qobject_cast<QLineEdit*>(qx::ui::itemInViewFromTag(panel, 930))->text();
        full = !qx::ui::itemInViewFromTag(panel, 931)->isEnabled();
        return 1;
    });
    RunPanel();
    EXPECT_TRUE(full);
    EXPECT_EQ(first, kit::Text("FavoriteName"));
    EXPECT_EQ(kit::StoredValue("FavoriteSettings").array()->size(), 50u);
}

} // namespace
} // namespace qxds::test
