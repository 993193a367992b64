/*
 * Runs the preferences window: it fills in the texts, fits the window to the chosen toolbar page,
 * and carries the user's choices into model_, backup files and the host. The constructor builds
 * the window once; runModalPrefs then refreshes the controls from model_ and shows it, as often as
 * needed. Check box clicks change model_ in memory, and terminatePrefsCntlr saves it. Backup and
 * restore go through PrefsBackupFile, while the host supplies the live settings, takes over
 * restored ones and ends the application. Without a host, those steps are skipped.
 */
#include "app/views/prefs/PrefsCntlr.h"

#include "KdButton.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/Localization.h"
#include "app/foundation/MainThread.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/views/prefs/PrefsBackupFile.h"
#include "app/views/prefs/PrefsPluginTableModel.h"
#include "app/views/prefs/PrefsTags.h"
#include "app/views/prefs/PrefsWindow.h"
#include "ui/Coordinates.h"
#include "ui/FocusLoop.h"
#include "ui/NamedImageStore.h"
#include "ui/ViewTag.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QTableView>
#include <QToolBar>

#include <algorithm>
#include <array>
#include <cmath>

namespace pgw {

namespace {

// Ties one toolbar button to the tab page it opens; the label and image are looked up by name when
// the toolbar is built.
struct ToolbarItem {
    const char* identifier;
    const char* labelKey; // also the palette label
    const char* tabIdentifier;
    const char* imageName;
};

// The order of the rows matters. changeToolbarItem uses the row number as the index of the toolbar
// action, of the tab page and of its own height and focus arrays, so a row added or moved here
// must be matched in all of them.
constexpr std::array<ToolbarItem, 3> sToolbarItemTable{{
    {"ToolItem_General_ID", "Prefs_General", "Tab_General_ID", "32pix_general"},
    {"ToolItem_Plugin_ID", "Prefs_Plugin", "Tab_Plugin_ID", "general_32"},
    {"ToolItem_Maintenance_ID", "Prefs_Maintenance", "Tab_Maintenance_ID", "maintenance"},
}};

// The texts of the controls; `withName` ones are formats taking the application's name.
struct ControlText {
    int tag;
    const char* key;
    bool withName;
};

// setupWindow finds each control by its tag and sets the text on labels and buttons alike. The
// plug-in valid button is not listed, because its title depends on state.
constexpr std::array<ControlText, 13> sControlTexts{{
    {kTagStartingWayText, "Prefs_StartingWayExpStr", false},
    {kTagResidingBox, "Prefs_PgwStationedChkBx", true},
    {kTagResidingText, "Prefs_StationedExpStr", false},
    {kTagDisplayText, "Prefs_DisplayExpStr", false},
    {kTagPlugInScanBox, "Prefs_ShowPlugInScanChkBx", true},
    {kTagHideAppStartBox, "Prefs_HideAppStartChkBx", false},
    {kTagBackupText, "Prefs_BackupExpStr", false},
    {kTagSaveBackupButton, "Prefs_SaveBackupBtn", false},
    {kTagLoadBackupButton, "Prefs_LoadBackupBtn", false},
    {kTagPluginSettingButton, "Prefs_PluginSettingBtn", false},
    {kTagInitializeText, "Prefs_InitializeExpStr", false},
    {kTagInitializeButton, "Prefs_InitializeBtn", false},
    {kTagInitializeSubText, "Prefs_InitializeSubExpStr", false},
}};

// The sizing rule: each content height raised to a whole number, plus room above and below.
constexpr float kContentPadding = 60.0f;

// Returns a reference to the slot, so callers can fill or empty it. The slot is made on first use
// and stays empty until sharedPrefsCntlr fills it.
std::unique_ptr<PrefsCntlr>& sharedSlot() {
    static std::unique_ptr<PrefsCntlr> shared;
    return shared;
}

std::string localized(const char* key) {
    return Localization::main()->localizedString(key);
}

std::string localizedFormat(const char* key, const FormatArgument& argument) {
    return Localization::main()->localizedFormat(key, argument);
}

// Adds one pixmap for normal and one for double density screens. The device pixel ratio makes both
// count as the same logical size: 64 pixels at ratio 2 are drawn as 32. A name the store does not
// know gives an empty icon.
QIcon iconNamed(const char* name) {
    QIcon icon;
    if (qx::ui::ImageRef image = qx::ui::NamedImageStore::shared().imageNamed(name)) {
        for (qreal scale : {1.0, 2.0}) {
            QPixmap pixmap = QPixmap::fromImage(image->render(scale));
            pixmap.setDevicePixelRatio(scale);
            icon.addPixmap(pixmap);
        }
    }
    return icon;
}

// The geometries are relative to each control's parent, so the tags passed together should belong
// to controls with the same parent. Tags that are not found are skipped; if none is found the
// result is a null rectangle.
QRectF unionOfTags(QWidget* view, std::initializer_list<int> tags) {
    QRectF all;
    for (int tag : tags) {
        if (QWidget* w = qx::ui::itemInViewFromTag(view, tag)) {
            all = all.isNull() ? QRectF(w->geometry()) : all.united(QRectF(w->geometry()));
        }
    }
    return all;
}

// A height of 210.4 becomes 211 + 60 = 271. A null rectangle still comes out 60 high.
QRectF withPaddedHeight(QRectF r) {
    r.setHeight(std::ceil(r.height()) + kContentPadding);
    return r;
}

// Shown after the file panel's completion has returned.
void showLater(PanelArgs args) {
    // The arguments are captured by value, because the caller's copy is gone by the time the panel
    // is shown.
    MainThread::performLater([args] { KD_Message::showPanel(args); });
}

// Holds what the panels here have in common. The caller adds either message, a text key, or
// localizedMessage, a text that is already formatted.
PanelArgs plainPanel(const char* title, int32_t style) {
    PanelArgs args;
    args.title = title;
    args.button1 = "OK";
    args.style = style;
    args.useKdAlert = false;
    return args;
}

// A question with OK and Cancel; true only for OK.
bool askOkCancel(PanelArgs args) {
    args.button2 = "Cancel";
    args.defaultButton = 0;
    return KD_Message::showPanel(args) == 1;
}

} // namespace

// host_ and panels_ read options_, not the parameter, which has been moved from by then. Members
// are initialised in the order of their declaration, so options_ must stay declared ahead of both.
PrefsCntlr::PrefsCntlr(Options options)
    : options_(std::move(options)), host_(options_.host), panels_(options_.panels) {
    if (!panels_) {
        panels_ = FilePanels::qt();
    }
    window_ = new PrefsWindow(options_.parent);
    // The window and the model must both exist before setupWindow, which builds its controls and
    // connections on them.
    model_ = options_.model ? options_.model : PrefsModel::initWithPrefsModelDict(nullptr);
    setupWindow();
}

PrefsCntlr::~PrefsCntlr() {
    // A window with a parent is left for that parent to delete; one without belongs to this
    // object.
    if (window_ && !options_.parent) {
        delete window_.data();
    }
}

// The options count only on the call that creates the controller; later calls ignore theirs and
// return the existing one. The pointer is good until terminatePrefsCntlr.
PrefsCntlr* PrefsCntlr::sharedPrefsCntlr(Options options) {
    std::unique_ptr<PrefsCntlr>& shared = sharedSlot();
    if (!shared) {
        shared = std::make_unique<PrefsCntlr>(std::move(options));
    }
    return shared.get();
}

// Saves first, since the reset destroys the controller and may release the last reference to its
// model. Pointers from sharedPrefsCntlr are invalid afterwards, and the next call to it builds a
// new controller.
void PrefsCntlr::terminatePrefsCntlr() {
    std::unique_ptr<PrefsCntlr>& shared = sharedSlot();
    if (shared && shared->model_) {
        shared->model_->savePrefsModel(nullptr);
    }
    shared.reset();
}

PrefsWindow* PrefsCntlr::prefsPanel() const {
    return window_;
}

QString PrefsCntlr::text(const char* key) const {
    return QString::fromStdString(localized(key));
}

QWidget* PrefsCntlr::tabBasicView() const {
    return window_ ? window_->tabBasicView() : nullptr;
}

QWidget* PrefsCntlr::tabPluginView() const {
    return window_ ? window_->tabPluginView() : nullptr;
}

QWidget* PrefsCntlr::tabMaintenanceView() const {
    return window_ ? window_->tabMaintenanceView() : nullptr;
}

// The order matters: texts are set before the controls are laid out, and sizeWindow measures the
// controls only after both, so the page heights fit the final geometry.
void PrefsCntlr::setupWindow() {
    PrefsWindow* w = window_;
    w->setWindowTitle(text("Prefs_WindowTitle"));
    for (const ControlText& c : sControlTexts) {
        QWidget* control = qx::ui::itemInViewFromTag(w, c.tag);
        const QString t = c.withName
                              ? QString::fromStdString(localizedFormat(c.key, PgwUtilsMethod::appName()))
                              : text(c.key);
        if (auto* label = qobject_cast<QLabel*>(control)) {
            label->setText(t);
        } else if (auto* b = qobject_cast<QAbstractButton*>(control)) {
            b->setText(t);
        }
    }
    // Button 202's title follows the plug-in's state; its longer title sizes it.
    auto* valid = qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(w, kTagPluginValidButton));
    // sizeHint covers just the current title, so each title is set in turn and measured. With
    // hints of 120 and 96 the minimum becomes 120, and the button need not grow when its title
    // switches.
    valid->setText(text("Prefs_PluginInValidBtn"));
    const int validWidth = valid->sizeHint().width();
    valid->setText(text("Prefs_PluginValidBtn"));
    valid->setMinimumWidth(std::max(validWidth, valid->sizeHint().width()));

