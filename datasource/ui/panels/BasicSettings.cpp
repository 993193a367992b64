/*
 * Connects the basic scan settings' controls with the capability pool that the controller holds in
 * mSettings. Where a menu's contents depend on the pool, a build function fills it, an update
 * function selects the item matching the pool, and a change function writes the choice back and
 * refreshes what depends on it. They run in that order, because the later step works on the menu
 * as the earlier one left it. Controls are looked up by tag in the current view, or in the image
 * palette for moiré reduction. Passing a null sender to a change function keeps the option sheets
 * closed.
 */
#include "BasicSettings.h"

#include "AccessFunctions.h"
#include "AreaSelection.h"
#include "BasicSheets.h"
#include "CustomPaperPanel.h"
#include "DataSourcePreferences.h"
#include "FStaticTextField.h"
#include "PanelControls.h"
#include "PanelLinks.h"
#include "QXUIController.h"
#include "TagAccess.h"
#include "twain/CustomCapabilities.h"
#include "twain/PascalString.h"
#include "ui/ViewTag.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include <cmath>

namespace custom = qx::twain::custom;
using qx::foundation::ArrayRef;
using qx::foundation::Value;

namespace qxds::ui {

namespace {

// The string capabilities' item sizes.
constexpr size_t kHalftoneSlotSize = 34;
// These names are both written to ICAP_HALFTONES and compared when it is read back, so a changed
// spelling would make settings stored earlier show as plain black and white.
constexpr const char* kHalftoneNone = "None";
constexpr const char* kHalftoneErrorDiffusion = "Error Diffusion";

// The resolutions offered, in dots per inch.
constexpr int kResolutions[] = {100, 150, 200, 240, 300, 400, 600};
// Moiré reduction: none, fast, fine; the fast one only below 300 dpi, the
// fine one up to 300.
constexpr int kMoireNone = 1, kMoireFast = 2, kMoireFine = 3;
// At exactly 300 dpi the fine reduction is still offered and the fast one is not;
// buildReduceMoireControls relies on that difference between < and <=.
constexpr int kMoireLimit = 300;

// One row of pool values for a colour-mode item. The rows are indexed directly by ColorModeTag, so
// their order has to follow that enum: tag 3, kColorTextEnhance, picks black and white, halftone
// "None" and text enhancement 1.
struct SPixelMode {
    uint32_t pixelType;
    const char* halftone; // null: left alone
    int textEnhance;      // -1: left alone
};
// What each colour-mode item writes (detection writes colour).
constexpr SPixelMode kColorModes[] = {
    {TWPT_RGB, nullptr, -1},     {TWPT_BW, kHalftoneNone, 0}, {TWPT_BW, kHalftoneErrorDiffusion, 0},
    {TWPT_BW, kHalftoneNone, 1}, {TWPT_GRAY, nullptr, -1},    {TWPT_RGB, nullptr, -1},
};

// Gives no size when a side is missing, not a number, not finite or negative; zero passes. The
// paper menu then disables the item, and changePaperSizeControls falls back to the scanner's
// physical size.
std::optional<QSizeF> PaperSizeOf(const Value& row) {
    const qx::foundation::DictionaryRef entry = row.dictionary();
    const Value w = qx::foundation::lookup(entry, "Width"), h = qx::foundation::lookup(entry, "Height");
    if (!w.isNumber() || !h.isNumber() || !std::isfinite(w.doubleValue()) ||
        !std::isfinite(h.doubleValue()) || w.doubleValue() < 0 || h.doubleValue() < 0)
        return std::nullopt;
    return QSizeF(w.doubleValue(), h.doubleValue());
}

// A row without a string under "Name" yields an empty name, which customPaperSize refuses to
// match.
std::string NameOf(const Value& row) {
    const Value name = qx::foundation::lookup(row.dictionary(), "Name");
    return name.string() != nullptr ? *name.string() : std::string();
}

// The tag is what the update and change functions later use to find the pop-up, so it has to be
// unique within the view. Items are left to the caller.
QComboBox* AddPopup(QFormLayout* form, QWidget* parent, int tag, std::string_view label) {
    auto* popup = new QComboBox(parent);
    qx::ui::setTag(popup, tag);
    auto* title = new ComKelvarDevicesQxT72FStaticTextField(parent);
    title->setText(Text(label));
    title->setRelatedControl(popup);
    form->addRow(title, popup);
    return popup;
}

} // namespace

// The controller is kept by reference and has to outlive this object.
BasicSettings::BasicSettings(ComKelvarDevicesQxT72QXUIController& controller) : c(controller) {}

// Defined here because the header only forward-declares BasicSheets and CustomPaperPanel, and
// destroying the unique_ptr members needs their full types.
BasicSettings::~BasicSettings() = default;

// Creation waits until a sheet is first asked for; afterwards the same object is returned for as
// long as this panel lives.
BasicSheets& BasicSettings::sheets() {
    if (!mSheets)
        mSheets = std::make_unique<BasicSheets>(c);
    return *mSheets;
}

CustomPaperPanel& BasicSettings::customPaperPanel() {
    if (!mCustomPaperPanel)
        mCustomPaperPanel = std::make_unique<CustomPaperPanel>(c);
    return *mCustomPaperPanel;
}

// Asked for anew on each use, since the controller has two setting views and the same tags can
// occur in both. The functions below therefore act on whichever view is current, not on the one a
// control was built for.
QWidget* BasicSettings::view() const {
    return c.currentView();
}

// Colour mode, paper size and scan side start empty, because their items depend on the pool and
// are filled by initBasicSettingUI. Resolution, feeding and skew method have fixed items and get
// them here.
void BasicSettings::buildControls(QWidget* view, QVBoxLayout* layout, bool advanced) {
    auto* group = new QGroupBox(Text("BasicSettingsGroup"), view);
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // QComboBox::activated fires for a user's choice but not for setCurrentIndex, so the update
    // functions can select items without triggering a write to the pool. The pop-up is passed as
    // sender, which marks the call as a user action. The lambda holds this, so the panel must
    // outlive the connected controls.
    auto connect = [this](QComboBox* popup, void (BasicSettings::*action)(QWidget*)) {
        QObject::connect(popup, &QComboBox::activated, [this, popup, action] { (this->*action)(popup); });
    };
    connect(AddPopup(form, group, kTagColorMode, "ColorModeLabel"), &BasicSettings::changeColorModeControls);
    connect(AddPopup(form, group, kTagPaperSize, "PaperSizeLabel"), &BasicSettings::changePaperSizeControls);
    QComboBox* resolution = AddPopup(form, group, kTagResolution, "ResolutionLabel");
    // The automatic item carries a negative tag, -300, and the others their dpi value.
    // changeResolutionControls tells them apart by the sign.
    resolution->addItem(Text("ResolutionAuto"), kResolutionAuto);
    for (int dpi : kResolutions)
        resolution->addItem(Text("ResolutionItem").replace("%d", QString::number(dpi)), dpi);
    connect(resolution, &BasicSettings::changeResolutionControls);
    connect(AddPopup(form, group, kTagScanSide, "ScanSideLabel"), &BasicSettings::changeScanSideControls);
    if (advanced) {
        // These items carry no data: their positions 0, 1 and 2 are the values, and must keep the
        // order of kOptions in changScanOptionControls.
        QComboBox* feeding = AddPopup(form, group, kTagFeedingOption, "FeedingLabel");
        for (const char* key : {"Feeding Batch", "Feeding Continuous", "Feeding OnePage"})
            feeding->addItem(Text(key));
        connect(feeding, &BasicSettings::changScanOptionControls);
    }
    auto* deskew = new QCheckBox(Text("DeskewCheck"), group);
    qx::ui::setTag(deskew, kTagDeskew);
    // The clicked signal is not emitted by setChecked, so updating the box from the pool does not
    // write back to it.
    QObject::connect(deskew, &QCheckBox::clicked, [this, deskew] { changeSkewCorrectionControls(deskew); });
    form->addRow(deskew);
    QComboBox* method = AddPopup(form, group, kTagSkewMethod, "SkewMethodLabel");
    // The position in this list is stored unchanged in CCAP_KDI_SKEWMETHOD; reordering the items
    // would change the meaning of stored settings.
    for (const char* key : {"SkewMethod Edge", "SkewMethod Contents"})
        method->addItem(Text(key));
    connect(method, &BasicSettings::changeSkewMethodControls);
    layout->addWidget(group);
}

// --- the whole panel ----------------------------------------------------------------

void BasicSettings::initBasicSettingUI() {
    // Each menu is built before its update looks for an item in it. Resolution comes before moiré
    // reduction because updateResolutionControls may set ICAP_XRESOLUTION to 300, and
    // buildReduceMoireControls chooses its items by that value. Enabling is settled last, once the
    // selections are in place.
    buildColorModeControls();
    updateColorModeControls();
    buildPaperSizeControls();
    updatePaperSizeControls();
    updateResolutionControls();
    buildScanSideControls();
    updateScanSideControls();
    updateSkewCorrectionControls();
    updateSkewMethodControls();
    buildReduceMoireControls();
    updateReduceMoireControls();
    updateScanOptionControls();
    syncBasicSettingUI();
}

// Recomputes which controls are enabled from the pool and the scan state. It writes nothing to the
// pool, so the change functions can call it after their own writes.
void BasicSettings::syncBasicSettingUI() {
    CCapPool* pool = c.mSettings;
    if (pool == nullptr)
        return;
    // While the controller has a scan image, the settings below are locked.
    const bool free = !c.hasScanImage();
    for (int tag : {kTagColorMode, kTagPaperSize, kTagScanSide, kTagResolution})
        SetItemEnabled(view(), tag, free);
    // Folding large sheets takes deskew out of the user's hands: the box is disabled here and
    // shown checked by updateSkewCorrectionControls. The method additionally needs CCAP_KDI_DESKEW
    // itself to be on, so folding alone does not enable it.
    const bool deskewFree = free && GetCapSIntValue(pool, custom::CCAP_KDI_FOLDLARGESIZE) == 0;
    SetItemEnabled(view(), kTagDeskew, deskewFree);
    SetItemEnabled(view(), kTagSkewMethod, deskewFree && GetCapSIntValue(pool, custom::CCAP_KDI_DESKEW) != 0);
    // Moiré reduction and the feeding option are left out of simple mode; the former sits in the
    // image palette, not in the current view.
    if (!c.isSimpleMode()) {
        SetItemEnabled(c.mImagePalette, kTagReduceMoire, free);
        SetItemEnabled(view(), kTagFeedingOption, free);
    }
    updateSkewCorrectionControls();
    if (QWidget* current = view())
        ComKelvarDevicesQxT72FStaticTextField::syncStaticTextInView(current);
}

// --- colour mode ------------------------------------------------------------------------

void BasicSettings::buildColorModeControls() {
    std::vector<SPopupItem> items;
    // Detection is offered unless prescan is 1 or there is no pool. The title ends in dots outside
    // simple mode, where choosing the item opens a further sheet.
    if (c.mSettings != nullptr && GetCapSIntValue(c.mSettings, custom::CCAP_KDI_PRESCAN) != 1)
        items.push_back({Text(c.isSimpleMode() ? "ColorMode Detect" : "ColorMode Detect..."), kColorDetect});
    for (auto [key, tag] : {std::pair{"ColorMode BW", kColorBW},
                            {"ColorMode ED", kColorErrorDiffusion},
                            {"ColorMode LUX2", kColorTextEnhance},
                            {"ColorMode Gray", kColorGray},
                            {"ColorMode Color", kColorColor}})
        items.push_back({Text(key), tag});
    FillPopup(view(), kTagColorMode, items);
}

// The tests run from the strongest setting to the weakest. Detection comes first because it also
// writes TWPT_RGB and would otherwise show as colour. TWPT_BW is 0, so a non-zero pixel type means
// gray or colour, and only black and white goes on to text enhancement and then the halftone name.
void BasicSettings::updateColorModeControls() {
    CCapPool* pool = c.mSettings;
    if (pool == nullptr)
        return;
    int tag = kColorColor;
    if (GetCapSIntValue(pool, custom::CCAP_KDI_DETECTPAGETYPE) != 0) {
        tag = kColorDetect;
    } else if (const uint32_t pixel = GetCapUIntValue(pool, ICAP_PIXELTYPE); pixel != 0) {
        tag = pixel == TWPT_GRAY ? kColorGray : kColorColor;
    } else if (GetCapSIntValue(pool, custom::CCAP_KDI_TEXTENHANCE) != 0) {
        tag = kColorTextEnhance;
    } else {
        // All zeros is an empty Pascal string, so a buffer that stays unwritten reads as plain
        // black and white.
        uint8_t halftone[kHalftoneSlotSize] = {};
        GetCapStrValue(pool, ICAP_HALFTONES, halftone);
        tag =
            qx::twain::GetPascalString(halftone) == kHalftoneErrorDiffusion ? kColorErrorDiffusion : kColorBW;
    }
    // Detection while prescan is on has no item: the selection stays.
    SetMenuItemIntValue(view(), kTagColorMode, tag);
}

// The tag is range-checked because it indexes kColorModes directly, and a menu without a usable
// selection gives a negative one.
void BasicSettings::changeColorModeControls(QWidget* sender) {
    CCapPool* pool = c.mSettings;
    const int tag = GetMenuItemIntValue(view(), kTagColorMode);
    if (pool == nullptr || tag < 0 || tag >= static_cast<int>(std::size(kColorModes)))
        return;
    const SPixelMode& mode = kColorModes[tag];
    SetCapUIntValue(pool, ICAP_PIXELTYPE, mode.pixelType);
    // Gray and colour rows leave the halftone and text enhancement in the pool as they were;
    // updateColorModeControls does not look at them for a non-zero pixel type.
    if (mode.halftone != nullptr) {
        uint8_t halftone[kHalftoneSlotSize] = {};
        qx::twain::SetPascalString(halftone, mode.halftone);
        SetCapStrValue(pool, ICAP_HALFTONES, halftone);
    }
    if (mode.textEnhance >= 0)
        SetCapSIntValue(pool, custom::CCAP_KDI_TEXTENHANCE, mode.textEnhance);
    // Written for every mode, not just for detection: a leftover 1 would make
    // updateColorModeControls show detection whatever pixel type was chosen.
    SetCapSIntValue(pool, custom::CCAP_KDI_DETECTPAGETYPE, tag == kColorDetect ? 1 : 0);
    syncBasicSettingUI();
    SPanelLinks::call(c.panelLinks().syncImageEnhanceUI);
    SPanelLinks::call(c.panelLinks().syncToneSettingUI);
    SPanelLinks::call(c.panelLinks().clearFavorite);
    // The sheet opens last, after the pool and the dependent panels have the new mode, and just
    // for a user's choice outside simple mode.
    if (sender != nullptr && !c.isSimpleMode() && tag == kColorDetect)
        sheets().showDetectPageTypePanel();
}

// --- paper size --------------------------------------------------------------------------

ArrayRef BasicSettings::originalPapers() const {
    // Callers test the returned reference before walking it, so parameters without a paper list
    // simply add no items.
    const Value papers = qx::foundation::lookup(c.mUIParameters, "SupportedPapers");
    return qx::foundation::lookup(papers.dictionary(), "OriginalPapers").array();
}

ArrayRef BasicSettings::customPapers() const {
    const Value papers = qx::foundation::lookup(c.mUIParameters, "SupportedPapers");
    return qx::foundation::lookup(papers.dictionary(), "CustomPapers").array();
}

// The first row with the name decides, even when its size is unusable; the result is then empty
// rather than taken from a later row of the same name.
std::optional<QSizeF> BasicSettings::customPaperSize(const std::string& name) const {
    if (const ArrayRef papers = customPapers())
        for (const Value& row : *papers)
            if (!name.empty() && NameOf(row) == name)
                return PaperSizeOf(row);
    return std::nullopt;
}

// Compares the stored paper id, which is also the item's tag in the pop-up.
std::optional<QSizeF> BasicSettings::originalPaperSize(int64_t id) const {
    if (const ArrayRef papers = originalPapers())
        for (const Value& row : *papers)
            if (qx::foundation::lookup(row.dictionary(), "ID").intValue() == id)
                return PaperSizeOf(row);
    return std::nullopt;
}

// The order is detection, standard papers, maximum size, custom papers, then the entry that opens
// the custom-paper dialog. Nothing is selected here; updatePaperSizeControls has to follow.
void BasicSettings::buildPaperSizeControls() {
    CCapPool* pool = c.mSettings;
    if (pool == nullptr)
        return;
    const double physicalWidth = GetCapFloatValue(pool, ICAP_PHYSICALWIDTH);
    const double physicalHeight = GetCapFloatValue(pool, ICAP_PHYSICALHEIGHT);
    std::vector<SPopupItem> items{{Text("DETECT"), kPaperDetect}};
    if (const ArrayRef papers = originalPapers())
        for (const Value& row : *papers) {
            const Value id = qx::foundation::lookup(row.dictionary(), "ID");
            // The id becomes the item's tag, so a row without an integer id could not be selected
            // again and is skipped.
            if (id.isInteger())
                items.push_back({Text(NameOf(row)), static_cast<int>(id.intValue())});
        }
    items.push_back({Text("MAXSIZE"), kPaperMaxSize});
    if (const ArrayRef papers = customPapers())
        for (const Value& row : *papers) {
            const std::optional<QSizeF> size = PaperSizeOf(row);
            // The paper's fraction is dropped before comparing: against a physical width of 8.5, a
            // paper 8.9 wide counts as 8 and fits, while 9.0 does not. A paper that does not fit,
            // or has no valid size, stays listed but disabled.
            const bool fits = size && std::trunc(size->width()) <= physicalWidth &&
                              std::trunc(size->height()) <= physicalHeight;
            // All custom papers share the tag kPaperCustom, so they can be told apart by title
            // alone.
            items.push_back({QString::fromStdString(NameOf(row)), kPaperCustom, fits});
        }
    items.push_back({{}, 0, true, true});
    items.push_back({Text("CUSTOMIZE"), kPaperCustomize});
    FillPopup(view(), kTagPaperSize, items);
}

// Selects the item for the stored paper. If that item is missing or disabled, it picks a
// replacement and writes it to the pool, so this update can change settings.
void BasicSettings::updatePaperSizeControls() {
    CCapPool* pool = c.mSettings;
    QComboBox* popup = PopupOf(view(), kTagPaperSize);
    if (pool == nullptr || popup == nullptr)
        return;
    // Stays in force until the function returns, which includes the closing call to
    // changePaperSizeControls.
    const QSignalBlocker quiet(popup);
    const int32_t paper = GetCapSIntValue(pool, custom::CCAP_KDIM_PAPERSIZE);
    bool found = false;
    // Detection has to be tested before the paper: changePaperSizeControls stores kPaperCustom
    // together with detection, and the pair would otherwise be read as a custom paper with an
    // empty name.
    if (GetCapSIntValue(pool, custom::CCAP_KDI_DETECTPAGESIZE) != 0) {
        SetMenuItemIntValue(view(), kTagPaperSize, kPaperDetect);
        found = GetMenuItemWithTag(view(), kTagPaperSize, kPaperDetect).has_value();
    } else if (paper == kPaperCustom) {
        const std::string name = GetCapName(pool, custom::CCAP_KDIM_CUSTOMPAGESIZENAME);
        const int index = name.empty() ? -1 : PopupIndexOfTitle(popup, QString::fromStdString(name));
        // A standard paper may bear the same title as a custom one; the tag check keeps it from
        // being selected in its place.
        if (index >= 0 && popup->itemData(index).toInt() == kPaperCustom) {
            popup->setCurrentIndex(index);
            found = true;
        }
    } else if (GetMenuItemWithTag(view(), kTagPaperSize, paper)) {
        SetMenuItemIntValue(view(), kTagPaperSize, paper);
        found = true;
    }
    // Finding the item is not enough: a custom paper too large for the scanner is in the menu but
    // disabled.
    if (found && IsPopupItemEnabled(popup, popup->currentIndex()))
        return;
    // A paper gone from the list or larger than the scanner: back to the default.
    ResetCapValue(pool, custom::CCAP_KDIM_PAPERSIZE);
    const std::optional<int> fallback =
        GetMenuItemWithTag(view(), kTagPaperSize, GetCapSIntValue(pool, custom::CCAP_KDIM_PAPERSIZE));
    // The optional holds the item's index in the menu, not its tag.
    if (fallback && IsPopupItemEnabled(popup, *fallback)) {
        popup->setCurrentIndex(*fallback);
    } else {
        // A default the menu cannot show would bring us back here for ever:
        // the largest size is always there.
        SetCapSIntValue(pool, custom::CCAP_KDIM_PAPERSIZE, kPaperMaxSize);
        SetMenuItemIntValue(view(), kTagPaperSize, kPaperMaxSize);
    }
    // Stores the replacement as if the user had picked it: this turns page-size detection off,
    // clears or replaces the custom name and resets the scan area to the new size.
    changePaperSizeControls(popup);
}

void BasicSettings::changePaperSizeControls(QWidget* sender) {
    CCapPool* pool = c.mSettings;
    if (pool == nullptr)
        return;
    // The physical size is the starting value and remains for detection, the maximum size and
    // papers whose size cannot be found.
    QSizeF size(GetCapFloatValue(pool, ICAP_PHYSICALWIDTH), GetCapFloatValue(pool, ICAP_PHYSICALHEIGHT));
    std::string name;
    int tag = GetMenuItemIntValue(view(), kTagPaperSize);
    if (tag == kPaperCustomize) {
        c.areaSelection().decideScanArea(false);
        std::optional<std::string> chosen;
        // Either runner returns 1 when the dialog was accepted and may leave the name of the paper
        // to select in chosen.
        const int code =
            mPaperEditRunner ? mPaperEditRunner(&chosen) : customPaperPanel().runModalPaperEditPanel(&chosen);
        // The pop-up still shows the entry that opened the dialog, so the selection is restored
        // from the pool, which has not been touched.
        if (code != 1) {
            updatePaperSizeControls();
            return;
        }
        // The list as stored becomes the window's and the source's.
        qx::foundation::ArrayRef stored = qx::foundation::makeArray();
        // Without preferences or a stored list, the empty array stays and the window's custom
        // papers are cleared.
        if (const std::optional<qx::foundation::PropertyList> prefs = GetDataSourcePreference())
            if (const qx::foundation::ArrayRef papers = prefs->Get("CustomPapers").array())
                stored = papers;
        // Must precede buildPaperSizeControls, which reads the custom papers from mUIParameters.
        if (const qx::foundation::DictionaryRef supported =
                qx::foundation::lookup(c.mUIParameters, "SupportedPapers").dictionary())
            (*supported)["CustomPapers"] = Value(stored);
        buildPaperSizeControls();
        // The name, the paper and the cleared detection go into the pool first, because
        // updatePaperSizeControls selects from there.
        if (chosen) {
            SetCapName(pool, custom::CCAP_KDIM_CUSTOMPAGESIZENAME, *chosen);
            SetCapSIntValue(pool, custom::CCAP_KDIM_PAPERSIZE, kPaperCustom);
            SetCapSIntValue(pool, custom::CCAP_KDI_DETECTPAGESIZE, 0);
        }
        updatePaperSizeControls();
        // Read back from the pool since the update may have replaced the paper. Left at
        // kPaperCustomize, -4, the tag would pass the test below and be taken for detection.
        tag = GetCapSIntValue(pool, custom::CCAP_KDI_DETECTPAGESIZE) != 0
                  ? kPaperDetect
                  : GetCapSIntValue(pool, custom::CCAP_KDIM_PAPERSIZE);
    }
    // With the customize tag already replaced, kPaperDetect, -3, is the value expected below
    // kPaperCustom, -2. The maximum size, -1, and the papers' ids go to the other branch.
    if (tag < kPaperCustom) {
        SetCapSIntValue(pool, custom::CCAP_KDIM_PAPERSIZE, kPaperCustom);
        SetCapSIntValue(pool, custom::CCAP_KDI_DETECTPAGESIZE, 1);
    } else {
        SetCapSIntValue(pool, custom::CCAP_KDIM_PAPERSIZE, tag);
        SetCapSIntValue(pool, custom::CCAP_KDI_DETECTPAGESIZE, 0);
        if (tag == kPaperCustom) {
            // The shared tag does not say which custom paper is meant, so its title serves as the
            // key.
            if (QComboBox* popup = PopupOf(view(), kTagPaperSize))
                name = popup->currentText().toStdString();
            size = customPaperSize(name).value_or(size);
        } else if (tag >= 0) {
            size = originalPaperSize(tag).value_or(size);
        }
    }
    // For anything but a custom paper the name is still empty here, which removes the one stored
    // before.
    SetCapName(pool, custom::CCAP_KDIM_CUSTOMPAGESIZENAME, name);
    // A new paper discards any earlier scan area: it starts again at the origin and covers the
    // whole paper.
    SetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_X, 0);
    SetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_Y, 0);
    SetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_WIDTH, static_cast<float>(size.width()));
    SetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_HEIGHT, static_cast<float>(size.height()));
    // With a null sender the work ends at the pool, and the scan area, the palettes and the
    // favorite are left alone.
    if (sender != nullptr) {
        c.areaSelection().changeScanAreaSettingControls(nullptr);
        SPanelLinks::call(c.panelLinks().syncPreferencePalette);
        c.areaSelection().resetScanArea();
        syncBasicSettingUI();
        SPanelLinks::call(c.panelLinks().clearFavorite);
    }
}

