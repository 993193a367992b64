// Brightness and contrast of both views, the gamma palette over the tone
// curve editor, and the user's named gammas.
#include "AccessFunctions.h"
#include "FKeyPanel.h"
#include "FStaticTextField.h"
#include "FTextField.h"
#include "PaletteKit.h"
#include "Palettes.h"
#include "QXUIController.h"
#include "TagAccess.h"
#include "ToneCurveEditor.h"
#include "foundation/NotificationCenter.h"
#include "twain/CustomCapabilities.h"
#include "twain/NameSlot.h"
#include "twain/Twain.h"
#include "ui/ViewTag.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include <array>
#include <cmath>
#include <cstring>

using namespace qxds::ui::kit;
using qx::foundation::DictionaryRef;
using qx::foundation::Value;
namespace custom = qx::twain::custom;

namespace qxds::ui {

namespace {

// A back side setting has the front's id with the bits 0x8800 added: brightness 0x1101 becomes
// 0x9901.
constexpr uint16_t kBackBrightness = ICAP_BRIGHTNESS | 0x8800;
constexpr uint16_t kBackContrast = ICAP_CONTRAST | 0x8800;
// Channels 0 to 3 are the front's gray, red, green and blue, 4 to 7 the back's in the same order.
// Ids, dictionary keys and pop-up items all rely on this numbering.
constexpr int kChannels = 8;
constexpr const char* kUserGammaKey = "UserGammaDatas";

// Indexed by channel, so the order has to stay gray, red, green, blue in all four tables.
constexpr const char* sFrontGammaKeys[] = {"FrontGrayGamma", "FrontRedGamma", "FrontGreenGamma",
                                           "FrontBlueGamma"};
constexpr const char* sBackGammaKeys[] = {"BackGrayGamma", "BackRedGamma", "BackGreenGamma", "BackBlueGamma"};
constexpr const char* sFrontCurveKeys[] = {"FrontGrayCurve", "FrontRedCurve", "FrontGreenCurve",
                                           "FrontBlueCurve"};
constexpr const char* sBackCurveKeys[] = {"BackGrayCurve", "BackRedCurve", "BackGreenCurve", "BackBlueCurve"};

// Relies on the colours' ids following gray one by one. Channel 2 gives the gray id plus 2;
// channel 6 gives the gray id with 0x8800, plus 2. The channel must be 0 to 7.
uint16_t GammaId(int channel) {
    return static_cast<uint16_t>(channel < 4 ? custom::CCAP_KDIM_GRAYGAMMA + channel
                                             : (custom::CCAP_KDIM_GRAYGAMMA | 0x8800) + channel - 4);
}
uint16_t CurveId(int channel) {
    return static_cast<uint16_t>(channel < 4 ? custom::CCAP_KDIM_GRAYCURVE + channel
                                             : (custom::CCAP_KDIM_GRAYCURVE | 0x8800) + channel - 4);
}
// Back channels index from 0 again: channel 6 reads entry 2, BackGreenGamma.
const char* GammaKey(int channel) {
    return channel < 4 ? sFrontGammaKeys[channel] : sBackGammaKeys[channel - 4];
}
const char* CurveKey(int channel) {
    return channel < 4 ? sFrontCurveKeys[channel] : sBackCurveKeys[channel - 4];
}

QString GammaText(float gamma) {
    return QString::asprintf("%.01f", static_cast<double>(gamma));
}

// The view's bar of the active channel at the label's size.
void SetBar(QWidget* palette, int tag, const ComKelvarDevicesQxT72QXGammaView& view, bool linear) {
    // The image is drawn at the label's present size, so a resized label needs another call. A
    // palette without the label is skipped.
    auto* bar = qobject_cast<QLabel*>(qx::ui::itemInViewFromTag(palette, tag));
    if (bar != nullptr)
        bar->setPixmap(QPixmap::fromImage(view.createGammaCurveBarWithSize(bar->size(), linear)));
}

} // namespace

namespace tone {

int SliderPosition(float value, float step) {
    // Written as a negation so that a NaN step is caught along with zero and negative ones; the
    // division below is then never by zero.
    if (!(step > 0.0f))
        return 1;
    // The range starts at -1000, which is position 1. Of the 1.5 added, 1 is that first position
    // and 0.5 rounds to the nearest. With step 8, value 0 gives 125 + 1.5 = 126.5, cut to 126.
    return static_cast<int>(
        std::trunc((static_cast<double>(value) + 1000.0) / static_cast<double>(step) + 1.5));
}

// The inverse: with step 8, position 126 gives 8 * 125 - 1000 = 0. Cutting the fraction moves the
// value by less than 1, so SliderPosition finds the same position again while the step is above 2.
// A step of 0 gives -1000 for any position.
float SliderValue(int position, float step) {
    return std::trunc(step * static_cast<float>(position - 1) - 1000.0f);
}

} // namespace tone

// --- brightness and contrast ------------------------------------------------------------------

void CPaletteSet::initToneSettingUI() {
    updateBrightnessControls();
    updateContrastControls();
    // Digits only, three at most, enough for 255. syncToneSettingUI at the end of this method cuts
    // the contrast field to one digit where its range is 7.
    for (int tag : {204, 214}) {
        if (auto* field = dynamic_cast<ComKelvarDevicesQxT72FTextField*>(
                qx::ui::itemInViewFromTag(simpleView(), tag))) {
            field->setValidCharsInString("0123456789");
            field->setValidLength(3);
        }
    }
    // Fills the pop-ups whose items updateGammaControls then selects by their data, so the order
    // matters.
    buildGammaControls();
    updateGammaControls();
    syncToneSettingUI();
}

namespace {
// Pixel type 0 is black and white in TWAIN. A text enhancement value left over under gray or
// colour has no effect here.
bool TextEnhanceInForce(int32_t pixel, int32_t textEnhance) {
    return pixel == 0 && textEnhance != 0;
}
} // namespace

namespace {

// One of the two groups: brightness (202...) or contrast (212...).
struct SToneGroup {
    // Control tags first, then capability ids. The constants below fill the members by position,
    // so a member moved here must be moved there too.
    int slider, stepper, field, backEnabled, backSlider, backText;
    uint16_t front, back, enabledCap, textEnhanceCap;
};
constexpr SToneGroup kBrightness{202,
                                 203,
                                 204,
                                 220,
                                 223,
                                 225,
                                 ICAP_BRIGHTNESS,
                                 kBackBrightness,
                                 custom::CCAP_KDIM_BACKBRIGHTNESSENABLED,
                                 custom::CCAP_KDI_TEXTENHANCE_BRIGHTNESS};
constexpr SToneGroup kContrast{212,
                               213,
                               214,
                               230,
                               233,
                               235,
                               ICAP_CONTRAST,
                               kBackContrast,
                               custom::CCAP_KDIM_BACKCONTRASTENABLED,
                               custom::CCAP_KDI_TEXTENHANCE_CONTRAST};

// Capability values into one group's controls.
void UpdateToneGroup(qxds::CCapPool* pool, const SToneGroup& g, QWidget* view, QWidget* advanced,
                     bool simple) {
    // Under text enhancement the slider shows a separate setting, which leaves the ordinary
    // brightness or contrast untouched.
    const bool t = pool != nullptr && TextEnhanceInForce(GetCapSIntValue(pool, ICAP_PIXELTYPE),
                                                         GetCapSIntValue(pool, custom::CCAP_KDI_TEXTENHANCE));
    const float step = pool != nullptr ? GetCapStepSize(pool, g.front) : 0.0f;
    const float front = pool != nullptr ? GetCapFloatValue(pool, g.front) : 0.0f;
    // The text enhancement setting holds the slider position itself, while the ordinary one holds
    // a value that has to be converted with the step size.
    const int position = t ? GetCapSIntValue(pool, g.textEnhanceCap) : tone::SliderPosition(front, step);
    Put(view, g.slider, position);
    Put(view, g.field, position);
    // The simple view has no controls for the back side.
    if (simple)
        return;
    Put(advanced, g.backEnabled, pool != nullptr ? GetCapSIntValue(pool, g.enabledCap) : 0);
    // The back's value is converted with the front's step, and changeBrightnessControls uses the
    // same step when writing it.
    const int back = tone::SliderPosition(pool != nullptr ? GetCapFloatValue(pool, g.back) : 0.0f, step);
    Put(advanced, g.backSlider, back);
    Put(advanced, g.backText, back);
}

} // namespace

void CPaletteSet::updateBrightnessControls() {
    UpdateToneGroup(pool(), kBrightness, current(), advancedView(), simple());
}

void CPaletteSet::updateContrastControls() {
    UpdateToneGroup(pool(), kContrast, current(), advancedView(), simple());
}

void CPaletteSet::changeBrightnessControls(int tag) {
    // Handles both groups: the tag alone picks the constants, and changeContrastControls simply
    // comes here. Tags other than the contrast ones count as brightness.
    const bool contrast = (tag >= 212 && tag <= 214) || tag == 230 || tag == 233;
    const SToneGroup& g = contrast ? kContrast : kBrightness;
    QWidget* view = current();
    const float step = pool() != nullptr ? GetCapStepSize(pool(), g.front) : 0.0f;
    // The back slider and its switch write just their own setting and ask for no preview refresh.
    if (tag == g.backSlider) {
        setF(g.back, tone::SliderValue(GetItemIntValue(view, g.backSlider), step));
    } else if (tag == g.backEnabled) {
        setS(g.enabledCap, GetItemIntValue(view, g.backEnabled));
    } else {
        if (tag == g.stepper) {
            // A slider at 100 with the stepper at 1 goes to 101. The stepper returns to 0 so that
            // the next click again reads as 1 or -1.
            Put(view, g.slider, GetItemIntValue(view, g.slider) + GetItemIntValue(view, g.stepper));
            Put(view, g.stepper, 0);
        } else if (tag == g.field) {
            Put(view, g.slider, GetItemIntValue(view, g.field));
        }
        // Read back from the slider, which keeps within its range: 300 typed for brightness comes
        // back as 255, and the field is corrected to that.
        const int position = GetItemIntValue(view, g.slider);
        Put(view, g.field, position);
        if (TextEnhanceInForce(capS(ICAP_PIXELTYPE), capS(custom::CCAP_KDI_TEXTENHANCE))) {
            setS(g.textEnhanceCap, position);
        } else {
            const float value = tone::SliderValue(position, step);
            setF(g.front, value);
            // In the simple view one slider stands for both sides, so the back gets the same
            // value.
            if (simple())
                setF(g.back, value);
        }
        schedulePreviewRefresh();
    }
    // The controls are set again from the pool, so they show what it holds after the write.
    syncToneSettingUI();
    // Called without an item, as a changed setting no longer matches the favourite that is named.
    changeFavoriteControls();
}

void CPaletteSet::changeContrastControls(int tag) {
    changeBrightnessControls(tag);
}

void CPaletteSet::resetToneSettings() {
    // The text enhancement positions are reset too, whichever set the slider shows at the moment.
    for (uint16_t id :
         {static_cast<uint16_t>(ICAP_BRIGHTNESS), kBackBrightness, custom::CCAP_KDIM_BACKBRIGHTNESSENABLED,
          static_cast<uint16_t>(ICAP_CONTRAST), kBackContrast, custom::CCAP_KDIM_BACKCONTRASTENABLED,
          custom::CCAP_KDI_TEXTENHANCE_BRIGHTNESS, custom::CCAP_KDI_TEXTENHANCE_CONTRAST}) {
        if (pool() != nullptr)
            ResetCapValue(pool(), id);
    }
    // The pool has changed underneath the controls, so they are read again before the enabled
    // states are worked out.
    updateBrightnessControls();
    updateContrastControls();
    syncToneSettingUI();
    changeFavoriteControls();
    schedulePreviewRefresh();
}

void CPaletteSet::syncToneSettingUI() {
    // Four conditions decide the states: text enhancement in force, a gamma mode other than 0, the
    // prescan setting on, and a scanned image present.
    const bool t = TextEnhanceInForce(capS(ICAP_PIXELTYPE), capS(custom::CCAP_KDI_TEXTENHANCE));
    const bool g = capS(custom::CCAP_KDIM_GAMMAMODE) != 0;
    const bool p = capS(custom::CCAP_KDI_PRESCAN) == 1;
    const bool i = hasImage();
    QWidget* view = current();
    // The simple view's tone controls work only with an image to show the effect on.
    if (simple()) {
        for (int tag : {202, 203, 204, 205, 206, 212, 213, 214, 215, 216})
            SetItemEnabled(view, tag, i);
    } else {
        // A gamma mode takes the place of front brightness and contrast, except under text
        // enhancement, whose own positions stay adjustable.
        for (int tag : {202, 205, 206, 212, 215, 216})
            SetItemEnabled(view, tag, t || !g);
        SetItemEnabled(view, 220, !g && !t && !p);
        SetItemEnabled(view, 230, !g && !t && !p);
        // The back sliders need more than their switches do: no image may be present either, and
        // the back side's own switch must be on.
        const bool back = !g && !t && !i && !p;
        for (int tag : {223, 207, 208})
            SetItemEnabled(view, tag, back && capS(custom::CCAP_KDIM_BACKBRIGHTNESSENABLED) != 0);
        for (int tag : {233, 217, 218})
            SetItemEnabled(view, tag, back && capS(custom::CCAP_KDIM_BACKCONTRASTENABLED) != 0);
        QWidget* palette = mGammaPalette;
        SetItemEnabled(palette, 246, g);
        SetMatrixEnabled(palette, 247, g);
        // The gamma slider serves channels set by value, whose method bit is 0. For channel 2 the
        // mask is 4, so a method of 4 turns the slider off and leaves the curve to be drawn.
        SetItemEnabled(palette, 244,
                       g && (capU(custom::CCAP_KDIM_GAMMAMETHOD) & (1u << mController.mActiveGammaChannel)) ==
                                0);
        if (mGammaView) {
            mGammaView->setEditEnabled(g);
            mGammaView->update();
        }
        ComKelvarDevicesQxT72FStaticTextField::syncStaticTextInView(palette);
    }
    if (auto* slider = qobject_cast<QSlider*>(qx::ui::itemInViewFromTag(view, 212))) {
        // Lowering the maximum can move the slider and emit a change, which would run the contrast
        // action and write the cut value to the pool.
        const QSignalBlocker quiet(slider);
        slider->setMaximum(t ? 255 : 7);
        slider->setTickPosition(QSlider::TicksBelow);
        // Integer division gives a tick every 25 positions for the long range, and one at each
        // position for the short.
        slider->setTickInterval(t ? 255 / 10 : 1);
    }
    if (simple()) {
        if (auto* field =
                dynamic_cast<ComKelvarDevicesQxT72FTextField*>(qx::ui::itemInViewFromTag(view, 214)))
            field->setValidLength(t ? 3 : 1);
    }
    // Has to follow the new maximum: a text enhancement position of 200 put into a slider still
    // ending at 7 would be cut to 7.
    updateBrightnessControls();
    updateContrastControls();
    // Comes last, after the controls that the labels follow have their final state.
    ComKelvarDevicesQxT72FStaticTextField::syncStaticTextInView(view);
}

// --- the gamma palette ---------------------------------------------------------------------------

void CPaletteSet::buildGammaPalette() {
    auto* palette = new ComKelvarDevicesQxT72FKeyPanel;
    palette->setObjectName("QXUIGammaPalette");
    palette->setWindowTitle(Text("GammaPaletteTitle"));
    auto* layout = new QVBoxLayout(palette);
    auto* top = new QHBoxLayout;
    top->addWidget(Popup(palette, 240, {}), 1);
    top->addWidget(Popup(palette, 246, {}), 1);
    layout->addLayout(top);
    mGammaView = new ComKelvarDevicesQxT72QXGammaView(palette);
    mGammaView->setMinimumSize(180, 180);
    layout->addWidget(mGammaView, 1);
    // The view tells of every stroke and pick.
    qx::foundation::NotificationCenter::defaultCenter().addObserver(
        this, kGammaViewCurveEditNotification, nullptr, [this](const qx::foundation::Notification& n) {
            // An event that names another gamma view is ignored; one that names none is taken as
            // this view's.
            const void* from = qx::foundation::lookup(n.userInfo, kGammaViewKey).pointerValue();
            if (from != nullptr && from != mGammaView.data())
                return;
            // A number is a picked gamma value. Anything else becomes an empty optional, which the
            // handler takes as a stroke on the curve.
            handleGammaViewCurveEdit(n.object.isNumber() ? std::optional<float>(n.object.doubleValue())
                                                         : std::nullopt);
        });
    auto* bars = new QVBoxLayout;
    QLabel* in = Label(palette, 248, QString());
    QLabel* out = Label(palette, 249, QString());
    for (QLabel* bar : {in, out}) {
        bar->setFixedHeight(10);
        bar->setScaledContents(true);
        bars->addWidget(bar);
    }
    layout->addLayout(bars);
    layout->addWidget(RadioMatrix(palette, 247, {"GammaMethod Value", "GammaMethod Curve"}));
    auto* gamma = new QHBoxLayout;
    gamma->addWidget(new QLabel(Text("GammaValue"), palette));
    // The slider counts tenths: 2 to 50 stand for gamma 0.2 to 5.0.
    gamma->addWidget(Slider(palette, 244, 2, 50), 1);
    QLabel* value = Label(palette, 245, QString());
    value->setMinimumWidth(32);
    gamma->addWidget(value);
    layout->addLayout(gamma);
    // Set before the actions are connected, because changeGammaControls finds its controls through
    // this member.
    mGammaPalette = palette;
    for (int tag : {240, 244, 246, 247})
        OnChange(palette, tag, [this, tag] { changeGammaControls(tag); });
}

void CPaletteSet::buildGammaControls() {
    QWidget* p = mGammaPalette;
    auto* mode = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(p, 240));
    {
        // Clearing and filling move the current index, and without the blocker that would run
        // changeGammaControls on a half-built list.
        const QSignalBlocker quiet(mode);
        mode->clear();
        // Each item's data is the gamma mode it selects: 0 normal, 1 custom, 2 for each named
        // gamma. The -1 of the last item is no mode but opens the list panel.
        mode->addItem(Text("Gamma Normal"), 0);
        mode->addItem(Text("Gamma Custom"), 1);
        const Value list = mController.mUIParameters
                               ? qx::foundation::lookup(mController.mUIParameters, kUserGammaKey)
                               : Value();
        if (list.isArray()) {
            for (const Value& entry : *list.array()) {
                // An entry without a name could not be selected by title later, so it is left out.
                const QString name = NamedList::nameOf(entry);
                if (!name.isEmpty())
                    mode->addItem(name, 2);
            }
        }
        mode->insertSeparator(mode->count());
        mode->addItem(Text("Gamma Add/Remove"), -1);
    }
    auto* channel = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(p, 246));
    const QSignalBlocker quiet(channel);
    channel->clear();
    static constexpr const char* kChannelKeys[] = {"GammaChannel FrontGray",  "GammaChannel FrontRed",
                                                   "GammaChannel FrontGreen", "GammaChannel FrontBlue",
                                                   "GammaChannel BackGray",   "GammaChannel BackRed",
                                                   "GammaChannel BackGreen",  "GammaChannel BackBlue"};
    const uint32_t method = capU(custom::CCAP_KDIM_GAMMAMETHOD);
    const bool image = hasImage();
    const bool colour = capS(ICAP_PIXELTYPE) == 2;
    for (int n = 0; n < kChannels; ++n) {
        // With an image only the front channels that fit it are listed: red, green and blue for
        // colour (pixel type 2), gray otherwise. Without one all eight are.
        if (image && (n >= 4 || (colour ? n == 0 : n != 0)))
            continue;
        channel->addItem(Text(kChannelKeys[n]), n);
        // Each item carries its channel's method bit, 0 for a value and 1 for a curve. A mask of 5
        // marks channels 0 and 2 as curves. decideGammaSettings gathers the bits again from here.
        channel->setItemData(channel->count() - 1, static_cast<int>((method >> n) & 1u), kMethodRole);
    }
}