    tableModel_ = new PrefsPluginTableModel(*this, w->pluginTable());
    w->layoutControls();

    // This scanner line has no device settings: the initialise controls take their place.
    const int lift = w->deviceView()->height();
    QWidget* init = w->initializeView();
    QList<QWidget*> lifted;
    for (int tag : {kTagInitializeText, kTagInitializeButton, kTagInitializeSubText}) {
        lifted.push_back(qx::ui::itemInViewFromTag(init, tag));
    }
    // QLabel derives from QFrame, so labels have to be ruled out to find the plain frame. The
    // search stops at the first one among the direct children.
    for (QObject* child : init->children()) {
        if (auto* box = qobject_cast<QFrame*>(child); box && !qobject_cast<QLabel*>(box)) {
            lifted.push_back(box);
            break;
        }
    }
    // Qt's y grows downwards, so subtracting moves the controls up: with a lift of 120, y 180
    // becomes 60. All three tags must exist in the view, as the pointers are used unchecked.
    for (QWidget* v : lifted) {
        v->move(v->x(), v->y() - lift);
    }
    w->deviceView()->hide();

    // These buttons share one handler, which tells them apart by tag. The window is the context
    // object of the connections, so they end when it is destroyed.
    for (int tag : {kTagResidingBox, kTagPlugInScanBox, kTagHideAppStartBox, kTagSaveBackupButton,
                    kTagLoadBackupButton, kTagInitializeButton}) {
        auto* control = qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(w, tag));
        QObject::connect(control, &QAbstractButton::clicked, w,
                         [this, control] { changePrefsSettings(control); });
    }
    QObject::connect(qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(w, kTagPluginSettingButton)),
                     &QAbstractButton::clicked, w, [this] { showCommonSettingOfPlugin(); });
    QObject::connect(valid, &QAbstractButton::clicked, w, [this] { changeValidPlugin(); });
    w->windowShouldClose = [this] { return windowShouldClose(); };

    setupToolbar();
    w->tabView()->setCurrentIndex(0);
    // The first page is selected just before, matching the general page height that sizeWindow
    // gives the window.
    sizeWindow();
    initPrefPluginTableView();
}

