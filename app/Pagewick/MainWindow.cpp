/*
 * Builds the widget tree of the main window and its companion windows, fills in their texts and
 * menus, routes clicks to the controller and lays the screens out again when a frame changes. Two
 * screens, the top one and the scan one, share the content view under the menu bar, and the
 * controller's state decides which of them a frame change lays out. The constructor makes the
 * widgets and then subscribes to notifications; finishWindow adopts the top screen and applies
 * texts, limits and ranges, and showMainWindow places and shows the result. From then on
 * viewFrameDidChange leads into the layout methods, with inLayout_ marking a pass in progress.
 * Controls are found by integer tag under a container, and the controller is held weakly and
 * locked at each use.
 */
#include "MainWindow.h"

#include "MainWindowLayout.h"

#include "CompleteWindowCntlr.h"
#include "NavigationOverlay.h"
#include "ProcessWindowCntlr.h"
#include "ScanScreenActions.h"
#include "WindowActions.h"

#include "app/controller/job/AppMainCntlr.h"
#include "app/foundation/AppBundle.h"
#include "app/foundation/Localization.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/NotificationCenter.h"
#include "ui/Animator.h"
#include "ui/Coordinates.h"
#include "ui/FrameChangeNotifier.h"
#include "ui/MenuItems.h"
#include "ui/ViewLayout.h"
#include "ui/ViewTag.h"
#include "ui/WindowPlacement.h"

#include "KD_FTextField.h"
#include "KdAlert.h"
#include "KdAnimationImageView.h"
#include "KdButton.h"
#include "KdFlatWindow.h"
#include "KdPopoverWindow.h"
#include "KdSegmentedControl.h"
#include "KdSettingGridView.h"
#include "KdSlider.h"
#include "KdStaticLabel.h"
#include "KdUI.h"
#include "KdWindow.h"
#include "ScreenViews.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSplitter>

#include <cmath>

namespace pgw {

using mainwindow::Outlet;

namespace {

namespace ui = qx::ui;

// Three uses share this size: the window's first size, the size the top screen is built at, and
// the fallback when no usable stored frame exists.
constexpr QSize kDefaultWindowSize{982, 720};
// Doubles as the acceptance test for a stored frame in showMainWindow, so raising it also discards
// frames saved at a smaller size.
constexpr QSize kMinimumWindowSize{800, 600};
// Height of the two area headers and, equally, the top offset of the base views below them;
// placeTopAreas relies on both readings being the same number.
constexpr int kAreaHeaderHeight = 44;
// The row with the menu button at the top of a pane. The browser area begins right under it, both
// when built and when laid out.
constexpr int kPaneRowHeight = 48;
// A split view's first pane as the person or the start-up left it.
constexpr const char* kFirstPaneProperty = "pgwFirstPaneSize";
// The strip for step 3 is cut from the bottom of the step area, and the vertical splitter gets
// what remains. Building and layout must subtract the same value.
constexpr int kStep3Height = 96;
constexpr int kScanHeaderHeight = 44;
constexpr int kInfoBarHeight = 64;
// The editing column never stretches: width gained by the window goes to the split view and the
// preview header.
constexpr int kEditColumnWidth = 270;
// The revert-to-scan button's row at the foot of the editing column.
constexpr int kRevertRowHeight = 56;
constexpr int kRevertInset = 16;
constexpr int32_t kTagRevertOriginButton = 4020;
constexpr int kThumbnailPaneWidth = 186;
constexpr double kStepMenuRightInset = 18;
constexpr double kFavoritMenuRightInset = 28;
constexpr int32_t kPanelKindShift = 16; // menu tags: kind * 65536 + index

// Standard strings are taken as UTF-8 on their way into Qt.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Hands the widget back so that creating, tagging and placing it can be chained in one expression.
template <class W> W* tagged(W* w, int tag) {
    ui::setTag(w, tag);
    return w;
}

// The parent owns the new widget. With a null parent the caller has to hand it over later, as
// happens with the top screen and the preview holder.
QWidget* plain(QWidget* parent, const char* name) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

template <class V> V* screenView(QWidget* parent, const char* name) {
    auto* v = new V(parent);
    v->setObjectName(name);
    return v;
}

KdStaticLabel* label(QWidget* parent, int tag) {
    return tagged(new KdStaticLabel({}, parent), tag);
}

KdButton* coloured(QWidget* parent, int tag, uint32_t style) {
    return tagged(new KdButton(parent, std::make_unique<KdColoredPushButtonCell>(style)), tag);
}

// Sets a size but no position; the caller moves the button, or a layout pass does.
KdButton* imageButton(QWidget* parent, int tag, uint32_t imageIndex, QSize size = {28, 28}) {
    auto* b = tagged(new KdButton(parent, std::make_unique<KdImageButtonCell>(imageIndex)), tag);
    b->resize(size);
    return b;
}

// The menu is made here as a child of the button, so it dies with it. fillPresetMenus later
// fetches this same menu and refills it instead of making a new one.
KdMenuButton* menuButton(QWidget* parent, int tag) {
    auto* b = tagged(new KdMenuButton(parent), tag);
    b->setBtnMenu(new QMenu(b));
    return b;
}

// Fits a control to its text: buttons by their cell (keeping the right
// edge), labels by their text.
void fit(QWidget* w) {
    // A null widget fails the cast and then the second test, so it is a no-op. Buttons are tested
    // first because they take their width from their cell.
    if (auto* b = qobject_cast<KdButton*>(w)) {
        b->setBestWidth();
    } else if (w) {
        KdUI::setBestWidth(w);
    }
}

// Picks the setter by the widget's Qt base class. Null or a widget of another kind is passed over
// silently, which lets the text tables be applied without checks.
void setText(QWidget* w, const QString& text) {
    if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
    }
}

// Kind 0 stands for "keep the palette". Both text roles are set because Qt paints labels with
// WindowText and buttons with ButtonText, and the caller does not say which it has.
void setColour(QWidget* w, int32_t kind) {
    if (!w || kind == 0) {
        return;
    }
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, KdUI::controlTitleColor(kind));
    p.setColor(QPalette::ButtonText, KdUI::controlTitleColor(kind));
    w->setPalette(p);
}

QRectF frame(const QWidget* w) {
    return ui::frameOf(w);
}

// Exact comparison: a frame that only moved by rounding still counts as moved.
bool sameFrame(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// Leaves a widget alone when the frame is already right, which spares the tool bar pass needless
// geometry changes.
void setFrameIfChanged(QWidget* w, const QRectF& r) {
    if (w && !sameFrame(frame(w), r)) {
        ui::setFrame(w, r);
    }
}

// `w` keeps its right edge at `right` (its area's anchoring), then fits.
void fitAnchoredRight(QWidget* w, double right) {
    QRectF r = frame(w);
    r.moveLeft(right - r.width());
    ui::setFrame(w, r);
    fit(w);
}

// Hidden while it overlaps `by`, shown once clear of it.
void hideWhileOverlapping(QWidget* w, QWidget* by) {
    if (w && by) {
        ui::setHiddenItem(w, framesOverlap(frame(w), frame(by)));
    }
}

// A view counts as containing itself. Mind the order of the arguments: layout callers pass the
// changed view as outer and a screen as inner, which asks whether the change happened at the
// screen or around it.
bool contains(const QWidget* outer, const QWidget* inner) {
    return outer && inner && (outer == inner || outer->isAncestorOf(inner));
}

} // namespace

// The scan screen as its page actions see it: the factory's page browser
// and preview, the panes and the header's controls.
class MainWindow::ScanScreen final : public ScanScreenPages {
public:
    // Keeps a plain reference, which holds because the window owns this object through
    // scanScreen_. Widgets are looked up at each call and not cached.
    explicit ScanScreen(MainWindow& w) : w_(w) {}

    // Without a controller there are no pages, so page actions see an empty list instead of
    // failing.
    int64_t pageCount() const override {
        auto c = w_.cntlr_.lock();
        return c ? int64_t(c->countOfImgInfoDict()) : 0;
    }
    int64_t shownIndex() const override { return w_.factory_->shownPage(); }
    void setShownIndex(int64_t index) override { w_.factory_->setShownPage(index); }
    void selectPages(const std::vector<int64_t>& indexes, bool notify) override {
        w_.factory_->selectPages(indexes, notify);
    }
    void scrollPageIntoView(int64_t index) override { w_.factory_->scrollPageIntoView(index); }
    void createPreviewImage(int64_t index, bool fit) override { w_.factory_->createPreviewImage(index, fit); }
    void updatePageDisplay() override { w_.factory_->updatePageDisplay(); }

    // Reads the pane's own hidden flag, not its visibility on screen, so the answer stays right
    // while the whole scan screen is hidden.
    bool isPreviewShown() const override { return !w_.o_.Scan_Preview_SplitSubView->isHidden(); }
    void setPreviewShown(bool shown) override {
        w_.o_.Scan_Preview_SplitSubView->setHidden(!shown);
        // No divider to drag while the preview pane is away.
        if (QSplitterHandle* divider = w_.o_.Scan_SplitView->handle(1)) {
            divider->setHidden(!shown);
        }
    }
    void setPreviewScale(double scale) override { w_.factory_->setPreviewScale(scale); }
    void resetPreviewEdits() override { w_.factory_->resetPreviewEdits(); }
    void setCellSide(double side) override { w_.factory_->setPageCellSize(QSizeF(side, side)); }
    double cellWidth() const override { return w_.factory_->pageCellSize().width(); }
    double cellSpacing() const override { return w_.factory_->pageCellSpacing().width(); }
    double thumbnailPaneWidth() const override { return w_.o_.Scan_Thumbnail_SplitSubView->width(); }
    // Goes through setFirstPaneSize so that the width is also remembered. A bare setSizes would be
    // undone by the next resize, which restores the remembered width.
    void setThumbnailPaneWidth(double width) override {
        MainWindow::setFirstPaneSize(w_.o_.Scan_SplitView, int(std::lround(width)));
    }
    // Just a stored number: setting it changes no cell. The caller applies the size itself through
    // setCellSide.
    double gridZoom() const override { return gridZoom_; }
    void setGridZoom(double zoom) override { gridZoom_ = zoom; }
    // Fits the cells to the thumbnail column, and only while the preview stands beside it. A
    // browser 186 wide gives cells of 158; the lower bound of 1 keeps the side positive in a
    // browser narrower than the inset.
    void setCellSizeOfPreImageIBView() override {
        if (isPreviewShown()) {
            const double side = std::max(1, w_.o_.Scan_PreImage_IBView->width() - kThumbnailCellInset);
            setCellSide(side);
        }
    }

    // Gives an empty string when the field is absent, the same as for a field left blank.
    std::string pageFieldText() const override {
        auto* f = qobject_cast<QLineEdit*>(w_.item(Outlet::ScanContent, kTagPageField));
        return f ? f->text().toStdString() : std::string();
    }
    void setPageFieldText(const std::string& text) override {
        setText(w_.item(Outlet::ScanContent, kTagPageField), q(text));
    }
    // Converts slider units back to a zoom factor, for example 150 to 1.5. Zero means the slider
    // was not found.
    double sliderValue() const override {
        auto* s = dynamic_cast<KdSlider*>(w_.item(Outlet::ScanContent, kTagZoom));
        return s ? s->value() / kSliderUnits : 0;
    }
    void setSlider(const ZoomRange& range, double value) override {
        auto* s = dynamic_cast<KdSlider*>(w_.item(Outlet::ScanContent, kTagZoom));
        if (!s) {
            return;
        }
        // Raised before the range is set, not just before the value: narrowing a range can clamp
        // the slider and emit valueChanged too. The handler in connectScanScreen ignores changes
        // while this is set.
        settingSlider_ = true;
        s->setRange(int(std::lround(range.minimum * kSliderUnits)),
                    int(std::lround(range.maximum * kSliderUnits)));
        s->setAltIncrementValue(int(std::lround(range.altIncrement * kSliderUnits)));
        // Has to follow setRange, since Qt clamps a value to the range in force when it is set.
        s->setValue(int(std::lround(value * kSliderUnits)));
        settingSlider_ = false;
    }
    // The paging group has no tag of its own, so it is reached as the parent of its first button.
    // Hiding the group takes the page field, the count and both arrows with it.
    void setPreviewControlsShown(bool shown) override {
        if (QWidget* previous = w_.item(Outlet::ScanContent, kTagPreviousPage)) {
            previous->parentWidget()->setHidden(!shown);
        }
        if (QWidget* fit = w_.item(Outlet::ScanContent, kTagPreviewOnly)) {
            fit->setHidden(!shown);
        }
    }
    // The title goes to the cell's own tool tip, the widget's tool tip and the button text, so
    // that the three agree whichever of them is read.
    void setSwitchTitle(const std::string& title) override {
        QWidget* b = w_.item(Outlet::ScanContent, kTagPreviewSwitch);
        if (auto* kd = qobject_cast<KdButton*>(b)) {
            if (auto* cell = kd->cellAs<KdImageButtonCell>()) {
                cell->setToolTipString(q(title));
            }
        }
        if (b) {
            b->setToolTip(q(title));
            setText(b, q(title));
        }
    }
    // Asks for a layout by posting a frame change instead of calling the layout method, so the
    // request passes the same state and re-entry checks as a real resize.
    void scanScreenFrameChanged() override { ui::postFrameDidChange(w_.o_.Scan_ContentView); }

