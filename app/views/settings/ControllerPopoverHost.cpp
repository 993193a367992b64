/*
 * Carries the setting popover's questions and actions to the application controller, the main
 * window's browsers and a few optional callbacks; a part that is not there gives a null, empty or
 * zero result, or makes the action do nothing. Calls that name a browser go through browser(),
 * which guards the index. Observers added in the constructor count the open QX windows and drop
 * the temporary input that openDriverDialog() stores. Both choosers set up a Qt dialog and end in
 * run(), which turns the selection into an absolute path.
 */
#include "app/views/settings/ControllerPopoverHost.h"

#include "BrowserDataSource.h"
#include "KdWindow.h"
#include "PanelIBView.h"
#include "app/controller/job/AppMainCntlr.h"
#include "app/controller/twain/PgwDeviceCntlr.h"
#include "app/views/settings/FileNameSettingSheet.h"
#include "app/views/settings/FileOptionSettingCntlr.h"
#include "app/views/settings/PanelMenus.h"
#include "foundation/NotificationCenter.h"
#include "ui/ViewTag.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QSortFilterProxyModel>

namespace pgw {

namespace {

constexpr const char* kShowQXWindowNotification = "ShowQXWindowNotification";
constexpr const char* kHideQXWindowNotification = "HideQXWindowNotification";

// Offers only the folders the popover accepts as a destination.
class EnabledFolders final : public QSortFilterProxyModel {
public:
    EnabledFolders(std::function<bool(const std::string&)> enable, QObject* parent)
        : QSortFilterProxyModel(parent), enable_(std::move(enable)) {}

protected:
    // Without a file system model or a predicate every row is accepted, so an empty enable
    // function means no filtering.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files || !enable_)
            return true;
        const QModelIndex index = files->index(row, 0, parent);
        // The folders above an enabled one stay so it can be reached.
        const std::string path = files->filePath(index).toStdString();
        // Files pass here because ShowDirsOnly already keeps them out of the folder chooser. A
        // root passes even when enable_ refuses it, since a proxy model also hides everything
        // below a rejected row and the tree would be empty.
        return !files->isDir(index) || enable_(path) || path == "/" ||
               QFileInfo(QString::fromStdString(path)).isRoot();
    }

private:
    std::function<bool(const std::string&)> enable_;
};

// Blocks in the dialog's own event loop until it closes. Cancelling and accepting with nothing
// selected both give nullopt. Taking the first entry is enough because both choosers use
// single-selection modes.
std::optional<std::string> run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // absoluteFilePath() keeps symbolic links as they are, in line with DontResolveSymlinks, so
    // the caller gets the path the user picked and not its target.
    return QFileInfo(dialog.selectedFiles().front()).absoluteFilePath().toStdString();
}

} // namespace

ControllerPopoverHost::ControllerPopoverHost(AppMainCntlr& controller, Parts parts)
    : controller_(controller), parts_(std::move(parts)) {
    auto& centre = qx::foundation::NotificationCenter::defaultCenter();
    centre.addObserver(this, kShowQXWindowNotification, nullptr,
                       [this](const qx::foundation::Notification&) { ++qxWindows_; });
    centre.addObserver(this, kHideQXWindowNotification, nullptr, [this](const qx::foundation::Notification&) {
        // The count stops at 0, so a hide without a show cannot make it negative and cancel out
        // the next show. After show, show, hide it is 1 and isOpenQXWin() still says true.
        qxWindows_ = qxWindows_ > 0 ? qxWindows_ - 1 : 0;
    });
    // The input kept while the source's own dialog ran is dropped with the dialog.
    centre.addObserver(
        this, kDriverTerminateUINotification, nullptr,
        [this](const qx::foundation::Notification&) { controller_.setTmpCopyInputModel_Setting(nullptr); });
}