void PrefsCntlr::setupToolbar() {
    PrefsWindow* w = window_;
    for (const ToolbarItem& item : sToolbarItemTable) {
        // Giving the action group as parent also adds the action to the group, so the group's
        // order follows the table and can be indexed by row.
        auto* action = new QAction(iconNamed(item.imageName), text(item.labelKey), w->toolbarItems());
        action->setObjectName(item.identifier);
        action->setCheckable(true);
        action->setEnabled(true);
        const QString identifier = item.identifier;
        QObject::connect(action, &QAction::triggered, w,
                         [this, identifier] { changeToolbarItem(identifier); });
        w->toolbar()->addAction(action);
    }
    // setChecked does not emit triggered, so this marks the first button without running
    // changeToolbarItem.
    w->toolbarItems()->actions().front()->setChecked(true);
}

// Measures the pages once; later page changes reuse these rectangles. The title part is whatever
// height the tab view leaves over: a window of 500 with a tab view of 400 gives 100.
void PrefsCntlr::sizeWindow() {
    PrefsWindow* w = window_;
    w->placeTabView();
    titleRect_ = QRectF(0, 0, w->width(), w->height() - w->tabView()->height());
    generalRect_ =
        withPaddedHeight(unionOfTags(w->tabBasicView(), {100, 101, 102, 103, 104, 105, 106, 107, 108}));
    pluginRect_ =
        withPaddedHeight(unionOfTags(w->tabPluginView(), {kTagPluginTable, kTagPluginSettingButton}));
    maintenanceRect_ = withPaddedHeight(
        unionOfTags(w->initializeView(), {kTagInitializeText, kTagInitializeButton, kTagInitializeSubText}));
    resizeKeepingTop(titleHeight() + generalHeight(), false);
}

