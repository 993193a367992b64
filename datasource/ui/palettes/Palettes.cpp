/*
 * Builds the palettes, panels and view groups of the data source's window, wires their controls to
 * handlers, and runs alerts and modal panels. Controls are found by integer tag inside a given
 * view, so one handler serves the same tag in the simple and the advanced view. Settings pass
 * through short accessors over the controller's pool, which may be absent. build() has to run
 * before anything that touches a palette, because it creates them and then hands three to the
 * controller. Modal panels may nest: runPanel keeps the outer panel's state on its stack, and
 * exitPanel ends the innermost one.
 */
#include "Palettes.h"

#include "AccessFunctions.h"
#include "BasicSettings.h"
#include "FKeyPanel.h"
#include "FStaticTextField.h"
#include "FTextField.h"
#include "FWindow.h"
#include "PaletteKit.h"
#include "QXUIController.h"
#include "TagAccess.h"
#include "foundation/NotificationCenter.h"
#include "twain/CustomCapabilities.h"
#include "ui/RunLoopBridge.h"
#include "ui/ViewTag.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>

using namespace qxds::ui::kit;
namespace custom = qx::twain::custom;

namespace qxds::ui {

namespace {

// The label is tied to the control it describes, and its own tag lets syncToneSettingUI enable it
// by number together with the slider.
ComKelvarDevicesQxT72FStaticTextField* FollowingLabel(QWidget* parent, int tag, const QString& text,
                                                      QWidget* control) {
    auto* label = new ComKelvarDevicesQxT72FStaticTextField(parent);
    label->setText(text);
    label->setRelatedControl(control);
    qx::ui::setTag(label, tag);
    return label;
}

// Brightness or contrast of one view: slider with its two end labels, and
// in the simple view a stepper and a typed field.
QWidget* ToneRow(QWidget* parent, const char* titleKey, int slider, int stepper, int field, int low, int high,
                 int maximum) {
    auto* row = new QWidget(parent);
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(Text(titleKey), row);
    lines->addWidget(title);
    auto* line = new QHBoxLayout;
    QSlider* s = Slider(row, slider, 1, maximum);
    line->addWidget(FollowingLabel(row, low, Text("ToneLow"), s));
    line->addWidget(s, 1);
    line->addWidget(FollowingLabel(row, high, Text("ToneHigh"), s));
    // Tag 0 stands for a part the row does without, which is how the advanced view gets the slider
    // and its end labels alone.
    if (stepper != 0) {
        auto* step = new QSpinBox(row);
        // The stepper carries a direction and no position. One click takes it from 0 to 1 or -1;
        // changeBrightnessControls adds that to the slider and puts the stepper back to 0.
        step->setRange(-1, 1);
        step->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        step->setFixedWidth(20);
        step->setKeyboardTracking(false);
        qx::ui::setTag(step, stepper);
        line->addWidget(step);
    }
    if (field != 0) {
        // It has to be this field class: buildViewGroups casts the control to it and uses the
        // result unchecked.
        auto* typed = new ComKelvarDevicesQxT72FTextField(row);
        typed->setFixedWidth(44);
        qx::ui::setTag(typed, field);
        line->addWidget(typed);
    }
    lines->addLayout(line);
    return row;
}

// Where a view's own groups go: after the basic settings, which come first.
int IndexAfterBasicSettings(QBoxLayout* layout, QWidget* view) {
    // A layout knows its direct items only, so the search climbs from the colour mode control to
    // the ancestor that sits directly in the view.
    QWidget* group = qx::ui::itemInViewFromTag(view, kTagColorMode);
    while (group != nullptr && group->parentWidget() != view)
        group = group->parentWidget();
    // A group at index 1 gives 2. Without the control, or with its group outside this layout, the
    // answer is 1.
    const int at = group != nullptr ? layout->indexOf(group) : -1;
    return at >= 0 ? at + 1 : 1;
}

} // namespace

CPaletteSet::CPaletteSet(ComKelvarDevicesQxT72QXUIController& controller)
    : mController(controller), mContext(std::make_unique<QObject>()) {}

CPaletteSet::~CPaletteSet() {
    // The observer registered by buildGammaPalette calls back into this object, so it goes before
    // anything is torn down.
    qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
    cancelDelayedRequests();
    // Comes after the delayed requests are cancelled, so that none of them is left to ask for
    // another run. The worker has to be joined here, since destroying a joinable std::thread ends
    // the program.
    finishPreviewWork();
    // The QPointers read null for a panel that is already destroyed or was never built, and
    // deleting null does nothing.
    for (QWidget* w : {mCustomGammaPanel.data(), mFavoritePanel.data(), mDoubleFeedPanel.data(),
                       mInfoPanel.data(), mMaintenancePanel.data(), mResetAlert.data(), mContinueAlert.data(),
                       mDoubleFeedAlert.data(), mRollerAlert.data(), mPadAlert.data()})
        delete w;
    // The palettes go with the controller, which lists them.
}

qxds::CCapPool* CPaletteSet::pool() const {
    return mController.settings();
}
// Without a pool each of the three readers gives 0, so the window's controls can still be updated
// and synced.
int32_t CPaletteSet::capS(uint16_t id) const {
    return pool() != nullptr ? GetCapSIntValue(pool(), id) : 0;
}
uint32_t CPaletteSet::capU(uint16_t id) const {
    return pool() != nullptr ? GetCapUIntValue(pool(), id) : 0;
}
float CPaletteSet::capF(uint16_t id) const {
    return pool() != nullptr ? GetCapFloatValue(pool(), id) : 0.0f;
}
// Without a pool the three writers drop the value silently, and callers get no word of it.
void CPaletteSet::setS(uint16_t id, int32_t value) {
    if (pool() != nullptr)
        SetCapSIntValue(pool(), id, value);
}
void CPaletteSet::setU(uint16_t id, uint32_t value) {
    if (pool() != nullptr)
        SetCapUIntValue(pool(), id, value);
}
void CPaletteSet::setF(uint16_t id, float value) {
    if (pool() != nullptr)
        SetCapFloatValue(pool(), id, value);
}
bool CPaletteSet::simple() const {
    return mController.isSimpleMode();
}
bool CPaletteSet::hasImage() const {
    return mController.hasScanImage();
}
QWidget* CPaletteSet::current() const {
    return mController.currentView();
}
QWidget* CPaletteSet::simpleView() const {
    return mController.simpleModeView();
}
QWidget* CPaletteSet::advancedView() const {
    return mController.advanceModeView();
}
QWidget* CPaletteSet::mainWindow() const {
    return mController.mainWindow();
}

// --- alerts and modal panels ---------------------------------------------------------------

int CPaletteSet::runAlert(const SAlert& alert) {
    // The runner's answer goes straight to the caller, so it must count buttons from 1 as the box
    // below does.
    if (mAlertRunner)
        return mAlertRunner(alert);
    // A hidden main window is not taken as parent; the box then stands on its own.
    QMessageBox box(alert.icon, QString(), alert.message, QMessageBox::NoButton,
                    mainWindow() != nullptr && mainWindow()->isVisible() ? mainWindow() : nullptr);
    box.setInformativeText(alert.info);
    std::vector<QPushButton*> buttons;
    for (const QString& title : alert.buttons)
        buttons.push_back(box.addButton(title, QMessageBox::AcceptRole));
    // At least one button is needed, because the code below takes both an indexed element and the
    // last one.
    if (buttons.empty())
        buttons.push_back(box.addButton(Text("OK"), QMessageBox::AcceptRole));
    // The default -1 and any index past the end both fall back to the first button.
    const int returnKey =
        alert.returnKey >= 0 && alert.returnKey < static_cast<int>(buttons.size()) ? alert.returnKey : 0;
    box.setDefaultButton(buttons[static_cast<size_t>(returnKey)]);
    // Escape or closing the box answers as the last button, so callers should put the harmless
    // choice there.
    box.setEscapeButton(buttons.back());
    {
        qx::ui::ScopedRunLoopMode modal(qx::foundation::RunLoopMode::ModalPanel);
        box.exec();
    }
    // The answer is the button's place counted from 1: the second of three gives 2. If nothing
    // matches, the last button's number is returned, the same as for Escape.
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i])
            return static_cast<int>(i + 1);
    }
    return static_cast<int>(buttons.size());
}