// The observers' lambdas hold this, so they have to be removed before the host goes away.
ControllerPopoverHost::~ControllerPopoverHost() {
    qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

bool ControllerPopoverHost::isMainTopState() const {
    return controller_.isMainTopState();
}

// With no callback set, animation counts as allowed.
bool ControllerPopoverHost::isValidAnimation() {
    return !parts_.isValidAnimation || parts_.isValidAnimation();
}

void ControllerPopoverHost::hideFieldEditor() {
    PanelIBView::hideFieldEditor();
}

void ControllerPopoverHost::setTmpPanelModel_Setting(std::shared_ptr<PanelModel> panel) {
    controller_.setTmpPanelModel_Setting(std::move(panel));
}

// Kinds 0, 1 and 2 index Parts::browsers; -1 or 3 gives null. A slot may be null as well, so
// callers check the result either way.
PanelIBView* ControllerPopoverHost::browser(int32_t kind) const {
    return kind >= 0 && kind < 3 ? parts_.browsers[size_t(kind)] : nullptr;
}

QWidget* ControllerPopoverHost::panelBrowser(int32_t kind) const {
    PanelIBView* b = browser(kind);
    return b ? b->viewport() : nullptr;
}

QRectF ControllerPopoverHost::tileRect(int32_t kind, int64_t index) const {
    PanelIBView* b = browser(kind);
    if (!b || index < 0 || index >= b->numberOfItems())
        return {};
    // The clipping is done in the browser's coordinates, before the mapping to the viewport. With
    // y 0 to 100 visible, a tile from 80 to 180 is cut to 80 to 100, and one scrolled out
    // completely gives an empty rectangle.
    const QRectF tile = b->frameworkImageFrame(index).intersected(b->visibleRect());
    return tile.isEmpty() ? QRectF() : b->viewportRect(tile);
}

// Removal goes through the data source, so without one nothing happens even if the browser exists.
void ControllerPopoverHost::removePanel(int32_t kind, int64_t index) {
    if (PanelIBView* b = browser(kind); b && parts_.dataSource)
        parts_.dataSource->imageBrowserRemoveItemsAtIndexes(b, {index});
}

void ControllerPopoverHost::reloadBrowser(int32_t kind, std::optional<int64_t> showToolsAt) {
    PanelIBView* b = browser(kind);
    if (!b)
        return;
    b->setFocus();
    b->reloadData();
    // Comes after reloadData() because the index refers to the reloaded items.
    if (showToolsAt)
        b->showTools(*showToolsAt);
}

std::shared_ptr<JobModel> ControllerPopoverHost::runningJob() const {
    return controller_.tmpCopyJobModel_Scan();
}

QWidget* ControllerPopoverHost::scanOutputButton() const {
    return qx::ui::itemInViewFromTag(parts_.scanContent, 4039);
}

int32_t ControllerPopoverHost::scanOutputPageNumber() const {
    auto* field = qobject_cast<QLabel*>(qx::ui::itemInViewFromTag(parts_.scanContent, 4037));
    // toInt() gives 0 for text that is not a plain number, so 0 means either no field or no
    // readable page number.
    return field ? field->text().toInt() : 0;
}

void ControllerPopoverHost::showScanInfo() {
    if (parts_.showScanInfo)
        parts_.showScanInfo();
}

bool ControllerPopoverHost::isDriverReady() const {
    return controller_.deviceCntlr() != nullptr && controller_.isValidSyncDriver();
}

bool ControllerPopoverHost::openDriverDialog(const std::shared_ptr<InputModel>& input) {
    PgwDeviceCntlr* device = controller_.deviceCntlr();
    if (!device || !input)
        return false;
    // Stored before openDS() so that it is in place while the dialog runs. After a successful
    // start the terminate observer clears it; after a failed one it is cleared below.
    controller_.setTmpCopyInputModel_Setting(input);
    const bool opened = device->openDS(input, true, true);
    if (!opened)
        controller_.setTmpCopyInputModel_Setting(nullptr);
    return opened;
}

// The sheet is built on first use and kept, so later calls reuse it with another output. The file
// option sheet works the same way.
void ControllerPopoverHost::runFileNameSheet(KdWindow* parent, const std::shared_ptr<OutputModel>& output) {
    if (!fileNameSheet_)
        fileNameSheet_ = std::make_unique<FileNameSettingSheet>();
    fileNameSheet_->runModalFileNameSetting(parent, output);
}

void ControllerPopoverHost::runFileOptionSheet(KdWindow* parent, const std::shared_ptr<OutputModel>& output) {
    if (!fileOptionSheet_)
        fileOptionSheet_ = std::make_unique<FileOptionSettingCntlr>();
    fileOptionSheet_->runModalFileOptionSetting(parent, output);
}

std::optional<std::string>
ControllerPopoverHost::chooseFolder(const std::string& start,
                                    const std::function<bool(const std::string&)>& enable, QWidget* parent) {
    // Qt's own dialog: the desktop's would not apply the folder filter.
    QFileDialog dialog(parent);
    // This option goes before the other settings because it decides which kind of dialog they
    // apply to; a proxy model works only with Qt's widget dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(QString::fromStdString(start));
    // The dialog is the proxy's parent, so the proxy is deleted with it when this function
    // returns.
    dialog.setProxyModel(new EnabledFolders(enable, &dialog));
    return run(dialog);
}

std::optional<std::string> ControllerPopoverHost::chooseIconFile(const std::string& start,
                                                                 const std::vector<std::string>& types,
                                                                 QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly); // no new folders from here
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList patterns;
    for (const auto& type : types)
        patterns << QStringLiteral("*.%1").arg(QString::fromStdString(type));
    // The patterns form one filter separated by spaces: png and ico give "*.png *.ico", and files
    // of both types show together.
    dialog.setNameFilter(patterns.join(' '));
    dialog.setDirectory(QString::fromStdString(start));
    return run(dialog);
}

bool ControllerPopoverHost::confirmDelete() {
    return PanelMenus::isCheckValidDeleteSetting();
}

void ControllerPopoverHost::setIsShowedPluginWin(bool showing) {
    controller_.setIsShowedPluginWin(showing);
}

} // namespace pgw
