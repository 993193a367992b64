// The basic scan settings of the data source's window: colour mode, paper
// size, resolution, scan side, feeding option, deskew and its method, and
// moiré reduction.  Every control edits the capability pool in place; the
// panel keeps no copy of a setting.
#pragma once

#include "foundation/Value.h"

#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class ComKelvarDevicesQxT72QXUIController;
class QVBoxLayout;
class QWidget;

namespace qxds::ui {

class BasicSheets;
class CustomPaperPanel;

// Tags of the panel's controls.
enum BasicTag : int {
    kTagColorMode = 100,
    kTagPaperSize = 102,
    kTagResolution = 103,
    kTagScanSide = 110,
    kTagDeskew = 120,
    kTagReduceMoire = 121,
    kTagFeedingOption = 122,
    kTagSkewMethod = 124,
};

// Item tags of the colour-mode pop-up.
enum ColorModeTag : int {
    kColorDetect = 0,
    kColorBW = 1,
    kColorErrorDiffusion = 2,
    kColorTextEnhance = 3,
    kColorGray = 4,
    kColorColor = 5,
};

// Item tags of the paper-size pop-up besides the papers' ids.
inline constexpr int kPaperDetect = -3;
inline constexpr int kPaperMaxSize = -1;
inline constexpr int kPaperCustom = -2;
inline constexpr int kPaperCustomize = -4;
// The automatic item of the resolution pop-up.
inline constexpr int kResolutionAuto = -300;
inline constexpr int kAutoResolution = 300;

class BasicSettings {
public:
    explicit BasicSettings(ComKelvarDevicesQxT72QXUIController& controller);
    ~BasicSettings();
    BasicSettings(const BasicSettings&) = delete;
    BasicSettings& operator=(const BasicSettings&) = delete;

    // Adds the panel's controls to one of the two setting views.
    void buildControls(QWidget* view, QVBoxLayout* layout, bool advanced);

    void initBasicSettingUI();
    void syncBasicSettingUI();

    void buildColorModeControls();
    void updateColorModeControls();
    void changeColorModeControls(QWidget* sender);
    void buildPaperSizeControls();
    void updatePaperSizeControls();
    void changePaperSizeControls(QWidget* sender);
    void updateResolutionControls();
    void changeResolutionControls(QWidget* sender);
    void buildScanSideControls();
    void updateScanSideControls();
    void changeScanSideControls(QWidget* sender);
    void updateSkewCorrectionControls();
    void changeSkewCorrectionControls(QWidget* sender);
    void updateSkewMethodControls();
    void changeSkewMethodControls(QWidget* sender);
    void buildReduceMoireControls();
    void updateReduceMoireControls();
    void changeReduceMoireControls(QWidget* sender);
    void updateScanOptionControls();
    void changScanOptionControls(QWidget* sender);

    // The paper lists of the window's parameters.
    qx::foundation::ArrayRef originalPapers() const;
    qx::foundation::ArrayRef customPapers() const;
    // The size of the custom paper of that name, or of the standard paper
    // with that id.
    std::optional<QSizeF> customPaperSize(const std::string& name) const;
    std::optional<QSizeF> originalPaperSize(int64_t id) const;

    // The page-type and blank-page sheets (made on first use).
    BasicSheets& sheets();
    // The dialog of the custom papers (made on first use).
    CustomPaperPanel& customPaperPanel();
    // Runs it; tests stand in for the modal run.
    void setPaperEditRunner(std::function<int(std::optional<std::string>*)> runner) {
        mPaperEditRunner = std::move(runner);
    }

private:
    QWidget* view() const;

    ComKelvarDevicesQxT72QXUIController& c;
    std::unique_ptr<BasicSheets> mSheets;
    std::unique_ptr<CustomPaperPanel> mCustomPaperPanel;
    std::function<int(std::optional<std::string>*)> mPaperEditRunner;
};

} // namespace qxds::ui
