// Pagewick's main window: the top screen with its three panel browsers, the
// scan screen with thumbnails, preview, editing column and information bar,
// the setting popover, and the About, progress and complete windows.  Built
// in code; finishWindow gives every control its text, limit and menu, the
// layout rules keep them placed on every frame change, and the top display
// switches between its three arrangements.  It is the controller's view.
#pragma once

#include "MainTopDisplay.h"
#include "MainWindowTables.h"
#include "MainWindowViewFactory.h"

#include "app/controller/job/AppMainView.h"
#include "app/foundation/AppModel.h"

#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KdFlatWindow;
class KdPopoverWindow;
class KdWindow;
class QMenu;
class QMenuBar;
class QScrollArea;
class QSplitter;
class QWidget;

namespace pgw {

class AppMainCntlr;

// The named views, as the rest of the application reaches them by tag.
struct MainWindowOutlets {
    KdWindow* MainWindow = nullptr;
    QWidget* Top_ContentView = nullptr;
    QWidget* Top_HeaderView = nullptr;
    QWidget* Top_StepHeaderView = nullptr;
    QWidget* Top_FavoritHeaderView = nullptr;
    QWidget* Top_StepScan_BaseView = nullptr;
    QWidget* Top_StepScan_SubView = nullptr;
    QSplitter* Top_StepScan_SplitView = nullptr;
    QWidget* Top_StepScan_Step1_SplitSubView = nullptr;
    QWidget* Top_StepScan_Step2_SplitSubView = nullptr;
    QWidget* InputPanel_IBView = nullptr;
    QWidget* OutputPanel_IBView = nullptr;
    QWidget* Top_FavoritScan_BaseView = nullptr;
    QWidget* Top_FavoritScan_SubView = nullptr;
    QWidget* JobPanel_IBView = nullptr;

    QWidget* Scan_ContentView = nullptr;
    QWidget* Scan_HeaderView = nullptr;
    QWidget* Scan_Preview_HeaderView = nullptr;
    QWidget* Scan_ImageProc_HeaderView = nullptr;
    QWidget* Scan_SeparateView = nullptr;
    QSplitter* Scan_SplitView = nullptr;
    QWidget* Scan_Thumbnail_SplitSubView = nullptr;
    QWidget* Scan_Preview_SplitSubView = nullptr;
    QWidget* Scan_PreImage_IBView = nullptr;
    QScrollArea* Scan_PreviewScrollView = nullptr;
    QWidget* Scan_PreviewBaseView = nullptr;
    QWidget* Scan_ImageProc_BaseView = nullptr;
    QWidget* Scan_ImageProc_SubView = nullptr;
    QWidget* Scan_InfoView = nullptr;
    QWidget* Scan_OutputSetting_Pagenation = nullptr;

    QWidget* Image_Proc_ShrinkView = nullptr;
    QWidget* Image_Proc_HeaderView = nullptr;
    QWidget* Image_Proc_Header_BackView = nullptr;
    QWidget* Image_Proc_ContentView = nullptr;
    QWidget* Image_Proc_SubView = nullptr;
    QWidget* Image_Proc_TypicalView = nullptr;
    QWidget* Image_Proc_CustomView = nullptr;
    QWidget* Image_Proc_BriSliderView = nullptr;
    QWidget* Image_Proc_ContSliderView = nullptr;
    QWidget* Image_Transform_ShrinkView = nullptr;
    QWidget* Image_Transform_HeaderView = nullptr;
    QWidget* Image_Transform_Header_BackView = nullptr;
    QWidget* Image_Transform_ContentView = nullptr;
    QWidget* Image_Transform_StraiSliderView = nullptr;
    QWidget* Image_Transform_TrimSliderView = nullptr;
    QWidget* Image_Rotate_ShrinkView = nullptr;
    QWidget* Image_Rotate_HeaderView = nullptr;
    QWidget* Image_Rotate_Header_BackView = nullptr;
    QWidget* Image_Rotate_ContentView = nullptr;

    KdPopoverWindow* SettingWindow = nullptr;
    QWidget* Setting_ContentView = nullptr;
    QWidget* Setting_FooterView = nullptr;
    QWidget* Setting_Title_View = nullptr;
    QWidget* Setting_Input_View = nullptr;
    QWidget* Setting_Output_View = nullptr;
    QWidget* Setting_Whole_View = nullptr;
    QWidget* Setting_Option_View = nullptr;
    QWidget* Setting_Tab_View = nullptr;
    QWidget* Setting_FileName_View = nullptr;
    // The setting rows in the order they lay themselves out.
    std::vector<QWidget*> settingRows;

    KdWindow* AboutWindow = nullptr;
    KdFlatWindow* ProcessWindow = nullptr;
    KdFlatWindow* CompleteWindow = nullptr;
    QWidget* AnimationImageView = nullptr;
};

class CompleteWindowCntlr;
class NavigationOverlay;
class ProcessWindowCntlr;
class ScanScreenActions;
class WindowActions;

class MainWindow final : public AppMainView {
public:
    struct Options {
        std::shared_ptr<AppModel> appModel;
        std::shared_ptr<MainWindowViewFactory> factory; // none: the stand-ins
        // The installed output plug-ins' names and a plug-in's title by ID.
        std::vector<std::string> pluginNames;
        std::function<std::string(const std::string&)> pluginTitle;
        std::string deviceName; // the scanner model's name in the title
        bool isSupportedMultiDeviceBtns = false;
        const qx::foundation::Clock* clock = nullptr; // the animation guard's; none: steady
    };

