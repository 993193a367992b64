/*
 * Moves the scan area between the capability pool, the preview frame's crop and two typed fields.
 * resetScanArea and syncScanArea take pool values into the preview, and decideScanArea takes the
 * crop back to the pool. Typed text reaches the crop through changeScanSize, while crop
 * notifications reach the fields through drawScanSize. The class holds only the controller
 * reference: widgets are looked up by tag, and the state is read afresh from the pool, the palette
 * and the preview. The preview's base size has to be set by resetScanArea before syncScanArea or
 * decideScanArea runs, because both convert against it.
 */
#include "AreaSelection.h"

#include "AccessFunctions.h"
#include "BasicSettings.h"
#include "CropRect.h"
#include "FStaticTextField.h"
#include "FTextField.h"
#include "PanelControls.h"
#include "PanelLinks.h"
#include "Prescan.h"
#include "PreviewFrame.h"
#include "QXUIController.h"
#include "TagAccess.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "twain/CustomCapabilities.h"
#include "ui/ViewTag.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

namespace custom = qx::twain::custom;
using qx::foundation::NotificationCenter;

namespace qxds::ui {

namespace {

// The number a field last showed, as its cell's represented object.
constexpr const char* kShownNumberProperty = "qxdsShownNumber";
// A nonzero value in any of these blocks a custom area. The permission test, the enabling of the
// switch and the handling of a click all loop over this one list, so a change here reaches all
// three.
constexpr uint16_t kAreaExcluders[] = {custom::CCAP_KDI_DESKEW, custom::CCAP_KDI_DETECTPAGESIZE,
                                       custom::CCAP_KDI_RECOGNIZE_DIRECTION, custom::CCAP_KDI_FOLDLARGESIZE};

// Orientations 2 and 4 are quarter turns, which swap width and height; 3 is a half turn and keeps
// them.
bool Turned(int orientation) {
    return orientation == 2 || orientation == 4;
}

// What the width and height fields accept in one unit, and the text of the label beside them.
// Pixels are whole numbers, so they allow no decimal mark. Five characters hold "14.00" inches and
// seven hold "1117.60" mm.
struct SFieldBehaviour {
    const char* chars;
    int length;
    const char* unitLabel;
};
std::optional<SFieldBehaviour> BehaviourOf(int unit) {
    switch (unit) {
    case kUnitInches:
        return SFieldBehaviour{"0123456789.,", 5, "\""};
    case kUnitMillimetres:
        return SFieldBehaviour{"0123456789.,", 7, "mm"};
    case kUnitPixels:
        return SFieldBehaviour{"0123456789", 5, ""};
    default:
        return std::nullopt;
    }
}

} // namespace

// Checks the stored switch as well as the excluders, because the switch can stay on in the pool
// while an excluder is active.
bool IsCustomAreaAllowed(CCapPool* pool) {
    if (pool == nullptr || !IsCustomAreaOn(pool))
        return false;
    for (uint16_t id : kAreaExcluders)
        if (GetCapSIntValue(pool, id) != 0)
            return false;
    return true;
}

bool IsCustomAreaOn(CCapPool* pool) {
    // Only the low byte decides: 0x101 counts as on, 0x100 as off.
    return pool != nullptr && (GetCapUIntValue(pool, custom::CCAP_KDIM_CUSTOM_SCANAREA) & 0xff) != 0;
}

// The area is measured on the unturned page and the base on the turned one, so quarter turns swap
// the sides and measure one offset from the far edge. For a 10200 x 13200 page in orientation 2,
// the base is 13200 x 10200, and the area {100, 200, 3000, 4000} becomes x = 13200 - (200 + 4000)
// = 9000, y = 100, 4000 wide and 3000 high.
QRectF CropFromArea(const QRectF& a, const QSizeF& base, int orientation) {
    const double bw = base.width(), bh = base.height();
    switch (orientation) {
    case 2:
        return {bw - (a.y() + a.height()), a.x(), a.height(), a.width()};
    case 3:
        return {bw - (a.x() + a.width()), bh - (a.y() + a.height()), a.width(), a.height()};
    case 4:
        return {a.y(), bh - (a.x() + a.width()), a.height(), a.width()};
    default:
        return a;
    }
}

// Undoes CropFromArea with the same turned base, so the two must be changed together. In
// orientation 2 on a 13200 x 10200 base, the crop {9000, 100, 4000, 3000} gives x = 100, y = 13200
// - (9000 + 4000) = 200, 3000 wide and 4000 high.
std::optional<QRectF> AreaFromCrop(const QRectF& r, const QSizeF& base, int orientation) {
    const double bw = base.width(), bh = base.height();
    switch (orientation) {
    case 1:
        return r;
    case 2:
        return QRectF(r.y(), bw - (r.x() + r.width()), r.height(), r.width());
    case 3:
        return QRectF(bw - (r.x() + r.width()), bh - (r.y() + r.height()), r.width(), r.height());
    case 4:
        return QRectF(bh - (r.y() + r.height()), r.x(), r.height(), r.width());
    default:
        return std::nullopt;
    }
}

// A length of 10200 is 8.50 inches, 215.90 mm, or 2550 pixels at 300 dpi. Pixels are cut down to a
// whole number and then raised to the minimum: 100 units at 300 dpi is 25 pixels but is shown as
// 64.
std::optional<QString> FormatLength(double value, int unit, double resolution) {
    switch (unit) {
    case kUnitInches:
        return QString::asprintf("%.02f", value / kLengthUnitsPerInch);
    case kUnitMillimetres:
        return QString::asprintf("%.02f", value * kMillimetresPerInch / kLengthUnitsPerInch);
    case kUnitPixels:
        return QString::number(
            std::max(static_cast<int>(std::trunc(value * resolution / kLengthUnitsPerInch)), kMinimumPixels));
    default:
        return std::nullopt;
    }
}

double LengthFromNumber(double number, int unit, double resolution) {
    switch (unit) {
    case kUnitInches:
        return number * kLengthUnitsPerInch;
    case kUnitMillimetres:
        return number * kLengthUnitsPerInch / kMillimetresPerInch;
    default:
        // Unknown units are treated as pixels too. 2550 pixels at 300 dpi give 10200; without a
        // positive resolution the number is returned unscaled, which avoids a division by zero.
        return resolution > 0 ? number * kLengthUnitsPerInch / resolution : number;
    }
}

double ParseNumber(const QString& text) {
    bool ok = false;
    const double local = QLocale().toDouble(text.trimmed(), &ok);
    if (ok)
        return local;
    // The fallback takes a comma or a point as the decimal mark, whatever the locale. Text that
    // neither attempt can read, including an empty field, comes out as 0.
    return QLocale::c().toDouble(text.trimmed().replace(',', '.'));
}

// --- the panel ---------------------------------------------------------------------------

AreaSelection::AreaSelection(ComKelvarDevicesQxT72QXUIController& controller) : c(controller) {
    // The handlers capture this, so the destructor has to remove the observer before the object
    // goes away.
    for (std::string_view name :
         {kPreviewFrameCropChangingNotification, kPreviewFrameCropChangedNotification})
        NotificationCenter::defaultCenter().addObserver(
            this, name, nullptr,
            [this](const qx::foundation::Notification& n) { handlePreviewFrameCropChange(n); });
}

AreaSelection::~AreaSelection() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void AreaSelection::buildControls(QWidget* view, QVBoxLayout* layout) {
    auto* box = new QCheckBox(Text("CustomScanArea"), view);
    qx::ui::setTag(box, kTagCustomArea);
    // clicked is emitted for the user's clicks but not by setChecked, so setting the state that
    // way does not run the handler.
    QObject::connect(box, &QCheckBox::clicked, [this, box] { changeScanAreaSettingControls(box); });
    layout->addWidget(box);
}

void AreaSelection::buildScanAreaSettingView(QWidget* strip) {
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(6, 2, 6, 2);
    // Each row ties a title to the tags of its field and unit label. The tags are how the other
    // methods find these widgets later, as no pointers are kept.
    const struct {
        std::string_view title;
        int field, unitLabel;
    } kFields[] = {{"ScanWidthLabel", kTagScanWidth, kTagWidthUnitLabel},
                   {"ScanHeightLabel", kTagScanHeight, kTagHeightUnitLabel}};
    for (const auto& f : kFields) {
        auto* title = new ComKelvarDevicesQxT72FStaticTextField(strip);
        title->setText(Text(f.title));
        auto* field = new ComKelvarDevicesQxT72FTextField(strip);
        qx::ui::setTag(field, f.field);
        field->setMaximumWidth(80);
        title->setRelatedControl(field);
        auto* unit = new ComKelvarDevicesQxT72FStaticTextField(strip);
        qx::ui::setTag(unit, f.unitLabel);
        unit->setRelatedControl(field);
        unit->setMinimumWidth(24);
        ConnectTypedField(c, field, [this, field] { changeScanSize(field); });
        row->addWidget(title);
        row->addWidget(field);
        row->addWidget(unit);
    }
    // Takes up the spare width, so the fields stay together at the leading end of the strip.
    row->addStretch();
}

// With neither a unit pop-up nor a pool, the unit is millimetres.
int AreaSelection::unit() const {
    if (c.mPreferencePalette && qx::ui::itemInViewFromTag(c.mPreferencePalette, kTagUnit))
        return GetItemIntValue(c.mPreferencePalette, kTagUnit);
    return c.mSettings != nullptr ? GetCapSIntValue(c.mSettings, custom::CCAP_KDIM_UNIT) : kUnitMillimetres;
}

// Without a pool the page counts as unturned.
int AreaSelection::orientation() const {
    return c.mSettings != nullptr ? GetCapSIntValue(c.mSettings, custom::CCAP_KDI_DATAORIENTATION) : 1;
}

bool AreaSelection::isAreaEditable() const {
    return IsCustomAreaAllowed(c.mSettings) && !c.hasScanImage();
}

// The order matters. The reset gives the preview its page, the sync puts the stored area on it,
// and decideScanArea then writes the outcome to the pool, so an area that does not fit the page is
// replaced there too. The controls are drawn last, from the settled values.
void AreaSelection::initAreaSelectionUI() {
    resetScanArea();
    syncScanArea();
    updateScanAreaSettingControls();
    SPanelLinks::call(c.panelLinks().updateUnitControls);
    SPanelLinks::call(c.panelLinks().updateMarginControls);
    decideScanArea(false);
    syncAreaSelectionUI();
}

void AreaSelection::resetScanArea() {
    CCapPool* pool = c.mSettings;
    ComKelvarDevicesQxT72QXPreviewFrame* preview = c.previewFrame();
    if (pool == nullptr || preview == nullptr)
        return;
    const int32_t paper = GetCapSIntValue(pool, custom::CCAP_KDIM_PAPERSIZE);
    QSizeF size;
    // A negative paper starts from the physical width and height. A custom page name known to the
    // basic settings then replaces that size; an unknown name leaves it as it was.
    if (paper < 0)
        size =
            QSizeF(GetCapFloatValue(pool, ICAP_PHYSICALWIDTH), GetCapFloatValue(pool, ICAP_PHYSICALHEIGHT));
    if (paper <= kPaperCustom) {
        if (const std::string name = GetCapName(pool, custom::CCAP_KDIM_CUSTOMPAGESIZENAME); !name.empty())
            size = c.basicSettings().customPaperSize(name).value_or(size);
    } else if (paper >= 0) {
        size = c.basicSettings().originalPaperSize(paper).value_or(QSizeF());
    }
    // The preview works with the page as shown: in orientation 2 or 4, 10200 x 13200 becomes 13200
    // x 10200. CropFromArea and AreaFromCrop rely on this.
    if (Turned(orientation()))
        size.transpose();
    // Also marks the preview as showing a bare page measured in length units; decideScanArea tests
    // for this value.
    preview->setBaseResolution(kLengthBaseResolution);
    preview->setBaseSize(size);
    const int dpi = static_cast<int>(XResolution(pool));
    // At 300 dpi this is 256 units, which is 64 pixels. The lower bound of 1 keeps a zero
    // resolution from dividing by zero.
    const double minimum = kMinCropUnitsTimesDpi / std::max(dpi, 1);
    preview->setMinCropSize(QSizeF(minimum, minimum));
    preview->setCropRect(QRectF(QPointF(), size));
    preview->setInformationMessage(
        Text(c.isSimpleMode() ? "Simple EmptyPreview Info" : "Advance EmptyPreview Info"));
}

void AreaSelection::syncScanArea() {
    CCapPool* pool = c.mSettings;
    ComKelvarDevicesQxT72QXPreviewFrame* preview = c.previewFrame();
    if (pool == nullptr || preview == nullptr)
        return;
    const QSizeF base = preview->baseSize();
    const int turn = orientation();
    // The stored area is in scanner orientation, so the shown page is turned back before the two
    // are compared.
    const QSizeF page = Turned(turn) ? base.transposed() : base;
    // An area reaching past the page is not clipped but replaced by the whole page: one 10200 wide
    // on a page 9900 wide is dropped entirely, position included.
    QRectF area(GetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_X),
                GetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_Y),
                GetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_WIDTH),
                GetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_HEIGHT));
    // An area never set is empty: the whole page, as the source reads it.
    if (area.isEmpty() || area.intersected(QRectF(QPointF(), page)) != area)
        area = QRectF(QPointF(), page);
    preview->setCropRect(CropFromArea(area, base, turn));
}

