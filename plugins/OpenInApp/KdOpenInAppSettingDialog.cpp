/*
 * Shows the two modal windows in which the user picks an application and a destination folder.
 * runWithSetting copies the setting into the controls, runs the dialog and copies the controls
 * back only when the result is kTagOK. The OK and Cancel buttons end in dialogDone, which either
 * keeps the dialog open after an alert or closes it with the button's tag. The user's own folder
 * has no field of its own: it lives as the text of the kItemOwnFolder item in the pop-up.
 * Applications typed in the field and those picked in the chooser pass the same test,
 * isUsableApplication.
 */
#include "KdOpenInAppSettingDialog.h"

#include "KdOpenInAppPluginWindowController.h"

#include "plugins/kit/DesktopEntry.h"
#include "plugins/kit/ModalPanelManager.h"
#include "plugins/kit/PluginErrorAlert.h"
#include "plugins/kit/PluginFunc.h"
#include "plugins/principal/PluginResources.h"

#include "KD_FTextField.h"
#include "KdUI.h"
#include "app/foundation/KD_Func.h"
#include "ui/ViewTag.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

namespace pgw::plugin {

namespace {

// The MIME types of the files an output writes.
const std::vector<std::string> kScanMimeTypes = {"application/pdf", "image/tiff", "image/jpeg", "image/png"};

QString text(const PluginResources& bundle, const char* key) {
    return QString::fromStdString(bundle.localizedString(key));
}

// Items are found by the tag in their item data, so callers do not depend on their position.
// Without a match the answer is -1, which Qt's combo box takes as no item: its text is empty and
// selecting it clears the selection.
int itemIndexOfTag(const QComboBox* popup, int tag) {
    for (int i = 0; i < popup->count(); ++i) {
        if (popup->itemData(i).toInt() == tag) {
            return i;
        }
    }
    return -1;
}

} // namespace

// The bundle is kept by reference and read again for later alerts and panels, so it must outlive
// the dialog.
KdOpenInAppSettingDialog::KdOpenInAppSettingDialog(const PluginResources& bundle) : bundle_(bundle) {
    setWindowTitle(text(bundle, "SettingWindowTitle"));
    KdUI::applySkinPalette(this);

    auto* appLabel = new QLabel(text(bundle, "AppPathExpLabel"), this);
    appField_ = new KdTextField(this);
    appField_->setMinimumWidth(360);
    auto* appButton = new QPushButton(text(bundle, "SelectAppPathButton"), this);
    auto* saveLabel = new QLabel(text(bundle, "SavePathExpLabel"), this);
    savePopup_ = new QComboBox(this);
    auto* cancel = new QPushButton(text(bundle, "Cancel"), this);
    ok_ = new QPushButton(text(bundle, "OK"), this);
    // OK is the default button and the others give up autoDefault. Otherwise Cancel or the
    // application button would take over the Enter key as soon as it had the focus.
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    cancel->setAutoDefault(false);
    appButton->setAutoDefault(false);

    KdPluginFunc::addMenuItem(savePopup_, text(bundle, "FileSave_Picture"), kItemPictures, nullptr, nullptr);
    KdPluginFunc::addMenuItem(savePopup_, text(bundle, "FileSave_Document"), kItemDocuments, nullptr,
                              nullptr);
    KdPluginFunc::addMenuItem(savePopup_, text(bundle, "FileSave_Desktop"), kItemDesktop, nullptr, nullptr);
    // Starts without a label because its text is the folder path itself, filled in by
    // runWithSetting and replaced by showOpenPanel.
    KdPluginFunc::addMenuItem(savePopup_, {}, kItemOwnFolder, nullptr, nullptr);
    KdPluginFunc::addMenuItem(savePopup_, text(bundle, "FileSave_Action"), kItemChoose, nullptr, nullptr);

    // The tags let code outside the class reach the controls through itemInViewFromTag without
    // access to the private fields.
    const std::pair<QWidget*, int> tags[] = {{appLabel, kTagAppLabel},
                                             {appField_, kTagAppField},
                                             {appButton, kTagAppButton},
                                             {saveLabel, kTagSaveLabel},
                                             {savePopup_, kTagSavePopup},
                                             {cancel, kTagCancel},
                                             {ok_, kTagOK}};
    for (const auto& [widget, tag] : tags) {
        qx::ui::setTag(widget, tag);
    }

    auto* grid = new QGridLayout;
    grid->addWidget(appLabel, 0, 0, 1, 2);
    grid->addWidget(appField_, 1, 0);
    grid->addWidget(appButton, 1, 1);
    grid->addWidget(saveLabel, 2, 0, 1, 2);
    grid->addWidget(savePopup_, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, [this] { dialogDone(kTagOK); });
    connect(cancel, &QPushButton::clicked, this, [this] { dialogDone(kTagCancel); });
    connect(appButton, &QPushButton::clicked, this, [this] { showOpenPanel(true); });
    // Qt sends activated only for a choice by the user, not for setCurrentIndex. The selections
    // made in runWithSetting and showOpenPanel therefore do not open the folder panel, while
    // picking the choosing item a second time does.
    connect(savePopup_, &QComboBox::activated, this, [this](int index) { changeSaveType(index); });
}

QString KdOpenInAppSettingDialog::appPath() const {
    return appField_->text();
}

int KdOpenInAppSettingDialog::selectedSaveTag() const {
    return savePopup_->currentData().toInt();
}

QString KdOpenInAppSettingDialog::ownFolder() const {
    return savePopup_->itemText(itemIndexOfTag(savePopup_, kItemOwnFolder));
}

// A key that is missing or holds another type reads as an empty text or as Pictures, so a partly
// filled setting can still be shown.
int KdOpenInAppSettingDialog::runWithSetting(Dict& setting, QWidget* parent) {
    const Value* app = pgw::find(&setting, kAppPathKey);
    appField_->setText(app && app->string() ? QString::fromStdString(*app->string()) : QString());
    const Value* type = pgw::find(&setting, kSaveTypeKey);
    // The stored save types 0 to 3 have the same numbers as the first four item tags, so the value
    // serves as a tag directly. A stored 4 or -1 falls outside that range and becomes 0, Pictures.
    int64_t tag = type ? asInteger(*type).value_or(0) : 0;
    // The choosing item is no destination.
    if (tag < kItemPictures || tag > kItemOwnFolder) {
        tag = kItemPictures;
    }
    savePopup_->setCurrentIndex(itemIndexOfTag(savePopup_, static_cast<int>(tag)));
    const Value* own = pgw::find(&setting, kSavePathKey);
    // Set even when there is no path, so that a second run of the same dialog does not show the
    // folder of the run before.
    savePopup_->setItemText(itemIndexOfTag(savePopup_, kItemOwnFolder),
                            own && own->string() ? QString::fromStdString(*own->string()) : QString());
    ok_->setFocus();

    const int result = runModalPanel(this, parent);
    if (result == kTagOK) {
        setting[kAppPathKey] = Value(appPath().toStdString());
        // The choosing item is stored as Pictures, the same replacement dialogDone makes when it
        // checks the folder, so the folder checked and the type stored agree.
        setting[kSaveTypeKey] =
            Value(int64_t(selectedSaveTag() == kItemChoose ? kItemPictures : selectedSaveTag()));
        setting[kSavePathKey] = Value(ownFolder().toStdString());
    }
    return result;
}

int KdOpenInAppSettingDialog::alert(const std::string& key) {
    return KdPluginErrorAlert::showAlertWithErrKey(bundle_, key, KdPluginErrorAlert::kStyleError, {"OK"},
                                                   this);
}

// Each failed check returns before done, which leaves the dialog open with the user's entries
// intact. Cancel skips the checks, so a bad entry cannot keep the user from leaving.
void KdOpenInAppSettingDialog::dialogDone(int tag) {
    if (tag == kTagOK) {
        // The destination that is chosen must be usable; an own folder that
        // is not chosen does not hold the dialog up.
        const int save = selectedSaveTag();
        const std::optional<std::string> folder = KdOpenInAppPluginWindowController::folderForSaveType(
            save == kItemChoose ? kItemPictures : save, ownFolder().toStdString());
        if (!folder || !KD_Func::isDirectory(*folder)) {
            alert("Err_NotFoundSaveFolderException");
            return;
        }
        // A folder that is absent and one that exists but cannot be read and written get different
        // messages, hence two tests in this order.
        if (!KD_Func::isReadableWritableDirectory(*folder)) {
            alert("Err_RightOfAccessFile");
            return;
        }
        // An empty application is accepted, so the folder can be stored before an application is
        // chosen. Only a path that was entered has to be usable.
        const std::string app = appPath().toStdString();
        if (!app.empty() && !KdOpenInAppChooser::isUsableApplication(app)) {
            alert("Err_InvalidAppEntry");
            return;
        }
    }
    hide();
    done(tag);
}

void KdOpenInAppSettingDialog::changeSaveType(int index) {
    if (savePopup_->itemData(index).toInt() == kItemChoose) {
        showOpenPanel(false);
    }
}

// Answers the panel's own result. For a folder that can be Accepted even though the choice was
// then refused for its access rights.
int KdOpenInAppSettingDialog::showOpenPanel(bool forApplication) {
    if (forApplication) {
        KdOpenInAppChooser chooser(bundle_, appField_->text(), this);
        const int result = runModalPanel(&chooser, this);
        if (result == QDialog::Accepted) {
            appField_->setText(chooser.chosenPath());
        }
        return result;
    }

    // The panel opens in the present own folder if it still exists, else in the default picture
    // folder, and in the home folder when there is none.
    std::string start = ownFolder().toStdString();
    if (!KD_Func::isDirectory(start)) {
        start = KD_Func::defaultPictureFolder().value_or(KD_Func::expandTilde("~"));
    }
    QFileDialog panel(this, text(bundle_, "SelectSaveTitle"), QString::fromStdString(start));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog |
                     QFileDialog::DontResolveSymlinks);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    KdUI::applySkinPalette(&panel);
    const int result = runModalPanel(&panel, this);
    if (result == QDialog::Accepted && !panel.selectedFiles().isEmpty()) {
        const std::string chosen = panel.selectedFiles().front().toStdString();
        // A refused folder leaves the item's text alone, so the earlier own folder survives.
        if (!KD_Func::isReadableWritableDirectory(chosen)) {
            alert("Err_RightOfAccessFile");
        } else {
            savePopup_->setItemText(itemIndexOfTag(savePopup_, kItemOwnFolder),
                                    QString::fromStdString(chosen));
        }
    }
    // The choosing item never stays selected, confirmed or not.
    savePopup_->setCurrentIndex(itemIndexOfTag(savePopup_, kItemOwnFolder));
    return result;
}

