// The panel and page context menus and the making of new panels.
#include "app/views/settings/PanelMenus.h"
#include "SettingsFixture.h"
#include "app/views/settings/SettingValidation.h"
#include "ui/ViewTag.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace pgw::test {
namespace {

using Errors = std::vector<std::string>;

// Every item of a menu and its submenus: its tag, or -1 for a separator.
std::vector<int32_t> tagsOf(const QMenu* menu) {
    std::vector<int32_t> tags;
    for (const QAction* item : menu->actions()) {
        // An item without a tag counts as -2, so it fails a comparison instead of passing for a
        // separator. The items of a submenu follow directly after the item that opens it.
        tags.push_back(item->isSeparator() ? -1 : qx::ui::tag(item).value_or(-2));
        if (item->menu())
            for (int32_t t : tagsOf(item->menu()))
                tags.push_back(t);
    }
    return tags;
}

// Searches depth first and returns null when no item has the tag. An item is tested before its own
// submenu, and separators are never matched.
QAction* itemTagged(const QMenu* menu, int32_t tag) {
    for (QAction* item : menu->actions()) {
        if (!item->isSeparator() && qx::ui::tag(item) == tag)
            return item;
        if (item->menu())
            if (QAction* inner = itemTagged(item->menu(), tag))
                return inner;
    }
    return nullptr;
}

// Drives the menus against fakes: the host answers for plug-ins and scanner, and the browsers
// record each request to reload, scroll, open or remove, which the tests then read back.
class PanelMenusTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        model_ = std::make_shared<AppModel>();
        makeMenus();
    }
    // The validation is made first because the menus take a bare pointer to it. Tests that change
    // the host's multiButtons call this again, so that the menus are built with the new answer.
    void makeMenus() {
        validation_ = std::make_unique<SettingValidation>(host_);
        menus_ = std::make_unique<PanelMenus>(model_, host_, browsers_, validation_.get());
    }
    // Runs the item `action` of a panel type's menu on the panel at `index`.
    void choose(PanelMenus::Menu which, int32_t panelType, int32_t action, int64_t index = -1) {
        // Relies on the background menus lying together in the enum, from kInputBack to kJobBack.
        // The page menu belongs to no panel type and is asked for with nullopt.
        QMenu* menu =
            which >= PanelMenus::kInputBack && which <= PanelMenus::kJobBack
                ? menus_->prepareBackgroundMenu(panelType)
                : menus_->prepareCellMenu(
                      which == PanelMenus::kScanPanel ? std::nullopt : std::optional(panelType), index);
        QAction* item = itemTagged(menu, menuItemTag(panelType, action));
        // A failed ASSERT leaves only this helper, so the calling test goes on after it.
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
        // Forgets the panel, so the next choice cannot act on an index left from this one.
        menus_->setRightClickedIndex(-1);
    }
    std::shared_ptr<OutputModel> addOutput(const std::string& title, const std::string& pluginID = "") {
        // Without a plug-in ID the output saves to a folder as PDF. With one, its setting ID is
        // made from the title, so "Mail" gives "id-Mail".
        auto out = pluginID.empty() ? folderOutput(0) : pluginOutput(pluginID, "id-" + title);
        out->setDispTitle(title);
        // A copy of the list is extended and set back as a whole; pushing to the copy alone would
        // not change the model.
        auto list = model_->outputModel_List.get();
        list.push_back(out);
        model_->outputModel_List.set(list);
        return out;
    }
    std::shared_ptr<JobModel> addJob(const std::string& title, int32_t button) {
        auto job = jobOf(inputWithColorMode(1), {folderOutput(0)});
        job->setDispTitle(title);
        // Either one of the button bits 1 to 256 or -1 for no button.
        job->scanBtnStatus = button;
        auto list = model_->jobModel_List.get();
        list.push_back(job);
        model_->jobModel_List.set(list);
        return job;
    }

    std::shared_ptr<AppModel> model_;
    std::shared_ptr<FakeBrowsers> browsers_ = std::make_shared<FakeBrowsers>();
    std::unique_ptr<SettingValidation> validation_;
    std::unique_ptr<PanelMenus> menus_;
};