// --- resolution ----------------------------------------------------------------------------

void BasicSettings::updateResolutionControls() {
    CCapPool* pool = c.mSettings;
    if (pool == nullptr)
        return;
    SetMenuItemIntValue(view(), kTagResolution, static_cast<int>(GetCapFloatValue(pool, ICAP_XRESOLUTION)));
    // Automatic resolution overrides the item selected above, and both axes are set to 300 so that
    // code reading ICAP_XRESOLUTION, such as the moiré menu, finds a real number.
    if (GetCapSIntValue(pool, custom::CCAP_KDI_AUTORESOLUTION) != 0) {
        SetMenuItemIntValue(view(), kTagResolution, kResolutionAuto);
        SetCapFloatValue(pool, ICAP_XRESOLUTION, kAutoResolution);
        SetCapFloatValue(pool, ICAP_YRESOLUTION, kAutoResolution);
    }
}

void BasicSettings::changeResolutionControls(QWidget*) {
    CCapPool* pool = c.mSettings;
    // A tag of -1 means that nothing is selected. The automatic item is -300, so it passes this
    // test and is recognised by being negative.
    const int tag = GetMenuItemIntValue(view(), kTagResolution);
    if (pool == nullptr || tag == -1)
        return;
    const bool automatic = tag < 0;
    const float resolution = automatic ? kAutoResolution : static_cast<float>(tag);
    SetCapSIntValue(pool, custom::CCAP_KDI_AUTORESOLUTION, automatic ? 1 : 0);
    SetCapFloatValue(pool, ICAP_XRESOLUTION, resolution);
    SetCapFloatValue(pool, ICAP_YRESOLUTION, resolution);
    // The available moiré items depend on the resolution just written. Going from 200 to 300 dpi
    // removes the fast item, so the menu is rebuilt, the stored value looked up again, and
    // whatever the menu then shows is written back.
    buildReduceMoireControls();
    updateReduceMoireControls();
    changeReduceMoireControls(nullptr);
    c.areaSelection().resetScanArea();
    syncBasicSettingUI();
    c.areaSelection().syncAreaSelectionUI();
    SPanelLinks::call(c.panelLinks().clearFavorite);
}