int CPaletteSet::runPanel(QWidget* panel, QWidget* over) {
    // An outer panel may be waiting in its own loop. Its pointer and callback are held here and
    // put back at the end; the QPointer turns null should that panel be destroyed meanwhile.
    QPointer<QWidget> previous = mRunningPanel;
    std::function<void(int)> previousDone = std::move(mPanelDone);
    mRunningPanel = panel;
    UseLightPalette(panel);
    panel->adjustSize();
    if (over != nullptr && over->isVisible()) {
        QRect frame = panel->frameGeometry();
        frame.moveCenter(over->frameGeometry().center());
        panel->move(frame.topLeft());
    }
    // Return presses the default button, Escape is Cancel.
    for (auto* shortcut : panel->findChildren<QShortcut*>("panelKeys"))
        delete shortcut;
    // Button 1 takes Return. Button 0 takes it only where there is no button 1, and otherwise
    // takes Escape, as button 2 does. The shortcuts of an earlier run had to go first: Qt treats
    // two shortcuts on one key as ambiguous and does not emit activated.
    for (int tag : {1, 0, 2}) {
        auto* button = qobject_cast<QPushButton*>(qx::ui::itemInViewFromTag(panel, tag));
        if (button == nullptr)
            continue;
        if (tag == 1 || (tag == 0 && qx::ui::itemInViewFromTag(panel, 1) == nullptr)) {
            button->setDefault(true);
            // Qt tells the main Return key from the keypad's Enter, so both need a shortcut.
            for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
                auto* press = new QShortcut(QKeySequence(key), panel);
                press->setObjectName("panelKeys");
                QObject::connect(press, &QShortcut::activated, button, [button] {
                    if (button->isEnabled())
                        button->click();
                });
            }
        } else {
            auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), panel);
            escape->setObjectName("panelKeys");
            QObject::connect(escape, &QShortcut::activated, button, &QPushButton::click);
        }
    }
    int code = 0;
    // With a runner no event loop is entered: the panel is shown and the runner's return value
    // becomes the modal code.
    if (mPanelRunner) {
        panel->show();
        code = mPanelRunner(panel);
    } else {
        QEventLoop loop;
        // The callback refers to the loop and the code on this stack, so it must not outlive the
        // call; the outer callback replaces it before returning.
        mPanelDone = [&](int c) {
            code = c;
            loop.quit();
        };
        // Set before show(), because Qt applies a changed modality only when the window is next
        // shown.
        panel->setWindowModality(Qt::ApplicationModal);
        panel->show();
        panel->raise();
        panel->activateWindow();
        qx::ui::ScopedRunLoopMode modal(qx::foundation::RunLoopMode::ModalPanel);
        loop.exec();
    }
    if (panel != nullptr)
        panel->hide();
    // From here exitPanel works on the outer panel again.
    mRunningPanel = previous;
    mPanelDone = std::move(previousDone);
    return code;
}

