// The popover in which a person edits one panel (an input, an output or a
// job) beside its tile, or the outputs of the running job on the scan
// screen.  It edits the live panel in place: every control stores its value
// at once, and the only working copies are each output's per-plug-in
// editing copies, dropped when the popover closes.  Building, laying out,
// filling and closing are here; what each control does is in
// SettingPopoverActions.cpp.  Main thread only.
#pragma once

#include "app/foundation/AppModel.h"
#include "app/views/settings/SettingPopoverHost.h"
#include "ui/Image.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class KdPopoverWindow;
class KdSegmentedControl;
class QTableWidget;
class QWidget;

namespace pgw {

class PluginHost;
class SettingValidation;

// Tags of the popover's controls.
namespace popover {
inline constexpr int32_t kClose = 2000;
inline constexpr int32_t kDelete = 2001;
inline constexpr int32_t kColorMode = 2102;
inline constexpr int32_t kPaperSize = 2104;
inline constexpr int32_t kResolution = 2106;
inline constexpr int32_t kScanSide = 2108;
inline constexpr int32_t kSkew = 2110;
inline constexpr int32_t kCharDirection = 2112;
inline constexpr int32_t kUseDriver = 2114;
inline constexpr int32_t kDriverDialog = 2115;
inline constexpr int32_t kOutputType = 2202;
inline constexpr int32_t kPluginSettings = 2203;
inline constexpr int32_t kSummary = 2204;
inline constexpr int32_t kFreeName = 2206;
inline constexpr int32_t kUseFileNameRule = 2207;
inline constexpr int32_t kFileNameDetails = 2208;
inline constexpr int32_t kFileFormat = 2210;
inline constexpr int32_t kFormatDetails = 2211;
inline constexpr int32_t kSaveFolder = 2213;
inline constexpr int32_t kTitle = 2302;
inline constexpr int32_t kIcon = 2304;
inline constexpr int32_t kOwnIcon = 2305;
inline constexpr int32_t kChooseIcon = 2306;
inline constexpr int32_t kEditImage = 2402;
inline constexpr int32_t kAddScan = 2404;
inline constexpr int32_t kScannerButton = 2406;
inline constexpr int32_t kOrderAdd = 2408;
inline constexpr int32_t kOrderRemove = 2409;
inline constexpr int32_t kOrderUp = 2410;
inline constexpr int32_t kOrderDown = 2411;
inline constexpr int32_t kOrderTable = 2412;
inline constexpr int32_t kTabBar = 2500;

// Job tab types: the tags of the tab bar's segments.
inline constexpr int32_t kTabInput = 0;
inline constexpr int32_t kTabOptions = 4;
inline constexpr int32_t kTabGeneral = 5;

inline constexpr int32_t kTitleMaxLength = 40;
inline constexpr int32_t kFreeNameMaxLength = 64;
inline constexpr size_t kMaxSavePathLength = 260;
inline constexpr int32_t kMaxJobOutputs = 3;
inline constexpr int32_t kMaxDriverRetries = 5;
// What the user may pick as a panel's own icon.
inline constexpr const char* kIconTypes[] = {"app", "icns", "png", "jpg", "jpeg",
                                             "APP", "ICNS", "PNG", "JPG", "JPEG"};
} // namespace popover

class PanelSettingPopover final : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<AppModel> appModel;
        std::shared_ptr<SettingPopoverHost> host;
        PluginHost* plugins = nullptr;           // none: no plug-in is loaded
        SettingValidation* validation = nullptr; // none: every setting passes
        bool isPhotoModeSupported = true;
        bool isSupportedMultiDeviceBtns = false;
    };

    explicit PanelSettingPopover(Services services, QObject* parent = nullptr);
    ~PanelSettingPopover() override;
    PanelSettingPopover(const PanelSettingPopover&) = delete;
    PanelSettingPopover& operator=(const PanelSettingPopover&) = delete;

    // --- Opening, layout, filling ----------------------------------------
    // [kind, index] of a panel on the main screen; none for the running job
    // on the scan screen.
    using PanelRef = std::optional<std::pair<int32_t, int64_t>>;
    void openSettingWindow(const PanelRef& panel);
    // The group views to show for `panel`, top to bottom; empty when it has
    // nothing to show.  Lays out the rows of each group it returns.
    QList<QWidget*> viewListWithPanelModel(const std::shared_ptr<PanelModel>& panel);
    void setupControls(const std::shared_ptr<PanelModel>& panel);
    void updateOutputTab(bool isScanScreen);
    void updateOptionOrderButtons();
    // The text fields' delegate: while typing and when editing ends.
    void controlTextDidChange(QWidget* control);
    void controlTextDidEndEditing(QWidget* control);

    // --- Actions -----------------------------------------------------------
    void actionFromSettingWindow(QWidget* sender);
    void endEditingFileNameText(QWidget* sender);
    // The save-folder chooser's filter.
    static bool shouldEnablePath(const std::string& path);
    void performSetSavaType();

    // --- State -------------------------------------------------------------
    KdPopoverWindow* settingWindow() const { return window_; }
    QWidget* contentView() const { return content_; }
    // A control by tag, or a view by its outlet name ("_Setting_Input_View").
    QWidget* item(int32_t tag) const;
    QWidget* outlet(const char* name) const;
    std::shared_ptr<PanelModel> panel() const { return panel_; }
    bool isOpen() const { return panel_ != nullptr; }
    int32_t settingPanelResult() const { return mSettingPanelResult; }
    static bool isClosingSettingWindow() { return sIsClosingSettingWindow; }
    int32_t retryOpenDriverCount() const { return sRetryOpenDriverCnt; }
    // The tab bar's segment tags, left to right.
    const std::vector<int32_t>& segmentTags() const { return segmentTags_; }

