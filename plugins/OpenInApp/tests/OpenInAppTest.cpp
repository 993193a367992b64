// OpenInApp's window controller against a desktop entry in a scratch XDG
// data folder whose program records the arguments it was started with.
#include "KdOpenInAppPluginWindowController.h"
#include "KdOpenInAppSettingDialog.h"

#include "ModalTestSupport.h"
#include "TestPrograms.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/tests/TestEnvironment.h"
#include "ui/ViewTag.h"
#include "ui/tests/QtTestApp.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QThread>

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace pgw::plugin {
namespace {

using Dialog = KdOpenInAppSettingDialog;

// Each test gets a scratch tree with a recording program, a desktop entry that starts it, a source
// folder and a destination folder. One setting is shared between the test and the controllers it
// makes, so either side sees the other's changes.
class OpenInAppTest : public pgw::test::FoundationTest {
protected:
    void SetUp() override {
        // Qt needs its application object before any widget, and parent_ is created at the end of
        // this method.
        qx::ui::test::application();
        pgw::test::FoundationTest::SetUp();
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root_ + "/nodata").c_str(), 1);
        fs::create_directories(root_ + "/data/applications");
        fs::create_directories(root_ + "/bin");
        // source_ and dest_ get their values inside these calls, so later lines and the helpers
        // may use them only from here on.
        fs::create_directories(source_ = root_ + "/written");
        fs::create_directories(dest_ = root_ + "/Scans");
        record_ = root_ + "/argv.txt";
        program("recorder", test::recorderBody(record_));
        // Exec names the program without a folder, so it is found only because root_/bin is put in
        // front of PATH. The fixed option before %F lets a test see that the entry's own arguments
        // arrive along with the files.
        entry_ = desktopEntry("recorder.desktop", "recorder --new-window %F");
        // getenv answers null for an unset variable, and a std::string must not be made from null.
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (root_ + "/bin:" + oldPath_).c_str(), 1);
        bundle_ = std::make_shared<PluginResources>(OPENINAPP_BUNDLE);
        controllerClass_ = std::make_unique<KdOpenInAppControllerClass>(bundle_);
        setting_ = std::make_shared<Dict>();
        controllerClass_->setupData(*setting_);
        parent_ = std::make_unique<QWidget>();
        parent_->show();
    }
    void TearDown() override {
        ::setenv("PATH", oldPath_.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DATA_DIRS");
        pgw::test::FoundationTest::TearDown();
    }

    void program(const std::string& name, const std::string& body) {
        test::writeScript(root_ + "/bin/" + name, body);
    }
    // The Exec text goes in as given, without quoting or checks, so a test can also write a
    // malformed command line.
    std::string desktopEntry(const std::string& name, const std::string& exec) {
        const std::string path = root_ + "/data/applications/" + name;
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << exec
                            << "\nMimeType=application/pdf;image/png;\n";
        return path;
    }
    // Creates the source files, each holding its own name as content. The temporary stream closes
    // at the end of its statement, so a file is complete before it is used.
    std::vector<std::string> written(std::initializer_list<const char*> names) {
        std::vector<std::string> paths;
        for (const char* n : names) {
            paths.push_back(source_ + "/" + n);
            std::ofstream(paths.back()) << n;
        }
        return paths;
    }
    void useOwnFolder(const std::string& app) {
        (*setting_)[kAppPathKey] = Value(app);
        (*setting_)[kSaveTypeKey] = Value(int64_t(kSaveOwnFolder));
        (*setting_)[kSavePathKey] = Value(dest_);
    }
    // Makes a new controller for each call. What a later controller knows of an earlier execution
    // therefore cannot come from the controller's own fields.
    KdPGWPluginResult execute(const std::vector<std::string>& files) {
        auto c = controllerClass_->makeController(setting_);
        return c->executeOperation(files, true, parent_.get());
    }
    std::vector<std::string> recordedArgv() const { return test::waitForLines(record_); }
    std::string text(const char* key) const { return bundle_->localizedString(key); }
    // Answers null for a window that is not the setting dialog, such as an alert.
    static Dialog* asDialog(QWidget* w) { return dynamic_cast<Dialog*>(w); }

    std::string source_, dest_, record_, entry_, oldPath_;
    std::shared_ptr<PluginResources> bundle_;
    std::unique_ptr<KdOpenInAppControllerClass> controllerClass_;
    SettingRef setting_;
    std::unique_ptr<QWidget> parent_;
};