    bool isSettingSlider() const { return settingSlider_; }

private:
    // The page browser's cells beside the preview: its width less the scroller's room.
    static constexpr int kThumbnailCellInset = 28;
    // The zoom slider counts in hundredths, so the fractional steps are whole ones.
    static constexpr double kSliderUnits = 100.0;

    MainWindow& w_;
    // Zero until the page actions store a value.
    double gridZoom_ = 0;
    // True just while setSlider writes, which lets the valueChanged handler tell the program's own
    // changes from the person's.
    bool settingSlider_ = false;
};

// The later initialisers read options_, not the argument, because the argument has been moved from
// by then. Without a factory in the options one is made for the application model, and without a
// clock the guard runs on the steady clock.
MainWindow::MainWindow(Options options)
    : options_(std::move(options)),
      factory_(options_.factory ? options_.factory
                                : std::make_shared<MainWindowViewFactory>(options_.appModel)),
      guard_(options_.clock ? *options_.clock : qx::foundation::Clock::steady()) {
    // The widgets must exist before the observers are added, since both handlers use the outlets
    // without checking that they were built.
    build();
    auto& centre = qx::foundation::NotificationCenter::defaultCenter();
    // Registered without a particular sender, so changes of unrelated views arrive as well;
    // viewFrameDidChange sorts them out.
    centre.addObserver(this, ui::kViewFrameDidChangeNotification, nullptr,
                       [this](const qx::foundation::Notification& n) {
                           viewFrameDidChange(static_cast<QWidget*>(n.object.pointerValue()));
                       });
    // A click on a cell of the job panel starts that job. The notification is shared by other
    // panels, so the handler compares the sender with the job browser.
    centre.addObserver(
        this, kPanelIBViewClickCellNotification, nullptr, [this](const qx::foundation::Notification& n) {
            auto cntlr = cntlr_.lock();
            // When the factory answers that it starts jobs on click itself, this handler stands
            // back; otherwise one click would start the job twice.
            if (!cntlr || factory_->startsJobOnClick() || n.object.pointerValue() != o_.JobPanel_IBView ||
                !n.userInfo) {
                return;
            }
            const auto it = n.userInfo->find(kClickCellIndexKey);
            // A click beside the cells may carry no index or a negative one. It is dropped before
            // the cast below, which would turn -1 into 4294967295.
            if (it == n.userInfo->end() || it->second.intValue() < 0) {
                return;
            }
            // The leading true and the cell's index set this start apart from the scan button's,
            // which passes false and 0.
            cntlr->executeScan(ScanStart{true, kTagScanButton, uint32_t(it->second.intValue())});
        });
}

// The order matters throughout: first cut the ways back into this object, then drop the helpers,
// then delete the windows that the helpers point to.
MainWindow::~MainWindow() {
    // Comes first so that frame changes caused by the teardown no longer reach the handlers.
    qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // The factory is shared and may outlive the window. Both callbacks capture this object, so
    // they are cleared before anything they use is gone.
    factory_->setStateTextSink(nullptr);
    factory_->setChangeScale(nullptr);
    // Goes before the overlay and the process window controller, because it holds raw pointers to
    // both.
    actions_.reset();
    overlay_.reset();
    completeWindow_.reset();
    procWindow_.reset();
    // The top screen is made without a parent and gets one in finishWindow. If that was never
    // called, no window would delete it.
    if (!o_.Top_ContentView->parent()) {
        delete o_.Top_ContentView; // never put into the window
    }
    // The windows own their views; the main window goes last.
    delete o_.SettingWindow;
    // This window is a child of the main window. Deleting the main window first would already
    // delete it, and this line would then delete it a second time.
    delete o_.AboutWindow;
    delete o_.ProcessWindow;
    delete o_.CompleteWindow;
    delete o_.MainWindow;
}

// The window keeps a weak reference, while the factory is handed what can be locked at this
// moment, which is null for an expired controller. Callbacks built earlier need no update because
// they lock cntlr_ when they run.
void MainWindow::setController(std::weak_ptr<AppMainCntlr> cntlr) {
    cntlr_ = std::move(cntlr);
    factory_->setController(cntlr_.lock());
}

// The layout tables name a container by enumerator because the widgets do not exist when the
// tables are defined; this maps the name to the widget built at run time. A value outside the
// switch gives null.
QWidget* MainWindow::outlet(Outlet container) const {
    switch (container) {
    case Outlet::TopContent:
        return o_.Top_ContentView;
    case Outlet::TopStepScanSub:
        return o_.Top_StepScan_SubView;
    case Outlet::ScanContent:
        return o_.Scan_ContentView;
    case Outlet::ImageProcShrink:
        return o_.Image_Proc_ShrinkView;
    case Outlet::ImageProcCustom:
        return o_.Image_Proc_CustomView;
    case Outlet::ImageTransformShrink:
        return o_.Image_Transform_ShrinkView;
    case Outlet::ImageRotateShrink:
        return o_.Image_Rotate_ShrinkView;
    case Outlet::SettingInput:
        return o_.Setting_Input_View;
    case Outlet::SettingOutput:
        return o_.Setting_Output_View;
    case Outlet::SettingOption:
        return o_.Setting_Option_View;
    case Outlet::SettingWhole:
        return o_.Setting_Whole_View;
    case Outlet::SettingFooter:
        return o_.Setting_FooterView;
    case Outlet::SettingTitle:
        return o_.Setting_Title_View;
    case Outlet::SettingFileName:
        return o_.Setting_FileName_View;
    }
    return nullptr;
}

// The search goes below direct children: the scan button, for instance, is found from the top
// screen although it sits two views further down. Callers must expect null.
QWidget* MainWindow::item(Outlet container, int32_t tag) const {
    return ui::itemInViewFromTag(outlet(container), tag);
}

std::string MainWindow::localized(const std::string& key) const {
    return Localization::main()->localizedString(key);
}

// With no controller yet, the top screen counts as the current one. That lets layout and
// updateMainTopDisplay work before setController is called.
bool MainWindow::isMainTopState() const {
    auto cntlr = cntlr_.lock();
    return !cntlr || cntlr->isMainTopState();
}

// --- Construction ---------------------------------------------------------

void MainWindow::build() {
    o_.MainWindow = new KdWindow();
    o_.MainWindow->setObjectName("_MainWindow");
    o_.MainWindow->resize(kDefaultWindowSize);
    o_.MainWindow->setMinimumSize(kMinimumWindowSize);
    KdUI::applySkinPalette(o_.MainWindow);
    // The menu bar stands in the window (no desktop shows a global one); the
    // screens fill the content view under it.
    menuBar_ = new QMenuBar(o_.MainWindow);
    content_ = plain(o_.MainWindow, "contentView");
    // The menus go in before the placement because the bar's height is taken from its size hint.
    buildMainMenu();
    // Has to precede buildScanScreen, which takes its measures from the content view.
    placeMenuBarAndContent();
    // The baseline for the first resize must equal the size the top screen is built at, since
    // placeTopAreas shifts its views by the difference from it.
    lastTopSize_ = QSizeF(kDefaultWindowSize);
    buildTopScreen();
    buildScanScreen();
    factory_->setScanScreen(o_.Scan_ContentView);
    factory_->setMainView(this);
    // The remaining steps depend on what stands before them: the other windows need the setting
    // window and the preview's scroll view, and the actions look up buttons in finished windows.
    buildSettingWindow();
    buildOtherWindows();
    connectActions();
}

// The screens' content view is what the window leaves under the menu bar,
// from the first frame on: a screen sized to the whole window would put its
// bottom row out of sight by the menu bar's height.
void MainWindow::placeMenuBarAndContent() {
    const int menuHeight = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, o_.MainWindow->width(), menuHeight);
    // The clamp covers a window lower than its menu bar. With a bar of 24, a window 720 high
    // leaves 696 for the screens.
    content_->setGeometry(0, menuHeight, o_.MainWindow->width(),
                          std::max(0, o_.MainWindow->height() - menuHeight));
}