// For the whole paper the work is handed to the paper size controls and nothing is written here.
// Otherwise the preview's crop is stored in the pool, turned back to scanner orientation.
void AreaSelection::decideScanArea(bool wholePaper) {
    if (wholePaper) {
        c.basicSettings().changePaperSizeControls(nullptr);
        return;
    }
    CCapPool* pool = c.mSettings;
    ComKelvarDevicesQxT72QXPreviewFrame* preview = c.previewFrame();
    if (pool == nullptr || preview == nullptr)
        return;
    const bool tracking = preview->isMouseTrackerEnabled();
    // While an image is shown, the crop is stored only if the mouse tracker is on.
    if (c.hasScanImage() && !tracking)
        return;
    const QSizeF base = preview->baseSize();
    QRectF crop = preview->cropRect();
    // Outside the setup sequence, a bare page with tracking off has no area chosen by the user, so
    // the whole page is stored whatever the crop says. During setup the crop is kept, which lets a
    // stored area survive initAreaSelectionUI.
    if (!c.mIsSetupSequence && !tracking && preview->baseResolution() == kLengthBaseResolution)
        crop = QRectF(QPointF(), base);
    const std::optional<QRectF> area = AreaFromCrop(crop, base, orientation());
    if (!area)
        return;
    SetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_X, static_cast<float>(area->x()));
    SetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_Y, static_cast<float>(area->y()));
    SetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_WIDTH, static_cast<float>(area->width()));
    SetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_HEIGHT, static_cast<float>(area->height()));
}