TEST_F(PanelMenusTest, ItemsCarryThePanelTypeAboveTheirAction) {
    // Builds the expected tags from plain action numbers; a negative entry marks a separator and
    // stays as it is.
    auto tagged = [](int32_t type, std::vector<int32_t> actions) {
        for (int32_t& a : actions)
            a = a < 0 ? a : menuItemTag(type, a);
        return actions;
    };
    EXPECT_EQ(tagsOf(menus_->menu(PanelMenus::kInputPanel)), tagged(0, {1100, 1101, 1102, -1, 1104}));
    EXPECT_EQ(tagsOf(menus_->menu(PanelMenus::kJobPanel)), tagged(2, {1100, 1101, 1102, 1103, -1, 1104}));
    EXPECT_EQ(tagsOf(menus_->menu(PanelMenus::kOutputBack)),
              tagged(1, {1110, 1111, 1112, 1113, 1114, 1115, 1116, 1117, 1118, 1119, 1120, 1121, 1122, 1123,
                         1124}));
    // The background menu of the jobs lacks the three actions 1118 to 1120 that the outputs have.
    EXPECT_EQ(tagsOf(menus_->menu(PanelMenus::kJobBack)),
              tagged(2, {1110, 1111, 1112, 1113, 1114, 1115, 1116, 1117, 1121, 1122, 1123, 1124}));
    // The page menu's tags are bare numbers, with no panel type added.
    EXPECT_EQ(tagsOf(menus_->menu(PanelMenus::kScanPanel)),
              (std::vector<int32_t>{1200, 1210, 1211, 1212, 1201, 1220, 1221, -1, 1202}));

    // With several buttons on the device, item 1103 gains a submenu of nine bits; the -1 of
    // sScanBtnStatusInfo is not among them. The bit is kept in the item's data, not in its tag.
    host_->multiButtons = true;
    makeMenus();
    QMenu* job = menus_->menu(PanelMenus::kJobPanel);
    const QAction* assign = itemTagged(job, menuItemTag(2, 1103));
    ASSERT_NE(assign->menu(), nullptr);
    std::vector<int> bits;
    for (const QAction* item : assign->menu()->actions())
        bits.push_back(item->data().toInt());
    EXPECT_EQ(bits, (std::vector<int>{1, 2, 4, 8, 16, 32, 64, 128, 256}));
}

TEST_F(PanelMenusTest, AButtonBelongsToOneJob) {
    auto a = addJob("A", 4);
    auto b = addJob("B", -1);
    host_->multiButtons = true;
    makeMenus();
    // Index 1 is job B, so the button chosen from this menu goes to B.
    QMenu* menu = menus_->prepareCellMenu(2, 1);
    QAction* four = nullptr;
    for (QAction* item : itemTagged(menu, menuItemTag(2, 1103))->menu()->actions())
        if (item->data().toInt() == 4)
            four = item;
    // Button 4 passes from A to B. Both jobs have changed and are drawn again, but their list is
    // reloaded only once.
    four->trigger();
    EXPECT_EQ(a->scanBtnStatus, -1);
    EXPECT_EQ(b->scanBtnStatus, 4);
    EXPECT_EQ(browsers_->rendered.size(), 2u);
    EXPECT_EQ(browsers_->reloaded, (std::vector<int32_t>{2}));
    // Choosing the button the job already has does not switch it off.
    four->trigger(); // again: nothing changes
    EXPECT_EQ(browsers_->reloaded.size(), 1u);
    EXPECT_EQ(b->scanBtnStatus, 4);
}

