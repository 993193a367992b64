// AttachToMail's window controller against a stub mail hand-off on PATH that
// records its arguments, and a stub for the desktop's default mail program.
#include "KdAttachToMailPluginWindowController.h"
#include "KdAttachToMailWindows.h"

#include "ModalTestSupport.h"
#include "TestPrograms.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/tests/TestEnvironment.h"
#include "plugins/kit/DesktopEntry.h"
#include "ui/ViewTag.h"
#include "ui/tests/QtTestApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using ::testing::Contains;

namespace pgw::plugin {
namespace {

using Controller = KdAttachToMailPluginWindowController;

// Gives each test its own cache, data, program and source folders under root_, with stub programs
// that shadow the real ones. The setting is shared by every controller a test makes, so a change
// to it reaches the next execution.
class AttachToMailTest : public pgw::test::FoundationTest {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is made, and parent_ is made
        // below.
        qx::ui::test::application();
        pgw::test::FoundationTest::SetUp();
        ::setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        fs::create_directories(root_ + "/data/applications");
        fs::create_directories(root_ + "/bin");
        fs::create_directories(source_ = root_ + "/written");
        record_ = root_ + "/argv.txt";
        script("xdg-email", test::recorderBody(record_));
        // The stub names mailer.desktop as the default mail program; the entry of that name is
        // written under the data folder set above. Both are needed for the lookup to succeed.
        script("xdg-mime", "echo mailer.desktop\n");
        std::ofstream(root_ + "/data/applications/mailer.desktop")
            << "[Desktop Entry]\nType=Application\nName=Mailer\nExec=true %u\n";
        // The old PATH is kept behind the stub folder so that the scripts still find ordinary
        // programs, and is saved for TearDown. getenv answers null for an unset variable, which a
        // std::string must not be built from.
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (root_ + "/bin:" + oldPath_).c_str(), 1);
        useDesktopProgramsOnPath();
        // At this factor the pauses of 0.5 s and 1.0 s last 10 ms and 20 ms.
        Controller::setPacingForTesting(0.02);
        bundle_ = std::make_shared<PluginResources>(ATTACHTOMAIL_BUNDLE);
        class_ = std::make_unique<KdAttachToMailControllerClass>(bundle_);
        setting_ = std::make_shared<Dict>();
        class_->setupData(*setting_);
        parent_ = std::make_unique<QWidget>();
        parent_->show();
    }
    void TearDown() override {
        // The pacing, the desktop programs and the environment belong to the whole process, so
        // they are put back or they would leak into later tests.
        Controller::setPacingForTesting(1.0);
        PgwUtilsMethod::setDesktopPrograms({});
        ::setenv("PATH", oldPath_.c_str(), 1);
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("XDG_DATA_HOME");
        pgw::test::FoundationTest::TearDown();
    }
    void script(const std::string& name, const std::string& body) {
        test::writeScript(root_ + "/bin/" + name, body);
    }
    // Writes a file of exactly `bytes` bytes; the content is filler, as the tests look at sizes
    // and names. The stream closes on return, so the caller sees the full size.
    std::string file(const std::string& name, size_t bytes) {
        const std::string path = source_ + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out << std::string(bytes, 'x');
        return path;
    }
    // Makes a new controller for each call, so no sum or abort flag carries over. The `true` is
    // the fileDelete argument.
    KdPGWPluginResult execute(const std::vector<std::string>& files) {
        auto c = class_->makeController(setting_);
        return c->executeOperation(files, true, parent_.get());
    }
    // The record is written by another process, so it is waited for rather than read at once.
    std::vector<std::string> recordedArgv() const { return test::waitForLines(record_); }
    QString text(const char* key) const { return QString::fromStdString(bundle_->localizedString(key)); }

    std::string source_, record_, oldPath_;
    std::shared_ptr<PluginResources> bundle_;
    std::unique_ptr<KdAttachToMailControllerClass> class_;
    SettingRef setting_;
    std::unique_ptr<QWidget> parent_;
};

