/*
 * Runs two window-modal sheets, one for page-type detection and one for the blank-page level. Each
 * is built on first use and then kept; showing it copies the pool's values into its controls and
 * opens it without waiting. When it closes, its finished signal leads to the matching DidEnd
 * function, which writes the controls back to the pool on OK alone. In between, edits live just in
 * the controls, so a cancelled sheet is reloaded from the pool the next time it is shown.
 */
#include "BasicSheets.h"

#include "AccessFunctions.h"
#include "FStaticTextField.h"
#include "PanelControls.h"
#include "PanelLinks.h"
#include "QXUIController.h"
#include "TagAccess.h"
#include "twain/CustomCapabilities.h"
#include "ui/ViewTag.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace custom = qx::twain::custom;

namespace qxds::ui {

namespace {

// The second control of each pair shows the same value as a number.
constexpr int kPairOffset[][2] = {
    {kTagDetectThreshold, 167}, {kTagDetectAmount, 168}, {kTagTextBrightness, 164}, {kTagTextContrast, 166},
    {kTagGrayThreshold, 502},   {kTagGrayAmount, 503},   {kTagBlankLevel, 171},
};
// The marker images beside the text-enhancement controls.
constexpr int kMarkers[] = {205, 206, 215, 216};

// Ties a control to the capability it edits. The table below serves both loading and saving, so a
// row needs a control with that tag in the detection sheet.
struct SSheetValue {
    int tag;
    uint16_t id;
};
constexpr SSheetValue kDetectValues[] = {
    {kTagDetectThreshold, custom::CCAP_KDI_DETECTPAGETYPE_THRESHOLD},
    {kTagDetectAmount, custom::CCAP_KDI_DETECTPAGETYPE_AMOUNT},
    {kTagDetectMode, custom::CCAP_KDI_DETECTPAGETYPE_MODE},
    {kTagDetectBWMode, custom::CCAP_KDIM_DETECTPAGETYPE_BWMODE},
    {kTagTextBrightness, custom::CCAP_KDI_TEXTENHANCE_BRIGHTNESS},
    {kTagTextContrast, custom::CCAP_KDI_TEXTENHANCE_CONTRAST},
    {kTagGrayThreshold, custom::CCAP_KDI_DETECTPAGETYPE_GRAY_THRESHOLD},
    {kTagGrayAmount, custom::CCAP_KDI_DETECTPAGETYPE_GRAY_AMOUNT},
};

// Gives -1 for a tag without a number field, such as the two pop-ups; showDetectPageTypePanel
// checks for that.
int PairOf(int tag) {
    for (const auto& pair : kPairOffset)
        if (pair[0] == tag)
            return pair[1];
    return -1;
}

// A slider and a number that follow each other.
void AddPair(QFormLayout* form, QWidget* parent, int tag, const char* labelKey, int low, int high) {
    auto* row = new QHBoxLayout;
    auto* slider = new QSlider(Qt::Horizontal, parent);
    // Slider and number need the same range. If one clamped what the other sent, it would send the
    // clamped value back and change the first.
    slider->setRange(low, high);
    qx::ui::setTag(slider, tag);
    auto* number = new QSpinBox(parent);
    number->setRange(low, high);
    // The tag has to be listed in kPairOffset, or the number field would be tagged -1 and could
    // not be found.
    qx::ui::setTag(number, PairOf(tag));
    // The two connections do not loop: Qt emits valueChanged only when the value really changes,
    // so the echo stops after one step.
    QObject::connect(slider, &QSlider::valueChanged, number, &QSpinBox::setValue);
    QObject::connect(number, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    row->addWidget(slider, 1);
    row->addWidget(number);
    auto* label = new ComKelvarDevicesQxT72FStaticTextField(parent);
    label->setText(Text(labelKey));
    label->setRelatedControl(slider);
    form->addRow(label, row);
}

// An item's position in the list is its value, so the order of the keys is part of what gets
// stored.
QComboBox* AddChoice(QFormLayout* form, QWidget* parent, int tag, const char* labelKey,
                     std::initializer_list<const char*> items) {
    auto* popup = new QComboBox(parent);
    qx::ui::setTag(popup, tag);
    for (const char* key : items)
        popup->addItem(Text(key));
    auto* label = new ComKelvarDevicesQxT72FStaticTextField(parent);
    label->setText(Text(labelKey));
    label->setRelatedControl(popup);
    form->addRow(label, popup);
    return popup;
}

} // namespace

// The sheets are children of the main window and may already have gone with it; the guarded
// pointers are then null, and deleting null does nothing. Sheets still alive are removed here
// because their connections hold this.
BasicSheets::~BasicSheets() {
    delete mDetectPageTypePanel.data();
    delete mBlankSkipPanel.data();
}

QDialog* BasicSheets::makeSheet(const char* titleKey) {
    auto* sheet = new QDialog(c.mainWindow());
    sheet->setWindowTitle(Text(titleKey));
    // Blocks the main window alone while the sheet is open, and lets open() return at once.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setPalette(c.mainWindow()->palette());
    return sheet;
}

namespace {

void AddSheetButtons(QDialog* sheet, QVBoxLayout* layout) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto [tag, key] : {std::pair{int{kTagSheetCancel}, "Cancel"}, {int{kTagSheetOk}, "OK"}}) {
        auto* button = new QPushButton(Text(key), sheet);
        qx::ui::setTag(button, tag);
        button->setDefault(tag == kTagSheetOk);
        // The button's tag becomes the dialog's result and arrives in the finished handlers, which
        // compare it with kTagSheetOk and treat any other code as a cancel.
        QObject::connect(button, &QPushButton::clicked, [sheet, code = tag] { sheet->done(code); });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
}

} // namespace

QDialog* BasicSheets::detectPageTypePanel() {
    // The pointer is empty before the first use and again if the sheet was destroyed with its
    // parent, in which case a new one is built.
    if (mDetectPageTypePanel)
        return mDetectPageTypePanel;
    QDialog* sheet = makeSheet("DetectPageTypeTitle");
    sheet->setObjectName("QXUIDetectPageTypePanel");
    auto* layout = new QVBoxLayout(sheet);
    auto* form = new QFormLayout;
    // changeDetectPageTypePanelControls tests these positions as numbers: 0 all, 1 colour and
    // gray, 2 colour and black and white, 3 gray and black and white.
    auto* mode =
        AddChoice(form, sheet, kTagDetectMode, "DetectModeLabel",
                  {"DetectMode All", "DetectMode ColorGray", "DetectMode ColorBW", "DetectMode GrayBW"});
    AddPair(form, sheet, kTagDetectThreshold, "DetectThresholdLabel", 0, 4);
    AddPair(form, sheet, kTagDetectAmount, "DetectAmountLabel", 0, 4);
    AddPair(form, sheet, kTagGrayThreshold, "GrayThresholdLabel", 0, 4);
    AddPair(form, sheet, kTagGrayAmount, "GrayAmountLabel", 0, 4);
    auto* bw = AddChoice(form, sheet, kTagDetectBWMode, "DetectBWModeLabel",
                         {"ColorMode BW", "ColorMode ED", "ColorMode LUX2"});
    AddPair(form, sheet, kTagTextBrightness, "TextBrightnessLabel", 1, 255);
    AddPair(form, sheet, kTagTextContrast, "TextContrastLabel", 1, 255);
    layout->addLayout(form);
    // The markers of the text-enhancement controls: darker and lighter, lower and higher.
    auto* markers = new QHBoxLayout;
    for (int tag : kMarkers) {
        auto* marker = new QLabel(QStringLiteral("•"), sheet);
        qx::ui::setTag(marker, tag);
        markers->addWidget(marker);
    }
    markers->addStretch();
    layout->addLayout(markers);
    AddSheetButtons(sheet, layout);
    // Both pop-ups decide what is enabled, so either one triggers the same full recomputation.
    for (QComboBox* popup : {mode, bw})
        QObject::connect(popup, &QComboBox::activated, [this] { changeDetectPageTypePanelControls(); });
    QObject::connect(sheet, &QDialog::finished, [this](int code) { detectPageTypeSheetDidEnd(code); });
    mDetectPageTypePanel = sheet;
    return sheet;
}

QDialog* BasicSheets::blankSkipPanel() {
    if (mBlankSkipPanel)
        return mBlankSkipPanel;
    QDialog* sheet = makeSheet("BlankSkipTitle");
    sheet->setObjectName("QXUIBlankSkipPanel");
    auto* layout = new QVBoxLayout(sheet);
    auto* form = new QFormLayout;
    AddPair(form, sheet, kTagBlankLevel, "BlankLevelLabel", 0, 50);
    layout->addLayout(form);
    AddSheetButtons(sheet, layout);
    QObject::connect(sheet, &QDialog::finished, [this](int code) { blankSkipSheetDidEnd(code); });
    mBlankSkipPanel = sheet;
    return sheet;
}

void BasicSheets::showDetectPageTypePanel() {
    CCapPool* pool = c.settings();
    QDialog* sheet = detectPageTypePanel();
    if (pool == nullptr)
        return;
    // The number field is set along with the slider instead of relying on the signal, which stays
    // silent when the slider already has the value.
    for (const SSheetValue& v : kDetectValues) {
        const int value = GetCapSIntValue(pool, v.id);
        SetItemIntValue(sheet, v.tag, value);
        if (const int pair = PairOf(v.tag); pair >= 0)
            SetItemIntValue(sheet, pair, value);
    }
    // Has to come after the loop, since what is enabled depends on the two modes just loaded.
    changeDetectPageTypePanelControls();
    sheet->open();
}

void BasicSheets::changeDetectPageTypePanelControls() {
    QDialog* sheet = detectPageTypePanel();
    // Mode 0 enables the black-and-white choice and the gray controls, 1 neither, 2 the former
    // alone and 3 both. The text controls also need the third black-and-white item, position 2;
    // with mode 1 they stay off even if that item is selected.
    const int m = GetItemIntValue(sheet, kTagDetectMode);
    const int b = GetItemIntValue(sheet, kTagDetectBWMode);
    const bool withBW = m != 1;
    const bool text = withBW && b == 2;
    const bool gray = m == 0 || m > 2;
    SetItemEnabled(sheet, kTagDetectBWMode, withBW);
    for (int tag : {int{kTagTextBrightness}, int{kTagTextContrast}, 205, 206, 215, 216})
        SetItemEnabled(sheet, tag, text);
    // The number fields have tags of their own and must be switched separately, or they would
    // still move a disabled slider.
    for (int tag : {int{kTagTextBrightness}, int{kTagTextContrast}})
        SetItemEnabled(sheet, PairOf(tag), text);
    for (int tag : {int{kTagGrayThreshold}, int{kTagGrayAmount}}) {
        SetItemEnabled(sheet, tag, gray);
        SetItemEnabled(sheet, PairOf(tag), gray);
    }
    ComKelvarDevicesQxT72FStaticTextField::syncStaticTextInView(sheet);
}

void BasicSheets::detectPageTypeSheetDidEnd(int returnCode) {
    CCapPool* pool = c.settings();
    if (returnCode != kTagSheetOk || pool == nullptr)
        return;
    QDialog* sheet = detectPageTypePanel();
    // Disabled controls are saved too, so values that the current mode does not use are kept. The
    // sliders alone are read, as the number fields follow them.
    for (const SSheetValue& v : kDetectValues)
        SetCapSIntValue(pool, v.id, GetItemIntValue(sheet, v.tag));
    SPanelLinks::call(c.panelLinks().syncImageEnhanceUI);
    SPanelLinks::call(c.panelLinks().updateFavoriteControls);
}

void BasicSheets::showBlankSkipPanel() {
    CCapPool* pool = c.settings();
    QDialog* sheet = blankSkipPanel();
    // Without a pool the sheet has been built but is not opened.
    if (pool == nullptr)
        return;
    const int level = GetCapSIntValue(pool, custom::CCAP_KDI_BLANKSKIPSLICE3);
    SetItemIntValue(sheet, PairOf(kTagBlankLevel), level);
    SetItemIntValue(sheet, kTagBlankLevel, level);
    sheet->open();
}

void BasicSheets::blankSkipSheetDidEnd(int returnCode) {
    CCapPool* pool = c.settings();
    if (returnCode != kTagSheetOk || pool == nullptr)
        return;
    // Reads the slider, which holds the same level as its number field.
    SetCapSIntValue(pool, custom::CCAP_KDI_BLANKSKIPSLICE3,
                    GetItemIntValue(blankSkipPanel(), kTagBlankLevel));
    SPanelLinks::call(c.panelLinks().updateFavoriteControls);
}

} // namespace qxds::ui
