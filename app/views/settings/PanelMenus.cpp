/*
 * Builds the context menus for input, output and job panels, their backgrounds and the scanned
 * pages, and carries out what is picked in them. Each item's tag packs an action number with a
 * panel type, which the two action methods unpack to choose the operation. The prepare methods set
 * marks and enabled states before a menu opens, and sCellWasRightClickedAtIndex tells the actions
 * which cell was clicked. New panels from copies, presets, buttons or the current selection end in
 * appendPanel, which enforces the limit, stores the panel in the model and refreshes the browser.
 */
#include "app/views/settings/PanelMenus.h"

#include "app/foundation/ErrorKey.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/Localization.h"
#include "app/views/settings/SettingValidation.h"
#include "foundation/RunLoop.h"
#include "ui/ViewTag.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace pgw {

namespace {

constexpr const char* kSeparator = "separatorItem";
constexpr const char* kPluginIDKey = "Output_PluginIDKey";
// This table and the next are indexed by panel type: 0 input, 1 output, 2 job.
constexpr const char* kPresetLists[] = {"Preset_InputList", "Preset_OutputList", "Preset_JobList"};
constexpr const char* kNewTitles[] = {"NewInputTitle", "NewOutputTitle", "NewJobTitle"};
constexpr int32_t kJobButtonCount = 9;

// The low 16 bits of a tag are the action and the next 16 the panel type: 0x10003 is action 3 for
// type 1. An item without a tag reads as action 0 of type 0.
int32_t actionOf(const QAction* item) {
    return qx::ui::tag(item).value_or(0) & 0xFFFF;
}

int32_t typeOf(const QAction* item) {
    return (qx::ui::tag(item).value_or(0) >> 16) & 0xFFFF;
}

std::string localized(const char* key) {
    auto strings = Localization::main();
    return strings ? strings->localizedString(key) : std::string(key);
}

// An entry that names no plugin, or an empty one, counts as usable; only a name missing from the
// installed list rules it out.
bool namesInstalledPlugin(const Value& entry, const std::vector<std::string>& installed) {
    const Value* id = find(entry.dict(), kPluginIDKey);
    if (!id || !id->string() || id->string()->empty())
        return true;
    return std::find(installed.begin(), installed.end(), *id->string()) != installed.end();
}

// Searches depth first and tests an item before its submenu, so the Assign item is found ahead of
// the numbered items below it that carry the same action. The callers use the result without a
// null test, so an action they ask for must be in the menu.
QAction* itemWithAction(QMenu* menu, int32_t action) {
    for (QAction* item : menu->actions()) {
        if (actionOf(item) == action)
            return item;
        if (item->menu())
            if (QAction* inner = itemWithAction(item->menu(), action))
                return inner;
    }
    return nullptr;
}

} // namespace

PanelMenus::PanelMenus(std::shared_ptr<AppModel> model, std::shared_ptr<SettingsHost> host,
                       std::shared_ptr<PanelBrowsers> browsers, SettingValidation* validation,
                       QObject* parent)
    : QObject(parent), model_(std::move(model)), host_(std::move(host)), browsers_(std::move(browsers)),
      validation_(validation) {
    // Three panel menus, three background menus and one page menu. They must exist before the
    // create methods run, which fill them by index.
    for (int i = 0; i < 7; ++i)
        menus_.push_back(new QMenu());
    createIBViewMenu();
    createPreviewIBViewMenu();
}

// A pending Edit action holds this object, so it is cancelled before anything goes. The menus in
// both lists have no parent and are deleted by hand; their submenus are children and go with them.
PanelMenus::~PanelMenus() {
    qx::foundation::RunLoop::main().cancelPerforms(this);
    for (QMenu* m : menus_)
        delete m;
    for (QMenu* m : presetMenus_)
        delete m;
}