// --- moiré reduction ------------------------------------------------------------------------

void BasicSettings::buildReduceMoireControls() {
    if (c.isSimpleMode() || c.mSettings == nullptr)
        return;
    // Traced through the tests below: 200 dpi offers none, fast and fine; 300 offers none and
    // fine; 400 offers none alone.
    const float resolution = GetCapFloatValue(c.mSettings, ICAP_XRESOLUTION);
    std::vector<SPopupItem> items{{Text("ReduceMoire None"), kMoireNone}};
    if (resolution < kMoireLimit)
        items.push_back({Text("ReduceMoire Fast"), kMoireFast});
    if (resolution <= kMoireLimit)
        items.push_back({Text("ReduceMoire Fine"), kMoireFine});
    FillPopup(c.mImagePalette, kTagReduceMoire, items);
}

void BasicSettings::updateReduceMoireControls() {
    if (c.isSimpleMode() || c.mSettings == nullptr)
        return;
    SetMenuItemIntValue(c.mImagePalette, kTagReduceMoire,
                        GetCapSIntValue(c.mSettings, custom::CCAP_KDI_REDUCE_MOIRE));
}

void BasicSettings::changeReduceMoireControls(QWidget*) {
    if (!c.isSimpleMode() && c.mSettings != nullptr) {
        const int tag = GetMenuItemIntValue(c.mImagePalette, kTagReduceMoire);
        // With nothing selected the pool keeps its value; the favorite is cleared all the same.
        if (tag != -1)
            SetCapSIntValue(c.mSettings, custom::CCAP_KDI_REDUCE_MOIRE, tag);
    }
    SPanelLinks::call(c.panelLinks().clearFavorite);
}

