// OpenInApp's setting dialog: the application that opens the files (a
// desktop entry or any program) and the folder they are moved to (Pictures,
// Documents, Desktop or one of the user's own).  Controls carry the tags
// below; the dialog's modal result is the tag of the button that closed it.
#pragma once

#include "app/foundation/Value.h"

#include <QDialog>

#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class KdTextField;

namespace pgw::plugin {

class PluginResources;

class KdOpenInAppSettingDialog : public QDialog {
public:
    enum Tag : int {
        kTagAppLabel = 300,
        kTagAppField = 301,
        kTagAppButton = 302,
        kTagSaveLabel = 303,
        kTagSavePopup = 304,
        kTagCancel = 305,
        kTagOK = 306,
    };
    // Items of the destination pop-up, by tag.
    enum SaveItem : int { kItemPictures = 0, kItemDocuments, kItemDesktop, kItemOwnFolder, kItemChoose };

    explicit KdOpenInAppSettingDialog(const PluginResources& bundle);

    // Shows the setting, runs the dialog over `parent` and, after OK, stores
    // into it what the dialog shows.  Answers the closing button's tag.
    int runWithSetting(Dict& setting, QWidget* parent);

    QString appPath() const;
    int selectedSaveTag() const;
    QString ownFolder() const;

    // The actions.  OK checks the chosen destination first.
    void dialogDone(int tag);
    void changeSaveType(int index);
    // The application or folder choice; the choice's result.
    int showOpenPanel(bool forApplication);

private:
    int alert(const std::string& key);

    const PluginResources& bundle_;
    KdTextField* appField_;
    QComboBox* savePopup_;
    QPushButton* ok_;
};

// The application choice: the desktop's applications for scanned files, or
// any program or entry picked from the disk.  An entry whose command line
// cannot be used is refused.
class KdOpenInAppChooser : public QDialog {
public:
    KdOpenInAppChooser(const PluginResources& bundle, const QString& current, QWidget* parent);
    // The chosen path after an accepted run.
    QString chosenPath() const { return chosen_; }

    // Whether `path` can open files: an entry with a usable command line or a program.
    static bool isUsableApplication(const std::string& path);

private:
    void accept() override;
    bool take(const QString& path);

    const PluginResources& bundle_;
    QString chosen_;
    QListWidget* list_;
};

} // namespace pgw::plugin