// Replaces the menu's contents. Entries without a number count on from the one before, and a
// separator uses up a number too: 10, separator, unnumbered gives 10 and 12. Numbers must stay
// below 65536 or they would run into the panel type. With isUseKey false the key is shown as it
// stands, and the separator key has no special meaning.
void PanelMenus::setMenuItemStringList(QMenu* menu, const std::vector<MenuEntry>& entries, int32_t panelType,
                                       bool isUseKey, const std::function<void(const QAction*)>& action) {
    if (!menu)
        return;
    menu->clear();
    // An entry's number replaces the running one, which counts on from it.
    int32_t n = 0;
    for (const MenuEntry& e : entries) {
        if (e.tag)
            n = e.tag;
        if (isUseKey && std::string_view(e.key) == kSeparator) {
            menu->addSeparator();
            ++n;
            continue;
        }
        QAction* item =
            menu->addAction(QString::fromStdString(isUseKey ? localized(e.key) : std::string(e.key)));
        qx::ui::setTag(item, n | (panelType << 16));
        // Entries marked noAction, such as those that open a submenu, get no handler. The function
        // is captured by copy because the caller's object may be gone when the item is picked, and
        // the connection ends with the item.
        if (!e.noAction && action)
            QObject::connect(item, &QAction::triggered, item, [item, action] { action(item); });
        ++n;
    }
}

// Fills the panel and background menu of each of the three types once; later openings only change
// marks and states. Submenus are attached after their parent menu is filled, since filling clears
// it.
void PanelMenus::createIBViewMenu() {
    const auto panelAction = [this](const QAction* item) { actionFromIBViewMenu(item); };
    const bool multi = host_->isSupportedMultiDeviceBtns();
    for (int32_t type = 0; type < 3; ++type) {
        std::vector<MenuEntry> entries{{"PanelMenu_Edit", kMenuEdit},
                                       {"PanelMenu_Copy", kMenuCopy},
                                       {"PanelMenu_ChangeName", kMenuRename}};
        // With several device buttons the Assign item merely opens the submenu built below, so it
        // gets no handler of its own; with one button it acts directly.
        if (type == 2)
            entries.push_back({multi ? "PanelMenu_Assign_Job" : "PanelMenu_Assign", kMenuAssign, multi});
        entries.push_back({kSeparator});
        entries.push_back({"PanelMenu_Delete", kMenuDelete});
        QMenu* panelMenu = menus_[size_t(kInputPanel + type)];
        setMenuItemStringList(panelMenu, entries, type, true, panelAction);
        if (type == 2) {
            QAction* assign = itemWithAction(panelMenu, kMenuAssign);
            if (multi) {
                auto* sub = new QMenu(panelMenu);
                auto strings = Localization::main();
                for (int32_t n = 1; n <= kJobButtonCount; ++n) {
                    const std::string title =
                        strings ? strings->localizedFormat("PanelMenu_JobNum_Format", int64_t(n))
                                : std::to_string(n);
                    QAction* item = sub->addAction(QString::fromStdString(title));
                    qx::ui::setTag(item, menuItemTag(type, kMenuAssign));
                    // The nine items share one tag, so the button travels in the data as a single
                    // bit: button 1 is 1, button 3 is 4, button 9 is 256.
                    item->setData(1 << (n - 1));
                    connect(item, &QAction::triggered, this, [this, item] { actionFromIBViewMenu(item); });
                }
                assign->setMenu(sub);
            } else {
                assign->setData(1);
            }
        }

        static constexpr const char* kNewKeys[] = {"BackMenu_NewCreate", "BackMenu_NewCreate_Exp",
                                                   "BackMenu_NewCreate_Fav"};
        QMenu* back = menus_[size_t(kInputBack + type)];
        setMenuItemStringList(back,
                              {{kNewKeys[type], kMenuNew},
                               {"BackMenu_Sort", kMenuSort, true},
                               {"BackMenu_Size", kMenuSize, true}},
                              type, true, panelAction);
        auto* sort = new QMenu(back);
        std::vector<MenuEntry> sortEntries{{"BackMenu_Sub_OrderName", kMenuSortName, true},
                                           {"BackMenu_Sub_OrderUse", kMenuSortUse, true}};
        if (type == 1)
            sortEntries.push_back({"BackMenu_Sub_OrderOutput", kMenuSortOutput, true});
        setMenuItemStringList(sort, sortEntries, type, true, panelAction);
        for (QAction* order : sort->actions()) {
            auto* direction = new QMenu(sort);
            // Derives the two directions from the sort item: its number plus 1 ascends, plus 2
            // descends. The constants that actionFromIBViewMenu tests must keep that spacing.
            const int32_t ascend = actionOf(order) + 1;
            setMenuItemStringList(direction,
                                  {{"BackMenu_Sub_Ascend", ascend}, {"BackMenu_Sub_Descend", ascend + 1}},
                                  type, true, panelAction);
            order->setMenu(direction);
        }
        itemWithAction(back, kMenuSort)->setMenu(sort);
        auto* size = new QMenu(back);
        setMenuItemStringList(size,
                              {{"BackMenu_Sub_SizeMax", kMenuSizeMax},
                               {"BackMenu_Sub_SizeMid", kMenuSizeMid},
                               {"BackMenu_Sub_SizeMin", kMenuSizeMin}},
                              type, true, panelAction);
        for (QAction* item : size->actions())
            item->setCheckable(true);
        itemWithAction(back, kMenuSize)->setMenu(size);
    }
}