// --- scan side and feeding -----------------------------------------------------------------

void BasicSettings::buildScanSideControls() {
    std::vector<SPopupItem> items{{Text("ScanSide OneSide"), 0}};
    // With a transfer count of 1 a single page side is all there is to choose. Each tag equals the
    // item's position, which updateScanSideControls and kSides depend on.
    if (c.mSettings != nullptr && GetCapSIntValue(c.mSettings, CAP_XFERCOUNT) != 1) {
        items.push_back({Text("ScanSide Duplex"), 1});
        items.push_back({Text(c.isSimpleMode() ? "ScanSide Skip" : "ScanSide Skip..."), 2});
        items.push_back({Text("ScanSide Half"), 3});
    }
    FillPopup(view(), kTagScanSide, items);
}

void BasicSettings::updateScanSideControls() {
    CCapPool* pool = c.mSettings;
    if (pool == nullptr)
        return;
    int index = 0;
    // Blank skipping is stored together with duplex, so it has to be tested first or the skip item
    // would show as plain duplex.
    if (GetCapSIntValue(pool, custom::CCAP_KDI_BLANKSKIP) != 0)
        index = 2;
    else if (GetCapSIntValue(pool, CAP_DUPLEXENABLED) != 0)
        index = 1;
    else if (GetCapSIntValue(pool, custom::CCAP_KDI_FOLDLARGESIZE) != 0)
        index = 3;
    // When the menu holds just the one-sided item, an index of 1 to 3 is out of reach and the
    // selection is left as it is.
    if (QComboBox* popup = PopupOf(view(), kTagScanSide); popup != nullptr && index < popup->count())
        popup->setCurrentIndex(index);
}

