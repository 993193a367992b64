// The setting popover's surroundings in the application: the controller for
// the panel being edited, the running job and the scanner link, the panel
// browsers of the main window, the settings sheets, Qt's file dialogs for
// the choosers, and the data source's own dialog through the device
// controller.  What the main window owns comes in as Parts.
#pragma once

#include "app/views/settings/SettingPopoverHost.h"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class KdIBView;

namespace pgw {

class AppMainCntlr;
class BrowserDataSource;
class FileNameSettingSheet;
class FileOptionSettingCntlr;
class PanelIBView;

class ControllerPopoverHost final : public SettingPopoverHost {
public:
    struct Parts {
        KdWindow* mainWindow = nullptr;
        std::array<PanelIBView*, 3> browsers{}; // input, output, job
        BrowserDataSource* dataSource = nullptr;
        QWidget* scanContent = nullptr; // holds the output button 4039 and page field 4037
        std::function<bool()> isValidAnimation;
        std::function<void()> showScanInfo;
    };
    // The controller must outlive the host.
    ControllerPopoverHost(AppMainCntlr& controller, Parts parts);
    ~ControllerPopoverHost() override;

    KdWindow* mainWindow() const override { return parts_.mainWindow; }
    bool isMainTopState() const override;
    bool isValidAnimation() override;
    void hideFieldEditor() override;
    void setTmpPanelModel_Setting(std::shared_ptr<PanelModel> panel) override;
    QWidget* panelBrowser(int32_t kind) const override;
    QRectF tileRect(int32_t kind, int64_t index) const override;
    void removePanel(int32_t kind, int64_t index) override;
    void reloadBrowser(int32_t kind, std::optional<int64_t> showToolsAt) override;
    std::shared_ptr<JobModel> runningJob() const override;
    QWidget* scanOutputButton() const override;
    int32_t scanOutputPageNumber() const override;
    void showScanInfo() override;
    bool isOpenQXWin() const override { return qxWindows_ > 0; }
    bool isDriverReady() const override;
    bool openDriverDialog(const std::shared_ptr<InputModel>& input) override;
    void runFileNameSheet(KdWindow* parent, const std::shared_ptr<OutputModel>& output) override;
    void runFileOptionSheet(KdWindow* parent, const std::shared_ptr<OutputModel>& output) override;
    std::optional<std::string> chooseFolder(const std::string& start,
                                            const std::function<bool(const std::string&)>& enable,
                                            QWidget* parent) override;
    std::optional<std::string> chooseIconFile(const std::string& start, const std::vector<std::string>& types,
                                              QWidget* parent) override;
    bool confirmDelete() override;
    void setIsShowedPluginWin(bool showing) override;

private:
    PanelIBView* browser(int32_t kind) const;

    AppMainCntlr& controller_;
    Parts parts_;
    std::unique_ptr<FileNameSettingSheet> fileNameSheet_;
    std::unique_ptr<FileOptionSettingCntlr> fileOptionSheet_;
    int qxWindows_ = 0;
};

} // namespace pgw
