// The context menus of the panel browsers and of the scanned-page browser,
// what their items do, and the making of new panels: from a factory preset
// (only those whose plug-ins are installed), as an empty default, as a copy
// (with its own copy of the plug-in setting), or as a job made of the
// selected input and outputs.  Every item's tag is its action in the low 16
// bits and the panel type in the high 16 bits.  Main thread only.
#pragma once

#include "app/foundation/AppModel.h"
#include "app/views/settings/SettingsHost.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace pgw {

class SettingValidation;

// What the menus do to the browsers and the main window around them.
class PanelBrowsers {
public:
    virtual ~PanelBrowsers() = default;
    virtual void renderPanelImage(PanelModel& panel, int32_t sizeType) = 0;
    virtual void renderPanelImages(int32_t panelType, int32_t sizeType) = 0;
    // The cells of all three browsers from their size types.
    virtual void resetCellSizes() = 0;
    virtual void reloadBrowser(int32_t panelType) = 0;
    virtual void scrollToLastPanel(int32_t panelType) = 0;
    virtual void showFieldEditor(int32_t panelType, int64_t index) = 0;
    // The browser's data-source removal (it also releases plug-in settings).
    virtual void removePanel(int32_t panelType, int64_t index) = 0;
    virtual void openSettingWindow(int32_t panelType, int64_t index) = 0;
    virtual void updateMainTopDisplay(int32_t displayType, bool animate) = 0;
    virtual void changeMainTopDisplay(int32_t controlTag) = 0;
    // The scanned pages.
    virtual int64_t pageCount() const = 0;
    virtual bool runningJobHasEditingStep() const = 0;
    virtual void changeMultiSelectScanImage(int32_t controlTag) = 0;
    virtual void movePage(int64_t index, int64_t destination) = 0;
    virtual void removeSelectedPages() = 0;
};

// Menu item and control tags.
enum PanelMenuTag : int32_t {
    kMenuEdit = 1100,
    kMenuCopy = 1101,
    kMenuRename = 1102,
    kMenuAssign = 1103,
    kMenuDelete = 1104,
    kMenuNew = 1110,
    kMenuSort = 1111,
    kMenuSortName = 1112,
    kMenuSortNameAscend = 1113,
    kMenuSortNameDescend = 1114,
    kMenuSortUse = 1115,
    kMenuSortUseAscend = 1116,
    kMenuSortUseDescend = 1117,
    kMenuSortOutput = 1118,
    kMenuSortOutputAscend = 1119,
    kMenuSortOutputDescend = 1120,
    kMenuSize = 1121,
    kMenuSizeMax = 1122,
    kMenuSizeMid = 1123,
    kMenuSizeMin = 1124,
    kPageMenuSelect = 1200,
    kPageMenuReplace = 1201,
    kPageMenuDelete = 1202,
    kPageMenuAll = 1210,
    kPageMenuOdd = 1211,
    kPageMenuEven = 1212,
    kPageMenuPrevious = 1220,
    kPageMenuFollowing = 1221,
};
inline constexpr int32_t kTagNewInputButton = 1012;
inline constexpr int32_t kTagNewOutputButton = 1022;
inline constexpr int32_t kTagNewJobFromSelection = 1033;
inline constexpr int32_t kTagNewJobButton = 1040;
inline constexpr int32_t kTagTopDisplayButton = 1002;
inline constexpr int32_t kMaxPanels = 99;

constexpr int32_t menuItemTag(int32_t panelType, int32_t action) {
    return action | (panelType << 16);
}

// One entry of a menu list: a title key with its tag (and whether it only
// opens a submenu), or "separatorItem".
struct MenuEntry {
    const char* key;
    int32_t tag = 0;
    bool noAction = false;
};

class PanelMenus final : public QObject {
    Q_OBJECT
public:
    enum Menu { kInputPanel, kOutputPanel, kJobPanel, kInputBack, kOutputBack, kJobBack, kScanPanel };
    // The sender of createPanel: a preset item (panel type, preset index) or a control's tag.
    struct PresetItem {
        int32_t panelType;
        int32_t index;
    };
    using NewPanelSender = std::variant<PresetItem, int32_t>;

    PanelMenus(std::shared_ptr<AppModel> model, std::shared_ptr<SettingsHost> host,
               std::shared_ptr<PanelBrowsers> browsers, SettingValidation* validation,
               QObject* parent = nullptr);
    ~PanelMenus() override;

    QMenu* menu(Menu which) const { return menus_[which]; }
    // The new-panel button's menu of factory presets for a panel type.
    QMenu* presetMenu(int32_t panelType) const;
    int64_t rightClickedIndex() const { return sCellWasRightClickedAtIndex; }

    // Right clicks: `panelType` 0 to 2 for the panel browsers, none for the
    // page browser.  prepare... sets up the menu as it would pop up; the
    // pop-up runs the chosen action before it returns.
    QMenu* prepareCellMenu(std::optional<int32_t> panelType, int64_t index);
    QMenu* prepareBackgroundMenu(int32_t panelType);
    void cellWasRightClicked(std::optional<int32_t> panelType, int64_t index, const QPoint& globalPos);
    void backgroundWasRightClicked(int32_t panelType, const QPoint& globalPos);
    // The right-clicked index while a menu opened by a cell click is up.
    void setRightClickedIndex(int64_t index) { sCellWasRightClickedAtIndex = index; }

    void actionFromIBViewMenu(const QAction* item);
    void actionFromScanIBViewMenu(const QAction* item);
    void createPanel(const NewPanelSender& sender);
    std::shared_ptr<JobModel> createJobModel(bool withOrigin) const;
    // The job flow's scan of the selected panels: the job with its origin,
    // or none after the panel that says what is not selected.
    std::shared_ptr<JobModel> selectionJobForScan() const;

    // The application controller's checks (each shows its own panel).
    bool isCheckValidAddNewSetting(int32_t panelType) const;
    bool isCheckValidSelectedSetting() const;
    static bool isCheckValidDeleteSetting();

    // The factory presets of a type, without those that need a plug-in that is not installed.
    Array filteredPresetList(int32_t panelType) const;

    // Fills `menu` from `entries`; titles are string-table keys when `isUseKey`.
    static void setMenuItemStringList(QMenu* menu, const std::vector<MenuEntry>& entries, int32_t panelType,
                                      bool isUseKey, const std::function<void(const QAction*)>& action);

private:
    void createIBViewMenu();
    void createPreviewIBViewMenu();
    void copyPanel(int32_t panelType, int64_t index);
    void assignButton(int64_t index, int32_t bit);
    void sortPanels(int32_t panelType, int32_t action);
    void resizePanels(int32_t panelType, int32_t sizeType);
    void appendPanel(int32_t panelType, std::shared_ptr<PanelModel> panel, bool isJobFromSelection);
    void duplicatePluginBinding(const OutputModel& source, OutputModel& copy) const;
    std::vector<std::shared_ptr<PanelModel>> panelList(int32_t panelType) const;
    int32_t sizeTypeOf(int32_t panelType) const;

    std::shared_ptr<AppModel> model_;
    std::shared_ptr<SettingsHost> host_;
    std::shared_ptr<PanelBrowsers> browsers_;
    SettingValidation* validation_;
    std::vector<QMenu*> menus_;
    mutable std::vector<QMenu*> presetMenus_;
    int64_t sCellWasRightClickedAtIndex = -1;
};

} // namespace pgw
