// The preference palette (feeding, unit and margin), double-feed detection
// with its sheet, the scanner-information panel and the maintenance panel.
#include "AccessFunctions.h"
#include "FKeyPanel.h"
#include "FStaticTextField.h"
#include "FTextField.h"
#include "PaletteKit.h"
#include "Palettes.h"
#include "QXUIController.h"
#include "TagAccess.h"
#include "twain/CustomCapabilities.h"
#include "twain/Twain.h"
#include "ui/ViewTag.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStandardItemModel>

#include <cmath>

using namespace qxds::ui::kit;
using qx::foundation::Value;
namespace custom = qx::twain::custom;

namespace qxds::ui {

namespace extra {

// Carries settings between the scanner's capabilities and the controls of the preference palette,
// the double-feed sheet and the information and maintenance panels. Build methods make the widgets
// once and tie them to change handlers by tag; update methods copy capabilities into controls,
// change methods copy them back, and sync methods work out what is enabled. The palette and the
// double-feed controls write as they are changed, while the sheet writes on OK and the maintenance
// panel when it closes. The panels read the scanner information held by the controller, so it has
// to be replaced before they are refreshed.
int MaxPosition(uint32_t maxScanLength) {
    // Never below 0: a scanner that reports no length gives empty fields.
    const double mm = std::round(static_cast<double>(maxScanLength) / 1000.0) - 1.0;
    // Lengths are in thousandths of a millimetre: 355600 rounds to 356 and gives 355, the last
    // whole millimetre inside the page. A length of 0 gives -1, raised to 0.
    return std::max(0, static_cast<int>(std::trunc(mm)));
}
// The number of digits the greatest position needs: 3000000 allows up to 2999, which takes four,
// while 1000000 allows 999, which takes three.
int FieldLength(uint32_t maxScanLength) {
    return maxScanLength >= 3'000'000 ? 4 : 3;
}
// Sorts any length into the three rows of the maintenance panel: 2000000 lands in row 1, and an
// unknown length of 0 in row 0.
int LengthRow(uint32_t length) {
    return length < 1'000'000 ? 0 : length < 3'000'000 ? 1 : 2;
}
// Gives one length per row, so a length between two of them does not survive the way through
// LengthRow and back. A row other than 1 or 2 gives the shortest.
uint32_t RowLength(int row) {
    return row == 2 ? 3'000'000 : row == 1 ? 1'000'000 : 355'600;
}
int ScalingSteps(double factor) {
    return static_cast<int>(std::trunc((factor + 0.001) * 1000.0)) - 1000;
}
// A step is a thousandth of the factor, or a tenth of a percent: 5 gives 1.005 and -50 gives 0.95.
double ScalingFactor(int steps) {
    return (steps + 1000) / 1000.0;
}

} // namespace extra

namespace {

// A missing entry or one that is no number reads as 0; the length helpers above turn that into
// position 0 and row 0.
uint32_t InfoNumber(const qx::foundation::DictionaryRef& info, const char* key) {
    const Value v = qx::foundation::lookup(info, key);
    return v.isNumber() ? static_cast<uint32_t>(v.intValue()) : 0;
}

// The radio rows 0, 1 and 2 stand for the capability's values 0, 2 and 3. Any other value, 1
// included, is shown as row 0.
int ManualFeedPosition(int32_t value) {
    return value == 2 ? 1 : value == 3 ? 2 : 0;
}
// The way back; no selected row writes 0, just as row 0 does.
int32_t ManualFeedValue(int position) {
    return position == 1 ? 2 : position == 2 ? 3 : 0;
}

QComboBox* DoubleFeedPopup(QWidget* view) {
    return qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(view, 412));
}

} // namespace

