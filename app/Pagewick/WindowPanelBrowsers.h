// The context menus' hold on the main window: its three panel browsers and
// the page browser through the one data source, the tiles, the top display,
// the scan screen's select buttons and the setting popover.
#pragma once

#include "app/views/settings/PanelMenus.h"

#include <functional>
#include <memory>

namespace pgw {

class AppMainCntlr;
class BrowserViewFactory;
class MainWindow;

class WindowPanelBrowsers final : public PanelBrowsers {
public:
    // The window and its factory outlive this; the popover's opening comes
    // in as a function because the popover is made after the menus' host.
    WindowPanelBrowsers(MainWindow& window, BrowserViewFactory& views, std::weak_ptr<AppMainCntlr> cntlr,
                        std::function<void(int32_t panelType, int64_t index)> openSettingWindow);

    void renderPanelImage(PanelModel& panel, int32_t sizeType) override;
    void renderPanelImages(int32_t panelType, int32_t sizeType) override;
    void resetCellSizes() override;
    void reloadBrowser(int32_t panelType) override;
    void scrollToLastPanel(int32_t panelType) override;
    void showFieldEditor(int32_t panelType, int64_t index) override;
    void removePanel(int32_t panelType, int64_t index) override;
    void openSettingWindow(int32_t panelType, int64_t index) override;
    void updateMainTopDisplay(int32_t displayType, bool animate) override;
    void changeMainTopDisplay(int32_t controlTag) override;
    int64_t pageCount() const override;
    bool runningJobHasEditingStep() const override;
    void changeMultiSelectScanImage(int32_t controlTag) override;
    void movePage(int64_t index, int64_t destination) override;
    void removeSelectedPages() override;

private:
    MainWindow& window_;
    BrowserViewFactory& views_;
    std::weak_ptr<AppMainCntlr> cntlr_;
    std::function<void(int32_t, int64_t)> openSettingWindow_;
};

} // namespace pgw