namespace {
// With no channel selected the method counts as 0, a gamma value.
int ItemMethod(QWidget* palette) {
    auto* channel = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(palette, 246));
    return channel != nullptr && channel->currentIndex() >= 0 ? channel->currentData(kMethodRole).toInt() : 0;
}
// Changes the item alone; the pool learns of it when decideGammaSettings next runs.
void SetItemMethod(QWidget* palette, int method) {
    auto* channel = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(palette, 246));
    if (channel != nullptr && channel->currentIndex() >= 0)
        channel->setItemData(channel->currentIndex(), method, kMethodRole);
}
void SelectTitle(QComboBox* popup, const QString& title, int fallbackTag) {
    const QSignalBlocker quiet(popup);
    for (int i = 0; i < popup->count(); ++i) {
        // Only items with data 2 are compared, so a user gamma that shares its title with a
        // built-in item is not mistaken for it.
        if (popup->itemData(i).toInt() == 2 && popup->itemText(i) == title) {
            popup->setCurrentIndex(i);
            return;
        }
    }
    popup->setCurrentIndex(popup->findData(fallbackTag));
}
} // namespace

void CPaletteSet::updateGammaControls() {
    QWidget* p = mGammaPalette;
    auto* mode = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(p, 240));
    const int32_t gammaMode = capS(custom::CCAP_KDIM_GAMMAMODE);
    // Zeroed, so that without a pool the slot reads as having no name.
    uint8_t slot[qx::twain::kNameSlotSize] = {};
    if (pool() != nullptr)
        GetCapStrValue(pool(), custom::CCAP_KDIM_CUSTOMGAMMANAME, slot);
    // A named gamma is found by its title, since all of them share the data 2; one no longer
    // listed shows as custom. Mode 2 without a name leaves the pop-up as it is.
    if (gammaMode == 2 && slot[0] != 0) {
        SelectTitle(mode, NameOf(slot), 1);
    } else if (gammaMode != 2) {
        const QSignalBlocker quiet(mode);
        mode->setCurrentIndex(mode->findData(gammaMode));
    }
    const int active = mController.mActiveGammaChannel;
    {
        auto* channel = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(p, 246));
        const QSignalBlocker quiet(channel);
        const int at = channel->findData(active);
        // The active channel may be missing from a list shortened for an image; the first item is
        // then selected.
        channel->setCurrentIndex(at >= 0 ? at : 0);
    }
    // Taken from the channel item just selected, so the channel pop-up has to be set first.
    const int method = ItemMethod(p);
    SetMatrixRow(p, 247, method);
    mGammaView->setInputMethod(method);
    mGammaView->setActiveChannel(active);
    for (int n = 0; n < kChannels; ++n) {
        // The view is loaded with all eight channels, listed or not, because decideGammaSettings
        // later writes all eight back from it.
        mGammaView->setGamma(capF(GammaId(n)), n);
        uint8_t table[256] = {};
        if (pool() != nullptr)
            GetCapStrValue(pool(), CurveId(n), table);
        mGammaView->setGammaTable(table, n, 1);
    }
    const float gamma = mGammaView->gammaWithChannel(active);
    // Gamma 1.5 puts the slider at 15. Further decimals are dropped from the slider only; the view
    // keeps the full value.
    Put(p, 244, static_cast<int>(std::trunc(gamma * 10.0f)));
    SetItemString(p, 245, GammaText(gamma));
    SetBar(p, 248, *mGammaView, true);
    // Mode 0 applies no curve, so the output bar is then drawn linear like the input bar above it.
    SetBar(p, 249, *mGammaView, gammaMode == 0);
    mGammaView->update();
}