// Lists the desktop entries that handle scanned files. The visible text is the application's name,
// while the entry's path, kept under Qt::UserRole, is what accept later hands to take.
KdOpenInAppChooser::KdOpenInAppChooser(const PluginResources& bundle, const QString& current, QWidget* parent)
    : QDialog(parent), bundle_(bundle) {
    setWindowTitle(text(bundle, "SelectAppTitle"));
    KdUI::applySkinPalette(this);
    list_ = new QListWidget(this);
    list_->setMinimumSize(360, 240);
    for (const DesktopEntry& e : DesktopEntry::applicationsFor(kScanMimeTypes)) {
        // Giving the list as parent both inserts the item and makes the list its owner.
        auto* item = new QListWidgetItem(QString::fromStdString(e.name()), list_);
        item->setData(Qt::UserRole, QString::fromStdString(e.path()));
        item->setToolTip(QString::fromStdString(e.path()));
        if (!e.icon().empty()) {
            item->setIcon(QIcon::fromTheme(QString::fromStdString(e.icon())));
        }
        // Preselects the application now in the field. The paths are compared as text, so a plain
        // program or another spelling of the same path matches no item.
        if (item->data(Qt::UserRole).toString() == current) {
            list_->setCurrentItem(item);
        }
    }
    auto* other = new QPushButton(text(bundle, "SelectOtherApp"), this);
    auto* cancel = new QPushButton(text(bundle, "Cancel"), this);
    auto* ok = new QPushButton(text(bundle, "OK"), this);
    ok->setDefault(true);
    other->setAutoDefault(false);
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(other);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    // Connecting to QDialog::accept still runs this class's override, because the call through the
    // member pointer is virtual. OK and a double click thus both pass the check in take.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(other, &QPushButton::clicked, this, [this, current] {
        QFileDialog panel(this, text(bundle_, "SelectAppTitle"), QStringLiteral("/usr/share/applications"));
        panel.setFileMode(QFileDialog::ExistingFile);
        panel.setOptions(QFileDialog::DontUseNativeDialog);
        KdUI::applySkinPalette(&panel);
        const int result = runModalPanel(&panel, this);
        if (result == QDialog::Accepted && !panel.selectedFiles().isEmpty() &&
            take(panel.selectedFiles().front())) {
            // The qualified call goes round the override on purpose: the override would take the
            // list's current item and replace the path just picked from the disk.
            QDialog::accept();
        }
    });
}

