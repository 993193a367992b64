// The window resource of the data source, built in code: the main window
// with its tool bar, preview and the two setting modes, the progress window
// and the scan panel.  Classes are named as the window tables name them and
// made through the class map; texts may carry title directives.
#include "AreaSelection.h"
#include "BasicSettings.h"
#include "BundleNib.h"
#include "FKeyPanel.h"
#include "FPatternView.h"
#include "FRollOverButtonCell.h"
#include "FStaticTextField.h"
#include "FTextField.h"
#include "FWindow.h"
#include "LocalizedStrings.h"
#include "Prescan.h"
#include "PreviewFrame.h"
#include "QXUIController.h"
#include "TagAccess.h"
#include "VJScrollableView.h"
#include "ui/NamedImageStore.h"
#include "ui/ViewTag.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace qxds::ui;

namespace {

// The plain class names of the window tables and the classes they become.
const ClassMap& KelvQXUIClassMap() {
    // Built on first use and shared by each Make call. A name here is not enough to make a widget:
    // RegisterKitClasses supplies makers for seven of these eleven, and the preview frame, for
    // one, is created with new in buildMainWindow.
    static const ClassMap map = {
        {"QXUIController", "ComKelvarDevicesQxT72QXUIController"},
        {"QXPreviewFrame", "ComKelvarDevicesQxT72QXPreviewFrame"},
        {"QXGammaView", "ComKelvarDevicesQxT72QXGammaView"},
        {"FTextField", "ComKelvarDevicesQxT72FTextField"},
        {"FWindow", "ComKelvarDevicesQxT72FWindow"},
        {"FKeyPanel", "ComKelvarDevicesQxT72FKeyPanel"},
        {"FPatternView", "ComKelvarDevicesQxT72FPatternView"},
        {"FRollOverInitiator", "ComKelvarDevicesQxT72FRollOverInitiator"},
        {"FRollOverButtonCell", "ComKelvarDevicesQxT72FRollOverButtonCell"},
        {"FStaticTextField", "ComKelvarDevicesQxT72FStaticTextField"},
        {"VJScrollableView", "ComKelvarDevicesQxT72VJScrollableView"},
    };
    return map;
}

void RegisterKitClasses() {
    // The static's initialiser runs the registrations once per process, however often windows are
    // built. A widget class newly made through Make needs a maker here as well as its entry in the
    // map above.
    static const bool done = [] {
        RegisterKitClass("ComKelvarDevicesQxT72FTextField",
                         [](QWidget* p) { return new ComKelvarDevicesQxT72FTextField(p); });
        RegisterKitClass("ComKelvarDevicesQxT72FWindow",
                         [](QWidget* p) { return new ComKelvarDevicesQxT72FWindow(p); });
        RegisterKitClass("ComKelvarDevicesQxT72FKeyPanel",
                         [](QWidget* p) { return new ComKelvarDevicesQxT72FKeyPanel(p); });
        RegisterKitClass("ComKelvarDevicesQxT72FPatternView",
                         [](QWidget* p) { return new ComKelvarDevicesQxT72FPatternView(p); });
        RegisterKitClass("ComKelvarDevicesQxT72FRollOverButtonCell",
                         [](QWidget* p) { return new ComKelvarDevicesQxT72FRollOverButtonCell(p); });
        RegisterKitClass("ComKelvarDevicesQxT72FStaticTextField",
                         [](QWidget* p) { return new ComKelvarDevicesQxT72FStaticTextField(p); });
        RegisterKitClass("ComKelvarDevicesQxT72VJScrollableView",
                         [](QWidget* p) { return new ComKelvarDevicesQxT72VJScrollableView(p); });
        return true;
    }();
    (void)done;
}

// T must be the class that the map gives for plainName. With a mismatch the cast yields null,
// which the builders below do not expect, so change the name and the type together.
template <class T> T* Make(const char* plainName, QWidget* parent) {
    return dynamic_cast<T*>(MakeWidgetOfClass(KelvQXUIClassMap(), plainName, parent));
}

QString Text(std::string_view key) {
    return QString::fromStdString(qxds::LocalizedString(key));
}

// The tag is how the rest of the controller finds the button again, through itemInViewFromTag or
// SetItemEnabled; no member keeps a pointer to it.
QPushButton* Button(const QString& title, int tag, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    qx::ui::setTag(button, tag);
    return button;
}

// A button of the tool bar or a scan button, drawn from its state pictures.
ComKelvarDevicesQxT72FRollOverButtonCell* RollOverButton(const QString& title, int tag, QWidget* parent) {
    // The title is set here, while the pictures of the scan buttons come later, when
    // setupRollOverButtons looks them up by tag.
    auto* button = Make<ComKelvarDevicesQxT72FRollOverButtonCell>("FRollOverButtonCell", parent);
    button->setText(title);
    qx::ui::setTag(button, tag);
    return button;
}

} // namespace