private:
    struct Models {
        std::shared_ptr<InputModel> input;
        std::shared_ptr<OutputModel> output;
        std::shared_ptr<JobModel> job;
        std::shared_ptr<WholeModel> whole;
        std::shared_ptr<PanelModel> current; // the icon controls' model
    };

    void build();
    QWidget* newGroup(const char* name, const char* headerName, int32_t titleTag, const char* titleKey);
    QWidget* addRow(QWidget* group, QList<QWidget*>& rows, const char* name, int height);
    QList<QWidget*>& rowsOf(const std::string& groupName);
    void buildInputGroup();
    void buildOutputGroup();
    void buildWholeGroup();
    void buildOptionGroup();
    void connectControl(QWidget* control);
    void closeStep();
    void layoutGroup(QWidget* group, const QList<QWidget*>& rows);
    void unhideGroupRows();
    void emptyContentView(bool keepTabBar);
    void prepareFormatMenus();
    void prepareOutputTypeMenu();
    std::vector<std::shared_ptr<OutputModel>> editedOutputs() const;
    Models modelsOf(const std::shared_ptr<PanelModel>& panel) const;
    void fillInput(const InputModel& input);
    void fillOutput(const OutputModel& output);
    void fillWhole(const Models& m);
    qx::ui::ImageRef iconOf(const PanelModel* model) const;
    void setSelectedSegmentTag(int32_t tag);
    int32_t selectedSegmentTag() const;
    void reloadOrderTable();
    void showPluginError(int32_t result);
    bool anyPluginShowsSummary() const;

    // Actions.
    void switchOutputType(const Models& m);
    void showPluginSettings(const Models& m);
    void chooseSaveFolder(QWidget* sender, const Models& m);
    void chooseIcon(const Models& m);
    void openDriverDialog(QWidget* sender, const Models& m);
    void changeOutputOrder(int32_t tag, const Models& m);
    void switchTab(QWidget* tabControl, const Models& m);
    void driverDialogEnded(bool accepted);

    Services s_;
    KdPopoverWindow* window_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* footer_ = nullptr;
    QWidget* tabView_ = nullptr;
    KdSegmentedControl* tabBar_ = nullptr;
    QWidget* inputGroup_ = nullptr;
    QWidget* outputGroup_ = nullptr;
    QWidget* wholeGroup_ = nullptr;
    QWidget* optionGroup_ = nullptr;
    QTableWidget* orderTable_ = nullptr;
    std::map<std::string, QWidget*> outlets_;
    QList<QWidget*> inputRows_, outputRows_, wholeRows_, optionRows_;
    std::vector<int32_t> segmentTags_;

    // One opening, kept until the close step.
    std::shared_ptr<PanelModel> panel_;
    int32_t kind_ = -1;
    int64_t index_ = -1;
    bool isScanScreen_ = false;
    bool tabBarHidden_ = false; // a running job with one output has no tabs
    int32_t savedOutputIndex_ = 0;
    int32_t mSettingPanelResult = 0;
    // While the data source's own dialog runs: its input and the copy kept
    // to fall back on.
    bool driverDialogOpen_ = false;
    std::shared_ptr<InputModel> driverInput_;
    std::shared_ptr<InputModel> driverInputCopy_;

    static inline bool sIsClosingSettingWindow = false;
    static inline int32_t sRetryOpenDriverCnt = 0;
};

} // namespace pgw
