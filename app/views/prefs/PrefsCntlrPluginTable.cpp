// The plug-in table of the preferences window and its two buttons.
#include "KdPluginNameColmCell.h"
#include "KdUI.h"
#include "app/controller/plugins/PluginHost.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/Localization.h"
#include "app/views/prefs/PrefsCntlr.h"
#include "app/views/prefs/PrefsPluginTableModel.h"
#include "app/views/prefs/PrefsTags.h"
#include "app/views/prefs/PrefsWindow.h"
#include "ui/ImageUtils.h"
#include "ui/ViewTag.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QTableView>

#include <algorithm>

namespace pgw {

namespace {

// KdUI's image part of the generic plug-in icon.
constexpr int32_t kPluginIconPart = 13;
// Edge of the square icon in points; at the scale of 2 used below it comes to 32 pixels.
constexpr qreal kIconPoints = 16;

// An absent value and a value that is not a string both come back as none, so callers need only
// one fallback.
std::optional<std::string> textValue(const std::optional<Value>& v) {
    return v && v->string() ? std::optional<std::string>(*v->string()) : std::nullopt;
}

// The image at 16 by 16 points, sharp on a doubled screen.
QPixmap iconPixmap(const qx::ui::ImageRef& image) {
    // A null pixmap is the signal that sends pluginIcon on to its next source.
    if (!image || image->representations().empty()) {
        return {};
    }
    const qreal scale = 2.0;
    // The result fits into 32 x 32 pixels with its proportions kept, so a 64 x 32 drawing ends as
    // 32 x 16 pixels, which is 16 x 8 points.
    QImage drawn = image->render(scale).scaled(QSize(int(kIconPoints * scale), int(kIconPoints * scale)),
                                               Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(drawn);
    // Without this ratio Qt would take the 32 pixels for 32 points and the icon would show at
    // twice its size.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

// The plug-in's icon file when it loads, else the desktop's icon of that
// path, else the skin's plug-in icon.
QPixmap pluginIcon(const std::optional<std::string>& iconPath) {
    if (iconPath && !iconPath->empty()) {
        const QString path = QString::fromStdString(*iconPath);
        // A path that names a folder, or nothing at all, skips the decoding and goes straight to
        // the desktop's icon.
        if (QFileInfo(path).isFile()) {
            QImage file(path);
            if (!file.isNull()) {
                return iconPixmap(qx::ui::Image::fromBitmaps({file}));
            }
        }
        if (QPixmap icon = iconPixmap(qx::ui::fileIcnImage(path)); !icon.isNull()) {
            return icon;
        }
    }
    return iconPixmap(KdUI::imagePartsAtTag(kPluginIconPart));
}

} // namespace

// The controller is kept by reference, so it has to outlive the model.
PrefsPluginTableModel::PrefsPluginTableModel(const PrefsCntlr& cntlr, QObject* parent)
    : QAbstractTableModel(parent), cntlr_(cntlr) {}

// A valid parent is a cell, and cells of a flat table have no children. The count is asked from
// the controller on each call; rows_ serves only reload.
int PrefsPluginTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cntlr_.numberOfRowsInTableView();
}

int PrefsPluginTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(kPluginColumns.size());
}

QVariant PrefsPluginTableModel::data(const QModelIndex& index, int role) const {
    // A description cut short by its column shows whole as the cell's tool tip.
    const bool tip = role == Qt::ToolTipRole && index.column() == int(kPluginColumns.size()) - 1;
    // Other roles get an empty value, so fonts, colours and alignment stay with the view and its
    // delegates.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && !tip)) {
        return {};
    }
    const QVariant value =
        cntlr_.objectValueForTableColumn(kPluginColumns[size_t(index.column())].identifier, index.row());
    // The name column's value is a list, which an accessibility client cannot read as text, so the
    // cell class turns it into one.
    if (index.column() == 0 && role == Qt::AccessibleTextRole) {
        const std::optional<QString> name = KdPluginNameColmCell::accessibilityValue(value);
        return name ? QVariant(*name) : QVariant();
    }
    return value;
}

QVariant PrefsPluginTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The range test has to come before the array access below.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= int(kPluginColumns.size())) {
        return {};
    }
    return QString::fromStdString(
        Localization::main()->localizedString(kPluginColumns[size_t(section)].headerKey));
}

