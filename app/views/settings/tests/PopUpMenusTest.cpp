// The pop-ups hold their tables' rows in order, tagged with the stored values.
#include "SettingsFixture.h"
#include "app/views/settings/SettingPopUpButtons.h"

#include <gtest/gtest.h>

namespace pgw::test {
namespace {

using Tags = std::vector<int32_t>;

// Adds nothing to SettingsTest. The buttons are built directly, without a popover.
class PopUpMenusTest : public SettingsTest {};

TEST_F(PopUpMenusTest, PlainMenusFollowTheirTables) {
    PaperSizePopUpButton paper;
    ResolutionPopUpButton resolution;
    ScanSidePopUpButton side;
    SkewPopUpButton skew;
    FileNameNumberPopUpButton digits;
    PDFCompPopUpButton comp;
    FileSavePopUpButton save;
    // These menus have tags from 0 without gaps, so a tag equals its row. itemText() takes the
    // row, itemTags() lists the tags.
    EXPECT_EQ(paper.itemTags(), (Tags{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(paper.itemText(6), "Legal");
    EXPECT_EQ(resolution.itemTags(), (Tags{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(resolution.itemText(3), "300 dpi");
    EXPECT_EQ(side.itemTags(), (Tags{0, 1, 2}));
    EXPECT_EQ(side.itemText(2), "Both sides"); // titled by the first key, not the driver's
    EXPECT_EQ(skew.itemTags(), (Tags{0, 1, 2}));
    EXPECT_EQ(digits.itemTags(), (Tags{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(comp.itemTags(), (Tags{0, 1}));
    EXPECT_EQ(save.itemTags(), (Tags{0, 1, 2, 3, 4}));
    EXPECT_EQ(save.itemText(3), ""); // the popover puts the folder's path there
}

TEST_F(PopUpMenusTest, ColourModesHidePhotoModesWithoutTheCapability) {
    ColorModePopUpButton plain(false);
    // Tags 2 and 4 are left out and the others keep their numbers, so row 2 holds tag 3. Stored
    // values therefore have to be selected by tag, not by row.
    EXPECT_EQ(plain.itemTags(), (Tags{0, 1, 3, 5}));
    EXPECT_FALSE(plain.selectItemWithTag(2));
    // A tag that isn't in the menu leaves no row selected, rather than the first one or the
    // previous one.
    EXPECT_EQ(plain.selectedTag(), std::nullopt);
    ColorModePopUpButton photo(true);
    EXPECT_EQ(photo.itemTags(), (Tags{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(photo.selectItemWithTag(4));
    EXPECT_EQ(photo.selectedTag(), 4);
}

TEST_F(PopUpMenusTest, JapaneseDateFormOnlyInJapanese) {
    // The first argument decides whether the fourth form, tag 3, is offered. The default
    // constructor takes that from the language in use.
    EXPECT_EQ(FileNameDateTimePopUpButton(false, nullptr).itemTags(), (Tags{0, 1, 2}));
    EXPECT_EQ(FileNameDateTimePopUpButton(true, nullptr).itemTags(), (Tags{0, 1, 2, 3}));
    EXPECT_EQ(FileNameDateTimePopUpButton().count(), 3); // the tests run in English
}

TEST_F(PopUpMenusTest, FileFormatMenuPerPlugin) {
    FileFormatPopUpButton format;
    EXPECT_EQ(format.itemTags(), (Tags{0, 1, 2, 3}));
    // Registers a menu under the plug-in's ID. It is shown by changeMenuByPluginID() with the same
    // ID.
    format.addOtherMenu({0, 2}, "Mail.plugin");
    format.addOtherMenu({1}, ""); // no ID: nothing
    format.changeMenuByPluginID(std::string("Mail.plugin"));
    EXPECT_EQ(format.itemTags(), (Tags{0, 2}));
    EXPECT_EQ(format.currentMenuKey(), "Mail.plugin");
    format.changeMenuByPluginID(std::string("Unknown.plugin")); // no menu: unchanged
    EXPECT_EQ(format.itemTags(), (Tags{0, 2}));
    // No ID means the base menu, unlike an unknown ID, which keeps the menu that is shown.
    format.changeMenuByPluginID(std::nullopt);
    EXPECT_EQ(format.itemTags(), (Tags{0, 1, 2, 3}));
    // Shown again first, so that the removal hits the menu in use.
    format.changeMenuByPluginID(std::string("Mail.plugin"));
    format.removeMenuByPluginID("Mail.plugin"); // the shown menu: the base comes back first
    EXPECT_EQ(format.itemTags(), (Tags{0, 1, 2, 3}));
    // The ID is unknown after the removal, so the base menu and its key stay.
    format.changeMenuByPluginID(std::string("Mail.plugin"));
    EXPECT_EQ(format.currentMenuKey(), FileFormatPopUpButton::kBaseMenuKey);
}

TEST_F(PopUpMenusTest, OcrLanguagesForPdfA) {
    PDFOCRLangPopUpButton lang;
    EXPECT_EQ(lang.count(), 13);
    EXPECT_EQ(lang.selectedTag(), 2);
    // The first argument limits the list to the languages PDF/A allows here, the second is the tag
    // to select. 5 is in the short list, so it is kept and no error appears.
    lang.remakeMenuList(true, 5);
    EXPECT_EQ(lang.itemTags(), (Tags{2, 3, 4, 5, 6, 7, 10}));
    EXPECT_EQ(lang.selectedTag(), 5);
    EXPECT_TRUE(shownErrors().empty());

    lang.remakeMenuList(false, 1);
    ASSERT_EQ(lang.selectedTag(), 1);
    // The name is read while language 1 is still listed, because the next remake drops its row and
    // the error text needs it.
    const QString japanese = lang.currentText();
    lang.remakeMenuList(true, 1);
    EXPECT_EQ(shownErrors(),
              (std::vector<std::string>{"Err_NotCreatePdfAFromOCRLang " + japanese.toStdString()}));
    // Language 1 was refused, so the selection falls back to 2, which is in the short list.
    EXPECT_EQ(lang.selectedTag(), 2);
    EXPECT_EQ(lang.count(), 7);

    lang.setEnabled(false); // disabled: the whole list, no refusal
    lang.remakeMenuList(true, 1);
    EXPECT_EQ(lang.count(), 13);
    EXPECT_EQ(lang.selectedTag(), 1);
    // Still the one error from before: the disabled menu accepted language 1 without a new one.
    EXPECT_EQ(shownErrors().size(), 1u);
}

TEST_F(PopUpMenusTest, OutputTypesFromPlugins) {
    OutputTypePopUpButton type;
    EXPECT_EQ(type.itemTags(), (Tags{-1}));
    // Each entry is a title, an icon path and a tag. The first names an icon file that doesn't
    // exist, the second has neither title nor icon, and both still get a row.
    type.remakeMenuList(
        {{std::string("Mail"), std::string("/no/such/icon.png"), 0}, {std::nullopt, std::nullopt, 3}});
    EXPECT_EQ(type.itemTags(), (Tags{-1, 0, 3}));
    EXPECT_EQ(type.itemText(1), "Mail");
    EXPECT_EQ(type.itemText(2), "");         // no title
    EXPECT_FALSE(type.itemIcon(2).isNull()); // the generic plug-in image
    // A remake replaces the plug-in rows instead of adding to them, and the built-in row -1
    // remains.
    type.remakeMenuList({});
    EXPECT_EQ(type.itemTags(), (Tags{-1}));
}

TEST_F(PopUpMenusTest, ScannerButtonsBySupport) {
    EXPECT_EQ(ScanBtnStatusPopUpButton(false).itemTags(), (Tags{-1, 1}));
    ScanBtnStatusPopUpButton multi(true);
    // After -1 for no button, the tags are the powers of two from 1 to 256, one for each of nine
    // buttons.
    EXPECT_EQ(multi.itemTags(), (Tags{-1, 1, 2, 4, 8, 16, 32, 64, 128, 256}));
}

} // namespace
} // namespace pgw::test