// Builds the window from top to bottom: tool bar, preview beside the mode tabs, then the closing
// buttons. The prescan, area and basic settings objects are used along the way to add their own
// controls, so they must exist before this runs.
void ComKelvarDevicesQxT72QXUIController::buildMainWindow() {
    // Has to come before the first Make. The progress window and the scan panel do not register
    // the classes themselves, so this method must have run before theirs.
    RegisterKitClasses();
    mWindow = Make<ComKelvarDevicesQxT72FWindow>("FWindow", nullptr);
    mWindow->setObjectName("QXUIMainWindow");
    // An explicit minimum takes the place of the one the layout would work out. The preview's 440
    // and the tabs' 280 make 720, leaving 40 of the 760 for margins and spacing; widen this if
    // either grows.
    mWindow->setMinimumSize(760, 560);
    UseLightPalette(mWindow);
    mWindow->setCloseHandler([this] { windowWillClose(mWindow); });
    // Closed while the source scans: the scan is cancelled as from the
    // progress window, the pages before it whole, and the window goes when
    // the source ends the batch.
    mWindow->setRefusedCloseHandler([this] { abortScan(); });
    auto* content = new QVBoxLayout(mWindow);

    mToolView = new QWidget(mWindow);
    auto* tools = new QHBoxLayout(mToolView);
    tools->setContentsMargins(0, 0, 0, 0);
    // The order of the table is the order of the buttons from left to right.
    const struct {
        int tag;
        const char* key;
    } kTools[] = {{qxds::ui::kTagPositioningPrescan, "PositioningPrescan"},
                  {kTagZoomIn, "ZoomIn"},
                  {kTagZoomOut, "ZoomOut"},
                  {kTagCropMode, "CropMode"},
                  {kTagHandMode, "HandMode"},
                  {kTagInfo, "ScannerInfoButton"},
                  {kTagHelp, "HelpButton"}};
    for (const auto& tool : kTools) {
        // The stretch goes in just before the info button, which pushes it and the help button to
        // the right edge.
        if (tool.tag == kTagInfo)
            tools->addStretch();
        auto* button = RollOverButton(Text(tool.key), tool.tag, mToolView);
        // The prescan panel enables its buttons; the others arrive with help.
        button->setEnabled(false);
        tools->addWidget(button);
    }
    content->addWidget(mToolView);
    // Called once the buttons are in the tool view, since that view is all the prescan panel is
    // given to find them.
    mPrescan->connectTools(mToolView);

    auto* middle = new QHBoxLayout;
    auto* box = new QFrame(mWindow);
    box->setFrameShape(QFrame::StyledPanel);
    mPreviewFrameBox = box;
    auto* boxLayout = new QVBoxLayout(box);
    mPreviewFrame = new QScrollArea(box);
    mPreviewFrame->setMinimumSize(440, 440);
    mPreviewFrame->setAlignment(Qt::AlignCenter);
    mPreviewFrameView = new ComKelvarDevicesQxT72QXPreviewFrame(mPreviewFrame);
    boxLayout->addWidget(mPreviewFrame, 1);
    // The width and height of the scan area, under the preview while the
    // area is editable.
    mScanAreaSettingView = Make<ComKelvarDevicesQxT72FPatternView>("FPatternView", box);
    // Takes the window's own background colour, so the strip does not stand out as a separate
    // block.
    mScanAreaSettingView->setColor(mWindow->palette().color(QPalette::Window));
    mAreaSelection->buildScanAreaSettingView(mScanAreaSettingView);
    // While hidden it takes no room in the layout, and the preview above, which has the stretch,
    // fills the whole box.
    mScanAreaSettingView->hide();
    boxLayout->addWidget(mScanAreaSettingView);
    middle->addWidget(box, 1);

    mSettingModeTab = new QTabWidget(mWindow);
    mSettingModeTab->setMinimumWidth(280);

    // Created without a parent; addTab below gives the page to the tab widget, which then owns it.
    mSimpleModeView = new QWidget;
    auto* simple = new QVBoxLayout(mSimpleModeView);
    auto* simpleHint = Make<ComKelvarDevicesQxT72FStaticTextField>("FStaticTextField", mSimpleModeView);
    simpleHint->setText(Text("SimpleModeHint"));
    simpleHint->setWordWrap(true);
    simple->addWidget(simpleHint);
    // The two tabs take their controls from the same BasicSettings and Prescan objects, called
    // once for each page. The scan area's controls are added to the advanced page alone.
    mBasicSettings->buildControls(mSimpleModeView, simple, false);
    mPrescan->buildControls(mSimpleModeView, simple);
    simple->addStretch();
    mSimPreviewControlSeparator1 = Make<ComKelvarDevicesQxT72FPatternView>("FPatternView", mSimpleModeView);
    mSimPreviewControlSeparator1->setFixedHeight(2);
    simple->addWidget(mSimPreviewControlSeparator1);
    auto* simpleButtons = new QHBoxLayout;
    simpleButtons->addWidget(RollOverButton(Text("ContinueScan"), kTagSimpleContinueButton, mSimpleModeView));
    simpleButtons->addWidget(RollOverButton(Text("Scan"), kTagSimpleScanButton, mSimpleModeView));
    simple->addLayout(simpleButtons);
    mSimPreviewControlSeparator2 = Make<ComKelvarDevicesQxT72FPatternView>("FPatternView", mSimpleModeView);
    mSimPreviewControlSeparator2->setFixedHeight(2);
    simple->addWidget(mSimPreviewControlSeparator2);

    mAdvanceModeView = new QWidget;
    auto* advanced = new QVBoxLayout(mAdvanceModeView);
    mAdvToneSettingScroller = new QScrollArea(mAdvanceModeView);
    // The content follows the size of the scroller instead of keeping its own, so its controls
    // fill the width and scroll when they are too tall.
    mAdvToneSettingScroller->setWidgetResizable(true);
    mAdvImageSettingView = Make<ComKelvarDevicesQxT72VJScrollableView>("VJScrollableView", nullptr);
    auto* settings = new QVBoxLayout(mAdvImageSettingView);
    auto* advancedHint =
        Make<ComKelvarDevicesQxT72FStaticTextField>("FStaticTextField", mAdvImageSettingView);
    advancedHint->setText(Text("AdvancedModeHint"));
    advancedHint->setWordWrap(true);
    settings->addWidget(advancedHint);
    mBasicSettings->buildControls(mAdvImageSettingView, settings, true);
    mAreaSelection->buildControls(mAdvImageSettingView, settings);
    mPrescan->buildControls(mAdvImageSettingView, settings);
    // Takes up the spare height, keeping the controls together at the top when the window is tall.
    settings->addStretch();
    // Comes after the layout is installed and filled: QScrollArea needs the widget's layout in
    // place first, or the content may not show. The scroller owns the widget from here on.
    mAdvToneSettingScroller->setWidget(mAdvImageSettingView);
    advanced->addWidget(mAdvToneSettingScroller, 1);
    auto* advancedButtons = new QHBoxLayout;
    advancedButtons->addStretch();
    advancedButtons->addWidget(RollOverButton(Text("Scan"), kTagAdvancedScanButton, mAdvanceModeView));
    advanced->addLayout(advancedButtons);

    // The order of the tabs fixes their indexes, simple 0 and advanced 1, and mSelectedMode starts
    // at 0 to match.
    mSettingModeTab->addTab(mSimpleModeView, Text("SimpleModeTab"));
    mSettingModeTab->addTab(mAdvanceModeView, Text("AdvancedModeTab"));
    // Connected after the tabs are added, because adding the first one already emits
    // currentChanged. The signal comes when the tab has changed, so a refusal has to switch back:
    // in mode 0 a click on tab 1 asks, and a no sets index 0 again.
    QObject::connect(mSettingModeTab, &QTabWidget::currentChanged, [this](int index) {
        if (mSelectingMode || index == mSelectedMode)
            return;
        if (!tabViewShouldSelect(index)) {
            // A refused reset keeps the mode the window had.
            mSelectingMode = true;
            // This emits currentChanged once more, within the call. The flag around it makes the
            // handler ignore that signal, so the user is not asked a second time.
            mSettingModeTab->setCurrentIndex(mSelectedMode);
            mSelectingMode = false;
            return;
        }
        // Stored before tabViewDidSelect, so that code reached from there and reading
        // mSelectedMode finds the new mode.
        mSelectedMode = index;
        tabViewDidSelect(index);
    });
    middle->addWidget(mSettingModeTab);
    content->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    QPushButton* cancel = Button(Text("PreviewCancel"), kTagCancelButton, mWindow);
    QPushButton* ok = Button(Text("OK"), kTagOkButton, mWindow);
    // Return presses OK while that button is showing. Both buttons start hidden, yet they are laid
    // out and connected here like the others.
    ok->setDefault(true);
    cancel->hide();
    ok->hide();
    bottom->addWidget(cancel);
    bottom->addWidget(ok);
    content->addLayout(bottom);

    // The handlers here capture the controller without a context object, so Qt does not disconnect
    // them when it goes; the window must not deliver clicks after that.
    QObject::connect(cancel, &QPushButton::clicked, [this] { performCancel(); });
    QObject::connect(ok, &QPushButton::clicked, [this] { performScanComplete(); });
    // The search starts at the main window and reaches these buttons because addTab has made both
    // pages its descendants. It would miss them if it ran before the tabs were added.
    for (int tag : {kTagSimpleScanButton, kTagAdvancedScanButton}) {
        auto* scan = qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(mWindow, tag));
        QObject::connect(scan, &QAbstractButton::clicked, [this] { performScan(); });
    }
    auto* resume =
        qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(mWindow, kTagSimpleContinueButton));
    QObject::connect(resume, &QAbstractButton::clicked, [this] { performContinueScan(); });
}