void CPaletteSet::buildPreferencePalette() {
    auto* palette = new ComKelvarDevicesQxT72FKeyPanel;
    palette->setObjectName("QXUIPreferencePalette");
    palette->setWindowTitle(Text("PreferencePaletteTitle"));
    auto* layout = new QVBoxLayout(palette);
    // Each Group call points this at the new group's rows, so the lines of a group must follow
    // their own call and precede the next.
    QBoxLayout* rows = nullptr;
    QWidget* feeding = Group(palette, "FeedingGroup", &rows);
    rows->addWidget(CheckBox(feeding, 400, "FeederJamless"));
    // The order of the rows is the one ManualFeedPosition and ManualFeedValue count on.
    auto* manual = RadioMatrix(feeding, 420, {"ManualFeed Off", "ManualFeed Continuous", "ManualFeed Wait"});
    rows->addWidget(manual);
    auto* wait = new QHBoxLayout;
    auto* seconds = new QSpinBox(feeding);
    seconds->setRange(0, 99);
    qx::ui::setTag(seconds, 422);
    wait->addWidget(seconds);
    wait->addWidget(Label(feeding, 423, QString()), 1);
    rows->addLayout(wait);
    rows->addWidget(CheckBox(feeding, 193, "ThinPaper"));
    rows->addWidget(CheckBox(feeding, 194, "NonSeparationFeed"));
    layout->addWidget(feeding);
    // Trimming, feeding-direction rotation and skew detection sit in groups
    // of their own, which this scanner does without.
    QWidget* trimming = Group(palette, nullptr, &rows);
    rows->addWidget(CheckBox(trimming, 401, "Trimming"));
    layout->addWidget(trimming);
    QWidget* rotate = Group(palette, nullptr, &rows);
    rows->addWidget(OnFirstSwitch(rotate, 190));
    layout->addWidget(rotate);
    QWidget* skew = Group(palette, nullptr, &rows);
    rows->addWidget(CheckBox(skew, 192, "SkewDetect"));
    layout->addWidget(skew);
    QWidget* measure = Group(palette, "MeasureGroup", &rows);
    // The items' numbers equal their positions, so the unit reads the same whichever of the two is
    // used.
    Row(rows, "Unit", Popup(measure, 187, {{"Unit Pixel", 0}, {"Unit Inch", 1}, {"Unit Millimeter", 2}}));
    auto* margin = new QSpinBox(measure);
    margin->setRange(-2400, 2400);
    qx::ui::setTag(margin, 188);
    Row(rows, "Margin", margin);
    layout->addWidget(measure);
    mPreferencePalette = palette;
    // Tied once all controls exist. A new control needs its tag here as well as a case in
    // changePreferenceControl.
    for (int tag : {400, 401, 420, 422, 187, 188, 190, 192, 193, 194})
        OnChange(palette, tag, [this, tag] { changePreferenceControl(tag); });
}