// The panel type in these tags is 0 and has no meaning, since actionFromScanIBViewMenu looks at
// the action alone. The items for Select and Replace need to be in the menu before their submenus
// can be attached to them.
void PanelMenus::createPreviewIBViewMenu() {
    const auto pageAction = [this](const QAction* item) { actionFromScanIBViewMenu(item); };
    QMenu* menu = menus_[kScanPanel];
    setMenuItemStringList(menu,
                          {{"ScanPanelMenu_Select", kPageMenuSelect},
                           {"ScanPanelMenu_Replace", kPageMenuReplace},
                           {kSeparator},
                           {"ScanPanelMenu_Delete", kPageMenuDelete}},
                          0, true, pageAction);
    auto* select = new QMenu(menu);
    setMenuItemStringList(select,
                          {{"ScanPanelMenu_Sub_All", kPageMenuAll},
                           {"ScanPanelMenu_Sub_Odd", kPageMenuOdd},
                           {"ScanPanelMenu_Sub_Even", kPageMenuEven}},
                          0, true, pageAction);
    itemWithAction(menu, kPageMenuSelect)->setMenu(select);
    auto* replace = new QMenu(menu);
    setMenuItemStringList(replace,
                          {{"ScanPanelMenu_Sub_Previous", kPageMenuPrevious},
                           {"ScanPanelMenu_Sub_Following", kPageMenuFollowing}},
                          0, true, pageAction);
    itemWithAction(menu, kPageMenuReplace)->setMenu(replace);
}

// Stores the clicked index for the action that follows, then returns the menu to show. A missing
// type or one outside 0 to 2 means a scanned page.
QMenu* PanelMenus::prepareCellMenu(std::optional<int32_t> panelType, int64_t index) {
    sCellWasRightClickedAtIndex = index;
    if (panelType && *panelType >= 0 && *panelType <= 2)
        return menus_[size_t(kInputPanel + *panelType)];
    QMenu* menu = menus_[kScanPanel];
    const bool editing = browsers_->runningJobHasEditingStep();
    // Deleting and moving pages is offered only while the running job has an editing step.
    itemWithAction(menu, kPageMenuDelete)->setEnabled(editing);
    itemWithAction(menu, kPageMenuReplace)->setEnabled(editing);
    // The first page has nothing before it and the last nothing after it: with 5 pages, index 0
    // loses Previous and index 4 loses Following.
    itemWithAction(menu, kPageMenuPrevious)->setEnabled(index != 0);
    itemWithAction(menu, kPageMenuFollowing)->setEnabled(index < browsers_->pageCount() - 1);
    return menu;
}

QMenu* PanelMenus::prepareBackgroundMenu(int32_t panelType) {
    if (panelType < 0 || panelType > 2)
        return nullptr;
    QMenu* menu = menus_[size_t(kInputBack + panelType)];
    const int32_t size = sizeTypeOf(panelType);
    // Size 2 marks the largest, 0 the smallest, and any other value the middle one, so one item is
    // checked whatever the model holds.
    const int32_t marked = size == 2 ? kMenuSizeMax : size == 0 ? kMenuSizeMin : kMenuSizeMid;
    for (int32_t action : {kMenuSizeMax, kMenuSizeMid, kMenuSizeMin})
        itemWithAction(menu, action)->setChecked(action == marked);
    return menu;
}