// Works on buttons in both the main window and the scan panel, so it has to run after both are
// built. The panel's Stop is absent from the table because it is a plain push button without state
// pictures.
void ComKelvarDevicesQxT72QXUIController::setupRollOverButtons() {
    // Each scan button draws from its six state pictures where they exist.
    const struct {
        QWidget* view;
        int tag;
        const char* base;
    } kButtons[] = {
        {mSimpleModeView, kTagSimpleScanButton, "SPL_Scan"},
        {mSimpleModeView, kTagSimpleContinueButton, "SPL_Scan"},
        {mAdvanceModeView, kTagAdvancedScanButton, "DTL_Scan"},
        {mScanPanel, kTagScanPanelStart, "SPN_Scan"},
    };
    // The position of a suffix is the index of its picture in the button's Images, so the two
    // orders must agree and Images may not have more than these six entries. For the advanced
    // button, index 0 loads DTL_Scan_N and index 5 loads DTL_Scan_C.
    static constexpr const char* kSuffixes[] = {"_N", "_S", "_NF", "_SF", "_G", "_C"};
    for (const auto& entry : kButtons) {
        auto* button = dynamic_cast<ComKelvarDevicesQxT72FRollOverButtonCell*>(
            qx::ui::itemInViewFromTag(entry.view, entry.tag));
        // A button that is not found, or is of another class, keeps its ordinary look.
        if (button == nullptr)
            continue;
        ComKelvarDevicesQxT72FRollOverButtonCell::Images images;
        for (size_t i = 0; i < images.size(); ++i) {
            // A picture that is not in the store leaves its entry a null pixmap, and the remaining
            // states are still loaded.
            if (qx::ui::ImageRef image =
                    qx::ui::NamedImageStore::shared().imageNamed(std::string(entry.base) + kSuffixes[i]))
                images[i] = QPixmap::fromImage(image->render(1.0));
        }
        button->setButtonImages(images);
        button->setRollOverEnabled(true);
    }
}