void CPaletteSet::exitPanel(QWidget* panel, int code) {
    // Only the innermost running panel can be ended. A call for null, for a finished panel or for
    // an outer one still waiting has no effect.
    if (panel == nullptr || panel != mRunningPanel)
        return;
    // Hiding first makes isAlertRunning() false at once, before runPanel has returned from its
    // loop.
    panel->hide();
    if (mPanelDone)
        mPanelDone(code);
}

void CPaletteSet::warn(const char* messageKey, const char* infoKey) {
    SAlert alert;
    alert.icon = QMessageBox::Warning;
    alert.message = Text(messageKey);
    alert.info = Text(infoKey);
    alert.buttons = {Text("OK")};
    runAlert(alert);
}

void CPaletteSet::toggle(QWidget* palette) {
    // A palette on screen goes; one that is not comes up as the key window.
    if (palette->isVisible()) {
        palette->hide();
        return;
    }
    palette->show();
    palette->raise();
    palette->activateWindow();
}

// Reaches panels started by runPanel. With none running the pointer is null and exitPanel does
// nothing; a message box from runAlert is not tracked there.
void CPaletteSet::abortRunningAlert() {
    // The scanner's button answers for the user.
    exitPanel(mRunningPanel, -1001);
}

// --- building ----------------------------------------------------------------------------

void CPaletteSet::removeGroupOf(QWidget* palette, int tag) {
    QWidget* control = qx::ui::itemInViewFromTag(palette, tag);
    QWidget* group = control != nullptr ? control->parentWidget() : nullptr;
    // A control lying directly in the palette has the palette as parent, and deleting that would
    // destroy the whole window.
    if (group == nullptr || group == palette)
        return;
    // Height and position are taken before the delete, as the group is gone and the layout changed
    // afterwards.
    const int height = group->sizeHint().height();
    const QPoint origin = palette->pos();
    delete group;
    palette->adjustSize();
    // The width stays as adjustSize left it, and the height does not drop below what the remaining
    // controls need.
    palette->resize(palette->width(),
                    std::max(palette->minimumSizeHint().height(), palette->height() - height));
    palette->move(origin);
}