// Applies what is typed in the visible fields at once. Calls still scheduled for a field are
// cancelled first, so they do not run again after its text has been taken.
void AreaSelection::refrectScanAreaControls() {
    for (int tag : {kTagScanWidth, kTagScanHeight}) {
        QWidget* field = qx::ui::itemInViewFromTag(c.mScanAreaSettingView, tag);
        if (field == nullptr || field->window() != c.mWindow || field->isHidden())
            continue;
        qx::foundation::RunLoop::current().cancelPerforms(field);
        changeScanSize(field);
    }
}

void AreaSelection::syncAreaSelectionUI() {
    CCapPool* pool = c.mSettings;
    ComKelvarDevicesQxT72QXPreviewFrame* preview = c.previewFrame();
    if (pool == nullptr || preview == nullptr)
        return;
    if (c.isSimpleMode()) {
        preview->setMouseTrackerEnabled(false);
        preview->update();
        return;
    }
    const bool allowed = IsCustomAreaAllowed(pool);
    const bool image = c.hasScanImage();
    preview->setMouseTrackerEnabled(allowed && !image);
    // The size shown has three sources: the crop while the user may edit it, the image's own size
    // when there is one, and otherwise the stored area, turned to match the page as shown.
    QSizeF size;
    if (allowed && !image) {
        size = preview->cropRect().size();
    } else if (image && preview->baseResolution() > 0) {
        // Converts image pixels to length units: 2550 x 3300 at 300 dpi is multiplied by 4 to give
        // 10200 x 13200.
        size = preview->baseSize() * (kLengthBaseResolution / preview->baseResolution());
    } else {
        size = QSizeF(GetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_WIDTH),
                      GetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_HEIGHT));
        if (Turned(orientation()))
            size.transpose();
    }
    if (const std::optional<SFieldBehaviour> behaviour = BehaviourOf(unit())) {
        for (int tag : {kTagScanWidth, kTagScanHeight}) {
            auto* field = dynamic_cast<ComKelvarDevicesQxT72FTextField*>(
                qx::ui::itemInViewFromTag(c.mScanAreaSettingView, tag));
            if (field != nullptr) {
                field->setValidCharsInString(QString::fromLatin1(behaviour->chars));
                field->setValidLength(behaviour->length);
            }
        }
        for (int tag : {kTagWidthUnitLabel, kTagHeightUnitLabel})
            SetItemString(c.mScanAreaSettingView, tag, QString::fromLatin1(behaviour->unitLabel));
    }
    drawScanSize(size.width(), size.height());
    drawMarginSize();
    // Leaves out the switch's own state, unlike IsCustomAreaAllowed; otherwise turning the switch
    // off would disable it and it could not be turned on again.
    bool free = !image;
    for (uint16_t id : kAreaExcluders)
        free = free && GetCapSIntValue(pool, id) == 0;
    SetItemEnabled(c.currentView(), kTagCustomArea, free);
    if (QWidget* view = c.currentView())
        ComKelvarDevicesQxT72FStaticTextField::syncStaticTextInView(view);
    if (c.mScanAreaSettingView)
        ComKelvarDevicesQxT72FStaticTextField::syncStaticTextInView(c.mScanAreaSettingView);
    preview->update();
}