void BasicSettings::changeScanSideControls(QWidget* sender) {
    CCapPool* pool = c.mSettings;
    const int index = GetItemIntValue(view(), kTagScanSide);
    if (pool == nullptr || index < 0 || index > 3)
        return;
    // duplex, blank skip, folio by index.
    constexpr int kSides[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}};
    // All three are written each time, so that the previous side leaves nothing behind. Index 2,
    // for example, gives duplex 1, blank skip 1, folding 0.
    SetCapSIntValue(pool, CAP_DUPLEXENABLED, kSides[index][0]);
    SetCapSIntValue(pool, custom::CCAP_KDI_BLANKSKIP, kSides[index][1]);
    SetCapSIntValue(pool, custom::CCAP_KDI_FOLDLARGESIZE, kSides[index][2]);
    c.areaSelection().changeScanAreaSettingControls(nullptr);
    SPanelLinks::call(c.panelLinks().syncPreferencePalette);
    syncBasicSettingUI();
    SPanelLinks::call(c.panelLinks().syncExtraSettingUI);
    SPanelLinks::call(c.panelLinks().clearFavorite);
    // changScanOptionControls passes a null sender, so changing the feeding option does not open
    // this sheet.
    if (sender != nullptr && !c.isSimpleMode() && index == 2)
        sheets().showBlankSkipPanel();
}