void CPaletteSet::build() {
    if (mBuilt)
        return;
    // Set before the builders run, so a nested call returns at once and no widget is made or wired
    // twice.
    mBuilt = true;
    buildImagePalette();
    buildGammaPalette();
    buildPreferencePalette();
    buildViewGroups();
    buildCustomGammaPanel();
    buildFavoritePanel();
    buildExtraPanels();
    buildAlerts();
    // Each pointer in this list is dereferenced, so the builders above must have created all
    // thirteen widgets by now.
    for (QWidget* w :
         {static_cast<QWidget*>(mImagePalette.data()), static_cast<QWidget*>(mGammaPalette.data()),
          static_cast<QWidget*>(mPreferencePalette.data()), mCustomGammaPanel.data(), mFavoritePanel.data(),
          mDoubleFeedPanel.data(), mInfoPanel.data(), mMaintenancePanel.data(), mResetAlert.data(),
          mContinueAlert.data(), mDoubleFeedAlert.data(), mRollerAlert.data(), mPadAlert.data()}) {
        UseLightPalette(w);
        // The title fits beside the window manager's buttons.
        const int title = QFontMetrics(w->font()).horizontalAdvance(w->windowTitle()) + 160;
        // A title 120 pixels wide asks for 280; a palette whose controls need more keeps the
        // larger width.
        w->setMinimumWidth(std::max(w->minimumSizeHint().width(), title));
    }
    // The tool bar's scanner information and help.
    for (int tag : {kTagInfo, kTagHelp}) {
        if (QWidget* button = qx::ui::itemInViewFromTag(mainWindow(), tag)) {
            button->setEnabled(true);
            OnChange(mainWindow(), tag, [this, tag] {
                if (tag == kTagInfo)
                    showScannerInformationPanel();
                else
                    showQXHelp();
            });
        }
    }
    mController.mImagePalette = mImagePalette;
    mController.mGammaPalette = mGammaPalette;
    mController.mPreferencePalette = mPreferencePalette;
}