// The destination already holds a Scan.pdf, so the new one has to become Scan_001.pdf. The second
// name contains spaces, a semicolon and $(id), which a shell would split or expand. It must reach
// the program as one unchanged argument.
TEST_F(OpenInAppTest, FilesMoveUnderUniqueNamesAndTheApplicationGetsExactlyThem) {
    useOwnFolder(entry_);
    std::ofstream(dest_ + "/Scan.pdf") << "older scan";
    const auto files = written({"Scan.pdf", "Page 2 $(id);.png"});
    EXPECT_EQ(execute(files), kResultSuccess);

    EXPECT_EQ(recordedArgv(), (std::vector<std::string>{"--new-window", dest_ + "/Scan_001.pdf",
                                                        dest_ + "/Page 2 $(id);.png"}));
    std::ifstream older(dest_ + "/Scan.pdf");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older scan") << "never overwritten";
    // The sources must be gone, which tells a move from a copy.
    EXPECT_FALSE(fs::exists(files[0]));
    EXPECT_FALSE(fs::exists(files[1]));

    // This controller has executed nothing itself, yet it offers the link to the folder the
    // earlier one wrote to.
    auto c = controllerClass_->makeController(setting_);
    EXPECT_TRUE(c->isSupportLinkButton());
    EXPECT_EQ(c->linkLable(), dest_);
    const std::string opened = root_ + "/opened.txt";
    // Replaces xdg-open with a script that writes one argument per line. The folder followed by a
    // single newline is then proof of exactly one argument.
    program("xdg-open", "printf '%s\\n' \"$@\" > '" + opened + "'\n");
    PgwUtilsMethod::setDesktopPrograms({root_ + "/bin/xdg-open", "/usr/bin/xdg-mime"});
    EXPECT_EQ(c->clickedLink(), kResultSuccess);
    PgwUtilsMethod::setDesktopPrograms({});
    std::ifstream link(opened);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(link), {}), dest_ + "\n");

    // The next execution drops the link until it succeeds again.
    (*setting_)[kAppPathKey] = Value(root_ + "/gone.desktop");
    test::ModalResponder stop(
        {[&](QWidget* w) { test::clickButton(w, QString::fromStdString(text("Suspend"))); }});
    // The entry named in the setting does not exist, so the execution fails and the alert is
    // answered with Suspend. The controller made before that failure must lose its link as well.
    EXPECT_EQ(execute(written({"Next.pdf"})), kResultOperationFailed);
    EXPECT_FALSE(c->isSupportLinkButton());
    EXPECT_EQ(c->clickedLink(), kResultLast);
}

// The default application path is empty, so the execution first raises an alert. Its SetUp button
// leads to the setting dialog, and the execution then goes on with the same files.
TEST_F(OpenInAppTest, AFreshSettingAsksForTheApplicationAndGoesOnAfterSetUp) {
    (*setting_)[kSaveTypeKey] = Value(int64_t(kSaveOwnFolder));
    (*setting_)[kSavePathKey] = Value(dest_);
    const auto files = written({"Scan.pdf"});
    const QString setUp = QString::fromStdString(text("SetUp"));
    test::ModalResponder responder({
        [&](QWidget* alert) { EXPECT_TRUE(test::clickButton(alert, setUp)); },
        [&](QWidget* w) {
            Dialog* d = asDialog(w);
            ASSERT_TRUE(d);
            EXPECT_EQ(static_cast<QLineEdit*>(qx::ui::itemInViewFromTag(d, Dialog::kTagAppField))->text(),
                      "");
            static_cast<QLineEdit*>(qx::ui::itemInViewFromTag(d, Dialog::kTagAppField))
                ->setText(QString::fromStdString(entry_));
            // Calls the action the OK button is connected to, so the checks on folder and
            // application run as they would after a click.
            d->dialogDone(Dialog::kTagOK);
        },
    });
    EXPECT_EQ(execute(files), kResultSuccess);
    // Exactly two windows, the alert and the dialog: once the application was set, nothing more
    // was asked.
    ASSERT_EQ(responder.answered(), 2u);
    EXPECT_THAT(responder.texts()[0], Contains(QString::fromStdString(text("Err_NotFoundAppException"))));
    EXPECT_EQ(setting_->at(kAppPathKey), Value(entry_)) << "the dialog stored its choice";
    EXPECT_THAT(recordedArgv(), ElementsAre("--new-window", dest_ + "/Scan.pdf"));
}