// exec returns after the menu has closed and the chosen action has run, so the index is valid
// during the action and is reset to -1 afterwards. Work put off until later must take its own copy
// of the index.
void PanelMenus::cellWasRightClicked(std::optional<int32_t> panelType, int64_t index,
                                     const QPoint& globalPos) {
    QMenu* menu = prepareCellMenu(panelType, index);
    menu->exec(globalPos);
    sCellWasRightClickedAtIndex = -1;
}

void PanelMenus::backgroundWasRightClicked(int32_t panelType, const QPoint& globalPos) {
    if (QMenu* menu = prepareBackgroundMenu(panelType))
        menu->exec(globalPos);
}

// Returns a new list of base-class pointers to the model's own panels: changing the list leaves
// the model alone, changing a panel does not. An unknown type gives an empty list.
std::vector<std::shared_ptr<PanelModel>> PanelMenus::panelList(int32_t panelType) const {
    std::vector<std::shared_ptr<PanelModel>> list;
    auto add = [&](const auto& panels) { list.assign(panels.begin(), panels.end()); };
    if (panelType == 0)
        add(model_->inputModel_List.get());
    else if (panelType == 1)
        add(model_->outputModel_List.get());
    else if (panelType == 2)
        add(model_->jobModel_List.get());
    return list;
}

int32_t PanelMenus::sizeTypeOf(int32_t panelType) const {
    return panelType == 0   ? model_->input_PanelSizeType
           : panelType == 1 ? model_->output_PanelSizeType
                            : model_->job_PanelSizeType;
}

void PanelMenus::actionFromIBViewMenu(const QAction* item) {
    if (!item)
        return;
    const int32_t type = typeOf(item);
    if (type > 2)
        return;
    // Copied into a local because the delayed Edit call runs after cellWasRightClicked has put the
    // member back to -1.
    const int64_t index = sCellWasRightClickedAtIndex;
    const int32_t action = actionOf(item);
    switch (action) {
    case kMenuEdit:
        // After the menu has closed.
        qx::foundation::RunLoop::main().performAfterDelay(
            this, 0.0, [this, type, index] { browsers_->openSettingWindow(type, index); });
        break;
    case kMenuCopy:
        copyPanel(type, index);
        break;
    case kMenuRename:
        browsers_->showFieldEditor(type, index);
        break;
    case kMenuAssign:
        // An item whose data is missing or no number falls back to bit 1, the first button.
        if (type == 2)
            assignButton(index,
                         item->data().canConvert<int>() && item->data().isValid() ? item->data().toInt() : 1);
        break;
    case kMenuDelete:
        // The index is tested first, so the user is not asked to confirm the deletion of a panel
        // that does not exist.
        if (index >= 0 && size_t(index) < panelList(type).size() && isCheckValidDeleteSetting())
            browsers_->removePanel(type, index);
        break;
    case kMenuNew:
        createPanel(type == 0 ? kTagNewInputButton : type == 1 ? kTagNewOutputButton : kTagNewJobButton);
        break;
    case kMenuSortNameAscend:
    case kMenuSortNameDescend:
    case kMenuSortUseAscend:
    case kMenuSortUseDescend:
    case kMenuSortOutputAscend:
    case kMenuSortOutputDescend:
        sortPanels(type, action);
        break;
    case kMenuSizeMax:
    case kMenuSizeMid:
    case kMenuSizeMin:
        // Turns the action into the stored size by its distance from kMenuSizeMin: smallest 0,
        // middle 1, largest 2. The three constants must stay consecutive, with kMenuSizeMin the
        // highest.
        resizePanels(type, kMenuSizeMin - action);
        break;
    default:
        break;
    }
}

// Gives the copy a plugin setting of its own. Its binding is cleared first, so when the plugin is
// not loaded or the duplication fails, the copy ends up unbound and does not share the source's
// setting.
void PanelMenus::duplicatePluginBinding(const OutputModel& source, OutputModel& copy) const {
    copy.pluginID.set(std::string());
    copy.pluginGUID.set(std::string());
    const std::string id = source.pluginID.get().value_or("");
    const std::string guid = source.pluginGUID.get().value_or("");
    if (id.empty() || guid.empty() || !host_->isPluginLoaded(id))
        return;
    std::optional<std::string> newID;
    if (host_->copyPluginSetting(id, guid, &newID) == 0 && newID && !newID->empty()) {
        copy.pluginID.set(id);
        copy.pluginGUID.set(*newID);
    }
}