// Two files make four arguments, a flag and a path for each. The second name begins with dashes
// and holds a semicolon, to show that it arrives whole within an absolute path and not as an
// option or as two arguments.
TEST_F(AttachToMailTest, TheMailHandOffGetsEachFileAsOneAbsoluteAttachment) {
    const std::vector<std::string> files = {file("Scan one.pdf", 10), file("--subject=x;.png", 20)};
    EXPECT_EQ(execute(files), kResultSuccess);
    const std::vector<std::string> argv = recordedArgv();
    // Asserted, not expected, because the lines below index into the list.
    ASSERT_EQ(argv.size(), 4u);
    EXPECT_EQ(argv[0], "--attach");
    EXPECT_EQ(argv[2], "--attach");
    // The last folder name is new for each execution, so the folder is taken from the first path
    // and only its beginning is compared.
    const std::string folder = fs::path(argv[1]).parent_path().string();
    EXPECT_TRUE(folder.starts_with(root_ + "/cache/pagewick/AttachToMail/")) << folder;
    EXPECT_EQ(argv[1], folder + "/Scan one.pdf");
    EXPECT_EQ(argv[3], folder + "/--subject=x;.png");
    // Kept where the job does not clear them, readable by this user only.
    EXPECT_EQ(fs::file_size(argv[1]), 10u);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(files[0]));
}

TEST_F(AttachToMailTest, TheLimitIsATotalAboveTheMegabytes) {
    struct Case {
        uint64_t bytes;
        int64_t limit;
        bool exceeds;
    };
    // The limit itself is still allowed: 5 MB is 5242880 bytes, which passes, while 5242881
    // exceeds it.
    for (const Case& c :
         {Case{5 * kBytesPerMB - 1, 5, false}, Case{5 * kBytesPerMB, 5, false},
          Case{5 * kBytesPerMB + 1, 5, true}, Case{0, 1, false}, Case{100 * kBytesPerMB, 99, true}}) {
        EXPECT_EQ(Controller::exceedsLimit(c.bytes, c.limit), c.exceeds) << c.bytes;
    }
    for (auto [typed, limit] : {std::pair{0, 1}, {-3, 1}, {1, 1}, {99, 99}, {150, 99}}) {
        EXPECT_EQ(Controller::limitInRange(typed), limit) << typed;
    }
}

TEST_F(AttachToMailTest, OverTheLimitItAsksAndCancelAttachesNothing) {
    // Exactly 5 MB in two files: no question.
    EXPECT_EQ(execute({file("a.pdf", 3 * kBytesPerMB), file("b.pdf", 2 * kBytesPerMB)}), kResultSuccess);
    EXPECT_EQ(recordedArgv().size(), 4u);
    // The record of the first run has to go, or its presence would hide whether the cancelled run
    // below handed anything over.
    fs::remove(record_);

    // One byte more: asked after the second file; Cancel ends it quietly.
    test::ModalResponder responder({
        [&](QWidget*) {}, // the progress window
        [&](QWidget* w) { EXPECT_TRUE(test::clickButton(w, text("Cancel"))); },
    });
    // The first two files add up to 3145728 + 2097153 = 5242881 bytes, one over the default limit,
    // so the question comes before the third is added.
    const std::vector<std::string> files = {file("c.pdf", 3 * kBytesPerMB),
                                            file("d.pdf", 2 * kBytesPerMB + 1), file("e.pdf", 1)};
    EXPECT_EQ(execute(files), kResultOperationFailed);
    // Two windows were answered: the progress window, whose handler does nothing, and the
    // question.
    ASSERT_EQ(responder.answered(), 2u);
    EXPECT_THAT(responder.texts()[1], Contains(text("Confirm_SizeExceedLimitYesOrNo")));
    EXPECT_FALSE(fs::exists(record_));
    // The run below depends on this too, since it executes the same three files.
    EXPECT_TRUE(fs::exists(files[0])) << "files kept";

    // "OK" goes on with every file.
    test::ModalResponder ok(
        {[&](QWidget*) {}, [&](QWidget* w) { EXPECT_TRUE(test::clickButton(w, text("OK"))); }});
    EXPECT_EQ(execute(files), kResultSuccess);
    // Three files, each with its flag, make six arguments.
    EXPECT_EQ(recordedArgv().size(), 6u);
}

TEST_F(AttachToMailTest, WithTheWarningOffNoSizeIsAsked) {
    (*setting_)[kShowMsgExceedsLimitKey] = Value(false);
    // 6 MB is over the default limit of 5, so only the switch keeps the question away.
    EXPECT_EQ(execute({file("big.pdf", 6 * kBytesPerMB)}), kResultSuccess);
    EXPECT_EQ(recordedArgv().size(), 2u);
    EXPECT_EQ(class_->makeController(setting_)->summaryString(), std::nullopt);
}