// With b.pdf missing, the first attempt moves a.pdf and stops at b.pdf. The retry must go on from
// there and still remember a.pdf for the application.
TEST_F(OpenInAppTest, ARetryMovesOnlyWhatIsLeftAndTheApplicationGetsAllThree) {
    useOwnFolder(entry_);
    auto files = written({"a.pdf", "b.pdf", "c.pdf"});
    fs::remove(files[1]); // the second move fails
    // Runs while the alert is open, between the two attempts. It sees a.pdf already moved, puts
    // b.pdf back and then asks for the retry.
    test::ModalResponder responder({[&](QWidget* alert) {
        EXPECT_TRUE(fs::exists(dest_ + "/a.pdf"));
        std::ofstream(files[1]) << "b";
        EXPECT_TRUE(test::clickButton(alert, QString::fromStdString(text("ReTry"))));
    }});
    EXPECT_EQ(execute(files), kResultSuccess);
    EXPECT_THAT(responder.texts().at(0),
                Contains(QString::fromStdString(text("Err_NotFoundFilesForSendException"))));
    // All three arrive in the order they were given, although a.pdf was moved in an earlier
    // attempt than the other two.
    EXPECT_EQ(recordedArgv(), (std::vector<std::string>{"--new-window", dest_ + "/a.pdf", dest_ + "/b.pdf",
                                                        dest_ + "/c.pdf"}));
    EXPECT_FALSE(fs::exists(dest_ + "/a_001.pdf")) << "the first file was not moved twice";
}

// The missing application must be noticed before any file is moved, so after Suspend the scan is
// still in its source folder.
TEST_F(OpenInAppTest, SuspendingLeavesTheFilesAndAnswersTheFailure) {
    useOwnFolder(root_ + "/no-such-app.desktop");
    const auto files = written({"Scan.pdf"});
    test::ModalResponder responder({[&](QWidget* alert) {
        EXPECT_TRUE(test::clickButton(alert, QString::fromStdString(text("Suspend"))));
    }});
    EXPECT_EQ(execute(files), kResultOperationFailed);
    EXPECT_TRUE(fs::exists(files[0]));
    EXPECT_FALSE(fs::exists(record_));
}

TEST_F(OpenInAppTest, AnEntryWhoseExecCannotBeParsedIsRefused) {
    // The quote before %F is never closed, so no command can be made from this Exec line although
    // the entry file itself exists.
    const std::string bad = desktopEntry("bad.desktop", "recorder \"%F");
    useOwnFolder(bad);
    // Chosen in the dialog: its panel, and the dialog stays open.
    test::ModalResponder responder({
        [&](QWidget* w) {
            static_cast<QLineEdit*>(qx::ui::itemInViewFromTag(w, Dialog::kTagAppField))
                ->setText(QString::fromStdString(bad));
            asDialog(w)->dialogDone(Dialog::kTagOK);
        },
        [&](QWidget* alert) { EXPECT_TRUE(test::clickButton(alert, "OK")); },
        [&](QWidget* w) { asDialog(w)->dialogDone(Dialog::kTagCancel); },
    });
    auto c = controllerClass_->makeController(setting_);
    EXPECT_EQ(c->runModal(parent_.get(), true), Dialog::kTagCancel);
    // Three windows were answered: the dialog, the alert over it, and the same dialog again
    // because the refusal left it open. Only Cancel in the third step ends the run.
    ASSERT_EQ(responder.answered(), 3u);
    EXPECT_THAT(responder.texts()[1], Contains(QString::fromStdString(text("Err_InvalidAppEntry"))));
    EXPECT_FALSE(KdOpenInAppChooser::isUsableApplication(bad));
    EXPECT_TRUE(KdOpenInAppChooser::isUsableApplication(entry_));
    EXPECT_TRUE(KdOpenInAppChooser::isUsableApplication(root_ + "/bin/recorder"));
    // A directory is refused even though its execute bit is normally set.
    EXPECT_FALSE(KdOpenInAppChooser::isUsableApplication(dest_));

    // Stored anyway: nothing is started and the host is told.
    const auto files = written({"Scan.pdf"});
    EXPECT_EQ(execute(files), kResultOperationFailed);
    EXPECT_FALSE(fs::exists(record_));
}