// The limit is checked before any plugin setting is duplicated, so a refused copy leaves no extra
// setting in the plugin. An output has one binding to duplicate, a job one per output, and an
// input none.
void PanelMenus::copyPanel(int32_t type, int64_t index) {
    const auto list = panelList(type);
    if (index < 0 || size_t(index) >= list.size() || !list[size_t(index)])
        return;
    const auto& source = list[size_t(index)];
    auto copy = source->copyPanel();
    if (!copy || !isCheckValidAddNewSetting(type))
        return;
    if (auto out = std::dynamic_pointer_cast<OutputModel>(copy)) {
        duplicatePluginBinding(static_cast<const OutputModel&>(*source), *out);
    } else if (auto job = std::dynamic_pointer_cast<JobModel>(copy)) {
        const auto from = std::static_pointer_cast<JobModel>(source)->jobOutputModel_List.get();
        const auto to = job->jobOutputModel_List.get();
        // Pairs the outputs by position, stopping at the shorter list.
        for (size_t i = 0; i < to.size() && i < from.size(); ++i)
            duplicatePluginBinding(*from[i], *to[i]);
    }
    appendPanel(type, copy, false);
}

// Keeps a button with one job: the target takes the bit, and any other job holding the same value
// goes to -1, no button. If job 0 holds 4 and job 1 is given 4, job 0 becomes -1 and both images
// are drawn again. If nothing changes, the browser is not reloaded.
void PanelMenus::assignButton(int64_t index, int32_t bit) {
    auto jobs = model_->jobModel_List.get();
    if (index < 0 || size_t(index) >= jobs.size())
        return;
    bool changed = false;
    for (size_t i = 0; i < jobs.size(); ++i) {
        auto& job = *jobs[i];
        const bool target = i == size_t(index);
        if (target && job.scanBtnStatus != bit) {
            job.scanBtnStatus = bit;
        } else if (!target && job.scanBtnStatus == bit) {
            job.scanBtnStatus = -1;
        } else {
            continue;
        }
        changed = true;
        browsers_->renderPanelImage(job, job.panelSizeType);
    }
    if (changed)
        browsers_->reloadBrowser(2);
}

// Sorts a copy of the list and stores it back as a whole. Sorting jobs by output has no meaning
// here and returns without a reload.
void PanelMenus::sortPanels(int32_t type, int32_t action) {
    const bool descending =
        action == kMenuSortNameDescend || action == kMenuSortUseDescend || action == kMenuSortOutputDescend;
    auto sorted = [&](auto list) {
        // One action yields one kind of key for the whole list, a number for use count and a
        // string for title or plugin, so the variants compare by value. Strings compare by
        // character code, which puts "Z" before "a".
        auto key = [&](const auto& panel) -> std::variant<std::string, int32_t> {
            if (action == kMenuSortUseAscend || action == kMenuSortUseDescend)
                return panel->wholeModel() ? panel->wholeModel()->panelUseCount : 0;
            if (action == kMenuSortOutputAscend || action == kMenuSortOutputDescend) {
                auto out = std::dynamic_pointer_cast<OutputModel>(panel);
                return out ? out->pluginID.get().value_or("") : std::string();
            }
            return panel->wholeModel() ? panel->wholeModel()->title.get().value_or("") : std::string();
        };
        // Descending swaps the operands instead of reversing the result, so panels with equal keys
        // keep their present order in both directions.
        std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
            return descending ? key(b) < key(a) : key(a) < key(b);
        });
        return list;
    };
    if (type == 0)
        model_->inputModel_List.set(sorted(model_->inputModel_List.get()));
    else if (type == 1)
        model_->outputModel_List.set(sorted(model_->outputModel_List.get()));
    else if (action != kMenuSortOutputAscend && action != kMenuSortOutputDescend)
        model_->jobModel_List.set(sorted(model_->jobModel_List.get()));
    else
        return;
    browsers_->reloadBrowser(type);
}