void AreaSelection::drawScanSize(double width, double height) {
    const double resolution = XResolution(c.mSettings);
    const std::optional<QString> w = FormatLength(width, unit(), resolution);
    const std::optional<QString> h = FormatLength(height, unit(), resolution);
    // An unknown unit leaves both fields as they are.
    if (!w || !h)
        return;
    for (auto [tag, text] : {std::pair{kTagScanWidth, *w}, {kTagScanHeight, *h}}) {
        QWidget* field = qx::ui::itemInViewFromTag(c.mScanAreaSettingView, tag);
        if (field == nullptr)
            continue;
        SetItemString(c.mScanAreaSettingView, tag, text);
        // Stores the rounded number as displayed, not the exact length. A width of 10205 is 8.504
        // inches but shows "8.50"; keeping 8.504 would make the untouched field look edited in
        // changeScanSize and move the crop to 10200.
        field->setProperty(kShownNumberProperty, ParseNumber(text));
    }
}

// The margin is held in whole millimetres, unlike the scan size. A margin of 10 shows as 0.39",
// 10mm, or 118 pixels at 300 dpi, and the pixel minimum does not apply.
void AreaSelection::drawMarginSize() {
    if (c.mSettings == nullptr)
        return;
    const int margin = GetCapSIntValue(c.mSettings, custom::CCAP_KDI_MARGINLENGTH);
    QString text;
    switch (unit()) {
    case kUnitInches:
        text = QString::asprintf("%.02f\"", margin / kMillimetresPerInch);
        break;
    case kUnitMillimetres:
        text = QString::asprintf("%dmm", margin);
        break;
    case kUnitPixels:
        text = QString::number(
            static_cast<int>(std::trunc(margin * XResolution(c.mSettings) / kMillimetresPerInch)));
        break;
    default:
        return;
    }
    SetItemString(c.mPreferencePalette, kTagMargin, text);
}