void BasicSettings::updateScanOptionControls() {
    CCapPool* pool = c.mSettings;
    if (pool == nullptr || c.isSimpleMode())
        return;
    const int32_t count = GetCapSIntValue(pool, CAP_XFERCOUNT);
    // Counts of 1 and 0 fall to the one-page item. For -1, TWAIN's value for any number of pages,
    // or a count above 1, automatic feed decides between continuous, 1, and batch, 0.
    int index = 2;
    if (count == -1 || count > 1)
        index = GetCapSIntValue(pool, CAP_AUTOFEED) != 0 ? 1 : 0;
    SetItemIntValue(view(), kTagFeedingOption, index);
}

void BasicSettings::changScanOptionControls(QWidget*) {
    CCapPool* pool = c.mSettings;
    const int index = GetItemIntValue(view(), kTagFeedingOption);
    if (pool == nullptr || c.isSimpleMode() || index < 0 || index > 2)
        return;
    constexpr int32_t kOptions[3][2] = {{-1, 0}, {-1, 1}, {1, 0}}; // transfer count, automatic feed
    SetCapSIntValue(pool, CAP_XFERCOUNT, kOptions[index][0]);
    SetCapSIntValue(pool, CAP_AUTOFEED, kOptions[index][1]);
    // The transfer count decides whether two-sided items exist. The side menu is therefore
    // rebuilt, the stored side selected where possible, and the resulting selection written back
    // to the pool.
    buildScanSideControls();
    updateScanSideControls();
    changeScanSideControls(nullptr);
    SPanelLinks::call(c.panelLinks().clearFavorite);
}

