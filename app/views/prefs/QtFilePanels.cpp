// The backup panels on Qt's own file dialog: the desktop's dialog would not
// apply the folder filter of the save panel.
#include "app/views/prefs/FilePanels.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace pgw {

namespace {

// Hides the folders the request does not enable.
class FolderFilter final : public QSortFilterProxyModel {
public:
    // The filter is a child of the given parent, here the dialog, and goes away with it.
    explicit FolderFilter(std::function<bool(const std::string&)> enable, QObject* parent)
        : QSortFilterProxyModel(parent), enable_(std::move(enable)) {}

protected:
    // Runs for each row the dialog wants to list; true keeps the row. Files pass unasked, so only
    // folders are put to enable_, by their full path.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files) {
            return true;
        }
        const QModelIndex index = files->index(row, 0, parent);
        if (!files->isDir(index)) {
            return true;
        }
        return enable_(files->filePath(index).toStdString());
    }

private:
    std::function<bool(const std::string&)> enable_;
};

class QtFilePanels final : public FilePanels {
public:
    std::optional<FilePanelChoice> runSavePanel(const FilePanelRequest& request, QWidget* parent) override {
        QFileDialog dialog(parent);
        prepare(dialog, request);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QString::fromStdString(request.allowedType));
        // Calling an empty std::function throws, so the filter goes in only when the request
        // brings a test.
        if (request.shouldEnablePath) {
            dialog.setProxyModel(new FolderFilter(request.shouldEnablePath, &dialog));
        }
        return run(dialog);
    }

    std::optional<FilePanelChoice> runOpenPanel(const FilePanelRequest& request, QWidget* parent) override {
        QFileDialog dialog(parent);
        prepare(dialog, request);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::ReadOnly); // no new folders from here
        // A link is opened as the file it names only when the user picks it.
        dialog.setOption(QFileDialog::DontResolveSymlinks);
        return run(dialog);
    }

private:
    static void prepare(QFileDialog& dialog, const FilePanelRequest& request) {
        // Qt wants this option set before the other properties of the dialog, so both panels call
        // prepare() ahead of their own settings.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setWindowModality(Qt::WindowModal);
        const QString type = QString::fromStdString(request.allowedType);
        // The type comes without a dot: "plist" gives the filter "*.plist".
        dialog.setNameFilter(QString("*.%1").arg(type));
        if (!request.startFolder.empty()) {
            dialog.setDirectory(QString::fromStdString(request.startFolder));
        }
    }

    static std::optional<FilePanelChoice> run(QFileDialog& dialog) {
        // exec() blocks in its own event loop until the user answers. Cancel and an empty
        // selection both end as no choice.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        // Just the first file counts. For "/home/a/b.plist" the choice holds the folder "/home/a"
        // and the whole path; a link keeps its own name here, since absolute paths do not resolve
        // it.
        const QFileInfo file(dialog.selectedFiles().front());
        return FilePanelChoice{file.absolutePath().toStdString(), file.absoluteFilePath().toStdString()};
    }
};

} // namespace

std::shared_ptr<FilePanels> FilePanels::qt() {
    return std::make_shared<QtFilePanels>();
}

} // namespace pgw