TEST_F(AttachToMailTest, WithoutAMailProgramItSaysSoOnceAndKeepsTheFiles) {
    // Replaces the stub written in SetUp with one that names no program and fails.
    script("xdg-mime", "exit 4\n");
    const std::vector<std::string> files = {file("a.pdf", 1)};
    test::ModalResponder responder({
        [&](QWidget*) {},
        [&](QWidget* w) { EXPECT_TRUE(test::clickButton(w, text("OK"))); },
    });
    EXPECT_EQ(execute(files), kResultOperationFailed);
    // The progress window and one alert: a second alert would raise the count to three.
    ASSERT_EQ(responder.answered(), 2u);
    EXPECT_THAT(responder.texts()[1], Contains(text("Err_NotFoundMailApp")));
    EXPECT_TRUE(fs::exists(files[0]));
    EXPECT_FALSE(fs::exists(record_));
}

TEST_F(AttachToMailTest, CancelInTheProgressWindowEndsWithoutAnAlert) {
    // Full pauses keep the progress window open long enough for the click on Cancel to land before
    // the run is over.
    Controller::setPacingForTesting(1.0);
    test::ModalResponder responder({[&](QWidget* w) { EXPECT_TRUE(test::clickButton(w, text("Cancel"))); }});
    EXPECT_EQ(execute({file("a.pdf", 1)}), kResultOperationFailed);
    // Only the progress window was answered, so no alert followed the cancel.
    EXPECT_EQ(responder.answered(), 1u);
    EXPECT_FALSE(fs::exists(record_));
}

TEST_F(AttachToMailTest, TheWorkerSumsAThousandFilesWhileTheWindowStaysLive) {
    (*setting_)[kLimitOfAttachmentKey] = Value(99);
    std::vector<std::string> files;
    for (int i = 0; i < 1000; ++i) {
        files.push_back(file("page" + std::to_string(i) + ".png", 1000));
    }
    // An event queued before the operation is served during it only if the
    // main thread's loop runs while the worker sums, however fast it is.
    bool served = false;
    // A zero timer fires from the event loop and not from this call, so `served` turns true only
    // if the operation lets the loop run.
    QTimer::singleShot(0, [&] { served = true; });
    // The controller is kept here instead of calling execute(), because its total is read after
    // the run.
    auto c = class_->makeController(setting_);
    auto* controller = static_cast<Controller*>(c.get());
    EXPECT_EQ(controller->executeOperation(files, true, parent_.get()), kResultSuccess);
    EXPECT_TRUE(served) << "the main thread went on while the sizes were summed";
    EXPECT_EQ(controller->totalFileSize(), 1000u * 1000u);
    EXPECT_EQ(recordedArgv().size(), 2000u);
}

TEST_F(AttachToMailTest, TheDialogKeepsTheLimitInRangeAndStoresOnOK) {
    using Dialog = KdAttachToMailSettingDialog;
    test::ModalResponder responder({[&](QWidget* w) {
        auto* field = static_cast<QLineEdit*>(qx::ui::itemInViewFromTag(w, Dialog::kTagLimitField));
        auto* stepper = static_cast<QSpinBox*>(qx::ui::itemInViewFromTag(w, Dialog::kTagStepper));
        EXPECT_EQ(field->text(), "5");
        // With everything selected, the typed "0" replaces the "5" and is clamped to "1" at once.
        field->selectAll();
        QTest::keyClicks(field, "0");
        EXPECT_EQ(field->text(), "1");
        // The cursor stands after the "1", so "5" makes "15"; the "0" would be a third character
        // and is refused.
        QTest::keyClicks(field, "50");
        EXPECT_EQ(field->text(), "15") << "two characters at most";
        EXPECT_EQ(stepper->value(), 15);
        QTest::keyClicks(field, "a");
        EXPECT_EQ(field->text(), "15");
        // Setting the stepper in code emits valueChanged, which tests the way from stepper to
        // field.
        stepper->setValue(42);
        EXPECT_EQ(field->text(), "42");
        static_cast<QCheckBox*>(qx::ui::itemInViewFromTag(w, Dialog::kTagWarning))->setChecked(false);
        // Closes by the same call that the OK button is connected to.
        static_cast<Dialog*>(w)->dialogDone(Dialog::kTagOK);
    }});
    auto c = class_->makeController(setting_);
    EXPECT_EQ(c->runModal(parent_.get(), true), Dialog::kTagOK);
    EXPECT_EQ(setting_->at(kLimitOfAttachmentKey), Value(int64_t(42)));
    EXPECT_EQ(setting_->at(kShowMsgExceedsLimitKey), Value(false));
    (*setting_)[kShowMsgExceedsLimitKey] = Value(true);
    // The same controller answers from the changed dictionary, so it reads the shared setting
    // afresh and keeps no copy from its making.
    EXPECT_EQ(c->summaryString(), "42");
}

} // namespace
} // namespace pgw::plugin
