// Qt's file dialogs as the backup and restore panels: what a choice gives back.
#include "PrefsFixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <filesystem>
#include <functional>

namespace pgw::test {

namespace {

class QtFilePanelsTest : public PrefsTest {
protected:
    // Runs `user` on the panel once it is up.
    static void whenUp(std::function<void(QFileDialog&)> user) {
        // The timer fires from the event loop that the modal panel runs, so whenUp() has to come
        // before the call that opens the panel. The lambda copies user, but whatever user captures
        // by reference must live until the panel returns.
        QTimer::singleShot(0, [user] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                user(*dialog);
            }
        });
    }
};

} // namespace

TEST_F(QtFilePanelsTest, TheSavePanelGivesTheFolderAndAPlistPath) {
    const std::string folder = root_ + "/backups";
    std::filesystem::create_directories(folder);
    std::shared_ptr<FilePanels> qt = FilePanels::qt();
    FilePanelRequest request{.startFolder = folder,
                             .shouldEnablePath = [](const std::string&) { return true; }};

    bool filtered = false;
    whenUp([&](QFileDialog& d) {
        filtered = qobject_cast<QSortFilterProxyModel*>(d.proxyModel()) != nullptr;
        // The name has no extension, so the .plist expected in the path below has to come from the
        // panel code.
        d.selectFile("settings");
        // accept() is protected in QFileDialog but public in QDialog. The cast gets past that, and
        // the virtual call still runs the file dialog's own version.
        static_cast<QDialog&>(d).accept(); // as the Save or Open button does
    });
    const std::optional<FilePanelChoice> choice = qt->runSavePanel(request, nullptr);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->folder, folder);
    EXPECT_EQ(choice->path, folder + "/settings.plist");
    EXPECT_TRUE(filtered) << "the folders pass the request's filter";

    // Cancelling must give no choice at all, not a choice with empty paths.
    whenUp([](QFileDialog& d) { d.reject(); });
    EXPECT_FALSE(qt->runSavePanel(request, nullptr));
}

TEST_F(QtFilePanelsTest, TheOpenPanelTakesOneExistingFile) {
    const std::string file = root_ + "/backups/old.plist";
    writeFile(file, "<plist/>");
    std::shared_ptr<FilePanels> qt = FilePanels::qt();
    FilePanelRequest request{.startFolder = root_ + "/backups"};

    // Starts as AnyFile, the zero value, so the last check passes only if the callback ran and
    // read ExistingFile.
    QFileDialog::FileMode mode{};
    whenUp([&](QFileDialog& d) {
        mode = d.fileMode();
        d.selectFile(QString::fromStdString(file));
        static_cast<QDialog&>(d).accept(); // as the Save or Open button does
    });
    const std::optional<FilePanelChoice> choice = qt->runOpenPanel(request, nullptr);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->path, file);
    EXPECT_EQ(choice->folder, root_ + "/backups");
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
}

} // namespace pgw::test