// The positions here are starting values for the default size, with the favourites collapsed.
// updateMainTopDisplay and layoutTopScreen replace most of them, but they build on these frames,
// so the start must be consistent.
void MainWindow::buildTopScreen() {
    const int w = kDefaultWindowSize.width(), h = kDefaultWindowSize.height();
    // Made without a parent: finishWindow puts it into the window.
    o_.Top_ContentView = plain(nullptr, "_Top_ContentView");
    o_.Top_ContentView->resize(w, h);
    QWidget* top = o_.Top_ContentView;
    o_.Top_HeaderView = screenView<Top_HeaderView>(top, "_Top_HeaderView");
    // Height 0 is kept by placeTopAreas as well, so this view takes no room from the headers.
    o_.Top_HeaderView->setGeometry(0, 0, w, 0);

    // Step area over the whole width, favourites collapsed at the right edge.
    const int areaH = h - kAreaHeaderHeight;
    auto* sh = screenView<Top_StepHeaderView>(top, "_Top_StepHeaderView");
    sh->setGeometry(0, 0, w - int(kCollapsedHeaderWidth), kAreaHeaderHeight);
    auto* fh = screenView<Top_FavoritHeaderView>(top, "_Top_FavoritHeaderView");
    // The favourites header is 336 wide but begins just kCollapsedHeaderWidth from the right edge,
    // so the rest of it lies outside the window until the column is opened.
    fh->setGeometry(w - int(kCollapsedHeaderWidth), 0, 336, kAreaHeaderHeight);
    o_.Top_StepHeaderView = sh;
    o_.Top_FavoritHeaderView = fh;
    // Just sized here; placeTopAreas gives it its position, which depends on the header's width.
    auto* toStep = imageButton(sh, kTagTopToStep, 1, {28, 28});
    auto* toFavorit = imageButton(fh, kTagTopToFavorit, 0, {28, 28});
    toFavorit->move(8, 8);
    sh->setRelatedView(toStep);
    fh->setRelatedView(toFavorit);
    label(sh, 1000)->setGeometry(16, 10, 300, 24);
    label(fh, 1003)->setGeometry(44, 10, 280, 24);

    o_.Top_StepScan_BaseView = screenView<Top_StepScan_BaseView>(top, "_Top_StepScan_BaseView");
    o_.Top_StepScan_BaseView->setGeometry(0, kAreaHeaderHeight, w, areaH);
    o_.Top_FavoritScan_BaseView = screenView<Top_FavoritScan_BaseView>(top, "_Top_FavoritScan_BaseView");
    // Starts exactly at the right edge, spanning 982 to 1318 at the default size, so the collapsed
    // column is out of sight without being hidden itself.
    o_.Top_FavoritScan_BaseView->setGeometry(w, kAreaHeaderHeight, 336, areaH);

    QWidget* ss = o_.Top_StepScan_SubView = plain(o_.Top_StepScan_BaseView, "_Top_StepScan_SubView");
    ss->setGeometry(0, 0, w, areaH);
    auto* split = o_.Top_StepScan_SplitView = new QSplitter(Qt::Vertical, ss);
    split->setObjectName("_Top_StepScan_SplitView");
    split->setChildrenCollapsible(false);
    split->setGeometry(0, 0, w, areaH - kStep3Height);
    // Step 1 keeps its height (one row of input panels, or what the person
    // dragged it to); the outputs take what the window gains or loses.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // Qt emits splitterMoved for a drag of the handle but not for setSizes, so this records the
    // person's choice. Code that sets the panes itself must write the property too, as
    // setFirstPaneSize does.
    QObject::connect(split, &QSplitter::splitterMoved, split,
                     [split] { split->setProperty(kFirstPaneProperty, split->sizes().value(0)); });
    // Makes one step's pane: number, caption, menu button and the panel browser below. The browser
    // comes back through the pointer argument because the pane itself is the return value.
    auto makePane = [&](const char* name, int numberTag, int expTag, int menuTag, QWidget** browser,
                        MainWindowViewFactory::PanelList list) {
        QWidget* pane = plain(split, name);
        pane->setMinimumHeight(int(kTopSplitMinSecond));
        // At the default size the step area is 676 high; less the 96 of step 3, each pane gets
        // 290, of which 242 remain for the browser under the button row.
        pane->resize(w, (areaH - kStep3Height) / 2);
        label(pane, numberTag)->setGeometry(16, 10, 24, 28);
        // The digit follows from the tag: 1010 shows 1, the other pane shows 2.
        setText(ui::itemInViewFromTag(pane, numberTag), QString::number(numberTag == 1010 ? 1 : 2));
        label(pane, expTag)->setGeometry(44, 14, 300, 20);
        menuButton(pane, menuTag)->setGeometry(w - 18 - 160, 8, 160, 32);
        // layoutTopScreen finds this view by its object name among the pane's direct children, so
        // neither the name nor the nesting can change alone.
        QWidget* area = plain(pane, "browserArea");
        area->setGeometry(0, kPaneRowHeight, w, pane->height() - kPaneRowHeight);
        *browser = factory_->makePanelBrowser(list, area);
        split->addWidget(pane);
        return pane;
    };
    o_.Top_StepScan_Step1_SplitSubView =
        makePane("_Top_StepScan_Step1_SplitSubView", 1010, 1011, 1012, &o_.InputPanel_IBView,
                 MainWindowViewFactory::PanelList::Input);
    o_.Top_StepScan_Step2_SplitSubView =
        makePane("_Top_StepScan_Step2_SplitSubView", 1020, 1021, 1022, &o_.OutputPanel_IBView,
                 MainWindowViewFactory::PanelList::Output);
    // The strip begins at 580 at the default size, right where the splitter ends.
    const int step3Y = areaH - kStep3Height;
    label(ss, 1030)->setGeometry(16, step3Y + 30, 24, 28);
    setText(ui::itemInViewFromTag(ss, 1030), "3");
    label(ss, 1031)->setGeometry(44, step3Y + 34, 240, 20);
    auto* scan = coloured(ss, kTagScanButton, 1);
    // Centred on the full width: (982 - 218) / 2 puts it at 382. Layout later moves it relative to
    // the add-to-job button.
    scan->setGeometry((w - 218) / 2, step3Y + 24, 218, 44);
    auto* addToJob = coloured(ss, 1033, 0);
    addToJob->setGeometry(w - 28 - 150, step3Y + 30, 150, 32);

    QWidget* fs = o_.Top_FavoritScan_SubView = plain(o_.Top_FavoritScan_BaseView, "_Top_FavoritScan_SubView");
    fs->setGeometry(0, 0, 336, areaH);
    menuButton(fs, 1040)->setGeometry(336 - 28 - 160, 8, 160, 32);
    QWidget* jobArea = plain(fs, "browserArea");
    jobArea->setGeometry(0, kPaneRowHeight, 336, areaH - kPaneRowHeight);
    o_.JobPanel_IBView = factory_->makePanelBrowser(MainWindowViewFactory::PanelList::Job, jobArea);
    // The hidden flag is more than looks: updateMainTopDisplay reads it to learn that the
    // favourites are collapsed at the start.
    fs->hide();
}

// Measured from the content view, not from the default window size, so the menu bar must have been
// placed already.
void MainWindow::buildScanScreen() {
    const int w = content_->width(), h = content_->height();
    QWidget* scan = o_.Scan_ContentView = plain(content_, "_Scan_ContentView");
    scan->setGeometry(0, 0, w, h);
    // Stays hidden until transitionViewToScanning shows it over the top screen.
    scan->hide();
    o_.Scan_HeaderView = screenView<Scan_HeaderView>(scan, "_Scan_HeaderView");
    o_.Scan_HeaderView->setGeometry(0, 0, w, kScanHeaderHeight);

    QWidget* bar = o_.Scan_Preview_HeaderView = plain(o_.Scan_HeaderView, "_Scan_Preview_HeaderView");
    bar->setGeometry(0, 0, w - kEditColumnWidth, kScanHeaderHeight);
    // The positions along this bar are starting values; layoutPreviewToolBar works from these
    // frames and moves the parts for the actual width.
    imageButton(bar, 4000, 3)->move(28, 8);
    imageButton(bar, 4001, 5)->move(58, 8);
    imageButton(bar, 4002, 4)->move(88, 8);
    o_.Scan_SeparateView = screenView<Scan_SeparateView>(bar, "_Scan_SeparateView");
    o_.Scan_SeparateView->setGeometry(144, 8, 1, 28);
    // Groups the page controls so that they move and hide as one. The group carries no tag and is
    // found as the parent of button 4003, so that button must stay a direct child.
    QWidget* paging = plain(bar, "pagingGroup");
    paging->setGeometry(154, 6, 150, 32);
    imageButton(paging, 4003, 8)->move(0, 2);
    auto* page = tagged(new KD_FTextField(paging), 4004);
    page->setGeometry(32, 4, 44, 24);
    page->setAlignment(Qt::AlignCenter);
    label(paging, 4005)->setGeometry(80, 6, 40, 20);
    imageButton(paging, 4006, 9)->move(122, 2);
    imageButton(bar, 4007, 6)->move(400, 8);
    // Found the same way as the paging group, here as the parent of label 4008.
    QWidget* zoom = plain(bar, "zoomGroup");
    zoom->setGeometry(440, 6, 168, 32);
    label(zoom, 4008)->setGeometry(0, 6, 20, 20);
    auto* slider = tagged(new KdSlider(zoom), 4009);
    slider->setGeometry(24, 2, 140, 28);
    auto* hide = imageButton(bar, 4011, 7);
    hide->move(w - kEditColumnWidth - 37, 8);

    o_.Scan_ImageProc_HeaderView =
        screenView<Scan_ImageProc_HeaderView>(o_.Scan_HeaderView, "_Scan_ImageProc_HeaderView");
    o_.Scan_ImageProc_HeaderView->setGeometry(w - kEditColumnWidth, 0, kEditColumnWidth, kScanHeaderHeight);
    imageButton(o_.Scan_ImageProc_HeaderView, 4012, 2)->move(8, 8);
    label(o_.Scan_ImageProc_HeaderView, 4013)->setGeometry(44, 12, 200, 20);

    const int bodyH = h - kScanHeaderHeight - kInfoBarHeight;
    auto* split = o_.Scan_SplitView = new QSplitter(Qt::Horizontal, scan);
    split->setObjectName("_Scan_SplitView");
    split->setChildrenCollapsible(false);
    // Records a dragged width for this splitter as well, so that later resizes leave the
    // thumbnails as the person set them.
    QObject::connect(split, &QSplitter::splitterMoved, split,
                     [split] { split->setProperty(kFirstPaneProperty, split->sizes().value(0)); });
    split->setGeometry(0, kScanHeaderHeight, w - kEditColumnWidth, bodyH);
    o_.Scan_Thumbnail_SplitSubView = plain(split, "_Scan_Thumbnail_SplitSubView");
    o_.Scan_Thumbnail_SplitSubView->setMinimumWidth(int(kScanSplitMinSecond));
    // The upper limit keeps the thumbnail column from taking over the preview when the handle is
    // dragged.
    o_.Scan_Thumbnail_SplitSubView->setMaximumWidth(414);
    o_.Scan_Thumbnail_SplitSubView->resize(kThumbnailPaneWidth, bodyH);
    o_.Scan_PreImage_IBView = factory_->makePageThumbnailBrowser(o_.Scan_Thumbnail_SplitSubView);
    o_.Scan_Preview_SplitSubView = plain(split, "_Scan_Preview_SplitSubView");
    o_.Scan_Preview_SplitSubView->setMinimumWidth(int(kScanSplitMinSecond));
    o_.Scan_Preview_SplitSubView->resize(w - kEditColumnWidth - kThumbnailPaneWidth, bodyH);
    auto* scroll = o_.Scan_PreviewScrollView = new QScrollArea(o_.Scan_Preview_SplitSubView);
    scroll->setObjectName("previewScrollView");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setGeometry(o_.Scan_Preview_SplitSubView->rect());
    // Fills the square where the two scroll bars meet. It paints its own background so that the
    // grey set in finishWindow shows there too.
    auto* corner = new QWidget(scroll);
    corner->setAutoFillBackground(true);
    scroll->setCornerWidget(corner);
    QWidget* previewHolder = plain(nullptr, "previewHolder");
    previewHolder->resize(scroll->size());
    o_.Scan_PreviewBaseView = factory_->makePreview(previewHolder);
    // The holder was made without a parent; from here on the scroll area owns it.
    scroll->setWidget(previewHolder);
    // The order is relied on elsewhere: the thumbnails are pane 0, whose size is remembered, and
    // handle 1 is the divider between the two panes.
    split->addWidget(o_.Scan_Thumbnail_SplitSubView);
    split->addWidget(o_.Scan_Preview_SplitSubView);

    o_.Scan_ImageProc_BaseView = screenView<Scan_ImageProc_BaseView>(scan, "_Scan_ImageProc_BaseView");
    o_.Scan_ImageProc_BaseView->setGeometry(w - kEditColumnWidth, kScanHeaderHeight, kEditColumnWidth, bodyH);
    o_.Scan_ImageProc_SubView = plain(o_.Scan_ImageProc_BaseView, "_Scan_ImageProc_SubView");
    // Ends one row short of the column's foot, which leaves the revert button its own place.
    o_.Scan_ImageProc_SubView->setGeometry(0, 0, kEditColumnWidth, bodyH - kRevertRowHeight);
    buildEditColumn(o_.Scan_ImageProc_SubView);
    // Under the groups, so an open group never covers it.
    coloured(o_.Scan_ImageProc_BaseView, kTagRevertOriginButton, 0)
        ->setGeometry(kRevertInset, bodyH - kRevertRowHeight + 12, kEditColumnWidth - 2 * kRevertInset, 32);

    QWidget* info = o_.Scan_InfoView = screenView<Scan_InfoView>(scan, "_Scan_InfoView");
    info->setGeometry(0, h - kInfoBarHeight, w, kInfoBarHeight);
    // The scan and output texts with the output-setting button end where the
    // three buttons begin in the narrowest window, so the row never has to
    // push them out at its right edge.
    label(info, 4030)->setGeometry(16, 10, 52, 20);
    label(info, 4031)->setGeometry(72, 10, 84, 20);
    label(info, 4032)->setGeometry(72, 34, 84, 20);
    label(info, 4033)->setGeometry(162, 10, 52, 20);
    label(info, 4034)->setGeometry(218, 10, 72, 20);
    label(info, 4035)->setGeometry(218, 34, 72, 20);
    o_.Scan_OutputSetting_Pagenation = plain(info, "_Scan_OutputSetting_Pagenation");
    o_.Scan_OutputSetting_Pagenation->setGeometry(162, 34, 52, 20);
    label(o_.Scan_OutputSetting_Pagenation, 4037)->setGeometry(0, 0, 52, 20);
    // Starts hidden. While it is, layoutScanScreen passes an empty frame for it and the other
    // buttons are placed as if it were not there.
    auto* outputSetting = coloured(info, 4039, 0);
    outputSetting->setGeometry(294, 16, 36, 32);
    outputSetting->hide();
    coloured(info, kTagContinueScan, 0)->setGeometry(480, 12, 155, 40);
    coloured(info, kTagCancelToMain, 2)->setGeometry(640, 12, 95, 40);
    coloured(info, kTagOutputButton, 1)->setGeometry(760, 12, 181, 40);
}