// An unchanged count, say 3 and 3, is announced as changed data for cells (0,0) to (2,3), which
// leaves the selection alone. A changed count resets the model, and the view drops its selection
// with it. Zero rows also take the reset, because the last index would be row -1. rows_ is the
// count last announced here.
void PrefsPluginTableModel::reload() {
    const int rows = cntlr_.numberOfRowsInTableView();
    if (rows != rows_ || rows == 0) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
        return;
    }
    emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
}

// Null as long as there is no window.
QWidget* PrefsCntlr::prefPluginTableView() const {
    return window_ ? qx::ui::itemInViewFromTag(window_->tabPluginView(), kTagPluginTable) : nullptr;
}

// Expects the window and the table model to exist already, as neither is checked.
void PrefsCntlr::initPrefPluginTableView() {
    QTableView* table = window_->pluginTable();
    table->setItemDelegateForColumn(0, new KdPluginNameColmCell(table));
    table->setModel(tableModel_);
    // The view gets its selection model from setModel, so connecting any earlier would find none.
    // The table is the connection's context, which ends the connection when the table goes.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table,
                     [this] { tableViewSelectionDidChange(); });
    tableModel_->reload();
    setupPrefPluginTableView();
}

// Brings the tab back to its opening state: nothing selected, both buttons hidden, first row in
// view. It needs the selection model, so the table's model must be set before.
void PrefsCntlr::setupPrefPluginTableView() {
    QTableView* table = window_->pluginTable();
    table->clearSelection();
    // Clearing the selection leaves the current index in place, and keyboard movement would start
    // from there.
    table->selectionModel()->clearCurrentIndex();
    // Hidden here directly, because clearing an empty selection emits no signal and
    // tableViewSelectionDidChange would not run.
    for (int tag : {kTagPluginSettingButton, kTagPluginValidButton}) {
        qx::ui::itemInViewFromTag(window_, tag)->hide();
    }
    for (size_t i = 0; i < kPluginColumns.size(); ++i) {
        // The column of width 0 is left to the stretching last section: of a 640 point table, 280
        // + 100 + 60 are fixed and about 200 remain for the description.
        if (kPluginColumns[i].width > 0) {
            table->setColumnWidth(int(i), kPluginColumns[i].width);
        }
    }
    table->horizontalHeader()->setStretchLastSection(true);
    table->scrollToTop();
    tableModel_->reload();
}

int PrefsCntlr::numberOfRowsInTableView() const {
    // A negative count is taken as zero, since Qt's row counts must not be negative.
    return host_ ? std::max(0, host_->countOfPluginInfoList()) : 0;
}

QVariant PrefsCntlr::objectValueForTableColumn(const QString& columnIdentifier, int row) const {
    if (!host_) {
        return {};
    }
    // A row without an ID is no error: each lookup through the lambda then gives none, and the
    // text columns stay empty.
    const std::optional<std::string> id = host_->pluginIDAtIndex(row);
    const auto value = [&](int32_t type) {
        return id ? textValue(host_->valueForPluginIDWithType(*id, type)) : std::nullopt;
    };
    if (columnIdentifier == "PluginName_ID") {
        const QPixmap icon = pluginIcon(value(kPluginValueIcon));
        // pluginIcon has already tried the skin's icon by now, so this happens only when that one
        // is null too.
        if (icon.isNull()) {
            return QVariantList{row};
        }
        return QVariantList{row, icon,
                            QString::fromStdString(value(kPluginValueName).value_or(std::string()))};
    }
    if (columnIdentifier == "PluginVersion_ID") {
        return QString::fromStdString(value(kPluginValueVersion).value_or(std::string()));
    }
    if (columnIdentifier == "PluginState_ID") {
        // Three outcomes: enabled, disabled, and an unknown state, which shows as an empty cell
        // and not as disabled.
        const std::optional<bool> valid = id ? host_->pluginIsValid(*id) : std::nullopt;
        return valid ? text(*valid ? "Prefs_PluginValidStr" : "Prefs_PluginInValidStr") : QString();
    }
    if (columnIdentifier == "PluginDescription_ID") {
        return QString::fromStdString(value(kPluginValueDescription).value_or(std::string()));
    }
    return {};
}