void ComKelvarDevicesQxT72QXUIController::buildProgressWindow() {
    auto* window = Make<ComKelvarDevicesQxT72FKeyPanel>("FKeyPanel", nullptr);
    window->setObjectName("QXUIProgressWindow");
    // CustomizeWindowHint switches off the default title bar buttons, leaving a title without a
    // close box. The flags are set before the first show because changing them hides a window.
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    window->setWindowTitle(Text("ProgressWindowTitle"));
    UseLightPalette(window);
    auto* layout = new QVBoxLayout(window);
    auto* text = new QLabel(Text("Scanning"), window);
    layout->addWidget(text);
    auto* bar = new QProgressBar(window);
    // Equal limits of 0 make the bar a busy indicator, since no page count or percentage is fed to
    // it.
    bar->setRange(0, 0);
    bar->setMinimumWidth(320);
    layout->addWidget(bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // The main window's cancel button has the same tag, 2. The two do not clash because a lookup
    // names the window it searches, so keep them in separate windows.
    QPushButton* cancel = Button(Text("Cancel"), kTagProgressCancel, window);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, [this] { abortScan(); });
    // Closing it is its Cancel; it goes when the source ends the scan.
    window->setCloseHandler([this] {
        // The same path as the Cancel button: the request is noted for idleProgress, and false
        // keeps the window open until hideProgressWindow is called.
        abortScan();
        return false;
    });
    // Kept as a plain QWidget pointer, which is why the modal session code casts it back to the
    // key panel class. The window is not shown here; showProgressWindow does that.
    mProgressWindow = window;
}