// Builds three collapsible groups and the controls inside them. Controls that belong to a slider
// share a small view with it, so a whole row can be moved or hidden together.
void MainWindow::buildEditColumn(QWidget* column) {
    const int w = kEditColumnWidth;
    // A group is a shrink view holding background, header and content. The background is created
    // before the header because Qt stacks later siblings on top. The content starts hidden with
    // height 0, which is the closed state.
    auto group = [&](const char* shrinkName, const char* headerName, const char* backName,
                     const char* contentName, int y, int openTag, QWidget** shrink, QWidget** header,
                     QWidget** back, QWidget** content) {
        *shrink = screenView<EditImage_ShrinkView>(column, shrinkName);
        (*shrink)->setGeometry(0, y, w, 44);
        *back = screenView<EditImage_Header_BackView>(*shrink, backName);
        (*back)->setGeometry(0, 0, w, 44);
        *header = plain(*shrink, headerName);
        (*header)->setGeometry(0, 0, w, 44);
        auto* open = tagged(new KdButton(*header, std::make_unique<KdTriangleButtonCell>()), openTag);
        // The checked state of this button, which covers the whole header, carries whether the
        // group is open.
        open->setCheckable(true);
        open->setGeometry(0, 0, w, 44);
        *content = screenView<EditImage_ContentView>(*shrink, contentName);
        (*content)->setGeometry(0, 44, w, 0);
        (*content)->hide();
    };
    // Closed groups are 44 high and begin at 0, 46 and 92, which leaves a gap of 2 between
    // neighbours.
    group("_Image_Proc_ShrinkView", "_Image_Proc_HeaderView", "_Image_Proc_Header_BackView",
          "_Image_Proc_ContentView", 0, 4100, &o_.Image_Proc_ShrinkView, &o_.Image_Proc_HeaderView,
          &o_.Image_Proc_Header_BackView, &o_.Image_Proc_ContentView);
    group("_Image_Transform_ShrinkView", "_Image_Transform_HeaderView", "_Image_Transform_Header_BackView",
          "_Image_Transform_ContentView", 46, 4200, &o_.Image_Transform_ShrinkView,
          &o_.Image_Transform_HeaderView, &o_.Image_Transform_Header_BackView,
          &o_.Image_Transform_ContentView);
    group("_Image_Rotate_ShrinkView", "_Image_Rotate_HeaderView", "_Image_Rotate_Header_BackView",
          "_Image_Rotate_ContentView", 92, 4300, &o_.Image_Rotate_ShrinkView, &o_.Image_Rotate_HeaderView,
          &o_.Image_Rotate_Header_BackView, &o_.Image_Rotate_ContentView);

    // Image processing: typical or custom, brightness and contrast, grey and black-and-white.
    QWidget* proc = o_.Image_Proc_ContentView;
    o_.Image_Proc_SubView = plain(proc, "_Image_Proc_SubView");
    // Begins 40 down in the content to leave room for the segmented control, which is laid over
    // that part from the view above.
    o_.Image_Proc_SubView->setGeometry(0, 40, w, 200);
    auto* segments = tagged(new KdSegmentedControl(proc), 4101);
    segments->setSegmentCount(2);
    // Moved up into the shrink view, where finishWindow looks it up by tag. The frame set next is
    // therefore measured from the top of the group: 44 of header plus 4.
    segments->setParent(o_.Image_Proc_ShrinkView);
    segments->setGeometry(20, 48, 230, KdSegmentedCell::kHeight);
    segments->hide(); // shown with the open group
    o_.Image_Proc_TypicalView = plain(o_.Image_Proc_SubView, "_Image_Proc_TypicalView");
    o_.Image_Proc_TypicalView->setGeometry(0, 0, w, 200);
    o_.Image_Proc_CustomView = plain(o_.Image_Proc_SubView, "_Image_Proc_CustomView");
    // The typical and the custom view share the same rectangle, so one of the two has to be hidden
    // at a time; the typical one shows first.
    o_.Image_Proc_CustomView->setGeometry(0, 0, w, 200);
    o_.Image_Proc_CustomView->hide();
    QWidget* custom = o_.Image_Proc_CustomView;
    o_.Image_Proc_BriSliderView = plain(custom, "_Image_Proc_BriSliderView");
    o_.Image_Proc_BriSliderView->setGeometry(0, 0, w, 64);
    label(o_.Image_Proc_BriSliderView, 4121)->setGeometry(16, 4, 150, 20);
    tagged(new KD_FTextField(o_.Image_Proc_BriSliderView), 4122)->setGeometry(200, 2, 50, 22);
    tagged(new KdSlider(o_.Image_Proc_BriSliderView), 4123)->setGeometry(16, 30, 234, 28);
    o_.Image_Proc_ContSliderView = plain(custom, "_Image_Proc_ContSliderView");
    o_.Image_Proc_ContSliderView->setGeometry(0, 64, w, 64);
    label(o_.Image_Proc_ContSliderView, 4131)->setGeometry(16, 4, 150, 20);
    tagged(new KD_FTextField(o_.Image_Proc_ContSliderView), 4132)->setGeometry(200, 2, 50, 22);
    tagged(new KdSlider(o_.Image_Proc_ContSliderView), 4133)->setGeometry(16, 30, 234, 28);
    // Below the two slider rows, which end at 128.
    coloured(custom, 4140, 0)->setGeometry(16, 136, 110, 30);
    coloured(custom, 4141, 0)->setGeometry(140, 136, 110, 30);
    // Under the third row of samples.
    coloured(o_.Image_Proc_ShrinkView, 4102, 0)->setGeometry(16, 284, 110, 30);
    // These two belong to the shrink view like the segments, so their position includes the
    // header's 44.
    coloured(o_.Image_Proc_ShrinkView, 4103, 1)->setGeometry(140, 284, 110, 30);

    // Transform: straighten and trimming.
    QWidget* tr = o_.Image_Transform_ContentView;
    o_.Image_Transform_StraiSliderView = plain(tr, "_Image_Transform_StraiSliderView");
    o_.Image_Transform_StraiSliderView->setGeometry(0, 0, w, 64);
    QWidget* strai = o_.Image_Transform_StraiSliderView;
    label(strai, 4211)->setGeometry(16, 4, 120, 20);
    tagged(new KD_FTextField(strai), 4212)->setGeometry(150, 2, 40, 22);
    tagged(new KD_FTextField(strai), 4214)->setGeometry(200, 2, 24, 22);
    tagged(new KdSlider(strai), 4215)->setGeometry(16, 30, 234, 28);
    o_.Image_Transform_TrimSliderView = plain(tr, "_Image_Transform_TrimSliderView");
    // Twice the usual row height, because trimming has two sliders, each with its own field.
    o_.Image_Transform_TrimSliderView->setGeometry(0, 64, w, 128);
    QWidget* trim = o_.Image_Transform_TrimSliderView;
    label(trim, 4221)->setGeometry(16, 4, 120, 20);
    label(trim, 4222)->setGeometry(16, 28, 24, 20);
    tagged(new KD_FTextField(trim), 4223)->setGeometry(44, 26, 44, 22);
    label(trim, 4224)->setGeometry(92, 28, 24, 20);
    tagged(new KdSlider(trim), 4225)->setGeometry(120, 24, 130, 28);
    label(trim, 4226)->setGeometry(16, 64, 24, 20);
    tagged(new KD_FTextField(trim), 4227)->setGeometry(44, 62, 44, 22);
    label(trim, 4228)->setGeometry(92, 64, 24, 20);
    tagged(new KdSlider(trim), 4229)->setGeometry(120, 60, 130, 28);
    // The rows above take 64 and 128, so the buttons start at 196, just below 192.
    coloured(tr, 4230, 0)->setGeometry(16, 196, 110, 30);
    coloured(tr, 4231, 1)->setGeometry(140, 196, 110, 30);

    // Rotation by quarter turns.
    coloured(o_.Image_Rotate_ContentView, 4310, 0)->setGeometry(16, 8, 110, 30);
    coloured(o_.Image_Rotate_ContentView, 4311, 0)->setGeometry(140, 8, 110, 30);
}

// The content is 420 by 520: title to 44, tab bar to 80, tab pages to 476 and footer to the end.
// The pages add up only if these offsets are changed together.
void MainWindow::buildSettingWindow() {
    auto* pop = o_.SettingWindow = new KdPopoverWindow();
    pop->setObjectName("_SettingWindow");
    QWidget* content = o_.Setting_ContentView = plain(pop->contentView(), "_Setting_ContentView");
    content->setGeometry(0, 0, 420, 520);
    o_.Setting_Title_View = plain(content, "_Setting_Title_View");
    o_.Setting_Title_View->setGeometry(0, 0, 420, 44);
    auto* title = tagged(new KdTextField(o_.Setting_Title_View), 2302);
    title->setGeometry(16, 10, 388, 24);
    o_.Setting_Tab_View = plain(content, "_Setting_Tab_View");
    o_.Setting_Tab_View->setGeometry(0, 44, 420, 36);
    o_.Setting_FooterView = plain(content, "_Setting_FooterView");
    o_.Setting_FooterView->setGeometry(0, 476, 420, 44);
    coloured(o_.Setting_FooterView, 2000, 0)->setGeometry(300, 6, 104, 32);

    // Each tab: a header with its title, then its setting rows.
    auto tab = [&](const char* name, const char* headerName, int titleTag) {
        QWidget* v = plain(content, name);
        // The four pages lie on top of one another and start hidden; the input page is shown once
        // all of them are built.
        v->setGeometry(0, 80, 420, 396);
        v->hide();
        QWidget* header = plain(v, headerName);
        header->setGeometry(0, 0, 420, 32);
        label(header, titleTag)->setGeometry(16, 6, 388, 20);
        return v;
    };
    // Shared by the row helper, which advances it by 40 for each row. It has to be set back to 32,
    // just under the page header, before the rows of the next page.
    int rowY = 32;
    // Each pair gives a tag and whether the control is a button or a label. The controls start 130
    // apart, at 16, 146 and 276 for a row of three.
    auto row = [&](QWidget* tabView, const char* name, std::initializer_list<std::pair<int, bool>> controls) {
        auto* r = new KdSettingGridView(tabView);
        r->setObjectName(name);
        r->setGeometry(0, rowY, 420, 40);
        rowY += 40;
        int x = 16;
        for (const auto& [tag, isButton] : controls) {
            QWidget* c = isButton ? static_cast<QWidget*>(coloured(r, tag, 0)) : label(r, tag);
            c->setGeometry(x, 8, 120, 24);
            x += 130;
        }
        return r;
    };
    o_.Setting_Input_View = tab("_Setting_Input_View", "_Setting_InputHeader_View", 2100);
    rowY = 32;
    QWidget* colorMode = row(o_.Setting_Input_View, "_Setting_ColorMode_View", {{2101, false}});
    QWidget* paper = row(o_.Setting_Input_View, "_Setting_PaperSize_View", {{2103, false}});
    QWidget* resolution = row(o_.Setting_Input_View, "_Setting_Resolution_View", {{2105, false}});
    QWidget* side = row(o_.Setting_Input_View, "_Setting_ScanSide_View", {{2107, false}});
    QWidget* deskew =
        row(o_.Setting_Input_View, "_Setting_DeskewDocument_View", {{2109, false}, {2112, true}});
    QWidget* charDir =
        row(o_.Setting_Input_View, "_Setting_DeskewCharDir_View", {{2111, false}, {2114, true}});
    QWidget* useDriver = row(o_.Setting_Input_View, "_Setting_UseDriver_View", {{2113, false}, {2115, true}});

    o_.Setting_Output_View = tab("_Setting_Output_View", "_Setting_OutputHeader_View", 2200);
    rowY = 32;
    QWidget* outType = row(o_.Setting_Output_View, "_Setting_OutputType_View", {{2201, false}, {2203, true}});
    QWidget* fileName =
        row(o_.Setting_Output_View, "_Setting_FileName_View", {{2205, false}, {2207, true}, {2208, true}});
    // Gets an outlet of its own because the text and limit tables address this row as a container.
    o_.Setting_FileName_View = fileName;
    tagged(new KD_FTextField(fileName), 2206)->setGeometry(16, 8, 1, 24);
    QWidget* format = row(o_.Setting_Output_View, "_Setting_FileFormat_View", {{2209, false}, {2211, true}});
    QWidget* save = row(o_.Setting_Output_View, "_Setting_FileSave_View", {{2212, false}});

    o_.Setting_Whole_View = tab("_Setting_Whole_View", "_Setting_WholeHeader_View", 2300);
    rowY = 32;
    label(o_.Setting_Whole_View, 2301)->setGeometry(16, 40, 120, 20);
    QWidget* icon =
        row(o_.Setting_Whole_View, "_Setting_WholeIcon_View", {{2303, false}, {2305, true}, {2306, true}});

    o_.Setting_Option_View = tab("_Setting_Option_View", "_Setting_OptionHeader_View", 2400);
    rowY = 32;
    QWidget* order = row(o_.Setting_Option_View, "_Setting_OrderContents_View", {{2407, false}});
    QWidget* edit = row(o_.Setting_Option_View, "_Setting_EditImage_View", {{2401, false}, {2402, true}});
    QWidget* addScan = row(o_.Setting_Option_View, "_Setting_AddScan_View", {{2403, false}, {2404, true}});
    QWidget* assign = row(o_.Setting_Option_View, "_Setting_AssignContents_View", {{2405, false}});
    o_.Setting_Input_View->show();

    // Collected so that finishWindow can lay each row out once its texts are in place.
    o_.settingRows = {colorMode, paper,  resolution, side, deskew, charDir, useDriver, outType,
                      fileName,  format, save,       icon, order,  edit,    addScan,   assign};
}