// The result is the table row, not an ID; callers pass it to pluginIDAtIndex. The selection model
// is null until the table has a model, hence the second test.
std::optional<int> PrefsCntlr::selectedRow() const {
    if (!window_ || !window_->pluginTable()->selectionModel()) {
        return std::nullopt;
    }
    const QModelIndexList rows = window_->pluginTable()->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return rows.front().row();
}

void PrefsCntlr::tableViewSelectionDidChange() {
    QWidget* setting = qx::ui::itemInViewFromTag(window_, kTagPluginSettingButton);
    auto* valid = qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(window_, kTagPluginValidButton));
    const std::optional<int> row = selectedRow();
    // None covers no selection, no host and a row without an ID; past the check below host_ is
    // therefore known to be set.
    const std::optional<std::string> id = row && host_ ? host_->pluginIDAtIndex(*row) : std::nullopt;
    if (!id) {
        setting->hide();
        valid->hide();
        return;
    }
    // The settings button depends on the plug-in's own flag, while the enable button shows for
    // each row with an ID.
    setting->setVisible(flagOf(host_->valueForPluginIDWithType(*id, kPluginValueShowCommonSettingButton)));
    // The title names what a click will do, not the present state: an enabled plug-in gets the
    // "InValid" title. An unknown state counts as disabled.
    valid->setText(
        text(host_->pluginIsValid(*id).value_or(false) ? "Prefs_PluginInValidBtn" : "Prefs_PluginValidBtn"));
    valid->show();
}

void PrefsCntlr::showCommonSettingOfPlugin() {
    const std::optional<int> row = selectedRow();
    if (!row || !host_ || !window_->isVisible() || !host_->hasPluginObjectAtIndex(*row)) {
        return;
    }
    const std::optional<std::string> id = host_->pluginIDAtIndex(*row);
    // The flag that made the button visible is asked again, so a call that does not come from the
    // button meets the same condition.
    if (!id || !flagOf(host_->valueForPluginIDWithType(*id, kPluginValueShowCommonSettingButton))) {
        return;
    }
    // The host's flag is up just for the duration of the dialog call; both outcomes below run with
    // it down again.
    host_->setIsShowedPluginWin(true);
    const std::optional<int32_t> result = host_->showCommonSettingOfPlugin(*id, window_);
    host_->setIsShowedPluginWin(false);
    // No result and a result of 0 both end quietly; another number is put into the error message.
    if (result && *result != 0) {
        PanelArgs failed;
        failed.title = "Error";
        failed.localizedMessage =
            Localization::main()->localizedFormat("Err_NotPossibleContinue", int64_t(*result));
        failed.button1 = "OK";
        failed.style = KD_Message::kStyleCritical;
        failed.useKdAlert = false;
        KD_Message::showPanel(failed);
    }
}

void PrefsCntlr::changeValidPlugin() {
    const std::optional<int> row = selectedRow();
    if (!row || !host_ || !window_->isVisible()) {
        return;
    }
    const std::optional<std::string> id = host_->pluginIDAtIndex(*row);
    const std::optional<bool> valid = id ? host_->pluginIsValid(*id) : std::nullopt;
    // An ID without an entry has no state to reverse.
    if (!valid) {
        return;
    }
    // Only disabling asks first; enabling goes ahead at once.
    if (*valid) {
        PanelArgs question;
        question.title = "Confirm";
        question.localizedMessage = Localization::main()->localizedFormat(
            "Cnfm_InvalidPluginYesOrNo", Localization::main()->localizedString("OutputType_ToFile"));
        question.button1 = "OK";
        question.button2 = "Cancel";
        question.style = KD_Message::kStyleInformational;
        question.defaultButton = 0;
        question.useKdAlert = false;
        // Only OK disables: a panel that could not be shown is no consent.
        if (KD_Message::showPanel(question) != 1) {
            return;
        }
    }
    // valid keeps the state from before the switch, and the lines below still read it that way.
    // The output models are checked after the switch, when the new flag is in place.
    host_->switchIsValidInPluginInfoList(*id, !*valid);
    host_->checkAllOutputModelByPlugin();
    auto* button = qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(window_, kTagPluginValidButton));
    // A plug-in that was enabled is now disabled, so the button offers enabling. The title is set
    // here because the selection has not changed and its handler does not run.
    button->setText(text(*valid ? "Prefs_PluginValidBtn" : "Prefs_PluginInValidBtn"));
    // Redraws the state column; with the same number of rows the selection survives.
    tableModel_->reload();
}

} // namespace pgw