TEST_F(PanelMenusTest, NinetyNinePanelsAreTheLimitForEveryWayOfAdding) {
    for (int i = 0; i < 99; ++i)
        addOutput("O" + std::to_string(i));
    // Copying, making an empty panel and using a preset are each tried with the list full. Each
    // must show one error and leave the count at 99, hence the three equal entries below.
    choose(PanelMenus::kOutputPanel, 1, kMenuCopy, 0);
    choose(PanelMenus::kOutputBack, 1, kMenuNew);
    menus_->createPanel(PanelMenus::PresetItem{1, 0});
    EXPECT_EQ(model_->outputModel_List.get().size(), 99u);
    EXPECT_EQ(shownErrors(), (Errors(3, "Err_NotAddNewSetting")));
}

TEST_F(PanelMenusTest, ACopyGetsItsOwnPluginSettingOrSavesToAFolder) {
    // Three outcomes of a copy: Mail is loaded and succeeds, Broken is loaded but answers 7 where
    // 0 means success, and Gone is not loaded at all.
    host_->plugins["Mail.plugin"] = {};
    host_->plugins["Broken.plugin"] = FakePlugin{.copyResult = 7};
    addOutput("Mail", "Mail.plugin");
    addOutput("Gone", "Gone.plugin");
    addOutput("Broken", "Broken.plugin");
    // Copies are added at the end, so indexes 0 to 2 keep naming the originals and the copies land
    // at 3 to 5.
    for (int64_t i = 0; i < 3; ++i)
        choose(PanelMenus::kOutputPanel, 1, kMenuCopy, i);
    const auto list = model_->outputModel_List.get();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[3]->dispTitle(), "Mail");
    EXPECT_EQ(list[3]->pluginID.get(), std::string("Mail.plugin"));
    EXPECT_EQ(list[3]->pluginGUID.get(), std::string("copy-1"));
    // A copy whose setting could not be duplicated loses both plug-in IDs and becomes a folder
    // output; it must not share the setting of its original.
    for (size_t i : {4u, 5u}) {
        EXPECT_EQ(list[i]->pluginID.get(), std::string());
        EXPECT_EQ(list[i]->pluginGUID.get(), std::string());
    }
    // Gone is missing here because a plug-in that is not loaded is never asked to copy.
    EXPECT_EQ(host_->copiedSettings,
              (std::vector<std::string>{"Mail.plugin:id-Mail", "Broken.plugin:id-Broken"}));
    EXPECT_EQ(browsers_->scrolled, (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(PanelMenusTest, SortingAndSizing) {
    auto b = addOutput("B", "Mail.plugin");
    auto a = addOutput("A");
    auto c = addOutput("C");
    // The counts differ from the order of the titles, so sorting by use cannot be mistaken for
    // sorting by name: 0, 2, 5 gives B, C, A.
    b->wholeModel()->panelUseCount = 0;
    a->wholeModel()->panelUseCount = 5;
    c->wholeModel()->panelUseCount = 2;
    auto order = [&] {
        std::string titles;
        for (const auto& p : model_->outputModel_List.get())
            titles += p->dispTitle();
        return titles;
    };
    choose(PanelMenus::kOutputBack, 1, kMenuSortNameDescend);
    EXPECT_EQ(order(), "CBA");
    choose(PanelMenus::kOutputBack, 1, kMenuSortUseAscend);
    EXPECT_EQ(order(), "BCA");
    // Starts from BCA, the result of the sort before. B is the one plug-in output and goes last,
    // while C and A keep their places relative to each other.
    choose(PanelMenus::kOutputBack, 1, kMenuSortOutputAscend);
    EXPECT_EQ(order(), "CAB"); // folder outputs first, in their order
    EXPECT_EQ(browsers_->reloaded.size(), 3u);

    QMenu* back = menus_->prepareBackgroundMenu(1);
    EXPECT_TRUE(itemTagged(back, menuItemTag(1, kMenuSizeMid))->isChecked());
    // The new size is stored as 2, and the output list is rendered again at that size.
    choose(PanelMenus::kOutputBack, 1, kMenuSizeMax);
    EXPECT_EQ(model_->output_PanelSizeType, 2);
    EXPECT_EQ(browsers_->renderedLists, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
    EXPECT_EQ(browsers_->cellResets, 1);
    EXPECT_EQ(browsers_->topDisplays, (std::vector<int32_t>{0}));
    // The check marks are set while a menu is prepared, so it is prepared again before they are
    // read.
    back = menus_->prepareBackgroundMenu(1);
    EXPECT_TRUE(itemTagged(back, menuItemTag(1, kMenuSizeMax))->isChecked());
    EXPECT_FALSE(itemTagged(back, menuItemTag(1, kMenuSizeMid))->isChecked());
}

TEST_F(PanelMenusTest, EditRenameAndDeleteActOnTheRightClickedPanel) {
    addOutput("A");
    addOutput("B");
    // Edit is put off to the next turn of the run loop, whereas rename and delete below take
    // effect at once.
    choose(PanelMenus::kOutputPanel, 1, kMenuEdit, 1);
    EXPECT_TRUE(browsers_->opened.empty()); // after the menu has closed
    turnRunLoop();
    EXPECT_EQ(browsers_->opened, (std::vector<std::pair<int32_t, int64_t>>{{1, 1}}));
    choose(PanelMenus::kOutputPanel, 1, kMenuRename, 0);
    EXPECT_EQ(browsers_->editor, (std::pair<int32_t, int64_t>{1, 0}));
    // The script holds a single answer, which the first delete uses up. The second delete gets the
    // presenter's default answer and goes through.
    alerts_->script({1}); // Cancel
    choose(PanelMenus::kOutputPanel, 1, kMenuDelete, 0);
    EXPECT_TRUE(browsers_->removed.empty());
    choose(PanelMenus::kOutputPanel, 1, kMenuDelete, 1);
    EXPECT_EQ(browsers_->removed, (std::vector<std::pair<int32_t, int64_t>>{{1, 1}}));
}

TEST_F(PanelMenusTest, ThePageMenuFollowsThePageAndTheJob) {
    // With three pages, index 0 has no page before it and index 2 none after it, so one move is
    // disabled at each end.
    browsers_->pages = 3;
    QMenu* menu = menus_->prepareCellMenu(std::nullopt, 0);
    EXPECT_FALSE(itemTagged(menu, kPageMenuPrevious)->isEnabled());
    EXPECT_TRUE(itemTagged(menu, kPageMenuFollowing)->isEnabled());
    menu = menus_->prepareCellMenu(std::nullopt, 2);
    EXPECT_TRUE(itemTagged(menu, kPageMenuPrevious)->isEnabled());
    EXPECT_FALSE(itemTagged(menu, kPageMenuFollowing)->isEnabled());
    // Outside the editing step pages may still be selected, but not deleted or replaced.
    browsers_->editingStep = false;
    menu = menus_->prepareCellMenu(std::nullopt, 1);
    EXPECT_FALSE(itemTagged(menu, kPageMenuDelete)->isEnabled());
    EXPECT_FALSE(itemTagged(menu, kPageMenuReplace)->isEnabled());
    EXPECT_TRUE(itemTagged(menu, kPageMenuSelect)->isEnabled());

    browsers_->editingStep = true;
    // The target is a gap counted before the move: page 1 passes page 2 and lands in front of
    // index 3, so the pair is 1 and 3, not 1 and 2.
    choose(PanelMenus::kScanPanel, 0, kPageMenuFollowing, 1);
    choose(PanelMenus::kScanPanel, 0, kPageMenuPrevious, 0); // before the first: nothing
    choose(PanelMenus::kScanPanel, 0, kPageMenuOdd, 0);
    choose(PanelMenus::kScanPanel, 0, kPageMenuDelete, 2);
    choose(PanelMenus::kScanPanel, 0, kPageMenuDelete, 3); // outside the list
    EXPECT_EQ(browsers_->moves, (std::vector<std::pair<int64_t, int64_t>>{{1, 3}}));
    EXPECT_EQ(browsers_->selections, (std::vector<int32_t>{4001}));
    // Of the two deletes only the one at index 2 counts, since the last of three pages has that
    // index.
    EXPECT_EQ(browsers_->pageRemovals, 1);
}

TEST_F(PanelMenusTest, AnAdHocJobCopiesTheSelectedPanels) {
    for (int i = 0; i < 3; ++i) {
        auto input = inputWithColorMode(1);
        // Selects inputs 0 and 2. Leaving one out in the middle shows that the recorded positions
        // are those in the list, not a running count.
        input->isSelected = i != 1;
        auto list = model_->inputModel_List.get();
        list.push_back(input);
        model_->inputModel_List.set(list);
    }
    // Selected inputs alone do not make a job. The refusal is silent: the error list at the end of
    // this test holds one entry, from the scan.
    EXPECT_EQ(menus_->createJobModel(true), nullptr); // no output selected
    for (int i = 0; i < 4; ++i)
        addOutput("O" + std::to_string(i))->isSelected = i != 0;
    auto job = menus_->createJobModel(true);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->jobInputModel_List.get().size(), 2u);
    EXPECT_EQ(job->jobOutputModel_List.get().size(), 3u);
    // The job holds copies, so editing it leaves the panels in the lists unchanged.
    EXPECT_NE(job->jobInputModel_List.get()[0], model_->inputModel_List.get()[0]);
    // With true, the job records where its panels came from: type 0 for the inputs at 0 and 2,
    // type 1 for the outputs at 1, 2 and 3. With false, it carries no such record.
    EXPECT_EQ(job->userInfoList.get(),
              (std::optional<std::vector<PanelOrigin>>{{{0, {0, 2}}, {1, {1, 2, 3}}}}));
    EXPECT_FALSE(menus_->createJobModel(false)->userInfoList.get().has_value());

    // The scan of the selection says what is missing.
    for (const auto& out : model_->outputModel_List.get())
        out->isSelected = false;
    EXPECT_EQ(menus_->selectionJobForScan(), nullptr);
    EXPECT_EQ(shownErrors(), (Errors{"Err_NotSelectedOutput"}));
}

TEST_F(PanelMenusTest, AJobFromTheSelectionIsCheckedFirst) {
    // Neither an input nor an output is selected here, and the missing input is the one reported.
    menus_->createPanel(kTagNewJobFromSelection);
    EXPECT_EQ(shownErrors(), (Errors{"Err_NotSelectedInput"}));
    // Colour mode 5 is black and white, which a JPEG output cannot take. The check runs before the
    // job is added, so the job list stays empty.
    auto input = inputWithColorMode(5);
    input->isSelected = true;
    model_->inputModel_List.set({input});
    auto out = addOutput("JPEG");
    out->fileFormatType = 2;
    out->isSelected = true;
    menus_->createPanel(kTagNewJobFromSelection);
    EXPECT_TRUE(model_->jobModel_List.get().empty());
    // The model holds this same input object, so changing it to colour here is enough for the
    // second try to pass.
    input->scnStColorType = 1;
    menus_->createPanel(kTagNewJobFromSelection);
    ASSERT_EQ(model_->jobModel_List.get().size(), 1u);
    EXPECT_EQ(model_->jobModel_List.get()[0]->dispTitle(), "New job");
    EXPECT_EQ(browsers_->topDisplayControls, (std::vector<int32_t>{kTagTopDisplayButton}));
    EXPECT_EQ(shownErrors(), (Errors{"Err_NotSelectedInput", "Err_NotCreateJpegFromAutoBW"}));
}

TEST_F(PanelMenusTest, PresetMenusOfferOnlyWhatTheInstalledPluginsCanDo) {
    EXPECT_EQ(menus_->filteredPresetList(0).size(), 4u);
    EXPECT_EQ(menus_->filteredPresetList(1).size(), 3u);
    EXPECT_EQ(menus_->filteredPresetList(2).size(), 3u);
    QMenu* outputs = menus_->presetMenu(1);
    ASSERT_EQ(outputs->actions().size(), 3);
    EXPECT_EQ(outputs->actions()[2]->text(), "PDF to Desktop");
    EXPECT_EQ(qx::ui::tag(outputs->actions()[2]), menuItemTag(1, 2));

    // Once the mail plug-in is installed, the outputs and the jobs each gain one preset, going
    // from three to four.
    host_->installed = {"AttachToMail.plugin"};
    EXPECT_EQ(menus_->filteredPresetList(1).size(), 4u);
    EXPECT_EQ(menus_->filteredPresetList(2).size(), 4u);
    // Occupies button 1 before the presets are used.
    addJob("Holder", 1);
    menus_->createPanel(PanelMenus::PresetItem{2, 0}); // "Scan to PDF" wants button 1, which is taken
    menus_->createPanel(PanelMenus::PresetItem{2, 1});
    menus_->createPanel(PanelMenus::PresetItem{2, 4}); // past the list: nothing
    const auto jobs = model_->jobModel_List.get();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[1]->dispTitle(), "Scan to PDF");
    // The preset's button is taken, so the new job is still made but gets no button; Holder keeps
    // its own.
    EXPECT_EQ(jobs[1]->scanBtnStatus, -1);
    EXPECT_EQ(jobs[2]->dispTitle(), "Scan to mail");
    // Button 2 is free, so this preset keeps the one it asks for.
    EXPECT_EQ(jobs[2]->scanBtnStatus, 2);
    // The preset's mail output is given a setting of its own when the job is made. A missing ID
    // becomes an empty text here and fails the comparison.
    EXPECT_EQ(jobs[2]->jobOutputModel_List.get()[0]->pluginGUID.get().value_or("").rfind("new-", 0), 0u);
}

TEST_F(PanelMenusTest, TheMenuFillerNumbersItemsOnFromAnEntrysOwnNumber) {
    QMenu menu;
    int runs = 0;
    // Beta's own number 10 restarts the count, so Gamma without one gets 11, while Alpha starts at
    // 0. The true on Delta marks an item that must not run the action.
    PanelMenus::setMenuItemStringList(&menu, {{"Alpha"}, {"Beta", 10}, {"Gamma"}, {"Delta", 20, true}}, 2,
                                      false, [&](const QAction*) { ++runs; });
    EXPECT_EQ(tagsOf(&menu), (std::vector<int32_t>{menuItemTag(2, 0), menuItemTag(2, 10), menuItemTag(2, 11),
                                                   menuItemTag(2, 20)}));
    menu.actions()[3]->trigger();
    EXPECT_EQ(runs, 0) << "an item without action";
    menu.actions()[2]->trigger();
    EXPECT_EQ(runs, 1);
}

TEST_F(PanelMenusTest, EmptyDefaultsFromTheNewButtons) {
    choose(PanelMenus::kInputBack, 0, kMenuNew);
    // With nothing selected the new job still gets one input and one output, so it is never an
    // empty shell.
    menus_->createPanel(kTagNewJobButton);
    ASSERT_EQ(model_->inputModel_List.get().size(), 1u);
    EXPECT_EQ(model_->inputModel_List.get()[0]->dispTitle(), "New scan setting");
    const auto jobs = model_->jobModel_List.get();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->jobInputModel_List.get().size(), 1u);
    EXPECT_EQ(jobs[0]->jobOutputModel_List.get().size(), 1u);
}

} // namespace
} // namespace pgw::test