    explicit MainWindow(Options options);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    const MainWindowOutlets& outlets() const { return o_; }
    MainWindowViewFactory& viewFactory() const { return *factory_; }
    KdWindow* window() const { return o_.MainWindow; }
    // The control with `tag` inside the outlet, or none.
    QWidget* item(mainwindow::Outlet container, int32_t tag) const;
    QWidget* outlet(mainwindow::Outlet container) const;

    // The controller the window's buttons and job panels drive.
    void setController(std::weak_ptr<AppMainCntlr> cntlr);

    // Gives every control its text, colour, limit and menu; once, before the window shows.
    void finishWindow();
    // The application's main menu with its tagged items; titles set by finishWindow.
    QMenuBar* mainMenu() const { return menuBar_; }
    // The window at `stored` (y-up on the screen), else 982 x 720 centred; minimum 800 x 600.
    void showMainWindow(const std::optional<QRectF>& stored);

    // Gives a split view's first pane `size` and the second what is left.
    static void setFirstPaneSize(QSplitter* split, int size);

    // Layout on resize: the split-view limits and the frame-change layout.
    void splitViewWillResizeSubviews(QSplitter* split);
    void viewFrameDidChange(QWidget* view);

    // The top display: a sender with tag 1001 steps towards the step display,
    // any other towards the favourites; no sender brings the stored type.
    void updateMainTopDisplay(QWidget* sender, bool isAnime);
    void changeMainTopDisplay(QWidget* sender) { updateMainTopDisplay(sender, true); }
    int32_t mainTopDispType() const;
    // The animation guard shared with the setting popover: true, and the
    // time kept, when 0.7 s have passed since the last true.
    bool isValidAnimation() { return guard_.isValidAnimation(); }

    // The windows' actions outside a job.
    void showPgwAbout();
    void showPgwHelp();
    void showPgwNavigation();
    void hidePgwNavigation();
    // Quits an application started hidden by the scanner button, when it may.
    void setTerminateByAutoClose(std::function<void()> quit) { terminateByAutoClose_ = std::move(quit); }
    ProcessWindowCntlr& processWindowCntlr() const { return *procWindow_; }
    CompleteWindowCntlr& completeWindowCntlr() const { return *completeWindow_; }
    NavigationOverlay& navigationOverlay() const { return *overlay_; }
    ScanScreenActions& scanScreenActions() const { return *scanActions_; }

    // AppMainView.
    void appStateDidChange(int32_t state) override;
    void startProcWindow() override;
    void endProcWindow() override;
    void setStateInfoStrForProcWin(const std::string& state, const std::string& info) override;
    std::string procWinInfoStr() const override;
    void setProcWinCancelButton(const std::string& title, bool enabled) override;
    void* processWindow() override;
    void setContinueScanEnabled(bool enabled) override;
    void setOutputSettingShown(bool shown) override;
    void transitionViewToScanning() override;
    void transitionViewToMain() override;
    double mainWindowAlpha() const override;
    void cancelEditingImage() override { factory_->cancelEditingImage(); }
    void displayOfPreview(int32_t index, const std::shared_ptr<ImageInfoModel>& page) override;
    void clearPreview() override;
    void setupPreviewByStartScan() override;
    void restorePreviewByEndScan() override;
    void renewTempArrayOfPre() override;
    void setIsValidMouseDragged(bool valid) override;
    void startCompleteWindow(const std::shared_ptr<JobModel>& finished) override;
    void endCompleteWindow() override;

private:
    class ScanScreen;

    void build();
    void connectScanScreen();
    void buildTopScreen();
    void buildScanScreen();
    void buildEditColumn(QWidget* column);
    void buildSettingWindow();
    void buildOtherWindows();
    void buildMainMenu();
    void placeMenuBarAndContent();
    void fillPresetMenus();
    void connectActions();
    void layoutTopScreen();
    void layoutScanScreen(QWidget* view);
    void placeTopAreas();
    bool isMainTopState() const;
    std::string localized(const std::string& key) const;

    Options options_;
    std::shared_ptr<MainWindowViewFactory> factory_;
    MainWindowOutlets o_;
    QMenuBar* menuBar_ = nullptr;
    QWidget* content_ = nullptr; // the window's content view, under the menu bar
    std::weak_ptr<AppMainCntlr> cntlr_;
    AnimationGuard guard_;
    uint32_t topMasks_[4] = {2, 1, 18, 17};
    QSizeF lastTopSize_;
    bool inLayout_ = false;
    bool shownTopState_ = true; // the state the screens were last laid out for
    std::unique_ptr<ProcessWindowCntlr> procWindow_;
    std::unique_ptr<CompleteWindowCntlr> completeWindow_;
    std::unique_ptr<NavigationOverlay> overlay_;
    std::unique_ptr<WindowActions> actions_;
    std::unique_ptr<ScanScreen> scanScreen_;
    std::unique_ptr<ScanScreenActions> scanActions_;
    std::function<void()> terminateByAutoClose_;
};

} // namespace pgw