void CPaletteSet::buildViewGroups() {
    // The simple view: brightness, contrast, text orientation, double feed.
    QWidget* s = simpleView();
    // Both views must already have a box layout, as the cast's result is used without a check.
    auto* simpleLayout = qobject_cast<QBoxLayout*>(s->layout());
    QBoxLayout* rows = nullptr;
    QWidget* simpleGroup = Group(s, "ImageSettingsGroup", &rows);
    // The numbers are the tags of slider, stepper, field and the two end labels, then the slider's
    // maximum. Contrast starts with 7 positions; syncToneSettingUI widens it to 255 under text
    // enhancement.
    rows->addWidget(ToneRow(simpleGroup, "Brightness", 202, 203, 204, 205, 206, 255));
    rows->addWidget(ToneRow(simpleGroup, "Contrast", 212, 213, 214, 215, 216, 7));
    rows->addWidget(CheckBox(simpleGroup, 330, "RecognizeDirection"));
    rows->addWidget(CheckBox(simpleGroup, 411, "DetectDoubleFeed"));
    simpleLayout->insertWidget(IndexAfterBasicSettings(simpleLayout, s), simpleGroup);

    // The advanced view: favourites, tone of both sides, the palettes'
    // buttons, text orientation and double feed.
    QWidget* a = mController.mAdvImageSettingView;
    auto* advancedLayout = qobject_cast<QBoxLayout*>(a->layout());
    // The favourites head the settings they stand for.
    auto* favorites = Popup(a, 50, {});
    advancedLayout->insertWidget(1, favorites);
    // Has to follow the insertion above, which moves later items down: basic settings at 1 are
    // then at 2, and the groups start at 3.
    int at = IndexAfterBasicSettings(advancedLayout, a);
    QWidget* tone = Group(a, "ToneGroup", &rows);
    rows->addWidget(ToneRow(tone, "Brightness", 202, 0, 0, 205, 206, 255));
    // The back side's own value: its switch, then its slider.
    auto backRow = [&](int check, const char* key, int slider, int maximum, int low, int high, int text) {
        rows->addWidget(CheckBox(tone, check, key));
        auto* line = new QHBoxLayout;
        QSlider* s = Slider(tone, slider, 1, maximum);
        line->addWidget(FollowingLabel(tone, low, Text("ToneLow"), s));
        line->addWidget(s, 1);
        line->addWidget(FollowingLabel(tone, high, Text("ToneHigh"), s));
        // Holds the back slider's position as text; UpdateToneGroup fills it.
        line->addWidget(Label(tone, text, QString()));
        rows->addLayout(line);
    };
    backRow(220, "BackBrightness", 223, 255, 207, 208, 225);
    rows->addWidget(ToneRow(tone, "Contrast", 212, 0, 0, 215, 216, 7));
    backRow(230, "BackContrast", 233, 7, 217, 218, 235);
    auto* toneButtons = new QHBoxLayout;
    toneButtons->addWidget(PushButton(tone, 209, "ResetTone"));
    toneButtons->addWidget(PushButton(tone, 608, "GammaPaletteButton"));
    rows->addLayout(toneButtons);
    advancedLayout->insertWidget(at++, tone);

    // Group points rows at the new group's layout. backRow holds rows by reference, so calling it
    // after this would put the back controls into the wrong group.
    QWidget* more = Group(a, "MoreSettingsGroup", &rows);
    rows->addWidget(CheckBox(more, 330, "RecognizeDirection"));
    rows->addWidget(CheckBox(more, 411, "DetectDoubleFeed"));
    rows->addWidget(Popup(more, 412, {}));
    QLabel* hint = Label(more, 606, Text("PalettesHint"));
    hint->setWordWrap(true);
    rows->addWidget(hint);
    auto* paletteButtons = new QHBoxLayout;
    paletteButtons->addWidget(PushButton(more, 607, "ImagePaletteButton"));
    paletteButtons->addWidget(PushButton(more, 605, "PreferencePaletteButton"));
    rows->addLayout(paletteButtons);
    advancedLayout->insertWidget(at++, more);

    // The actions.
    for (QWidget* view : {s, a}) {
        // One list serves both views, though the stepper and field are made for the simple view
        // and the back controls for the advanced one.
        for (int tag : {202, 203, 204, 220, 223})
            OnChange(view, tag, [this, tag] { changeBrightnessControls(tag); });
        for (int tag : {212, 213, 214, 230, 233})
            OnChange(view, tag, [this, tag] { changeContrastControls(tag); });
        OnChange(view, 330, [this] { changeImageEnhanceControl(330); });
        OnChange(view, 411, [this] { changeDoubleFeedControls(411); });
    }
    OnChange(a, 412, [this] { changeDoubleFeedControls(412); });
    // The settings column is wide enough for its groups without scrolling sideways.
    if (QScrollArea* scroller = mController.mAdvToneSettingScroller) {
        const int needed = a->minimumSizeHint().width() + scroller->verticalScrollBar()->sizeHint().width() +
                           2 * scroller->frameWidth();
        scroller->setMinimumWidth(std::max(scroller->minimumWidth(), needed));
    }
    // The item's value is read when the action fires, not now while the pop-up is still empty.
    OnChange(a, 50, [this] { changeFavoriteControls(GetMenuItemIntValue(advancedView(), 50)); });
    OnChange(a, 209, [this] { resetToneSettings(); });
    OnChange(a, 608, [this] { showHideGammaPalette(); });
    OnChange(a, 607, [this] { showHideImagePalette(); });
    OnChange(a, 605, [this] { showHidePreferencePalette(); });
    // A typed position acts a second after the last key, or at once on Return.
    for (int tag : {204, 214}) {
        auto* field = dynamic_cast<ComKelvarDevicesQxT72FTextField*>(qx::ui::itemInViewFromTag(s, tag));
        // Reached once the text is final; the handler then copies the typed number to the slider.
        field->setAction([this, tag] {
            if (tag == 204)
                changeBrightnessControls(204);
            else
                changeContrastControls(214);
        });
        // textEdited fires for the user's typing and not for setText, so a position written by the
        // program starts no delay. The field as context ends the connection with it.
        QObject::connect(field, &QLineEdit::textEdited, field,
                         [this, field](const QString&) { mController.controlTextDidChange(field); });
    }
}

} // namespace qxds::ui