void AreaSelection::changeScanSize(QWidget* sender) {
    ComKelvarDevicesQxT72QXPreviewFrame* preview = c.previewFrame();
    const std::optional<int> tag = qx::ui::tag(sender);
    auto* field = qobject_cast<QLineEdit*>(sender);
    if (preview == nullptr || field == nullptr || !tag || (*tag != kTagScanWidth && *tag != kTagScanHeight))
        return;
    const QVariant shown = field->property(kShownNumberProperty);
    // A field that has never been drawn compares as -1, so a number of zero or more counts as a
    // change.
    const double previous = shown.isValid() ? shown.toDouble() : -1;
    const double number = ParseNumber(field->text());
    const int u = unit();
    // An unchanged number only has its text put back in standard form, such as "8.5" to "8.50",
    // and the crop keeps its exact size.
    if (number == previous) {
        field->setText(u == kUnitPixels ? QString::number(static_cast<int>(std::trunc(number)))
                                        : QString::asprintf("%.02f", number));
        return;
    }
    // Recorded before the crop is set, so that if a crop notification comes back meanwhile, the
    // number drawScanSize stores is the one that remains.
    field->setProperty(kShownNumberProperty, number);
    const double length = LengthFromNumber(number, u, XResolution(c.mSettings));
    // Only one side changes and the top left corner stays put. The fields describe the page as
    // shown, so no turning is needed here; typing 8.5 inches sets the side to 10200. No limit is
    // applied at this point.
    QRectF crop = preview->cropRect();
    if (*tag == kTagScanWidth)
        crop.setWidth(length);
    else
        crop.setHeight(length);
    preview->setCropRect(crop);
}