// The new size is stored first, then the images are drawn for it, and the browser is reloaded last
// so that it shows the finished images and cells.
void PanelMenus::resizePanels(int32_t type, int32_t sizeType) {
    (type == 0   ? model_->input_PanelSizeType
     : type == 1 ? model_->output_PanelSizeType
                 : model_->job_PanelSizeType) = sizeType;
    browsers_->renderPanelImages(type, sizeType);
    browsers_->resetCellSizes();
    browsers_->updateMainTopDisplay(0, false);
    browsers_->reloadBrowser(type);
}

void PanelMenus::actionFromScanIBViewMenu(const QAction* item) {
    if (!item)
        return;
    const int64_t index = sCellWasRightClickedAtIndex;
    const int64_t count = browsers_->pageCount();
    switch (const int32_t action = actionOf(item)) {
    case kPageMenuAll:
    case kPageMenuOdd:
    case kPageMenuEven:
        // Passes 4000 for all pages, with odd and even offset by their distance from kPageMenuAll,
        // so the order of these constants matters.
        browsers_->changeMultiSelectScanImage(4000 + action - kPageMenuAll);
        break;
    case kPageMenuPrevious:
    case kPageMenuFollowing: {
        // The destination is a gap between pages, counted while the page is still in place. Page 3
        // moves up to gap 2 and down to gap 5, past page 4. With 6 pages, page 4 may go to gap 6,
        // the end, while page 5 would need 7 and is refused.
        const int64_t destination = action == kPageMenuPrevious ? index - 1 : index + 2;
        if (index >= 0 && index < count && destination >= 0 && destination <= count)
            browsers_->movePage(index, destination);
        break;
    }
    case kPageMenuDelete:
        // The clicked index serves only as a guard; what is removed is the browser's selection.
        if (index >= 0 && index < count)
            browsers_->removeSelectedPages();
        break;
    default:
        break;
    }
}

// Shows the error itself when the list is full, so callers just stop on false.
bool PanelMenus::isCheckValidAddNewSetting(int32_t panelType) const {
    if (panelList(panelType).size() < size_t(kMaxPanels))
        return true;
    KD_Message::showErrorPanel(ErrorKey("Err_NotAddNewSetting"));
    return false;
}

// Reports one problem at a time, a missing input before a missing output.
bool PanelMenus::isCheckValidSelectedSetting() const {
    auto selected = [](const auto& list) {
        return std::any_of(list.begin(), list.end(), [](const auto& p) { return p && p->isSelected; });
    };
    const char* error = !selected(model_->inputModel_List.get())    ? "Err_NotSelectedInput"
                        : !selected(model_->outputModel_List.get()) ? "Err_NotSelectedOutput"
                                                                    : nullptr;
    if (!error)
        return true;
    KD_Message::showErrorPanel(ErrorKey(error));
    return false;
}

// Asks the user; only the result 1 counts as consent, and any other way of leaving the panel keeps
// the setting.
bool PanelMenus::isCheckValidDeleteSetting() {
    PanelArgs args;
    args.title = "Confirm";
    args.message = "Cnfm_SettingDeleteYesOrNo";
    args.button1 = "OK";
    args.button2 = "Cancel";
    args.style = KD_Message::kStyleInformational;
    return KD_Message::showPanel(args) == 1;
}

// Leaves out presets that need a plugin which is not installed. Inputs pass unfiltered. Positions
// in the result serve as preset indexes in presetMenu and createPanel, so both must go through
// this method.
Array PanelMenus::filteredPresetList(int32_t panelType) const {
    if (panelType < 0 || panelType > 2)
        return {};
    Array list = AppModel::factoryPresetList(kPresetLists[panelType]);
    if (panelType == 0)
        return list;
    const auto installed = host_->pluginNameList();
    Array kept;
    for (Value& entry : list) {
        if (!entry.dict())
            continue;
        if (panelType == 1) {
            if (namesInstalledPlugin(entry, installed))
                kept.push_back(std::move(entry));
            continue;
        }
        // Works on a copy of the job's entry, whose output list is replaced by the usable ones. A
        // job with two outputs, one of them for an absent plugin, stays with the other; a job left
        // with none is dropped.
        Dict job = *entry.dict();
        auto outputs = job.find(kJobOutputListKey);
        if (outputs == job.end() || !outputs->second.array())
            continue;
        Array usable;
        for (const Value& out : *outputs->second.array()) {
            if (out.dict() && namesInstalledPlugin(out, installed))
                usable.push_back(out);
        }
        if (usable.empty())
            continue;
        outputs->second = Value(std::move(usable));
        kept.push_back(Value(std::move(job)));
    }
    return kept;
}

