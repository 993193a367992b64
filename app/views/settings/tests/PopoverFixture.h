// The setting popover under test: a shown main window, panel browsers and a
// scan-screen button that only record what the popover asks of them, the
// scripted test plug-in installed as real bundles, the real validation, and
// scripted answers for the choosers, the confirmation and the data source's
// own dialog.
#pragma once

#include "SettingsFixture.h"

#include "KdPopoverWindow.h"
#include "KdWindow.h"
#include "app/controller/plugins/PluginHost.h"
#include "app/views/settings/PanelSettingPopover.h"
#include "app/views/settings/SettingPopUpButtons.h"
#include "app/views/settings/SettingValidation.h"

#include <QComboBox>
#include <QTest>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pgw::test {

class FakePopoverHost final : public SettingPopoverHost {
public:
    FakePopoverHost();
    ~FakePopoverHost() override;

    KdWindow* mainWindow() const override { return main.get(); }
    bool isMainTopState() const override { return mainTop; }
    bool isValidAnimation() override { return animationAllowed; }
    void setTmpPanelModel_Setting(std::shared_ptr<PanelModel> panel) override { editing = std::move(panel); }
    QWidget* panelBrowser(int32_t kind) const override { return browsers[size_t(kind)]; }
    QRectF tileRect(int32_t, int64_t index) const override { return QRectF(10 + 90 * index, 10, 80, 60); }
    void removePanel(int32_t kind, int64_t index) override { removed.push_back({kind, index}); }
    void reloadBrowser(int32_t kind, std::optional<int64_t> tools) override {
        reloaded.push_back({kind, tools.value_or(-1)});
    }
    std::shared_ptr<JobModel> runningJob() const override { return running; }
    QWidget* scanOutputButton() const override { return outputButton; }
    int32_t scanOutputPageNumber() const override { return pageNumber; }
    void showScanInfo() override { ++scanInfoShown; }
    bool isOpenQXWin() const override { return qxWindowUp; }
    bool isDriverReady() const override { return driverReady; }
    bool openDriverDialog(const std::shared_ptr<InputModel>& input) override;
    void runFileNameSheet(KdWindow*, const std::shared_ptr<OutputModel>& o) override {
        sheets.push_back({"name", o});
    }
    void runFileOptionSheet(KdWindow*, const std::shared_ptr<OutputModel>& o) override {
        sheets.push_back({"option", o});
    }
    std::optional<std::string> chooseFolder(const std::string& start,
                                            const std::function<bool(const std::string&)>&,
                                            QWidget* parent) override;
    std::optional<std::string> chooseIconFile(const std::string& start, const std::vector<std::string>& types,
                                              QWidget* parent) override;
    bool confirmDelete() override {
        if (whileConfirming)
            whileConfirming();
        return confirms;
    }
    void setIsShowedPluginWin(bool showing) override { pluginWindowFlags.push_back(showing); }

    std::unique_ptr<KdWindow> main;
    QWidget* browsers[3] = {};
    QWidget* outputButton = nullptr;
    bool mainTop = true;
    bool animationAllowed = true;
    std::shared_ptr<PanelModel> editing;
    std::shared_ptr<JobModel> running;
    int32_t pageNumber = 0;
    int scanInfoShown = 0;
    bool qxWindowUp = false;
    bool driverReady = true;
    // The scripted data source window: what it does to the input when it opens.
    std::function<void(InputModel&)> driverWindow;
    std::vector<std::shared_ptr<InputModel>> driverOpenings;
    // Whether the popover could have closed itself while each dialog ran.
    std::vector<bool> closableDuringDialogs;
    KdPopoverWindow* popover = nullptr;
    std::vector<std::pair<std::string, std::shared_ptr<OutputModel>>> sheets;
    std::deque<std::optional<std::string>> folderAnswers, iconAnswers;
    std::vector<std::string> chooserStarts;
    std::vector<std::string> iconTypes;
    bool confirms = true;
    std::vector<bool> pluginWindowFlags;
    std::vector<std::pair<int32_t, int64_t>> removed, reloaded;
    // Runs while the delete question is up, as the alert would.
    std::function<void()> whileConfirming;
};

// The validation's view of the popover and the plug-ins.
class PopoverSettingsHost final : public SettingsHost {
public:
    std::optional<Value> valueForPluginIDWithType(const std::string& id, int32_t type) const override {
        return plugins ? plugins->valueForPluginIDWithType(id, type) : std::nullopt;
    }
    bool isPluginLoaded(const std::string& id) const override {
        return plugins && plugins->pluginObjectByID(id) != nullptr;
    }
    int32_t copyPluginSetting(const std::string&, const std::string&, std::optional<std::string>*) override {
        return -1;
    }
    void createIDInPluginWithOutputModelList(const std::vector<std::shared_ptr<OutputModel>>&) override {}
    std::vector<std::string> pluginNameList() const override { return {}; }
    std::vector<std::shared_ptr<ImageInfoModel>> scannedPages() const override { return {}; }
    std::shared_ptr<PanelModel> tmpPanelModel_Setting() const override {
        return popover ? popover->panel() : nullptr;
    }
    QWidget* settingPopoverContent() const override { return popover ? popover->contentView() : nullptr; }
    int32_t settingPanelResult() const override { return popover ? popover->settingPanelResult() : 0; }
    bool isSupportedCAPOnDevice(uint32_t) const override { return true; }
    bool isSupportedMultiDeviceBtns() const override { return false; }

    PluginHost* plugins = nullptr;
    PanelSettingPopover* popover = nullptr;
};

class PopoverTest : public SettingsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A plug-in bundle of the scripted test plug-in ("key value" lines).
    void makePlugin(const std::string& name, const std::string& script);
    std::string pluginCalls(const std::string& name) const;
    // Loads the installed plug-ins and makes the popover over them.
    void start();

    void open(int32_t kind, int64_t index);
    void openScanScreen();
    // Closes with the close button; true when the popover went away.
    bool closeWithButton();

    template <class W = QWidget> W* control(int32_t tag) const {
        return qobject_cast<W*>(popover_->item(tag));
    }
    // Chooses the item with `tag` as a user would, or clicks a button or box.
    void choose(int32_t controlTag, int32_t itemTag);
    void click(int32_t controlTag);
    void clickSegmentWithTag(int32_t tag);
    // The names of the groups shown, top to bottom.
    std::vector<std::string> shownGroups() const;
    bool isShown(int32_t tag) const;

    std::shared_ptr<AppModel> model_ = std::make_shared<AppModel>();
    std::shared_ptr<FakePopoverHost> surroundings_;
    std::unique_ptr<PluginHost> plugins_;
    std::shared_ptr<PopoverSettingsHost> checks_ = std::make_shared<PopoverSettingsHost>();
    std::unique_ptr<SettingValidation> validation_;
    std::unique_ptr<PanelSettingPopover> popover_;
};

} // namespace pgw::test