void CPaletteSet::decideGammaSettings() {
    QWidget* p = mGammaPalette;
    const int modeTag = GetMenuItemIntValue(p, 240);
    // The Add/Remove item is not a mode; while it is selected the pool keeps the one it has.
    if (modeTag != -1)
        setS(custom::CCAP_KDIM_GAMMAMODE, modeTag);
    const int channelTag = GetMenuItemIntValue(p, 246);
    if (channelTag >= 0)
        mController.mActiveGammaChannel = channelTag;
    auto* channel = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(p, 246));
    // Starts from the stored mask so that channels missing from the pop-up keep their bits. With 1
    // to 3 listed, a mask of 0x12 whose channel 1 is switched to a value becomes 0x10, and bit 4
    // survives.
    uint32_t method = capU(custom::CCAP_KDIM_GAMMAMETHOD);
    for (int i = 0; i < channel->count(); ++i) {
        const int n = channel->itemData(i).toInt();
        const uint32_t bit = 1u << n;
        method = channel->itemData(i, kMethodRole).toInt() != 0 ? (method | bit) : (method & ~bit);
    }
    setU(custom::CCAP_KDIM_GAMMAMETHOD, method);
    // The counterpart of updateGammaControls: all channels go from the view to the pool. The view
    // must have been loaded before, or its contents would overwrite the stored settings.
    for (int n = 0; n < kChannels; ++n) {
        setF(GammaId(n), mGammaView->gammaWithChannel(n));
        uint8_t table[256];
        mGammaView->gammaTable(table, n, 1);
        if (pool() != nullptr)
            SetCapStrValue(pool(), CurveId(n), table);
    }
}