void ComKelvarDevicesQxT72QXUIController::buildScanPanel() {
    auto* panel = Make<ComKelvarDevicesQxT72FKeyPanel>("FKeyPanel", nullptr);
    panel->setObjectName("QXUIScanPanel");
    panel->setWindowTitle(Text("ScanPanelTitle"));
    UseLightPalette(panel);
    auto* layout = new QVBoxLayout(panel);
    auto* status = new QLabel(Text("Wainting"), panel);
    // The tag lets updateScanPanel replace the text. The label starts with the same waiting text
    // that updateScanPanel shows when its scanning bit is off.
    qx::ui::setTag(status, kTagScanPanelStatus);
    layout->addWidget(status);
    auto* buttons = new QHBoxLayout;
    auto* start = RollOverButton(Text("ScanPanelStart"), kTagScanPanelStart, panel);
    QPushButton* stop = Button(Text("ScanPanelStop"), kTagScanPanelStop, panel);
    buttons->addWidget(start);
    buttons->addWidget(stop);
    layout->addLayout(buttons);
    // The two buttons start or stop nothing themselves. They leave a mark that the data source
    // reads through scanPanelStatus, 1 for this one and 2 for Stop, while it keeps the events
    // running.
    QObject::connect(start, &QAbstractButton::clicked, [this] { pressScanPanelButton(kTagScanPanelStart); });
    QObject::connect(stop, &QAbstractButton::clicked, [this] { pressScanPanelButton(kTagScanPanelStop); });
    mScanPanel = panel;
}