// A desktop entry counts if it loads and yields a command for a sample file name. The length test
// keeps a bare ".desktop", exactly 8 characters, from passing as an entry.
bool KdOpenInAppChooser::isUsableApplication(const std::string& path) {
    if (path.size() > 8 && path.ends_with(".desktop")) {
        std::optional<DesktopEntry> entry = DesktopEntry::load(path);
        return entry && entry->commandsFor({"/probe.pdf"});
    }
    // A program needs an absolute path, so "recorder" alone is refused even if PATH would find it.
    // Directories often carry the execute bit too, which is why a regular file is required besides
    // X_OK.
    struct stat st {};
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The path is stored only after the check, so chosenPath never answers a refused one. A refusal
// shows an alert over the chooser and leaves it open.
bool KdOpenInAppChooser::take(const QString& path) {
    if (!isUsableApplication(path.toStdString())) {
        KdPluginErrorAlert::showAlertWithErrKey(bundle_, "Err_InvalidAppEntry",
                                                KdPluginErrorAlert::kStyleError, {"OK"}, this);
        return false;
    }
    chosen_ = path;
    return true;
}

// With no current item, or one that take refuses, the chooser simply stays open.
void KdOpenInAppChooser::accept() {
    QListWidgetItem* item = list_->currentItem();
    if (item && take(item->data(Qt::UserRole).toString())) {
        QDialog::accept();
    }
}

} // namespace pgw::plugin