// The window keeps its top edge, left edge and width.
void PrefsCntlr::resizeKeepingTop(float height, bool animate) {
    PrefsWindow* w = window_;
    const QRectF frame = qx::ui::frameOf(w);
    // y is the bottom edge here and grows upwards, so the top is y plus height. Going from y 200
    // and height 400 to height 300 gives y 300, and the top stays at 600.
    const QRectF next(frame.x(), frame.y() + frame.height() - height, frame.width(), height);
    w->setFrame(next, animate, animate);
    w->placeTabView();
}

// An identifier that is not in the table leaves the page as it is, yet the window still takes the
// general page's height and no control is given the focus.
void PrefsCntlr::changeToolbarItem(const QString& identifier) {
    PrefsWindow* w = window_;
    float height = titleHeight() + generalHeight();
    QWidget* target = nullptr;
    int row = -1;
    for (size_t i = 0; i < sToolbarItemTable.size(); ++i) {
        if (identifier == sToolbarItemTable[i].identifier) {
            row = static_cast<int>(i);
        }
    }
    if (row >= 0) {
        w->tabView()->selectTabViewItemWithIdentifier(sToolbarItemTable[size_t(row)].tabIdentifier);
        // Keeps the toolbar in step when the call did not come from a click. It does not emit
        // triggered, so there is no recursion.
        w->toolbarItems()->actions().at(row)->setChecked(true);
        // Both arrays follow the row order of sToolbarItemTable. For row 1, a title part of 100
        // and a plug-in height of 330 make the window 430 high.
        const float content[] = {generalHeight(), pluginHeight(), maintenanceHeight()};
        const int targets[] = {kTagResidingBox, kTagPluginTable, kTagInitializeButton};
        height = titleHeight() + content[row];
        target = qx::ui::itemInViewFromTag(w->tabView()->widget(row), targets[row]);
    }
    QWidget* page = w->tabView()->currentWidget();
    // Focus moves to the tab view before the page is hidden, because Qt would otherwise pass it on
    // to some other widget when the focused one disappears. The page stays hidden while the window
    // changes size.
    w->tabView()->setFocus();
    page->hide();
    resizeKeepingTop(height, true);
    qx::ui::setNextKeyViewsAtWindow(w);
    page->show();
    // Comes after the page is shown again, since a hidden widget cannot take the focus.
    if (target) {
        w->makeFirstResponder(target);
    }
}