// Without an entry there is no Exec line, so the program gets the moved files alone, in order and
// without --new-window.
TEST_F(OpenInAppTest, ThePlainProgramTakesTheFilesAsItsArguments) {
    useOwnFolder(root_ + "/bin/recorder");
    EXPECT_EQ(execute(written({"x.pdf", "y.pdf"})), kResultSuccess);
    EXPECT_THAT(recordedArgv(), ElementsAre(dest_ + "/x.pdf", dest_ + "/y.pdf"));
}

TEST_F(OpenInAppTest, TheDialogShowsAndStoresTheSetting) {
    (*setting_)[kAppPathKey] = Value(entry_);
    (*setting_)[kSaveTypeKey] = Value(int64_t(4)); // the choosing item: shown and stored as Pictures
    (*setting_)[kSavePathKey] = Value(root_ + "/missing-own-folder");
    // OK checks that the chosen destination is a directory, so the Pictures folder has to exist
    // for this run to be accepted.
    fs::create_directories(*KD_Func::defaultPictureFolder());
    test::ModalResponder responder({[&](QWidget* w) {
        auto* popup = static_cast<QComboBox*>(qx::ui::itemInViewFromTag(w, Dialog::kTagSavePopup));
        EXPECT_EQ(popup->currentData().toInt(), Dialog::kItemPictures);
        EXPECT_EQ(popup->count(), 5);
        // The pop-up shows the stored own folder as the text of its fourth item even though it is
        // missing and not selected.
        EXPECT_EQ(popup->itemText(3).toStdString(), root_ + "/missing-own-folder");
        // A missing own folder does not hold up a Pictures choice.
        asDialog(w)->dialogDone(Dialog::kTagOK);
    }});
    auto c = controllerClass_->makeController(setting_);
    EXPECT_EQ(c->runModal(parent_.get(), true), Dialog::kTagOK);
    // The stored 4 has come back as 0, while the own folder that was not chosen is kept for a
    // later choice.
    EXPECT_EQ(setting_->at(kSaveTypeKey), Value(int64_t(0)));
    EXPECT_EQ(setting_->at(kSavePathKey), Value(root_ + "/missing-own-folder"));
    // The summary is the application's path, and with an empty path, as at the end of this test,
    // it is the Plugin_NoSetting text.
    EXPECT_EQ(c->summaryString(), entry_);

    // The own folder chosen while it is missing: its panel, the dialog stays.
    (*setting_)[kSaveTypeKey] = Value(int64_t(kSaveOwnFolder));
    test::ModalResponder refused({
        [&](QWidget* w) { asDialog(w)->dialogDone(Dialog::kTagOK); },
        [&](QWidget* alert) { EXPECT_TRUE(test::clickButton(alert, "OK")); },
        [&](QWidget* w) { asDialog(w)->dialogDone(Dialog::kTagCancel); },
    });
    // The same controller runs its dialog a second time. The save type changed in between counts
    // only if the setting is read afresh at each run, since Pictures would have passed the check
    // on OK.
    EXPECT_EQ(c->runModal(parent_.get(), true), Dialog::kTagCancel);
    EXPECT_THAT(refused.texts().at(1),
                Contains(QString::fromStdString(text("Err_NotFoundSaveFolderException"))));
    EXPECT_EQ(setting_->at(kSaveTypeKey), Value(int64_t(kSaveOwnFolder))) << "cancel stores nothing";

    (*setting_)[kAppPathKey] = Value("");
    EXPECT_EQ(c->summaryString(), text("Plugin_NoSetting"));
}

// A new setting has no application and saves to Pictures, yet its own folder is already filled
// with the desktop path. That path takes effect only once the own folder is chosen.
TEST_F(OpenInAppTest, DefaultsOfANewSetting) {
    Dict fresh;
    controllerClass_->setupData(fresh);
    EXPECT_EQ(fresh.at(kAppPathKey), Value(""));
    EXPECT_EQ(fresh.at(kSaveTypeKey), Value(int64_t(0)));
    EXPECT_EQ(fresh.at(kSavePathKey), Value(KD_Func::defaultDesktopPath().value_or(home_ + "/Desktop")));
    EXPECT_EQ(controllerClass_->iconPath(), std::string(OPENINAPP_BUNDLE) + "/Resources/OpenInApp.svg");
    EXPECT_THAT(controllerClass_->supportedFileTypeList(), ElementsAre("pdf", "tiff", "jpg", "png"));
}

} // namespace
} // namespace pgw::plugin