void MainWindow::buildOtherWindows() {
    // The one companion window with the main window as its parent, which is why the destructor
    // deletes it before the main window.
    auto* about = o_.AboutWindow = new KdWindow(o_.MainWindow, Qt::Dialog);
    about->setObjectName("_AboutWindow");
    KdUI::applySkinPalette(about);
    WindowActions::buildAboutWindow(about);

    auto* proc = o_.ProcessWindow = new KdFlatWindow();
    proc->setObjectName("_ProcessWindow");
    ProcessWindowCntlr::build(proc);
    // Looked up after the build call, which is what puts the image view into the window.
    o_.AnimationImageView = proc->contentView()->findChild<KdAnimationImageView*>();

    auto* done = o_.CompleteWindow = new KdFlatWindow();
    done->setObjectName("_CompleteWindow");
    CompleteWindowCntlr::build(done);

    // The application state is asked for through a callback, since no controller is set at this
    // point; without one the answer is 0, the state of the top screen.
    procWindow_ = std::make_unique<ProcessWindowCntlr>(
        ProcessWindowCntlr::Parts{proc, static_cast<KdAnimationImageView*>(o_.AnimationImageView),
                                  o_.MainWindow, o_.Scan_PreviewScrollView, [this] {
                                      auto c = cntlr_.lock();
                                      return c ? c->appState() : 0;
                                  }});
    // These callbacks lock the controller when they are called, so they follow a later
    // setController and fall back to null or false without one.
    CompleteWindowCntlr::Options complete;
    complete.window = done;
    complete.plugins = [this] {
        auto c = cntlr_.lock();
        return c ? c->outputPlugins() : nullptr;
    };
    complete.isAutoCloseApp = [this] {
        auto c = cntlr_.lock();
        return c && c->isAutoCloseApp();
    };
    // Looks at the member when called, so a handler installed after construction is still used.
    complete.terminateByAutoClose = [this] {
        if (terminateByAutoClose_) {
            terminateByAutoClose_();
        }
    };
    // Drops the finished job the controller was keeping for this window.
    complete.didClose = [this] {
        if (auto c = cntlr_.lock()) {
            c->setTmpJobModel_Complete(nullptr);
        }
    };
    completeWindow_ = std::make_unique<CompleteWindowCntlr>(std::move(complete));
    // The first callback blanks the tool tips of the two step browsers, and the second has the
    // browsers work them out again.
    overlay_ = std::make_unique<NavigationOverlay>(
        NavigationOverlay::Parts{content_,
                                 [this] {
                                     for (QWidget* b : {o_.InputPanel_IBView, o_.OutputPanel_IBView}) {
                                         if (b) {
                                             b->setToolTip(QString());
                                         }
                                     }
                                 },
                                 [this] {
                                     for (QWidget* b : {o_.InputPanel_IBView, o_.OutputPanel_IBView}) {
                                         // The factory may supply other widgets as browsers; those
                                         // are skipped.
                                         if (auto* browser = dynamic_cast<PanelIBView*>(b)) {
                                             browser->recalcToolTipArea();
                                         }
                                     }
                                 }});
    // Takes raw pointers to the process window controller and the overlay, so both must have been
    // created above, and both must outlive actions_.
    WindowActions::Parts actions;
    actions.mainWindow = o_.MainWindow;
    actions.aboutWindow = about;
    actions.settingWindow = o_.SettingWindow;
    actions.processWindow = procWindow_.get();
    actions.overlay = overlay_.get();
    actions.scanContentView = o_.Scan_ContentView;
    actions.previewScaleValue = [this] { return factory_->previewScaleValue(); };
    actions.clearAutoCloseApp = [this] {
        if (auto c = cntlr_.lock()) {
            c->setIsAutoCloseApp(false);
        }
    };
    actions.isKdAlert = [](const void* object) { return KdAlert::isAlert(object); };
    actions_ = std::make_unique<WindowActions>(std::move(actions));
    // Each page shown while scanning counts on the progress window's first line.
    factory_->setStateTextSink(
        [this](const std::string& state) { procWindow_->setStateInfoStrForProcWin(state, std::nullopt); });
}

// Sets up structure and tags only. Items carry their tag number as text until finishWindow finds a
// title for that tag.
void MainWindow::buildMainMenu() {
    auto addMenu = [&](int tag, std::initializer_list<int> items) {
        QMenu* m = menuBar_->addMenu(QString());
        ui::setTag(m, tag);
        // The action needs the tag as well as the menu: finishWindow walks the bar's actions and
        // compares their tags, not those of the menus.
        ui::setTag(m->menuAction(), tag);
        for (int itemTag : items) {
            // Zero in a list stands for a separator, so it cannot be used as an item's tag.
            if (itemTag == 0) {
                m->addSeparator();
            } else {
                ui::addMenuItem(m, QString::number(itemTag), itemTag);
            }
        }
    };
    addMenu(100, {101, 0, 102, 0, 103, 104, 105, 0, 106});
    addMenu(200, {203, 204, 205, 206, 207});
    addMenu(300, {301, 302, 303, 0, 304});
    addMenu(400, {401});
}

// Runs last in the construction, because a button that does not exist yet would be skipped without
// a message.
void MainWindow::connectActions() {
    // The controller is locked at the time of the click and may be null, so each action checks it.
    // Using the button as the context object ends the connection when the button is deleted.
    auto onClick = [this](Outlet container, int tag, auto action) {
        if (auto* b = qobject_cast<QAbstractButton*>(item(container, tag))) {
            QObject::connect(b, &QAbstractButton::clicked, b, [this, action] { action(cntlr_.lock()); });
        }
    };
    using Cntlr = std::shared_ptr<AppMainCntlr>;
    // The two arrow buttons pass themselves on as the sender; the tag is what tells which side is
    // to be opened.
    onClick(Outlet::TopContent, kTagTopToStep,
            [this](const Cntlr&) { changeMainTopDisplay(item(Outlet::TopContent, kTagTopToStep)); });
    onClick(Outlet::TopContent, kTagTopToFavorit,
            [this](const Cntlr&) { changeMainTopDisplay(item(Outlet::TopContent, kTagTopToFavorit)); });
    // False and index 0 mean a scan from the steps, in contrast to a start from the job panel with
    // its cell index.
    onClick(Outlet::TopContent, kTagScanButton, [](const Cntlr& c) {
        if (c)
            c->executeScan(ScanStart{false, kTagScanButton, 0});
    });
    onClick(Outlet::ScanContent, kTagContinueScan, [](const Cntlr& c) {
        if (c)
            c->againExeScan(true);
    });
    onClick(Outlet::ScanContent, kTagCancelToMain, [](const Cntlr& c) {
        if (c)
            c->executeFunction(kTagCancelToMain);
    });
    onClick(Outlet::ScanContent, kTagOutputButton, [](const Cntlr& c) {
        if (c)
            c->executeFunction(kTagOutputButton);
    });
    // The process window is not among the Outlet containers, so the button is looked up in the
    // window directly.
    if (auto* b =
            qobject_cast<QAbstractButton*>(ui::itemInViewFromTag(o_.ProcessWindow, kTagProcWinCancel))) {
        QObject::connect(b, &QAbstractButton::clicked, b, [this] {
            if (auto c = cntlr_.lock())
                c->actionFromProcWindow(kTagProcWinCancel);
        });
    }
    connectScanScreen();
}

void MainWindow::connectScanScreen() {
    // Created before the actions, which keep working on this object by reference.
    scanScreen_ = std::make_unique<ScanScreen>(*this);
    scanActions_ = std::make_unique<ScanScreenActions>(*scanScreen_);
    // The empty value says that the request comes from the factory and not from one of the zoom
    // controls, whose handlers pass their tag.
    factory_->setChangeScale([this] { scanActions_->changeScale(std::nullopt); });
    // The three selection buttons share one handler; the tag captured with each connection tells
    // it which pages to pick.
    for (int tag : {kTagSelectAll, kTagSelectOdd, kTagSelectEven}) {
        if (auto* b = qobject_cast<QAbstractButton*>(item(Outlet::ScanContent, tag))) {
            QObject::connect(b, &QAbstractButton::clicked, b,
                             [this, tag] { scanActions_->changeMultiSelectScanImage(tag); });
        }
    }
    for (int tag : {kTagPreviousPage, kTagNextPage}) {
        if (auto* b = qobject_cast<QAbstractButton*>(item(Outlet::ScanContent, tag))) {
            QObject::connect(b, &QAbstractButton::clicked, b,
                             [this, tag] { scanActions_->changeSelectScanImage(tag); });
        }
    }
    // Reacts to the Return key and not to each keystroke, so a page number typed halfway does not
    // change the page.
    if (auto* field = qobject_cast<QLineEdit*>(item(Outlet::ScanContent, kTagPageField))) {
        QObject::connect(field, &QLineEdit::returnPressed, field,
                         [this] { scanActions_->changeSelectScanImage(kTagPageField); });
    }
    if (auto* fit = qobject_cast<QAbstractButton*>(item(Outlet::ScanContent, kTagPreviewOnly))) {
        QObject::connect(fit, &QAbstractButton::clicked, fit,
                         [this] { scanActions_->changeScale(kTagPreviewOnly); });
    }
    // Without the check, every value written by setSlider would come back here as if the person
    // had moved the slider, and changeScale would be entered again.
    if (auto* zoom = dynamic_cast<KdSlider*>(item(Outlet::ScanContent, kTagZoom))) {
        QObject::connect(zoom, &QAbstractSlider::valueChanged, zoom, [this] {
            if (!scanScreen_->isSettingSlider()) {
                scanActions_->changeScale(kTagZoom);
            }
        });
    }
    if (auto* b = qobject_cast<QAbstractButton*>(item(Outlet::ScanContent, kTagPreviewSwitch))) {
        QObject::connect(b, &QAbstractButton::clicked, b, [this] { scanActions_->switchPreviewDisplay(); });
    }
}

// --- Finishing the window ------------------------------------------------