// Closing is never refused. The delegate, which calls back into this object, is taken off here and
// put back by refreshWindow at the next showing.
bool PrefsCntlr::windowShouldClose() {
    if (window_) {
        window_->tabView()->setDelegate(nullptr);
    }
    return true;
}

// The index plays no part: a tab may be selected only while this window is the active one.
bool PrefsCntlr::tabViewShouldSelectTabViewItem(int) const {
    return window_ && window_->isActiveWindow();
}

// Brings the controls in line with model_, both before the window is shown and after a restore has
// replaced the model. setChecked does not emit clicked, so changePrefsSettings is not run and
// nothing is written back.
void PrefsCntlr::refreshWindow() {
    PrefsWindow* w = window_;
    w->tabView()->setDelegate([this](int index) { return tabViewShouldSelectTabViewItem(index); });
    const std::pair<int, bool> boxes[] = {{kTagResidingBox, model_->isPGWResiding},
                                          {kTagPlugInScanBox, model_->isShowPlugInScan},
                                          {kTagHideAppStartBox, model_->isHideAppStartFromButton}};
    for (const auto& [tag, on] : boxes) {
        qobject_cast<QCheckBox*>(qx::ui::itemInViewFromTag(w, tag))->setChecked(on);
    }
    tableViewSelectionDidChange();
}

// show() returns at once, so the caller does not wait here for the user to finish.
void PrefsCntlr::runModalPrefs() {
    PrefsWindow* w = window_;
    if (!w) {
        return;
    }
    refreshWindow();
    // Only a window that is not yet visible is placed over the main window; one already open stays
    // where the user put it.
    if (host_ && !w->isVisible()) {
        setupPrefPluginTableView();
        qx::ui::windowPositionAdjustment(w, host_->mainWindow(), qx::ui::kAlignCentre);
    }
    qx::ui::setNextKeyViewsAtWindow(w);
    w->show();
    w->raise();
    w->activateWindow();
}

// Hides the window without destroying it, so runModalPrefs can show the same one again.
void PrefsCntlr::closePrefsPanel() {
    if (window_ && window_->isVisible()) {
        window_->hide();
    }
}

// The check boxes write straight to model_, which is not saved here. The buttons start their whole
// operation from this call.
void PrefsCntlr::changePrefsSettings(QWidget* sender) {
    const std::optional<int> tag = qx::ui::tag(sender);
    if (!tag) {
        return;
    }
    auto* box = qobject_cast<QCheckBox*>(sender);
    switch (*tag) {
    case kTagResidingBox:
        // Qt emits clicked after the box has toggled, so isChecked is already the new state. A
        // sender that is no check box counts as off.
        model_->isPGWResiding = box && box->isChecked();
        break;
    case kTagPlugInScanBox:
        model_->isShowPlugInScan = box && box->isChecked();
        break;
    case kTagHideAppStartBox:
        model_->isHideAppStartFromButton = box && box->isChecked();
        break;
    case kTagSaveBackupButton:
        writeBackup();
        break;
    case kTagLoadBackupButton:
        restoreBackup();
        break;
    case kTagInitializeButton:
        initializeApplication();
        break;
    default:
        break;
    }
}

// Prefers the folder of the last backup or restore, provided it still passes the directory check.
// Otherwise it is the default document folder, or an empty string if there is none.
std::string PrefsCntlr::startFolder() const {
    if (OptString folder = model_->backupFilePath.get(); folder && KD_Func::isDisplaysDirectory(*folder)) {
        return *folder;
    }
    return KD_Func::defaultDocumentFolder().value_or(std::string());
}