// Makes three windows without a parent, each kept for reuse. Tags repeat among them, 1 being the
// OK button in all three, so a lookup must start from the right window.
void CPaletteSet::buildExtraPanels() {
    // The double-feed sheet.
    auto* sheet = new QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    sheet->setWindowTitle(Text("DetectDoubleFeed Setting"));
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(CheckBox(sheet, 1000, "SeparationRetry"));
    // Each field's hint has the next tag up; openDoubleFeedSettingSheet fills both.
    for (const auto& [field, hint, key] :
         {std::tuple{1001, 1002, "DfdStart"}, std::tuple{1003, 1004, "DfdEnd"}}) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(Text(key), sheet));
        auto* typed = new ComKelvarDevicesQxT72FTextField(sheet);
        typed->setFixedWidth(60);
        qx::ui::setTag(typed, field);
        line->addWidget(typed);
        line->addWidget(Label(sheet, hint, QString()), 1);
        layout->addLayout(line);
        // The tag is copied under a name of its own, because a structured binding cannot be
        // captured directly before C++20.
        OnChange(sheet, field, [this, tag = field] { changeDetectDoubleFeedSettingPanelControls(tag); });
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PushButton(sheet, 2, "Cancel"));
    buttons->addWidget(PushButton(sheet, 1, "OK"));
    layout->addLayout(buttons);
    // Both buttons end the sheet in the same way; the code alone decides later whether its values
    // are taken over.
    for (int tag : {1, 2})
        OnChange(sheet, tag, [this, tag] { exitPanel(mDoubleFeedPanel, tag); });
    mDoubleFeedPanel = sheet;

    // The scanner's information.
    auto* info = new QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    info->setWindowTitle(Text("ScannerInfoTitle"));
    auto* grid = new QVBoxLayout(info);
    // 456 is left out of the list because it belongs to the maintenance button below.
    for (const auto& [tag, key] : {std::pair{450, "InfoScannerName"}, std::pair{451, "InfoDriverVersion"},
                                   std::pair{452, "InfoScannerVersion"}, std::pair{453, "InfoTotalScanCount"},
                                   std::pair{454, "InfoRollerCount"}, std::pair{455, "InfoPadCount"},
                                   std::pair{457, "InfoCardScanCount"}}) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(Text(key), info));
        line->addStretch();
        line->addWidget(Label(info, tag, QString()));
        grid->addLayout(line);
    }
    auto* infoButtons = new QHBoxLayout;
    infoButtons->addWidget(PushButton(info, 456, "MaintenanceButton"));
    infoButtons->addStretch();
    infoButtons->addWidget(PushButton(info, 1, "OK"));
    grid->addLayout(infoButtons);
    // Opens from inside the run of the information panel, so the two panels run nested and closing
    // this one leads back to the other.
    OnChange(info, 456, [this] { showMaintenancePanel(); });
    OnChange(info, 1, [this] { exitPanel(mInfoPanel, 1); });
    mInfoPanel = info;

    // Maintenance.
    auto* care = new QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    care->setWindowTitle(Text("MaintenanceTitle"));
    auto* lines = new QVBoxLayout(care);
    auto* head = new QHBoxLayout;
    head->addWidget(Label(care, 462, QString()));
    head->addWidget(new QLabel(Text("MaintenanceHint"), care), 1);
    lines->addLayout(head);
    for (const auto& [count, reset, key] :
         {std::tuple{460, 464, "InfoRollerCount"}, std::tuple{461, 465, "InfoPadCount"}}) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(Text(key), care));
        line->addStretch();
        line->addWidget(Label(care, count, QString()));
        line->addWidget(PushButton(care, reset, "ResetCounter"));
        lines->addLayout(line);
        // The two reset buttons share one handler; the tag is turned into the choice between pad
        // and roller here.
        OnChange(care, reset, [this, pad = reset == 465] { resetRollerCounter(pad); });
    }
    QBoxLayout* rows = nullptr;
    QWidget* length = Group(care, "MaxScanLengthGroup", &rows);
    // The rows must keep the order of LengthRow and RowLength.
    rows->addWidget(RadioMatrix(length, 466, {"MaxScanLength 14in", "MaxScanLength 1m", "MaxScanLength 3m"}));
    auto* text = new QPlainTextEdit(length);
    text->setObjectName("MaintenanceTextView");
    text->setReadOnly(true);
    text->setFixedHeight(60);
    rows->addWidget(text);
    lines->addWidget(length);
    QWidget* scaling = Group(care, "VerticalScalingGroup", &rows);
    auto* scale = new QHBoxLayout;
    auto* percent = new ComKelvarDevicesQxT72FTextField(scaling);
    percent->setFixedWidth(60);
    qx::ui::setTag(percent, 467);
    scale->addWidget(percent);
    scale->addWidget(new QLabel("%", scaling));
    auto* steps = new QSpinBox(scaling);
    // In tenths of a percent, so the range is -5.0 to 5.0 percent as shown in the field beside it.
    steps->setRange(-50, 50);
    qx::ui::setTag(steps, 468);
    scale->addWidget(steps);
    scale->addStretch();
    rows->addLayout(scale);
    lines->addWidget(scaling);
    auto* careButtons = new QHBoxLayout;
    careButtons->addStretch();
    careButtons->addWidget(PushButton(care, 1, "OK"));
    lines->addLayout(careButtons);
    OnChange(care, 466, [this] { changeMaxScanLength(); });
    OnChange(care, 467, [this] { changeVerticalScalingControlValue(467); });
    // The signal comes for a value set in code as well as for one entered by hand, unless signals
    // are blocked, so the percent field can follow both.
    QObject::connect(steps, &QSpinBox::valueChanged, steps,
                     [this](int) { changeVerticalScalingControlValue(468); });
    OnChange(care, 1, [this] { exitPanel(mMaintenancePanel, 1); });
    mMaintenancePanel = care;
}

