// The scan area of the data source's window: it keeps the pool's scan area
// (in the scanner's orientation), the preview frame's crop rectangle (as
// the page is shown) and the width and height fields (in the user's unit)
// in step, and resets the area to the whole paper whenever the paper, the
// resolution or a setting that excludes a custom area changes.
#pragma once

#include <QRectF>
#include <QString>

#include <optional>

class ComKelvarDevicesQxT72QXUIController;
class QVBoxLayout;
class QWidget;

namespace qx::foundation {
struct Notification;
}
namespace qxds {
class CCapPool;
}

namespace qxds::ui {

enum AreaTag : int {
    kTagWidthUnitLabel = 180,
    kTagHeightUnitLabel = 181,
    kTagCustomArea = 182,
    kTagScanWidth = 185,
    kTagScanHeight = 186,
    kTagUnit = 187,
    kTagMargin = 189,
};

// The base resolution of a page shown in 1/1200 inch.
inline constexpr float kLengthBaseResolution = 1200;
// The smallest crop is 64 pixels at the scan resolution: 76800 / dpi units.
inline constexpr int kMinCropUnitsTimesDpi = 76800;
inline constexpr int kMinimumPixels = 64;

// Whether the pool lets the user choose a custom area: the switch is on and
// deskew, page-size detection, direction recognition and folio are all off.
bool IsCustomAreaAllowed(CCapPool* pool);
bool IsCustomAreaOn(CCapPool* pool);
// The pool's area {x, y, w, h} as the crop rectangle of a page shown `base`
// (already turned) for orientation 1-4, and back; other orientations are
// shown unturned and not written back.
QRectF CropFromArea(const QRectF& area, const QSizeF& base, int orientation);
std::optional<QRectF> AreaFromCrop(const QRectF& crop, const QSizeF& base, int orientation);
// A length in 1/1200 inch as a field shows it in `unit`; nullopt for an
// unknown unit.
std::optional<QString> FormatLength(double value, int unit, double resolution);
// A number typed in `unit` in 1/1200 inch.
double LengthFromNumber(double number, int unit, double resolution);
// A typed number in the user's locale, else in the C locale.
double ParseNumber(const QString& text);

class AreaSelection {
public:
    explicit AreaSelection(ComKelvarDevicesQxT72QXUIController& controller);
    ~AreaSelection();
    AreaSelection(const AreaSelection&) = delete;
    AreaSelection& operator=(const AreaSelection&) = delete;

    // The custom-area switch of the advanced view, and the width and height
    // fields of the strip under the preview.
    void buildControls(QWidget* view, QVBoxLayout* layout);
    void buildScanAreaSettingView(QWidget* strip);

    void initAreaSelectionUI();
    void resetScanArea();
    void syncScanArea();
    void decideScanArea(bool wholePaper);
    void refrectScanAreaControls();
    void syncAreaSelectionUI();
    void updateScanAreaSettingControls();
    void changeScanAreaSettingControls(QWidget* sender);
    void changeScanSize(QWidget* sender);
    void drawScanSize(double width, double height);
    void drawMarginSize();
    void handlePreviewFrameCropChange(const qx::foundation::Notification& notification);

    // The unit of the preference palette (the pool's unit while the palette
    // has no unit pop-up).
    int unit() const;
    // The area is editable now: allowed by the pool and no image waits.
    bool isAreaEditable() const;

private:
    int orientation() const;

    ComKelvarDevicesQxT72QXUIController& c;
};

} // namespace qxds::ui