// Builds a new menu at each call and records it in presetMenus_, which the destructor empties. The
// method is const, yet a picked item creates a panel, hence the const_cast for the handler.
QMenu* PanelMenus::presetMenu(int32_t panelType) const {
    if (panelType < 0 || panelType > 2)
        return nullptr;
    auto* menu = new QMenu();
    presetMenus_.push_back(menu);
    const Array presets = filteredPresetList(panelType);
    for (size_t i = 0; i < presets.size(); ++i) {
        const Value* title = find(presets[i].dict(), WholeModel::kTitleKey);
        QAction* item = menu->addAction(
            QString::fromStdString(localized(title && title->string() ? title->string()->c_str() : "")));
        qx::ui::setTag(item, menuItemTag(panelType, int32_t(i)));
        auto* self = const_cast<PanelMenus*>(this);
        connect(item, &QAction::triggered, self, [self, panelType, i] {
            self->createPanel(PresetItem{panelType, int32_t(i)});
        });
    }
    return menu;
}

// Makes a job from copies of the selected inputs and outputs, or null unless there is at least one
// of each. With withOrigin the job also remembers the source positions, inputs first: selected
// inputs 0 and 2 give type 0 with indexes 0 and 2.
std::shared_ptr<JobModel> PanelMenus::createJobModel(bool withOrigin) const {
    std::vector<std::shared_ptr<InputModel>> inputs;
    std::vector<std::shared_ptr<OutputModel>> outputs;
    PanelOrigin inputOrigin{0, {}}, outputOrigin{1, {}};
    const auto allInputs = model_->inputModel_List.get();
    for (size_t i = 0; i < allInputs.size(); ++i) {
        if (allInputs[i] && allInputs[i]->isSelected) {
            inputs.push_back(allInputs[i]->copy());
            inputOrigin.indexes.push_back(int64_t(i));
        }
    }
    const auto allOutputs = model_->outputModel_List.get();
    for (size_t i = 0; i < allOutputs.size(); ++i) {
        if (allOutputs[i] && allOutputs[i]->isSelected) {
            outputs.push_back(allOutputs[i]->copy());
            outputOrigin.indexes.push_back(int64_t(i));
        }
    }
    if (inputs.empty() || outputs.empty())
        return nullptr;
    auto job = std::make_shared<JobModel>();
    if (withOrigin)
        job->userInfoList.set(std::vector<PanelOrigin>{inputOrigin, outputOrigin});
    job->jobInputModel_List.set(std::move(inputs));
    job->jobOutputModel_List.set(std::move(outputs));
    return job;
}

// When no job can be made, the check is called just for its message; its result is not needed.
std::shared_ptr<JobModel> PanelMenus::selectionJobForScan() const {
    auto job = createJobModel(true);
    if (!job)
        isCheckValidSelectedSetting();
    return job;
}