void PrefsCntlr::writeBackup() {
    FilePanelRequest request;
    request.startFolder = startFolder();
    request.shouldEnablePath = [](const std::string& path) { return KD_Func::isDisplaysDirectory(path); };
    const std::optional<FilePanelChoice> choice = panels_->runSavePanel(request, window_);
    if (!choice || choice->folder.empty() || choice->path.empty()) {
        return;
    }
    // Remembered as soon as the user has chosen, so the next panel starts there even if the write
    // fails.
    model_->backupFilePath.set(choice->folder);
    if (!host_ || !host_->appModel()) {
        return;
    }
    // The model returned by appModel() is a temporary shared pointer; it lives to the end of this
    // statement, which keeps the reference valid during the call.
    const Dict backup = PrefsBackupFile::makeBackupDict(*host_->appModel(), *model_, host_->pluginsData());
    if (PrefsBackupFile::write(choice->path, backup)) {
        PanelArgs done = plainPanel("Confirm", KD_Message::kStyleInformational);
        done.message = "Cnfm_BackUpSuccess";
        showLater(done);
    } else {
        PanelArgs failed = plainPanel("Error", KD_Message::kStyleCritical);
        failed.message = "Err_RightOfAccessFile";
        showLater(failed);
    }
}

// Asks first, then reads, then applies. Up to the point where the file has been accepted, the only
// thing changed is the remembered folder.
void PrefsCntlr::restoreBackup() {
    PanelArgs question = plainPanel("Confirm", KD_Message::kStyleInformational);
    question.message = "Cnfm_RestoreYesOrNo";
    if (!askOkCancel(question)) {
        return;
    }
    FilePanelRequest request;
    request.startFolder = startFolder();
    const std::optional<FilePanelChoice> choice = panels_->runOpenPanel(request, window_);
    if (!choice || choice->folder.empty() || choice->path.empty()) {
        return;
    }
    model_->backupFilePath.set(choice->folder);
    if (!host_ || !host_->appModel()) {
        return;
    }
    // Every part is read and checked before any is applied.
    auto read = PrefsBackupFile::read(choice->path);
    // Null when read returned a Refusal. The different reasons all lead to the same message, and
    // the current settings stay in force.
    auto* contents = std::get_if<PrefsBackupFile::Contents>(&read);
    if (!contents) {
        PanelArgs refused = plainPanel("Error", KD_Message::kStyleCritical);
        refused.message = "Err_NotGetSetting";
        showLater(refused);
        return;
    }
    host_->hidePgwNavigation();
    // The host's live root model is filled from the restored one and not exchanged, so it has to
    // be done before reloadSettingByPref makes the panels follow it.
    AppModel::loadDataByRestore(contents->app.get(), host_->appModel().get());
    host_->reloadSettingByPref();
    // The restored preferences may carry a folder from when the backup was made; the one just used
    // replaces it. This precedes the switch of model_, and the refresh follows it so that the
    // check boxes show the restored values.
    contents->prefs->backupFilePath.set(choice->folder);
    model_ = contents->prefs;
    refreshWindow();
    // A backup without plug-in data leaves the current plug-in settings alone.
    if (contents->plugins) {
        host_->loadPluginsData(contents->plugins);
    }
    PanelArgs done = plainPanel("Confirm", KD_Message::kStyleInformational);
    done.message = "Cnfm_RestoreSuccess";
    showLater(done);
}

// Nothing is reset in this method: it asks, announces the relaunch and leaves the rest to the
// host, which sets a flag and ends the application.
void PrefsCntlr::initializeApplication() {
    PanelArgs question = plainPanel("Confirm", KD_Message::kStyleInformational);
    question.message = "Cnfm_InitAppYesOrNo";
    if (!askOkCancel(question)) {
        return;
    }
    PanelArgs notice = plainPanel("Confirm", KD_Message::kStyleInformational);
    notice.localizedMessage = localizedFormat("Cnfm_RelaunchApp", PgwUtilsMethod::appName());
    // Shown directly and not through showLater, because a postponed panel might not appear once
    // the application is ending. The answer is ignored, as the notice offers no choice.
    KD_Message::showPanel(notice);
    if (host_) {
        host_->terminateByInitInPrefs();
    }
}

} // namespace pgw