void CPaletteSet::applyUserGamma(const qx::foundation::Dictionary& entry) {
    // A missing entry or one that is not a number takes the fallback: method 0 and gamma 1.0.
    auto number = [&](const char* key, double fallback) {
        const auto it = entry.find(key);
        return it != entry.end() && it->second.isNumber() ? it->second.doubleValue() : fallback;
    };
    setU(custom::CCAP_KDIM_GAMMAMETHOD, static_cast<uint32_t>(number("GammaMethod", 0)));
    for (int n = 0; n < kChannels; ++n) {
        setF(GammaId(n), static_cast<float>(number(GammaKey(n), 1.0)));
        // A channel without a usable curve keeps the one already in the pool, whereas its gamma is
        // always set.
        const auto it = entry.find(CurveKey(n));
        const qx::foundation::Bytes* curve = it != entry.end() ? it->second.bytes() : nullptr;
        // Only a whole table goes in.
        if (curve != nullptr && curve->size() == 256 && pool() != nullptr)
            SetCapStrValue(pool(), CurveId(n), curve->data());
    }
}

DictionaryRef CPaletteSet::buildUserGammaEntry(const QString& name) const {
    const uint32_t method = capU(custom::CCAP_KDIM_GAMMAMETHOD);
    DictionaryRef entry = qx::foundation::makeDictionary(
        {{"Name", Value(name.toStdString())}, {"GammaMethod", Value(static_cast<int64_t>(method))}});
    // Each channel starts neutral, with a curve that maps every value to itself and gamma 1.0.
    // Channels not chosen below stay that way in the entry.
    qx::foundation::Bytes linear(256);
    for (int i = 0; i < 256; ++i)
        linear[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    for (int n = 0; n < kChannels; ++n) {
        (*entry)[CurveKey(n)] = Value::data(linear);
        (*entry)[GammaKey(n)] = Value(1.0);
    }
    // The same choice of front channels as in buildGammaControls; each stands for its back channel
    // as well.
    std::vector<int> channels;
    if (!hasImage())
        channels = {0, 1, 2, 3};
    else if (capS(ICAP_PIXELTYPE) == 2)
        channels = {1, 2, 3};
    else
        channels = {0};
    // Stores only what the channel's method uses. The other of curve and gamma keeps its neutral
    // value.
    auto put = [&](int channel, uint16_t gammaId, uint16_t curveId, bool curve) {
        if (curve) {
            qx::foundation::Bytes table(256);
            if (pool() != nullptr)
                GetCapStrValue(pool(), curveId, table.data());
            (*entry)[CurveKey(channel)] = Value::data(std::move(table));
        } else {
            (*entry)[GammaKey(channel)] = Value(static_cast<double>(capF(gammaId)));
        }
    };
    for (int n : channels) {
        put(n, GammaId(n), CurveId(n), (method >> n) & 1u);
        // The back takes the front's values while a preview shows the front.
        const int from = hasImage() ? n : n + 4;
        // The back's own method bit decides between curve and gamma even when the values are the
        // front's. For channel 2 with an image, entry 6 is filled from channel 2 according to bit
        // 6.
        put(n + 4, GammaId(from), CurveId(from), (method >> (n + 4)) & 1u);
    }
    return entry;
}

void CPaletteSet::refreshUserGammas() {
    // The window's list is the data source's: its contents follow the file.
    if (!mController.mUIParameters)
        return;
    const Value stored = StoredValue(kUserGammaKey);
    // The subscript creates the key if it is absent, and anything that is not a list is replaced
    // by an empty one.
    Value& shared = (*mController.mUIParameters)[kUserGammaKey];
    if (!shared.isArray())
        shared = Value(qx::foundation::makeArray());
    // The array is emptied and refilled in place instead of being exchanged for a new one.
    shared.array()->clear();
    if (stored.isArray()) {
        for (const Value& entry : *stored.array()) {
            const DictionaryRef d = entry.dictionary();
            // Entries with a malformed curve are passed over here and so do not appear in the
            // pop-up.
            if (d != nullptr && mGammaList->wellFormed(*d))
                shared.array()->push_back(entry);
        }
    }
}

void CPaletteSet::buildCustomGammaPanel() {
    mGammaList = std::make_unique<NamedList>();
    NamedList& l = *mGammaList;
    l.setUp(kUserGammaKey, 920, "CustomGamma", {"Gamma Normal", "Gamma Custom", "Gamma Add/Remove"});
    l.makeEntry = [this](const QString& name) { return buildUserGammaEntry(name); };
    l.wellFormed = [](const qx::foundation::Dictionary& d) {
        // A missing curve is acceptable, as applyUserGamma then leaves that channel's curve alone.
        // One that is present must be bytes, exactly 256 of them, the size of a channel's table.
        for (int n = 0; n < kChannels; ++n) {
            const auto it = d.find(CurveKey(n));
            if (it != d.end() && (it->second.bytes() == nullptr || it->second.bytes()->size() != 256))
                return false;
        }
        return true;
    };
    mCustomGammaPanel = wireNamedList(l, "CustomGammaPanelTitle");
}

void CPaletteSet::changeGammaControls(std::optional<int> tag) {
    QWidget* p = mGammaPalette;
    auto* mode = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(p, 240));
    int currentMode = GetMenuItemIntValue(p, 240);
    int channel = GetMenuItemIntValue(p, 246);
    // With no valid channel selected, the one the view is working on is used.
    if (channel < 0 || channel >= kChannels)
        channel = mGammaView->activeChannel();
    float gamma = 1.0f;
    // A hand edit makes the settings custom. The pop-up changes with its signals blocked, as this
    // method would otherwise be entered again through its own action.
    auto selectCustom = [&] {
        setS(custom::CCAP_KDIM_GAMMAMODE, 1);
        const QSignalBlocker quiet(mode);
        mode->setCurrentIndex(mode->findData(1));
        currentMode = 1;
    };
    const bool marker = tag && *tag == -1;
    if (tag) {
        switch (*tag) {
        case 240: {
            if (currentMode == 0 || currentMode == 1) {
                setS(custom::CCAP_KDIM_GAMMAMODE, currentMode);
            } else if (currentMode == 2) {
                setS(custom::CCAP_KDIM_GAMMAMODE, 2);
                // Read before buildGammaControls clears the pop-up and the selected title with it.
                const QString title = mode->currentText();
                uint8_t slot[qx::twain::kNameSlotSize];
                qx::twain::NameToSlot(title.toStdString(), slot);
                const Value list = mController.mUIParameters
                                       ? qx::foundation::lookup(mController.mUIParameters, kUserGammaKey)
                                       : Value();
                if (list.isArray()) {
                    for (const Value& entry : *list.array()) {
                        // There is no early exit, so of two entries with the same name the later
                        // one's values stand.
                        if (NamedList::nameOf(entry) == title)
                            applyUserGamma(*entry.dictionary());
                    }
                }
                // Stored before the controls are updated, because updateGammaControls finds the
                // item again by this name.
                if (pool() != nullptr)
                    SetCapStrValue(pool(), custom::CCAP_KDIM_CUSTOMGAMMANAME, slot);
                // Gives the channel items the method bits just applied. With the old ones still
                // there, decideGammaSettings below would write them back over the new mask.
                buildGammaControls();
                setS(custom::CCAP_KDIM_GAMMAMODE, 2);
            } else {
                // Brings the pool up to date first, since a new entry made in the panel is built
                // from the pool's values.
                decideGammaSettings();
                QString name;
                const int code = mGammaList->run(*this, &name);
                currentMode = -1;
                // Only code 1 rereads the stored list; a returned name then becomes the gamma in
                // use.
                if (code == 1) {
                    refreshUserGammas();
                    buildGammaControls();
                    if (!name.isEmpty()) {
                        uint8_t slot[qx::twain::kNameSlotSize];
                        qx::twain::NameToSlot(name.toStdString(), slot);
                        if (pool() != nullptr)
                            SetCapStrValue(pool(), custom::CCAP_KDIM_CUSTOMGAMMANAME, slot);
                        setS(custom::CCAP_KDIM_GAMMAMODE, 2);
                        currentMode = 2;
                    }
                }
            }
            // Loads the view from the pool and moves the pop-up off Add/Remove, back to the mode
            // the pool holds.
            updateGammaControls();
            channel = GetMenuItemIntValue(p, 246);
            if (channel < 0 || channel >= kChannels)
                channel = mGammaView->activeChannel();
            // Fetched again so that the shared setGamma below writes the channel's own value and
            // does not disturb it.
            gamma = mGammaView->gammaWithChannel(channel);
            break;
        }
        case 247: {
            const int row = MatrixRow(p, 247);
            // Choosing the method already in use leaves the mode as it is.
            if (row != mGammaView->inputMethod())
                selectCustom();
            mGammaView->setInputMethod(row);
            // The item has to carry the new method before decideGammaSettings builds the mask from
            // the items.
            SetItemMethod(p, row);
            gamma = mGammaView->gammaWithChannel(channel);
            break;
        }
        case 244:
            // Position 22 gives gamma 2.2. If the channel already has that value, the mode is not
            // turned to custom.
            gamma = static_cast<float>(GetItemIntValue(p, 244)) / 10.0f;
            if (gamma != mGammaView->gammaWithChannel(channel))
                selectCustom();
            break;
        case 246:
        // Switching the channel only changes what is shown. Its method and gamma come from the
        // item and the view, and the mode stays.
        case -1: {
            mGammaView->setActiveChannel(channel);
            const int method = ItemMethod(p);
            mGammaView->setInputMethod(method);
            SetMatrixRow(p, 247, method);
            gamma = mGammaView->gammaWithChannel(channel);
            SetBar(p, 248, *mGammaView, true);
            break;
        }
        default:
            break;
        }
        // The view takes the value first, because decideGammaSettings copies from the view to the
        // pool.
        mGammaView->setGamma(gamma, channel);
        Put(p, 244, static_cast<int>(std::trunc(gamma * 10.0f)));
        SetItemString(p, 245, GammaText(gamma));
    }
    SetBar(p, 249, *mGammaView, currentMode == 0);
    mGammaView->update();
    // Precedes the two sync calls, which read gamma mode and method from the pool to enable
    // controls.
    decideGammaSettings();
    schedulePreviewRefresh();
    syncImageEnhanceUI();
    syncToneSettingUI();
    if (!marker)
        changeFavoriteControls();
}

void CPaletteSet::handleGammaViewCurveEdit(std::optional<float> picked) {
    QWidget* p = mGammaPalette;
    auto* mode = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(p, 240));
    if (mGammaView->inputMethod() == 0 && picked) {
        // Cut to tenths, so a pick of 2.37 becomes 23 on the slider, and the gamma applied from it
        // is 2.3.
        const int v = static_cast<int>(std::trunc(*picked * 10.0f));
        const int old = GetItemIntValue(p, 244);
        Put(p, 244, v);
        // A pick that lands on the slider's present tenth is handled like a slider action, which
        // turns the mode to custom only if the view's gamma differs.
        if (v == old) {
            changeGammaControls(244);
            return;
        }
    }
    setS(custom::CCAP_KDIM_GAMMAMODE, 1);
    {
        const QSignalBlocker quiet(mode);
        mode->setCurrentIndex(mode->findData(1));
    }
    // A stroke passes no tag, so the control branches and setGamma are skipped and just the drawn
    // table goes to the pool. A pick is taken over from the slider through tag 244.
    changeGammaControls(picked ? std::optional<int>(244) : std::nullopt);
}

void CPaletteSet::showHideGammaPalette() {
    toggle(mGammaPalette);
}

} // namespace qxds::ui