// The sender is either a preset, whose entry is turned into a model, or a button tag; a tag
// matching none of the three named ones makes a job with one new input and one new output. Each
// path that succeeds sets type and panel for appendPanel.
void PanelMenus::createPanel(const NewPanelSender& sender) {
    std::shared_ptr<PanelModel> panel;
    int32_t type = 2;
    bool fromSelection = false;
    if (const auto* preset = std::get_if<PresetItem>(&sender)) {
        type = preset->panelType;
        const Array presets = filteredPresetList(type);
        // The list is filtered anew here, so the index from the menu is checked against its
        // present length.
        if (preset->index < 0 || size_t(preset->index) >= presets.size())
            return;
        const Value one(Array{presets[size_t(preset->index)]});
        if (type == 0) {
            auto list = InputModel::modelListFromDictList(&one);
            PanelModel::loadLocalizedTitle(list);
            panel = list.front();
        } else if (type == 1) {
            auto list = OutputModel::modelListFromDictList(&one);
            PanelModel::loadLocalizedTitle(list);
            host_->createIDInPluginWithOutputModelList(list);
            panel = list.front();
        } else if (type == 2) {
            auto list = JobModel::modelListFromDictList(&one);
            PanelModel::loadLocalizedTitle(list);
            auto& job = *list.front();
            host_->createIDInPluginWithOutputModelList(job.jobOutputModel_List.get());
            const auto jobs = model_->jobModel_List.get();
            // A preset that brings a device button loses it when a job in the list already has
            // that button, so the existing assignment stays.
            if (job.scanBtnStatus != -1 && std::any_of(jobs.begin(), jobs.end(), [&](const auto& j) {
                    return j && j->scanBtnStatus == job.scanBtnStatus;
                }))
                job.scanBtnStatus = -1;
            panel = list.front();
        } else {
            return;
        }
    } else {
        const int32_t tag = std::get<int32_t>(sender);
        if (tag == kTagNewInputButton) {
            type = 0;
            panel = std::make_shared<InputModel>();
        } else if (tag == kTagNewOutputButton) {
            type = 1;
            panel = std::make_shared<OutputModel>();
        } else if (tag == kTagNewJobFromSelection) {
            fromSelection = true;
            auto job = createJobModel(false);
            // The selection check comes first because it shows the message; testing the job first
            // would return silently. The validation after it is skipped when no validator was
            // given.
            if (!isCheckValidSelectedSetting() || !job)
                return;
            if (validation_ && !validation_->checkSettingValue(CheckSender::control(tag), job))
                return;
            // Runs after validation, so a rejected job duplicates no settings. Each bound output
            // gets its own copy of the plugin setting, apart from that of the panel it was copied
            // from.
            for (const auto& out : job->jobOutputModel_List.get()) {
                const std::string id = out->pluginID.get().value_or("");
                const std::string guid = out->pluginGUID.get().value_or("");
                if (id.empty() || guid.empty() || !host_->isPluginLoaded(id))
                    continue;
                std::optional<std::string> newID;
                if (host_->copyPluginSetting(id, guid, &newID) == 0 && newID && !newID->empty())
                    out->pluginGUID.set(*newID);
            }
            panel = job;
        } else {
            auto job = std::make_shared<JobModel>();
            job->jobInputModel_List.set({std::make_shared<InputModel>()});
            job->jobOutputModel_List.set({std::make_shared<OutputModel>()});
            panel = job;
        }
        // Only panels made from a button tag get the default title; presets had theirs loaded
        // above.
        panel->setDispTitle(localized(kNewTitles[type]));
    }
    appendPanel(type, panel, fromSelection);
}

// The last step for every new panel. type must match the panel's real class, because the casts
// below are static and unchecked.
void PanelMenus::appendPanel(int32_t type, std::shared_ptr<PanelModel> panel, bool isJobFromSelection) {
    if (!panel)
        return;
    panel->panelSizeType = sizeTypeOf(type);
    browsers_->renderPanelImage(*panel, sizeTypeOf(type));
    // For presets and new panels this is where the limit is applied; copyPanel has already tested
    // it before getting here.
    if (!isCheckValidAddNewSetting(type))
        return;
    if (isJobFromSelection && model_->mainTopDispType == 0)
        browsers_->changeMainTopDisplay(kTagTopDisplayButton);
    if (type == 0) {
        // The list is taken out, extended and set back whole, so the model receives the change
        // through set().
        auto list = model_->inputModel_List.get();
        list.push_back(std::static_pointer_cast<InputModel>(panel));
        model_->inputModel_List.set(std::move(list));
    } else if (type == 1) {
        auto list = model_->outputModel_List.get();
        list.push_back(std::static_pointer_cast<OutputModel>(panel));
        model_->outputModel_List.set(std::move(list));
    } else {
        auto list = model_->jobModel_List.get();
        list.push_back(std::static_pointer_cast<JobModel>(panel));
        model_->jobModel_List.set(std::move(list));
    }
    // Reloading comes first so that the browser knows the new last panel before it scrolls to it.
    browsers_->reloadBrowser(type);
    browsers_->scrollToLastPanel(type);
}

} // namespace pgw
