// The preview side of the data source's window: the prescan switch, the
// prescan image the data source hands over, the zoom, the choice between
// editing the crop rectangle and dragging the image, and the layout that
// shows or hides the preview area and the scan-area strip.
#pragma once

#include <QImage>

#include <functional>

class ComKelvarDevicesQxT72QXUIController;
class QVBoxLayout;
class QWidget;

namespace qxds::ui {

enum PrescanTag : int {
    kTagPositioningPrescan = 700,
    kTagPrescanCheck = 430,
};

inline constexpr float kMaxPreviewZoom = 8;

// The zoom after the zoom-in (701) or zoom-out (702) button: two levels up or
// down from the whole-number zoom, even, within 1 to 8 (1, 2, 4, 6, 8).
float NextPreviewZoom(float zoom, int senderTag);

class Prescan {
public:
    explicit Prescan(ComKelvarDevicesQxT72QXUIController& controller) : c(controller) {}

    void buildControls(QWidget* view, QVBoxLayout* layout);
    // Connects the preview tool buttons of the window's tool view.
    void connectTools(QWidget* toolView);

    void initPrescanUI();
    void syncPrescanUI();
    // The image a prescan gave at `resolution` dots per inch (positioning:
    // a prescan to place the area), or none to drop it.
    void setScanImage(const QImage& image, int resolution, bool positioning);
    void showScanAreaSettingView(bool show, bool animate);
    void showPreviewArea(bool show, bool adjustFrame);
    void changePreviewZoom(QWidget* sender);
    void updatePreviewMode();
    void changePreviewMode(QWidget* sender);
    void updatePrescanControls();
    void changePrescanControls(QWidget* sender);

    // The warning before prescan is switched on with automatic colour
    // detection; 1 goes on.  Tests answer it.
    void setDetectWarningAlert(std::function<int()> alert) { mDetectWarning = std::move(alert); }

private:
    int runDetectWarning();

    ComKelvarDevicesQxT72QXUIController& c;
    std::function<int()> mDetectWarning;
    int mPreviewAreaWidth = 0;
};

} // namespace qxds::ui