void MainWindow::finishWindow() {
    namespace mw = mainwindow;
    const std::string appName = PgwUtilsMethod::appName();

    // The top screen fills the window.
    ui::addViewInParentView(content_, o_.Top_ContentView);
    // From here the content view owns the top screen, which the destructor recognises by its
    // parent.
    o_.Top_ContentView->setGeometry(content_->rect());
    // Puts the top screen below its siblings, so the scan screen covers it when shown.
    o_.Top_ContentView->lower();

    // Done before the texts, because fitting a button to its text asks this same cell for the
    // width.
    for (const auto& m : mw::kMinWidths) {
        if (auto* b = qobject_cast<KdButton*>(item(m.container, m.tag))) {
            if (auto* cell = b->cellAs<KdColoredPushButtonCell>()) {
                cell->setMinSize(m.width);
            }
        }
    }

    o_.MainWindow->setWindowTitle(q(FormatText("Pixora %@ Pagewick", FormatArgument(options_.deviceName))));

    // Menus: top-level titles by tag, then every item by its own tag.
    auto menuTitle = [&](const mw::MenuTitle& t) {
        return t.withName ? Localization::main()->localizedFormat(t.key, FormatArgument(appName))
                          : localized(t.key);
    };
    // Titles are matched by tag and not by position, so menus can be reordered in buildMainMenu
    // without touching the title tables.
    for (QAction* top : menuBar_->actions()) {
        QMenu* sub = top->menu();
        const auto topTag = ui::tag(top);
        for (const auto& t : mw::kTopMenuTitles) {
            if (topTag == t.tag) {
                // An empty key means the menu has no title of its own. It stays blank here, and
                // the first menu is given the product name further down.
                top->setText(t.key[0] ? q(localized(t.key)) : QString());
                if (sub) {
                    sub->setTitle(top->text());
                }
            }
        }
        if (!sub) {
            continue;
        }
        // An item whose tag has no entry in the table keeps its tag number as text.
        for (QAction* a : sub->actions()) {
            for (const auto& t : mw::kMenuItemTitles) {
                if (ui::tag(a) == t.tag) {
                    a->setText(q(menuTitle(t)));
                }
            }
        }
    }
    // The application menu has no title of its own; the desktop shows the product name.
    if (QAction* first = menuBar_->actions().value(0); first && first->text().isEmpty()) {
        first->setText(q(appName));
    }

    // Generic because the tables differ in length. Within an entry the order counts: text first,
    // then colour, then the fit, which measures the text just set.
    auto applyTexts = [&](const auto& table) {
        for (const mw::TextEntry& e : table) {
            QWidget* w = item(e.container, e.tag);
            // Entries for controls that are not in their container are passed over.
            if (!w) {
                continue;
            }
            const QString text = q(localized(e.key));
            switch (e.as) {
            case mw::TextAs::Text:
            case mw::TextAs::Title:
                setText(w, text);
                break;
            case mw::TextAs::ToolTipAndTitle:
                // The tool tip goes to the cell here, while the two cases below use the widget's
                // own tool tip.
                if (auto* b = qobject_cast<KdButton*>(w)) {
                    if (auto* cell = b->cellAs<KdImageButtonCell>()) {
                        cell->setToolTipString(text);
                    }
                }
                setText(w, text);
                break;
            case mw::TextAs::ViewToolTip:
                w->setToolTip(text);
                break;
            case mw::TextAs::ViewToolTipAndTitle:
                w->setToolTip(text);
                setText(w, text);
                break;
            }
            setColour(w, e.colour);
            if (e.fit) {
                fit(w);
            }
        }
    };
    applyTexts(mw::kTopTexts);
    applyTexts(mw::kScanTexts);
    applyTexts(mw::kEditTexts);
    if (auto* seg = qobject_cast<KdSegmentedControl*>(item(Outlet::ImageProcShrink, 4101))) {
        seg->setLabel(q(localized("Image_ImageProc_Typical")), 0);
        seg->setLabel(q(localized("Image_ImageProc_Custom")), 1);
        // The labels must be in before this, since the width of a segment depends on its text.
        const double segmentsWidth = seg->widthForSegment(0) + seg->widthForSegment(1);
        QRectF r = frame(seg);
        // Centres the segments in the group. In a view 270 wide, segments of 201 in total start at
        // floor(34.5), that is 34; rounding down keeps them on a whole pixel.
        r.moveLeft(std::floor((o_.Image_Proc_ShrinkView->width() - segmentsWidth) / 2));
        ui::setFrame(seg, r);
    }
    applyTexts(mw::kSettingTexts);
    // This one text depends on an option and not on a table alone, so it is set separately, still
    // ahead of the row layout below.
    setText(item(Outlet::SettingOption, mw::kTagAllocButton),
            q(localized(options_.isSupportedMultiDeviceBtns ? mw::kAllocJobKey : mw::kAllocButtonKey)));
    // Waits until every setting text is final, because laying out earlier would use the widths of
    // the old texts.
    for (QWidget* r : o_.settingRows) {
        if (auto* grid = dynamic_cast<KdSettingGridView*>(r)) {
            grid->performLayout();
        }
    }

    fillPresetMenus();
    // The two large buttons are fitted after their texts are set; layoutTopScreen then places them
    // by the resulting width.
    if (auto* b = qobject_cast<KdButton*>(item(Outlet::TopContent, kTagScanButton))) {
        b->setText(q(localized("Top_ScanButton")));
        b->setBestWidth();
    }
    if (auto* b = qobject_cast<KdButton*>(item(Outlet::TopContent, 1033))) {
        b->setText(q(localized("Top_AddToJobButton")));
        b->setBestWidth();
    }

    // A field gets a list of allowed characters, a ban on line breaks, or no rule about
    // characters. The length limit applies in each case, including the last.
    for (const auto& f : mw::kFieldLimits) {
        auto* field = dynamic_cast<KD_FTextField*>(item(f.container, f.tag));
        if (!field) {
            continue;
        }
        switch (f.chars) {
        case mw::Chars::Digits:
            field->setValidCharsInString("1234567890");
            break;
        case mw::Chars::SignedDigits:
            field->setValidCharsInString("-1234567890");
            break;
        case mw::Chars::NoLineBreaks:
            field->setInvalidCharsInString("\r\n");
            break;
        case mw::Chars::None:
            break;
        }
        field->setValidLength(f.maxLength);
    }
    // The zoom slider's range whatever it was built with; sliders step in
    // hundredths so that the fractional increments are whole steps.
    if (auto* zoom = dynamic_cast<KdSlider*>(item(Outlet::ScanContent, 4009))) {
        zoom->setRange(int(mw::kZoomMinimum * 100), int(mw::kZoomMaximum * 100));
    }
    for (const auto& s : mw::kSliderSteps) {
        if (auto* slider = dynamic_cast<KdSlider*>(item(s.container, s.tag))) {
            // Rounding would turn an increment below 0.005 into a step of 0, so at least 1 is
            // used. An increment of 0.1 becomes 10.
            slider->setAltIncrementValue(std::max(1, int(std::lround(s.altIncrement * 100))));
        }
    }

    // No pages yet.
    if (auto c = cntlr_.lock()) {
        // The controller's list, the temporary folder and the page browser are emptied together,
        // so none of them starts with pages the others do not know.
        c->releaseImgInfoArray(false);
    }
    PgwUtilsMethod::removeTmpFolder();
    factory_->clearPages(o_.Scan_PreImage_IBView);

    // The scroll area, its viewport and the corner widget paint their own backgrounds, so the grey
    // has to be given to each of the three.
    QPalette grey = o_.Scan_PreviewScrollView->palette();
    grey.setColor(QPalette::Window, QColor(215, 215, 215));
    o_.Scan_PreviewScrollView->setPalette(grey);
    o_.Scan_PreviewScrollView->setBackgroundRole(QPalette::Window);
    o_.Scan_PreviewScrollView->viewport()->setPalette(grey);
    o_.Scan_PreviewScrollView->viewport()->setAutoFillBackground(true);
    if (QWidget* corner = o_.Scan_PreviewScrollView->cornerWidget()) {
        corner->setPalette(grey);
    }

    // Also gives the remembered width its first value. Without it the first resize would take over
    // whatever share Qt had given the pane.
    setFirstPaneSize(o_.Scan_SplitView, kThumbnailPaneWidth);

    actions_->initAboutWindow(AppBundle::main()->info);
    o_.ProcessWindow->setBaseAlpha(0.9f);
    o_.CompleteWindow->setBaseAlpha(0.9f);
    o_.CompleteWindow->contentView()->setIsChangeAlpha(true);
    // One level above the normal windows.
    o_.CompleteWindow->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

// Fills the three "create panel" menus from the built-in presets. Each item is identified by its
// tag alone, which packs the kind of panel and the position in its list.
void MainWindow::fillPresetMenus() {
    const auto& installed = options_.pluginNames;
    auto fill = [&](int buttonTag, int32_t kind, const std::vector<std::string>& titles,
                    const char* titleKey) {
        auto* button = qobject_cast<KdMenuButton*>(item(Outlet::TopContent, buttonTag));
        if (!button) {
            return;
        }
        QMenu* menu = button->btnMenu();
        // Emptying the menu first allows the method to run again without doubling the items.
        menu->clear();
        for (size_t i = 0; i < titles.size(); ++i) {
            // Kind 1 with index 2 gives 65538. Shifting right by 16 returns the kind and the low
            // 16 bits the index, so a list must stay below 65536 entries.
            ui::addMenuItem(menu, q(titles[i]), int((kind << kPanelKindShift) + int32_t(i)));
        }
        button->setText(q(localized(titleKey)));
        button->setBestWidth();
    };
    // A missing model, a missing whole part and a missing title all end as an empty string, so the
    // caller still gets one entry per model.
    auto wholeTitle = [](const auto& model) {
        const auto whole = model ? model->wholeModel() : nullptr;
        return whole ? whole->title.get().value_or("") : std::string();
    };

    // The input presets are taken as they are; the output and job lists below are narrowed to the
    // installed plug-ins.
    Value inputs(AppModel::factoryPresetList("Preset_InputList"));
    std::vector<std::string> inputTitles;
    for (const auto& m : InputModel::modelListFromDictList(&inputs)) {
        inputTitles.push_back(localized(wholeTitle(m)));
    }
    // Kind 0 makes the tag equal to the plain index.
    fill(1012, 0, inputTitles, "Top_CreatePanel");

    Value outputs(AppModel::usableFactoryPresetList("Preset_OutputList", installed));
    std::vector<std::string> outputTitles;
    for (const auto& m : OutputModel::modelListFromDictList(&outputs)) {
        const std::string id = m ? m->pluginID.get().value_or("") : std::string();
        if (!id.empty()) {
            // An output bound to a plug-in takes its title from the callback and not from the
            // preset. An empty title is still added when there is no callback, because the index
            // in the tag must match the position in the list.
            outputTitles.push_back(options_.pluginTitle ? options_.pluginTitle(id) : std::string());
        } else {
            outputTitles.push_back(localized(wholeTitle(m)));
        }
    }
    fill(1022, 1, outputTitles, "Top_CreatePanel_Exp");

    Value jobs(AppModel::usableFactoryPresetList("Preset_JobList", installed));
    std::vector<std::string> jobTitles;
    for (const auto& m : JobModel::modelListFromDictList(&jobs)) {
        jobTitles.push_back(localized(wholeTitle(m)));
    }
    fill(1040, 2, jobTitles, "Top_CreatePanel_Fav");
}

// A stored frame is used if it reaches 800 by 600, with equality allowed; at 800 by 599 it is
// dropped as a whole and the window opens centred at the default size.
void MainWindow::showMainWindow(const std::optional<QRectF>& stored) {
    KdWindow* w = o_.MainWindow;
    if (stored && stored->width() >= kMinimumWindowSize.width() &&
        stored->height() >= kMinimumWindowSize.height()) {
        w->setFrame(*stored, false, false);
    } else {
        w->resize(kDefaultWindowSize);
        ui::windowPositionAdjustment(w, nullptr, ui::kAlignCentre);
    }
    // Comes before show and without animation, so the window appears with the stored display
    // already in place. A null sender means a refresh, not a click.
    updateMainTopDisplay(nullptr, false);
    w->show();
    w->raise();
    // The panels have the focus first, so no button starts with a focus ring.
    if (QWidget* first =
            mainTopDispType() == kMainTopDispFavorit ? o_.JobPanel_IBView : o_.InputPanel_IBView) {
        first->setFocus(Qt::OtherFocusReason);
    }
    // Starts one full layout for the frame the window finally has.
    ui::postFrameDidChange(w);
}

// --- Layout on resize ------------------------------------------------------

void MainWindow::setFirstPaneSize(QSplitter* split, int size) {
    if (!split) {
        return;
    }
    const int total = split->orientation() == Qt::Vertical ? split->height() : split->width();
    // Written before the sizes are applied, so anything that reacts to the change already finds
    // the new value.
    split->setProperty(kFirstPaneProperty, size);
    split->setSizes({size, std::max(0, total - size - split->handleWidth())});
}

// Undoes Qt's sharing of a resize between both panes: the first pane goes back to its remembered
// size and the second absorbs the change, down to its minimum.
void MainWindow::splitViewWillResizeSubviews(QSplitter* split) {
    if (!split || (split != o_.Top_StepScan_SplitView && split != o_.Scan_SplitView)) {
        return;
    }
    const QList<int> sizes = split->sizes();
    if (sizes.size() != 2) {
        return;
    }
    const bool vertical = split->orientation() == Qt::Vertical;
    const double total = vertical ? split->height() : split->width();
    const double minSecond = split == o_.Top_StepScan_SplitView ? kTopSplitMinSecond : kScanSplitMinSecond;
    // While the preview is hidden the thumbnails have the whole width. Returning before the
    // property is rewritten keeps the width they had beside the preview for when it comes back.
    if (!vertical && o_.Scan_Preview_SplitSubView->isHidden()) {
        return;
    }
    // The first pane as it was before this resize: Qt has already shared the
    // change out between both panes, but only the second one takes it.
    const QVariant before = split->property(kFirstPaneProperty);
    // If nothing was remembered yet, the pane's present size serves as the starting point.
    const SplitPanes panes =
        keepSecondPane(total, before.isValid() ? before.toInt() : sizes[0], split->handleWidth(), minSecond);
    // Stores the result and not the wish: when the minimum of the second pane forces the first one
    // to shrink, the smaller size is what the next resize starts from.
    split->setProperty(kFirstPaneProperty, int(std::lround(panes.first)));
    const QList<int> want{int(std::lround(panes.first)), int(std::lround(panes.second))};
    // Setting equal sizes again is avoided, as it would only cause further geometry work.
    if (want != sizes) {
        split->setSizes(want);
    }
}

// The entry point for layout: it passes the change down from window to content view to screens,
// and then lays out the one screen that the controller's state names.
void MainWindow::viewFrameDidChange(QWidget* view) {
    // Layout moves many views, and the changes reported for them would start the next pass inside
    // the current one. They are ignored while inLayout_ is set.
    if (!view || inLayout_) {
        return;
    }
    // Resizes the content view, whose own frame change then carries on with the next test.
    if (view == o_.MainWindow) {
        placeMenuBarAndContent();
    }
    if (view == content_) {
        // The two screens fill the content view.
        o_.Top_ContentView->setGeometry(content_->rect());
        o_.Scan_ContentView->setGeometry(content_->rect());
    }
    if (auto* split = qobject_cast<QSplitter*>(view)) {
        // Called for any splitter; the method itself lets just the two known ones through.
        splitViewWillResizeSubviews(split);
    }
    if (isMainTopState()) {
        // True when the top screen or a view around it changed. A change inside the screen, such
        // as a moved pane, does not lay it out again.
        if (contains(view, o_.Top_ContentView)) {
            layoutTopScreen();
        }
        return;
    }
    // Called for any view, because the first part of that method, fitting the preview, does not
    // depend on which view changed.
    layoutScanScreen(view);
}

// The four area views follow the top screen's size by their resizing rules;
// headers keep their height at the top, base views fill the rest.
void MainWindow::placeTopAreas() {
    const QSizeF now = o_.Top_ContentView->size();
    // Works with the change since the last pass and not with absolute positions, because where a
    // view belongs depends on which side is open.
    const double dw = now.width() - lastTopSize_.width();
    // Updated at once, so the same difference is not applied again by the next pass.
    lastTopSize_ = now;
    // The order is fixed: topMasks_ uses the same indexes, and the first two are treated as
    // headers below.
    QWidget* views[4] = {o_.Top_StepHeaderView, o_.Top_FavoritHeaderView, o_.Top_StepScan_BaseView,
                         o_.Top_FavoritScan_BaseView};
    for (int i = 0; i < 4; ++i) {
        QRect g = views[i]->geometry();
        const uint32_t mask = topMasks_[i];
        // Bit 2 lets a view grow with the window, bit 1 moves it along with the right edge, and
        // bit 2 wins if both are set. With the window 100 wider, the first turns a width of 982
        // into 1082, the second shifts the left edge by 100.
        if (mask & 2) {
            g.setWidth(g.width() + int(dw));
        } else if (mask & 1) {
            g.moveLeft(g.x() + int(dw));
        }
        const bool header = i < 2;
        // QRect keeps its bottom edge when the top is set, which alters the height, so the height
        // has to be set afterwards.
        g.setTop(header ? 0 : kAreaHeaderHeight);
        g.setHeight(header ? kAreaHeaderHeight : int(now.height()) - kAreaHeaderHeight);
        views[i]->setGeometry(g);
    }
    o_.Top_HeaderView->setGeometry(0, 0, int(now.width()), 0);
    o_.Top_StepScan_SubView->setGeometry(o_.Top_StepScan_BaseView->rect());
    o_.Top_FavoritScan_SubView->setGeometry(o_.Top_FavoritScan_BaseView->rect());
    if (QWidget* toStep = ui::itemInViewFromTag(o_.Top_StepHeaderView, kTagTopToStep)) {
        // Keeps the button 8 into the last kCollapsedHeaderWidth of the header, so it follows the
        // header's right end.
        toStep->move(o_.Top_StepHeaderView->width() - int(kCollapsedHeaderWidth) + 8, 8);
    }
}

// Goes from the outside in: areas, splitter, step 3 and then the panes, since each step reads
// sizes that the previous one has set.
void MainWindow::layoutTopScreen() {
    inLayout_ = true;
    placeTopAreas();
    QWidget* ss = o_.Top_StepScan_SubView;
    const int step3Y = ss->height() - kStep3Height;
    o_.Top_StepScan_SplitView->setGeometry(0, 0, ss->width(), step3Y);
    // Called directly because the splitter's own frame change is ignored while inLayout_ is set.
    splitViewWillResizeSubviews(o_.Top_StepScan_SplitView);
    for (QWidget* w : {ui::itemInViewFromTag(ss, 1030), ui::itemInViewFromTag(ss, 1031),
                       ui::itemInViewFromTag(ss, kTagScanButton), ui::itemInViewFromTag(ss, 1033)}) {
        if (w) {
            // Centres each control in the strip by its own height: a label of 20 sits 38 below the
            // strip's top, a button of 44 sits 26 below.
            w->move(w->x(), step3Y + (kStep3Height - w->height()) / 2);
        }
    }

    // Step 3: the scan button centred beside the add-to-job button.
    const double W = ss->width();
    QWidget* addToJob = ui::itemInViewFromTag(ss, 1033);
    if (addToJob) {
        // Placed before the scan button, whose position is worked out from this button's frame.
        addToJob->move(int(W - kScanButtonInset) - addToJob->width(), addToJob->y());
    }
    if (QWidget* scan = ui::itemInViewFromTag(ss, kTagScanButton)) {
        // Fitted first, because the placement below uses the width; with no add-to-job button an
        // empty frame is passed instead.
        fit(scan);
        ui::setFrame(scan, placeScanButton(frame(scan), addToJob ? frame(addToJob) : QRectF(), W));
        // The caption and the number are tested after the button has its final place, so they
        // return as soon as there is room again.
        hideWhileOverlapping(ui::itemInViewFromTag(ss, 1031), scan);
        hideWhileOverlapping(ui::itemInViewFromTag(ss, 1030), scan);
    }

    // Steps 1 and 2 and the favourites: the menu buttons at the right of their row.
    auto layoutPane = [](QWidget* pane, int menuTag, int expTag, int numberTag, double margin, double cutX,
                         double rightInset) {
        if (!pane) {
            return;
        }
        const double width = pane->width();
        // Just direct children are searched, so a view of the same name deeper in the pane cannot
        // be taken for it.
        if (QWidget* area = pane->findChild<QWidget*>("browserArea", Qt::FindDirectChildrenOnly)) {
            area->setGeometry(0, kPaneRowHeight, pane->width(), std::max(0, pane->height() - kPaneRowHeight));
            for (QWidget* browser : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                browser->setGeometry(area->rect());
            }
        }
        QWidget* menu = ui::itemInViewFromTag(pane, menuTag);
        if (!menu) {
            return;
        }
        // First to the right edge of its row at its fitted width, then placeMenuButton corrects
        // the position for the margin and the cut-off edge.
        fitAnchoredRight(menu, width - rightInset);
        ui::setFrame(menu, placeMenuButton(frame(menu), width, margin, cutX));
        hideWhileOverlapping(ui::itemInViewFromTag(pane, expTag), menu);
        hideWhileOverlapping(ui::itemInViewFromTag(pane, numberTag), menu);
    };
    layoutPane(o_.Top_StepScan_Step1_SplitSubView, 1012, 1011, 1010, kStepMenuMargin, 0, kStepMenuRightInset);
    layoutPane(o_.Top_StepScan_Step2_SplitSubView, 1022, 1021, 1020, kStepMenuMargin, 0, kStepMenuRightInset);
    // The favourites column has no number or caption, so it passes 0 for those two tags.
    layoutPane(o_.Top_FavoritScan_SubView, 1040, 0, 0, kFavoritMenuMargin, kScanButtonInset,
               kFavoritMenuRightInset);
    inLayout_ = false;
}

// Has two parts: fitting the preview, done for any changed view, and the full layout, done when
// the scan screen or a view around it changed.
void MainWindow::layoutScanScreen(QWidget* view) {
    QScrollArea* scroll = o_.Scan_PreviewScrollView;
    // The preview fills the scroll view at scale 1 only: a zoomed one keeps
    // the size its zoom gave it.
    if (scroll && scroll->widget() && factory_->previewScaleValue() == 1.0) {
        scroll->widget()->resize(scroll->viewport()->size());
        o_.Scan_PreviewBaseView->setGeometry(scroll->widget()->rect());
    }
    if (contains(view, o_.Scan_ContentView)) {
        inLayout_ = true;
        QWidget* scan = o_.Scan_ContentView;
        const int w = scan->width(), h = scan->height();
        const int bodyH = std::max(0, h - kScanHeaderHeight - kInfoBarHeight);
        o_.Scan_HeaderView->setGeometry(0, 0, w, kScanHeaderHeight);
        // The editing column stays shown or hidden as its toggle left it.
        auto cntlr = cntlr_.lock();
        // Without a controller or a job being scanned, no strip is reserved for the header of the
        // editing column.
        const auto job = cntlr ? cntlr->tmpCopyJobModel_Scan() : nullptr;
        const ScanPanes panes = scanScreenPanes(w, kEditColumnWidth, !o_.Scan_ImageProc_BaseView->isHidden(),
                                                job && job->isImageProcess ? kEditHeaderStrip : 0);
        o_.Scan_Preview_HeaderView->setGeometry(0, 0, int(panes.previewHeaderWidth), kScanHeaderHeight);
        o_.Scan_ImageProc_HeaderView->setGeometry(int(panes.columnHeaderX), 0, int(panes.columnHeaderWidth),
                                                  kScanHeaderHeight);
        // The split view takes the width that the editing column leaves; the two come from the
        // same calculation, so they meet without a gap.
        o_.Scan_SplitView->setGeometry(0, kScanHeaderHeight, int(panes.splitWidth), bodyH);
        o_.Scan_ImageProc_BaseView->setGeometry(int(panes.columnX), kScanHeaderHeight, kEditColumnWidth,
                                                bodyH);
        o_.Scan_ImageProc_SubView->setGeometry(0, 0, kEditColumnWidth, std::max(0, bodyH - kRevertRowHeight));
        if (QWidget* revert = ui::itemInViewFromTag(o_.Scan_ImageProc_BaseView, kTagRevertOriginButton)) {
            // Keeps the button 12 below the top of its row. In a body 588 high that is 588 - 56 +
            // 12, or 544, as when it was built.
            revert->move(revert->x(), bodyH - kRevertRowHeight + 12);
        }
        o_.Scan_InfoView->setGeometry(0, h - kInfoBarHeight, w, kInfoBarHeight);
        // The browser and the scroll view are sized by hand, since the panes have no Qt layout
        // that would do it.
        for (QWidget* pane : {o_.Scan_Thumbnail_SplitSubView, o_.Scan_Preview_SplitSubView}) {
            for (QWidget* child : pane->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                child->setGeometry(pane->rect());
            }
        }
        // Needed here for the same reason as on the top screen: notifications are ignored during
        // the pass.
        splitViewWillResizeSubviews(o_.Scan_SplitView);

        QWidget* bar = o_.Scan_Preview_HeaderView;
        QWidget* paging =
            ui::itemInViewFromTag(bar, 4003) ? ui::itemInViewFromTag(bar, 4003)->parentWidget() : nullptr;
        QWidget* zoom =
            ui::itemInViewFromTag(bar, 4008) ? ui::itemInViewFromTag(bar, 4008)->parentWidget() : nullptr;
        // The order of this array must match the fields of PreviewToolBar and the frames copied
        // back below.
        QWidget* parts[8] = {ui::itemInViewFromTag(bar, 4000),
                             ui::itemInViewFromTag(bar, 4001),
                             ui::itemInViewFromTag(bar, 4002),
                             o_.Scan_SeparateView,
                             paging,
                             ui::itemInViewFromTag(bar, 4007),
                             zoom,
                             ui::itemInViewFromTag(bar, 4011)};
        // The bar is worked out as a whole, so if one part is missing the others keep their
        // places.
        if (std::all_of(std::begin(parts), std::end(parts), [](QWidget* p) { return p != nullptr; })) {
            PreviewToolBar tb{frame(parts[0]), frame(parts[1]), frame(parts[2]),
                              frame(parts[3]), frame(parts[4]), frame(parts[5]),
                              frame(parts[6]), frame(parts[7]), parts[4]->isHidden()};
            tb = layoutPreviewToolBar(tb, bar->width(), !o_.Scan_Preview_SplitSubView->isHidden());
            const QRectF frames[8] = {tb.selectAll,   tb.selectOdd, tb.selectEven, tb.separator,
                                      tb.pagingGroup, tb.fit,       tb.zoomGroup,  tb.hidePreview};
            for (int i = 0; i < 8; ++i) {
                setFrameIfChanged(parts[i], frames[i]);
            }
            // The calculation may drop the page controls, so the result is applied to the group
            // even if its frame did not change.
            ui::setHiddenItem(paging, tb.pagingGroupHidden);
        }

        QWidget* info = o_.Scan_InfoView;
        QWidget* buttons[4] = {
            ui::itemInViewFromTag(info, 4039), ui::itemInViewFromTag(info, kTagContinueScan),
            ui::itemInViewFromTag(info, kTagCancelToMain), ui::itemInViewFromTag(info, kTagOutputButton)};
        if (std::all_of(std::begin(buttons), std::end(buttons), [](QWidget* p) { return p != nullptr; })) {
            // Starts at 1: the output-setting button keeps its fixed width and is neither fitted
            // nor moved here.
            for (int i = 1; i < 4; ++i) {
                fit(buttons[i]);
            }
            // A hidden output-setting button takes no room.
            const QRectF setting = buttons[0]->isHidden() ? QRectF() : frame(buttons[0]);
            // The frames are passed after fitting, because the row is arranged by the final button
            // widths.
            const InfoBar laid = layoutInfoBar(
                InfoBar{setting, frame(buttons[1]), frame(buttons[2]), frame(buttons[3])}, info->width());
            ui::setFrame(buttons[1], laid.scanMore);
            ui::setFrame(buttons[2], laid.cancel);
            ui::setFrame(buttons[3], laid.output);
        }
        inLayout_ = false;
    }
}

// --- The top display -----------------------------------------------------

int32_t MainWindow::mainTopDispType() const {
    // Type 0 stands in when there is no application model to ask.
    return options_.appModel ? options_.appModel->mainTopDispType : 0;
}

// Opens or collapses the two areas of the top screen. It collects the present state, lets
// planMainTopDisplay decide, and then carries the plan out; the decision itself reads no widgets.
void MainWindow::updateMainTopDisplay(QWidget* sender, bool isAnime) {
    const int32_t tag = sender ? ui::tag(sender).value_or(0) : 0;
    // Outside the top state the request is dropped, so the stored type and the frames stay as they
    // are.
    if (!isMainTopState()) {
        return;
    }
    TopDisplayInput in;
    in.senderTag = tag;
    in.storedType = mainTopDispType();
    // Taken from the hidden flags of the sub views, which makes those flags the record of which
    // side is open now.
    in.stepContentShown = !o_.Top_StepScan_SubView->isHidden();
    in.favoritContentShown = !o_.Top_FavoritScan_SubView->isHidden();
    const QRectF c = frame(o_.Top_ContentView);
    in.cx = c.x();
    in.cw = c.width();
    in.jobColumnWidth = favoritColumnWidth(options_.appModel ? options_.appModel->job_PanelSizeType : 1);
    in.stepHeader = frame(o_.Top_StepHeaderView);
    in.favoritHeader = frame(o_.Top_FavoritHeaderView);
    in.stepBase = frame(o_.Top_StepScan_BaseView);
    in.favoritBase = frame(o_.Top_FavoritScan_BaseView);
    const TopDisplayPlan plan = planMainTopDisplay(in);
    // The display is already as wanted; just the layout inside it is brought up to date.
    if (plan.kind == TopDisplayPlan::Kind::NotifyOnly) {
        ui::postFrameDidChange(o_.Top_ContentView);
        return;
    }
    // A click the guard turns down is dropped completely, before any view, mask or stored type has
    // changed, so the display cannot end halfway between two states.
    if (isAnime && !guard_.isValidAnimation()) {
        return;
    }
    auto content = [this](TopContent v) {
        return v == TopContent::Step ? o_.Top_StepScan_SubView : o_.Top_FavoritScan_SubView;
    };
    auto view = [this](TopView v) -> QWidget* {
        switch (v) {
        case TopView::StepHeader:
            return o_.Top_StepHeaderView;
        case TopView::FavoritHeader:
            return o_.Top_FavoritHeaderView;
        case TopView::StepBase:
            return o_.Top_StepScan_BaseView;
        case TopView::FavoritBase:
            return o_.Top_FavoritScan_BaseView;
        }
        return nullptr;
    };
    // These go first so that content about to slide in can already be seen while it moves; what
    // must wait for the slide is in the list applied after it.
    for (const auto& v : plan.before) {
        content(v.view)->setHidden(!v.shown);
    }
    if (!plan.moves.empty()) {
        if (isAnime) {
            std::vector<ui::ViewAnimation> anims;
            for (const auto& m : plan.moves) {
                anims.push_back({view(m.view), m.from, m.to, ui::ViewAnimation::Effect::None});
            }
            ui::Animator::run(anims);
        } else {
            // Without animation the views jump straight to their end frames, and the start frames
            // in the plan are not needed.
            for (const auto& m : plan.moves) {
                ui::setFrame(view(m.view), m.to);
            }
        }
    }
    for (const auto& v : plan.after) {
        content(v.view)->setHidden(!v.shown);
    }
    // The sub views fill their base views after the slide.
    o_.Top_StepScan_SubView->setGeometry(o_.Top_StepScan_BaseView->rect());
    o_.Top_FavoritScan_SubView->setGeometry(o_.Top_FavoritScan_BaseView->rect());
    // Tells placeTopAreas how each area follows the next resize. The indexes are step header,
    // favourites header, step base, favourites base.
    topMasks_[0] = plan.maskStepHeader;
    topMasks_[1] = plan.maskFavoritHeader;
    topMasks_[2] = plan.maskStepBase;
    topMasks_[3] = plan.maskFavoritBase;
    // The frames just set fit the present width, so the next difference must be counted from here;
    // an older baseline would shift the areas twice.
    lastTopSize_ = o_.Top_ContentView->size();
    if (QWidget* b = item(Outlet::TopContent, kTagTopToStep)) {
        b->setEnabled(plan.toStepEnabled);
    }
    if (QWidget* b = item(Outlet::TopContent, kTagTopToFavorit)) {
        b->setEnabled(plan.toFavoritEnabled);
    }
    if (options_.appModel) {
        // Remembered in the model, from where the next call and showMainWindow read it.
        options_.appModel->mainTopDispType = plan.newType;
    }
    ui::postFrameDidChange(o_.Top_ContentView);
}

// --- The controller's view -------------------------------------------------

void MainWindow::appStateDidChange(int32_t state) {
    // A scan starting takes the first-run navigation away.
    if (state == 100 && !overlay_->balloons().empty()) {
        overlay_->hidePgwNavigation();
    }
    // The screen a job brings up is put in place before the state follows,
    // and the frame changes of that moment were laid out for the other
    // screen: lay out the one the state shows now.
    const bool top = state == 0;
    // Runs just when state 0 is entered or left. A change between two other states keeps the same
    // screen and needs no new layout.
    if (top != shownTopState_) {
        shownTopState_ = top;
        ui::postFrameDidChange(top ? o_.Top_ContentView : o_.Scan_ContentView);
    }
}

void MainWindow::showPgwAbout() {
    actions_->showPgwAbout();
}

void MainWindow::showPgwHelp() {
    actions_->showPgwHelp();
}

void MainWindow::showPgwNavigation() {
    overlay_->showPgwNavigation();
}

void MainWindow::hidePgwNavigation() {
    overlay_->hidePgwNavigation();
}

void MainWindow::startProcWindow() {
    procWindow_->startProcWindow();
}

void MainWindow::endProcWindow() {
    procWindow_->endProcWindow();
}

void MainWindow::setStateInfoStrForProcWin(const std::string& state, const std::string& info) {
    procWindow_->setStateInfoStrForProcWin(state, info);
}

std::string MainWindow::procWinInfoStr() const {
    return procWindow_->infoStr();
}

void MainWindow::setProcWinCancelButton(const std::string& title, bool enabled) {
    procWindow_->setCancelButton(title, enabled);
}

// Hands the window out as an untyped pointer; ownership stays with this class, so the receiver
// must not delete it.
void* MainWindow::processWindow() {
    return o_.ProcessWindow;
}

void MainWindow::setContinueScanEnabled(bool enabled) {
    if (QWidget* b = item(Outlet::ScanContent, kTagContinueScan)) {
        b->setEnabled(enabled);
    }
}

// Showing or hiding this button changes the room left for the three beside it, so the row has to
// be laid out again.
void MainWindow::setOutputSettingShown(bool shown) {
    if (QWidget* b = item(Outlet::ScanContent, 4039)) {
        b->setHidden(!shown);
        ui::postFrameDidChange(o_.Scan_ContentView);
    }
}

// The size is set before the screen is shown, so it does not appear at an old size first. Raising
// it puts it above its siblings in the content view.
void MainWindow::transitionViewToScanning() {
    o_.Top_ContentView->hide();
    o_.Scan_ContentView->setGeometry(content_->rect());
    o_.Scan_ContentView->show();
    o_.Scan_ContentView->raise();
    factory_->hideEditImageDisplay();
    ui::postFrameDidChange(o_.Scan_ContentView);
}

// The counterpart of transitionViewToScanning. The top screen needs no raising, since the scan
// screen above it has just been hidden.
void MainWindow::transitionViewToMain() {
    o_.Scan_ContentView->hide();
    o_.Top_ContentView->setGeometry(content_->rect());
    o_.Top_ContentView->show();
    ui::postFrameDidChange(o_.Top_ContentView);
}

double MainWindow::mainWindowAlpha() const {
    return o_.MainWindow->alpha();
}

void MainWindow::displayOfPreview(int32_t index, const std::shared_ptr<ImageInfoModel>& page) {
    factory_->showPage(o_.Scan_PreImage_IBView, index, page);
}

void MainWindow::setupPreviewByStartScan() {
    factory_->setupPreviewByStartScan();
}

void MainWindow::restorePreviewByEndScan() {
    factory_->restorePreviewByEndScan();
}

void MainWindow::renewTempArrayOfPre() {
    factory_->renewTempArrayOfPre();
}

void MainWindow::setIsValidMouseDragged(bool valid) {
    factory_->setIsValidMouseDragged(valid);
}

// Empties the page browser through the same factory call that finishWindow uses at the start.
void MainWindow::clearPreview() {
    factory_->clearPages(o_.Scan_PreImage_IBView);
}

void MainWindow::startCompleteWindow(const std::shared_ptr<JobModel>& finished) {
    completeWindow_->startCompleteWindowByPerform(finished);
}

void MainWindow::endCompleteWindow() {
    completeWindow_->endCompleteWindow();
}

} // namespace pgw