// --- deskew ---------------------------------------------------------------------------------

void BasicSettings::updateSkewCorrectionControls() {
    CCapPool* pool = c.mSettings;
    if (pool == nullptr)
        return;
    // Folding shows the box as checked even when CCAP_KDI_DESKEW is 0; the pool value itself is
    // not altered.
    const bool on = GetCapSIntValue(pool, custom::CCAP_KDI_DESKEW) != 0 ||
                    GetCapSIntValue(pool, custom::CCAP_KDI_FOLDLARGESIZE) != 0;
    SetItemIntValue(view(), kTagDeskew, on ? 1 : 0);
}

void BasicSettings::changeSkewCorrectionControls(QWidget*) {
    CCapPool* pool = c.mSettings;
    const int value = GetItemIntValue(view(), kTagDeskew);
    if (pool == nullptr || value < 0)
        return;
    // Stored before syncBasicSettingUI, which reads it to enable or disable the skew method.
    SetCapSIntValue(pool, custom::CCAP_KDI_DESKEW, value);
    c.areaSelection().changeScanAreaSettingControls(nullptr);
    syncBasicSettingUI();
    SPanelLinks::call(c.panelLinks().syncPreferencePalette);
    SPanelLinks::call(c.panelLinks().clearFavorite);
}

void BasicSettings::updateSkewMethodControls() {
    if (c.mSettings != nullptr)
        SetItemIntValue(view(), kTagSkewMethod, GetCapSIntValue(c.mSettings, custom::CCAP_KDI_SKEWMETHOD));
}

void BasicSettings::changeSkewMethodControls(QWidget*) {
    const int index = GetItemIntValue(view(), kTagSkewMethod);
    // A negative index, as from a missing control or selection, leaves the stored method alone.
    if (c.mSettings != nullptr && index >= 0)
        SetCapSIntValue(c.mSettings, custom::CCAP_KDI_SKEWMETHOD, index);
    SPanelLinks::call(c.panelLinks().clearFavorite);
}

} // namespace qxds::ui