// Removes the groups this scanner does without, fills in the values and syncs last, since syncing
// reads the controls' values to decide what is enabled.
void CPaletteSet::initExtraSettingUI() {
    QWidget* p = mPreferencePalette;
    removeGroupOf(p, 401);
    if (QWidget* manual = qx::ui::itemInViewFromTag(p, 420)) {
        // Checks that the matrix still sits in a group directly on the palette. That group is then
        // fixed in height, so it does not stretch into spare room.
        if (manual->parentWidget() != nullptr && manual->parentWidget()->parentWidget() == p)
            manual->parentWidget()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    removeGroupOf(p, 190);
    removeGroupOf(p, 192);
    // The pop-up needs its items before the next call can select one by its number.
    buildDoubleFeedControls();
    updateDoubleFeedControls();
    Put(p, 400, capS(custom::CCAP_KDI_FEEDER_JAMLESS));
    Put(p, 401, capS(custom::CCAP_KDIM_TRIMMING));
    // Reversed on purpose of the control's order: position 0 means on and 1 means off.
    // changePreferenceControl turns it round again when writing.
    Put(p, 190, capS(custom::CCAP_KDI_ROTATEFEEDINGDIRECTION) != 0 ? 0 : 1);
    SetMatrixRow(p, 420, ManualFeedPosition(capS(custom::CCAP_KDI_MANUALFEED)));
    Put(p, 422, capS(custom::CCAP_KDI_AUTOSTARTDELAY));
    Put(p, 192, capS(custom::CCAP_KDI_SKEWDETECT));
    Put(p, 193, capS(custom::CCAP_KDI_THINPAPER));
    Put(p, 194, capS(custom::CCAP_KDI_NONSEPARATIONFEED));
    updateUnitControls();
    updateMarginControls();
    syncExtraSettingUI();
    syncPreferencePalette();
}

void CPaletteSet::updateUnitControls() {
    Put(mPreferencePalette, 187, capS(custom::CCAP_KDIM_UNIT));
}

void CPaletteSet::updateMarginControls() {
    Put(mPreferencePalette, 188, capS(custom::CCAP_KDI_MARGINLENGTH));
}

void CPaletteSet::syncExtraSettingUI() {
    const bool a = !hasImage();
    // Box 411 exists in both views, so the one in the view now shown is set. In simple mode the
    // rest is left alone.
    SetItemEnabled(current(), 411, a);
    if (simple())
        return;
    // The method can be chosen only while detection is checked, and not while there is an image.
    SetItemEnabled(advancedView(), 412, a && GetItemIntValue(advancedView(), 411) == 1);
    SetItemEnabled(advancedView(), 605, a);
    SetItemEnabled(advancedView(), 606, a);
}

void CPaletteSet::syncPreferencePalette() {
    QWidget* p = mPreferencePalette;
    const bool a = !hasImage();
    for (int tag : {400, 187, 190, 192, 193, 194})
        SetItemEnabled(p, tag, a);
    SetMatrixEnabled(p, 420, a);
    // Page size detection drives two controls in opposite ways: trimming needs it on, the margin
    // needs it off along with deskew and folding.
    const bool detect = capS(custom::CCAP_KDI_DETECTPAGESIZE) != 0;
    SetItemEnabled(p, 401, a && detect);
    // The waiting time applies to the third manual feed row alone, the one that stands for value
    // 3.
    SetItemEnabled(p, 422, a && MatrixRow(p, 420) == 2);
    SetItemEnabled(p, 188,
                   a && !detect && capS(custom::CCAP_KDI_DESKEW) == 0 &&
                       capS(custom::CCAP_KDI_FOLDLARGESIZE) == 0);
    // After all the controls above, because the labels copy the enabled state of the controls they
    // belong to.
    ComKelvarDevicesQxT72FStaticTextField::syncStaticTextInView(p);
    // Takes the seconds from the spin box, so whoever sets 422 in code has to sync afterwards for
    // the text to agree.
    SetItemString(p, 423, Format("WaitTimeSecond", {static_cast<int64_t>(GetItemIntValue(p, 422))}));
}

void CPaletteSet::changePreferenceControl(int tag) {
    QWidget* p = mPreferencePalette;
    switch (tag) {
    case 400:
        setS(custom::CCAP_KDI_FEEDER_JAMLESS, GetItemIntValue(p, 400));
        break;
    case 401:
        setS(custom::CCAP_KDIM_TRIMMING, GetItemIntValue(p, 401));
        break;
    case 190:
        setS(custom::CCAP_KDI_ROTATEFEEDINGDIRECTION, GetItemIntValue(p, 190) == 0 ? 1 : 0);
        break;
    case 192:
        setS(custom::CCAP_KDI_SKEWDETECT, GetItemIntValue(p, 192));
        break;
    case 193:
        setS(custom::CCAP_KDI_THINPAPER, GetItemIntValue(p, 193));
        break;
    case 194:
        setS(custom::CCAP_KDI_NONSEPARATIONFEED, GetItemIntValue(p, 194));
        break;
    case 420:
        setS(custom::CCAP_KDI_MANUALFEED, ManualFeedValue(MatrixRow(p, 420)));
        // The new row decides whether the waiting time can be edited.
        syncPreferencePalette();
        break;
    case 422:
        setS(custom::CCAP_KDI_AUTOSTARTDELAY, GetItemIntValue(p, 422));
        syncPreferencePalette();
        break;
    case 187:
    case 188:
        if (tag == 187)
            setS(custom::CCAP_KDIM_UNIT, GetItemIntValue(p, 187));
        else
            setS(custom::CCAP_KDI_MARGINLENGTH, GetItemIntValue(p, 188));
        // Unit and margin both bear on the area selection, which is refreshed after the capability
        // is written. The hook may be unset.
        if (hooks.syncAreaSelectionUI)
            hooks.syncAreaSelectionUI();
        syncPreferencePalette();
        break;
    default:
        // Leaves before the favourites are told, so a tag that wrote nothing does not count as a
        // change.
        return;
    }
    changeFavoriteControls();
}

void CPaletteSet::showHidePreferencePalette() {
    toggle(mPreferencePalette);
}

// --- double feed ------------------------------------------------------------------------------

void CPaletteSet::buildDoubleFeedControls() {
    const bool uss = qx::foundation::lookup(mController.scannerInfo(), "SupportDfdByUSS").boolValue();
    // The simple view's box switches the ultrasonic method alone, so it is of no use without that
    // sensor.
    SetItemHidden(simpleView(), 411, !uss);
    QComboBox* popup = DoubleFeedPopup(advancedView());
    // Clearing and filling moves the selection; unblocked, those signals could write half-built
    // choices to the scanner settings.
    const QSignalBlocker quiet(popup);
    popup->clear();
    // Numbers 1 to 3 are bits, 1 for ultrasonic and 2 for length. 4 marks the separator and 5
    // opens the sheet. Without the sensor, length stands at position 0 but keeps number 2, so
    // methods must be found by number and not by position.
    if (uss) {
        popup->addItem(Text("DetectDoubleFeed UltraSonic"), 1);
        popup->addItem(Text("DetectDoubleFeed Length"), 2);
        popup->addItem(Text("DetectDoubleFeed UltraSonic&Length"), 3);
        popup->insertSeparator(popup->count());
        popup->setItemData(popup->count() - 1, 4);
        popup->addItem(Text("DetectDoubleFeed Setting"), 5);
    } else {
        popup->addItem(Text("DetectDoubleFeed Length"), 2);
    }
}

void CPaletteSet::updateDoubleFeedControls() {
    const int32_t uss = capS(custom::CCAP_KDI_DETECTDBLFEED_ULTRASONIC) != 0 ? 1 : 0;
    const int32_t length = capS(custom::CCAP_KDI_DETECTDBLFEED_LENGTH) != 0 ? 1 : 0;
    Put(simpleView(), 411, uss);
    // Length alone gives 2, ultrasonic alone 1 and both 3, matching the numbers of the pop-up's
    // items.
    const int method = (length << 1) | uss;
    Put(advancedView(), 411, method != 0 ? 1 : 0);
    QComboBox* popup = DoubleFeedPopup(advancedView());
    const QSignalBlocker quiet(popup);
    // With no method the selection is cleared. A method the pop-up does not offer is not found
    // either, which gives the same -1.
    popup->setCurrentIndex(method != 0 ? popup->findData(method) : -1);
    // Called for its side effect on the settings item; the answer is not needed here.
    isDoubleFeedSettingItemEnabled();
}

// Also greys or enables the settings item to match the answer, though it is const: the change is
// to the pop-up's model. Methods 1 and 3 carry the ultrasonic bit, method 2 does not.
bool CPaletteSet::isDoubleFeedSettingItemEnabled() const {
    QComboBox* popup = DoubleFeedPopup(advancedView());
    const bool ultrasonic = (GetMenuItemIntValue(advancedView(), 412) & 1) == 1;
    if (auto* model = qobject_cast<QStandardItemModel*>(popup->model())) {
        const int at = popup->findData(5);
        // Without the sensor the pop-up has no settings item, and the search gives -1.
        if (at >= 0)
            model->item(at)->setEnabled(ultrasonic);
    }
    return ultrasonic;
}

void CPaletteSet::changeDoubleFeedControls(int tag) {
    const int t = GetMenuItemIntValue(advancedView(), 412);
    // The settings item is an action and no method. The selection it leaves on the pop-up is put
    // right when the sheet ends.
    if (!simple() && tag == 412 && t == 5) {
        openDoubleFeedSettingSheet();
        changeFavoriteControls();
        return;
    }
    if (simple()) {
        if (tag == 411)
            setS(custom::CCAP_KDI_DETECTDBLFEED_ULTRASONIC, GetItemIntValue(simpleView(), 411));
    } else if (tag == 411 && GetItemIntValue(advancedView(), 411) == 0) {
        // Unchecking the box switches off both methods, whichever the pop-up shows.
        setS(custom::CCAP_KDI_DETECTDBLFEED_ULTRASONIC, 0);
        setS(custom::CCAP_KDI_DETECTDBLFEED_LENGTH, 0);
    } else {
        // Switched on without a method shown: the first the scanner offers.
        int method = t;
        // Nothing selected reads as -1, and neither that nor the numbers above 3 name a method.
        // The first item's number is then taken: 1 with the sensor, 2 without.
        if (method <= 0 || method > 3) {
            method = DoubleFeedPopup(advancedView())->itemData(0).toInt();
            Put(advancedView(), 412, 0);
        }
        // Takes the number apart again: 2 writes 0 for ultrasonic and 1 for length.
        setS(custom::CCAP_KDI_DETECTDBLFEED_ULTRASONIC, method & 1);
        setS(custom::CCAP_KDI_DETECTDBLFEED_LENGTH, (method >> 1) & 1);
    }
    isDoubleFeedSettingItemEnabled();
    // After the controls have settled, as it reads the box to enable the pop-up.
    syncExtraSettingUI();
    changeFavoriteControls();
}

void CPaletteSet::openDoubleFeedSettingSheet() {
    QWidget* s = mDoubleFeedPanel;
    const uint32_t maxLength = InfoNumber(mController.scannerInfo(), "MaxScanLength");
    // Worked out at each opening, since the maintenance panel can change the greatest length in
    // the meantime.
    const int limit = extra::MaxPosition(maxLength);
    for (int hint : {1002, 1004})
        SetItemString(s, hint, Format("maxSize", {static_cast<int64_t>(limit)}));
    for (int field : {1001, 1003}) {
        auto* typed = dynamic_cast<ComKelvarDevicesQxT72FTextField*>(qx::ui::itemInViewFromTag(s, field));
        typed->setValidCharsInString("0123456789");
        typed->setValidLength(extra::FieldLength(maxLength));
    }
    Put(s, 1000, capS(custom::CCAP_KDI_SEPARATIONRETRY));
    // Stored positions may come from a longer setting: 2999 becomes 355 once the length is 355600.
    // These two members are the sheet's working copy and reach the capabilities only on OK.
    mDfdStart = std::min(capS(custom::CCAP_KDI_DFDINDIFFERENT_START_POSOFY), limit);
    mDfdEnd = std::min(capS(custom::CCAP_KDI_DFDINDIFFERENT_END_POSOFY), limit);
    SetItemString(s, 1001, QString::number(mDfdStart));
    SetItemString(s, 1003, QString::number(mDfdEnd));
    detectDoubleFeedSettingSheetDidEnd(runPanel(s, mainWindow()));
}

// Keeps start <= end <= limit. With 100 and 200, typing 250 as the start moves the end to 250 too;
// typing 50 as the end then gives 250, as the end cannot go below the start.
void CPaletteSet::changeDetectDoubleFeedSettingPanelControls(int tag) {
    QWidget* s = mDoubleFeedPanel;
    const int limit = extra::MaxPosition(InfoNumber(mController.scannerInfo(), "MaxScanLength"));
    int v = std::min(GetItemIntValue(s, tag), limit);
    if (tag == 1001) {
        if (v > mDfdEnd) {
            mDfdEnd = v;
            SetItemString(s, 1003, QString::number(v));
        }
        mDfdStart = v;
    } else if (tag == 1003) {
        v = std::max(v, mDfdStart);
        mDfdEnd = v;
    } else {
        return;
    }
    // The corrected number is written back into the field being edited; blocked, so that this does
    // not call the handler again.
    const QSignalBlocker quiet(qx::ui::itemInViewFromTag(s, tag));
    SetItemString(s, tag, QString::number(v));
}

void CPaletteSet::detectDoubleFeedSettingSheetDidEnd(int code) {
    QWidget* s = mDoubleFeedPanel;
    if (code == 1) {
        // Reads both fields once more, so that the last typed text is limited as well. The start
        // goes first, because the end is checked against it.
        changeDetectDoubleFeedSettingPanelControls(1001);
        changeDetectDoubleFeedSettingPanelControls(1003);
        setS(custom::CCAP_KDI_SEPARATIONRETRY, GetItemIntValue(s, 1000));
        setS(custom::CCAP_KDI_DFDINDIFFERENT_START_POSOFY, mDfdStart);
        setS(custom::CCAP_KDI_DFDINDIFFERENT_END_POSOFY, mDfdEnd);
    }
    // Runs after a cancel too: the pop-up still stands on the settings item and has to return to
    // the method in force.
    updateDoubleFeedControls();
}

// --- scanner information and maintenance ------------------------------------------------------

void CPaletteSet::showDeviceNotFoundError() {
    warn("Device Not Found Message", "Device Not Found Info");
}

void CPaletteSet::updateScannerInformationPanelControls() {
    const qx::foundation::DictionaryRef& info = mController.scannerInfo();
    QWidget* p = mInfoPanel;
    // Takes text as it is and turns a number into text; a missing entry leaves the line empty.
    auto text = [&](const char* key) {
        const Value v = qx::foundation::lookup(info, key);
        if (v.string() != nullptr)
            return QString::fromStdString(*v.string());
        return v.isNumber() ? QString::number(v.intValue()) : QString();
    };
    SetItemString(p, 450, text("ScannerName"));
    // The one line that comes from this module's build and not from the scanner.
    SetItemString(p, 451, QStringLiteral(QXDS_MODULE_VERSION));
    SetItemString(p, 452, text("ScannerVersion"));
    SetItemString(p, 453, text("TotalScanCount"));
    SetItemString(p, 454, text("RollerCount"));
    SetItemString(p, 455, text("PadCount"));
    SetItemString(p, 457, text("TotalCardScanCount"));
}

void CPaletteSet::showScannerInformationPanel() {
    // Asked of the scanner anew at each opening. If it does not answer, the panel stays closed and
    // the information held before is kept.
    qx::foundation::DictionaryRef info = mController.getScannerInfo();
    if (!info) {
        showDeviceNotFoundError();
        return;
    }
    mController.mScannerInfo = info;
    updateScannerInformationPanelControls();
    runPanel(mInfoPanel, mainWindow());
}

void CPaletteSet::showMaintenancePanel() {
    auto* icon = qobject_cast<QLabel*>(qx::ui::itemInViewFromTag(mMaintenancePanel, 462));
    icon->setPixmap(createAlertIcon(QSize(32, 32), false));
    // False loads the scanner's own values, dropping whatever an earlier run left in the controls.
    updateMaintenancePanelControls(false);
    runPanel(mMaintenancePanel, mInfoPanel);
    // Runs once the panel has closed, with the controls still holding the choices; this is where
    // they are sent to the scanner.
    exitMaintenancePanel();
}

// With keep, the length row and the scaling step stay as the user left them. A counter reset
// refreshes the panel midway, and choices not yet sent would otherwise be lost.
void CPaletteSet::updateMaintenancePanelControls(bool keep) {
    QWidget* p = mMaintenancePanel;
    const qx::foundation::DictionaryRef& info = mController.scannerInfo();
    const bool a = !hasImage();
    auto* text = p->findChild<QPlainTextEdit*>("MaintenanceTextView");
    text->setPlainText(Text("LongDocumentMode Info"));
    SetItemString(p, 460, QString::number(InfoNumber(info, "RollerCount")));
    SetItemString(p, 461, QString::number(InfoNumber(info, "PadCount")));
    SetItemEnabled(p, 464, a);
    SetItemEnabled(p, 465, a);
    if (!keep)
        SetMatrixRow(p, 466, extra::LengthRow(InfoNumber(info, "MaxScanLength")));
    // After the row has been set, since the note is enabled according to the row.
    changeMaxScanLength();
    SetMatrixEnabled(p, 466, a);
    int n = GetItemIntValue(p, 468);
    if (!keep)
        n = extra::ScalingSteps(qx::foundation::lookup(info, "VerticalScalingControlValue").doubleValue());
    auto* percent = dynamic_cast<ComKelvarDevicesQxT72FTextField*>(qx::ui::itemInViewFromTag(p, 467));
    percent->setValidCharsInString("0123456789.,-");
    // Four characters are enough for the longest value, "-5.0".
    percent->setValidLength(4);
    Put(p, 468, n);
    // The step is shown as a percentage with one decimal: 12 gives "1.2".
    SetItemString(p, 467, QString::asprintf("%.01f", n / 10.0));
    SetItemEnabled(p, 467, a);
    SetItemEnabled(p, 468, a);
    ComKelvarDevicesQxT72FStaticTextField::syncStaticTextInView(p);
}

void CPaletteSet::changeVerticalScalingControlValue(int tag) {
    QWidget* p = mMaintenancePanel;
    if (tag == 467) {
        QString typed = GetItemString(p, 467).value_or(QString());
        typed.replace(',', '.');
        // Digits past the first decimal are cut off: 1.25 gives 12.
        Put(p, 468, static_cast<int>(std::trunc(typed.toDouble() * 10.0)));
    }
    // Read back from the spin box, so the text shows what was kept: a typed 7 asks for 70, the box
    // holds 50 and the field says "5.0".
    SetItemString(p, 467, QString::asprintf("%.01f", GetItemIntValue(p, 468) / 10.0));
}

void CPaletteSet::changeMaxScanLength() {
    auto* text = mMaintenancePanel->findChild<QPlainTextEdit*>("MaintenanceTextView");
    // Enables the note on long documents for the two longer rows. Choosing a row sends nothing;
    // exitMaintenancePanel does that.
    const bool on = !hasImage() && MatrixRow(mMaintenancePanel, 466) != 0;
    text->setEnabled(on);
    text->setTextInteractionFlags(on ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    if (!on) {
        // A greyed note would otherwise keep its highlighted text.
        QTextCursor cursor = text->textCursor();
        cursor.clearSelection();
        text->setTextCursor(cursor);
    }
}

void CPaletteSet::resetRollerCounter(bool pad) {
    SAlert alert;
    alert.message = Text("ResetRollerCounter");
    alert.buttons = {Text("OK"), Text("Cancel")};
    alert.returnKey = 1;
    if (runAlert(alert) != 1)
        return;
    if (!mController.clearRollerCount(pad)) {
        showDeviceNotFoundError();
        return;
    }
    // The counts on the panel come from the scanner information, so it is fetched again after
    // clearing.
    qx::foundation::DictionaryRef info = mController.getScannerInfo();
    if (!info) {
        showDeviceNotFoundError();
        return;
    }
    mController.mScannerInfo = info;
    // The exchange notice shows again at the next limit.
    RemoveStored(pad ? "PadExchangeMessageNotDisplayed" : "RollerExchangeMessageNotDisplayed");
    updateMaintenancePanelControls(true);
}

void CPaletteSet::exitMaintenancePanel() {
    QWidget* p = mMaintenancePanel;
    // Holds its own reference to the information, so the comparisons below keep using the same
    // values even if the controller's is replaced.
    const qx::foundation::DictionaryRef info = mController.scannerInfo();
    const int n = GetItemIntValue(p, 468);
    bool changed = false;
    if (n != extra::ScalingSteps(qx::foundation::lookup(info, "VerticalScalingControlValue").doubleValue())) {
        changed = true;
        // A failure here ends the method, so a new length chosen in the same run is not sent
        // either.
        if (!mController.setVerticalScalingControlValue(extra::ScalingFactor(n))) {
            updateScannerInformationPanelControls();
            showDeviceNotFoundError();
            return;
        }
    }
    const int row = MatrixRow(p, 466);
    // Rows are compared, not lengths: a scanner set to 2000000 shows row 1 and is left at that
    // unless another row is chosen.
    if (row != extra::LengthRow(InfoNumber(info, "MaxScanLength"))) {
        changed = true;
        const uint32_t length = extra::RowLength(row);
        if (!mController.setMaxScanLength(length)) {
            updateScannerInformationPanelControls();
            showDeviceNotFoundError();
            return;
        }
        // Turns thousandths of a millimetre into 1200ths of an inch: 355600 * 6 / 127 = 16800,
        // which is 14 inches. The whole-number division drops the fraction, so 1000000 gives
        // 47244.
        setF(ICAP_PHYSICALHEIGHT, static_cast<float>(static_cast<uint64_t>(length) * 6 / 127));
        // The new height must be set first. The paper sizes are then rebuilt, and the scan area is
        // reset after them.
        if (hooks.rebuildPaperSizes)
            hooks.rebuildPaperSizes();
        if (hooks.resetScanArea)
            hooks.resetScanArea();
        if (capS(custom::CCAP_KDIM_PAPERSIZE) == -1 && hooks.decideScanArea)
            hooks.decideScanArea();
    }
    // With nothing sent, the scanner is not asked again.
    if (!changed) {
        updateScannerInformationPanelControls();
        return;
    }
    // Fetched again so that the panel shows what the scanner now reports and not what was asked
    // for. Without an answer the old information stays, and the error comes after the refresh.
    qx::foundation::DictionaryRef fresh = mController.getScannerInfo();
    if (fresh)
        mController.mScannerInfo = fresh;
    updateScannerInformationPanelControls();
    if (!fresh)
        showDeviceNotFoundError();
}

} // namespace qxds::ui