// Redraws the fields from the rectangle carried by the notification. The pool is not written here;
// that is left to decideScanArea.
void AreaSelection::handlePreviewFrameCropChange(const qx::foundation::Notification& notification) {
    ComKelvarDevicesQxT72QXPreviewFrame* preview = c.previewFrame();
    const std::optional<QRectF> rect = preview::RectFromValue(notification.object);
    if (!rect || preview == nullptr)
        return;
    drawScanSize(rect->width(), rect->height());
    if (notification.name == kPreviewFrameCropChangedNotification && *rect != preview->cropRect())
        SPanelLinks::call(c.panelLinks().clearFavorite);
}

// Copies the stored switch to the check box without enabling or disabling it, which
// syncAreaSelectionUI does.
void AreaSelection::updateScanAreaSettingControls() {
    if (c.mSettings != nullptr)
        SetItemIntValue(c.currentView(), kTagCustomArea,
                        static_cast<int>(GetCapSIntValue(c.mSettings, custom::CCAP_KDIM_CUSTOM_SCANAREA)));
}

// Reads the switch by its tag and ignores the sender, so it also serves when a setting other than
// the switch has changed.
void AreaSelection::changeScanAreaSettingControls(QWidget*) {
    CCapPool* pool = c.mSettings;
    if (pool == nullptr || c.isSimpleMode())
        return;
    const int v = std::max(GetItemIntValue(c.currentView(), kTagCustomArea), 0);
    bool excluded = false;
    for (uint16_t id : kAreaExcluders)
        excluded = excluded || GetCapSIntValue(pool, id) != 0;
    // An active excluder makes the switch count as off. With the switch and the pool both at 1,
    // effective is 0 and differs from the pool, so the area is reset although 1 is stored again.
    const int effective = excluded ? 0 : v;
    if (effective != GetCapSIntValue(pool, custom::CCAP_KDIM_CUSTOM_SCANAREA)) {
        // The switch keeps the user's choice while another setting excludes the area.
        SetCapSIntValue(pool, custom::CCAP_KDIM_CUSTOM_SCANAREA, v);
        // The reset comes first because it makes the crop the whole page, which decideScanArea
        // then stores even if the tracker is still on from before.
        resetScanArea();
        decideScanArea(false);
        if (effective == 0 && c.mPositioningPrescanMode)
            c.prescan().setScanImage(QImage(), 0, false);
    }
    // Runs even when the value did not change, and after the pool and crop are settled, since it
    // draws from both.
    syncAreaSelectionUI();
    c.prescan().syncPrescanUI();
    SPanelLinks::call(c.panelLinks().clearFavorite);
}

} // namespace qxds::ui
