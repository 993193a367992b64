// A scan job whose output goes to a real plug-in: the built bundle lies in
// the application's plug-ins folder, the host loads and connects it, and the
// job's hand-off runs into it.
#include "JobFixture.h"
#include "ModalTestSupport.h"
#include "TestPrograms.h"

#include "app/controller/job/OutputPlugins.h"
#include "app/controller/plugins/PluginHost.h"
#include "ui/tests/QtTestApp.h"

#include <QWidget>

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace pgw::test {
namespace {

// Leads the plug-ins away from the user's real desktop: bundles, desktop entries and helper
// programs all come from the test's own folder. A test first stores its settings and programs,
// then calls startHost, adds a job and starts it.
class PluginJobTest : public JobTest {
protected:
    void SetUp() override {
        // The Qt application has to exist before the QWidget below is made.
        qx::ui::test::application();
        JobTest::SetUp();
        // Copied before startHost looks for bundles.
        fs::copy(PGW_BUILT_PLUGINS, root_ + "/plugins", fs::copy_options::recursive);
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root_ + "/nodata").c_str(), 1);
        // The data directories set above point to a folder that is not created here, so desktop
        // entries installed on the machine play no part; only those a test writes into this one
        // count.
        fs::create_directories(root_ + "/data/applications");
        window_ = std::make_unique<QWidget>();
        // The view only borrows the window; window_ keeps it alive.
        view_->window = window_.get();
    }
    void TearDown() override {
        // The base goes first, while the host from which options_.plugins was made still exists.
        JobTest::TearDown();
        host_.reset();
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DATA_DIRS");
        // An empty oldPath_ means that no test program was installed and PATH was not touched.
        if (!oldPath_.empty()) {
            ::setenv("PATH", oldPath_.c_str(), 1);
        }
    }
    // Puts programs of the test first on PATH, as the desktop's helpers.
    void program(const std::string& name, const std::string& body) {
        plugin::test::writeScript(root_ + "/bin/" + name, body);
        // Only the first program changes PATH. Later ones land in the same folder, and saving PATH
        // again would take the test's own folder for part of the original.
        if (oldPath_.empty()) {
            oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
            ::setenv("PATH", (root_ + "/bin:" + oldPath_).c_str(), 1);
        }
    }

    // The "Plugins" value must be in the defaults before this call, because the plug-ins read
    // their settings on connect. It must also come before startJob, which needs the plug-ins in
    // options_.
    void startHost() {
        PluginHost::Options o;
        o.log = [this](const std::string& line) { log_.push_back(line); };
        host_ = std::make_unique<PluginHost>(model_, o);
        host_->setupPluginInfoList();
        options_.plugins = OutputPlugins::of(*host_);
    }
    // A program that writes its arguments to `record`, one a line.
    std::string recorder(const std::string& record) {
        const std::string path = root_ + "/recorder";
        plugin::test::writeScript(path, plugin::test::recorderBody(record));
        return path;
    }
    // The recorder runs as a process of its own and may write after the job has completed, so its
    // file is waited for.
    static std::vector<std::string> linesOf(const std::string& path) {
        return plugin::test::waitForLines(path);
    }

    std::unique_ptr<QWidget> window_;
    std::unique_ptr<PluginHost> host_;
    std::vector<std::string> log_;
    std::string oldPath_;
};

TEST_F(PluginJobTest, TheHostLoadsOpenInAppAndAJobsFilesOpenInTheChosenApplication) {
    const std::string record = root_ + "/argv.txt";
    const std::string entry = root_ + "/data/applications/viewer.desktop";
    // In a desktop entry %F stands for the list of files, so the recorder should get "--view" and
    // then one argument for each file of the job.
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" << recorder(record)
                         << " --view %F\nMimeType=application/pdf;\n";
    const std::string scans = root_ + "/Scans";
    fs::create_directories(scans);
    defaults()->setObject(
        "Plugins", Value(Dict{{"OpenInApp", Value(Dict{{"UserList", Value(Array{Value(Dict{
                                                                        {"AppUser.ID", Value("panel-id")},
                                                                        {"AppUser.AppPath", Value(entry)},
                                                                        {"AppUser.OIAppSaveType", Value(3)},
                                                                        {"AppUser.SavePath", Value(scans)},
                                                                    })})}})}}));
    startHost();
    EXPECT_THAT(host_->pluginIDList(), ::testing::Contains("OpenInApp.plugin"));
    // Each line the host logged becomes a failure with its own text, which shows why a bundle did
    // not load.
    for (const std::string& line : log_) {
        ADD_FAILURE() << line;
    }
    EXPECT_EQ(host_->settingSummary("OpenInApp.plugin", "panel-id"), "Application: " + entry);
    auto types = host_->supportedFileTypeList(std::string("OpenInApp.plugin"));
    ASSERT_TRUE(types);
    EXPECT_THAT(*types, ElementsAre("pdf", "tiff", "jpg", "png"));

    auto job = addJob();
    auto out = job->jobOutputModel_List.get()[0];
    out->pluginID.set(std::string("OpenInApp.plugin"));
    out->pluginGUID.set(std::string("panel-id"));
    // Two scanned pages go into one PDF: the record below holds a single path, and that file has 2
    // pages.
    source().pages = {a4Page(1, 1), a4Page(0, 2)};
    startJob();
    ASSERT_TRUE(runUntilComplete());
    EXPECT_EQ(cntlr().appState(), 0);
    EXPECT_TRUE(panelMessages().empty());
    EXPECT_THAT(linesOf(record), ElementsAre("--view", scans + "/Scan.pdf"));
    EXPECT_EQ(pdfPages(scans + "/Scan.pdf"), 2);

    // The settings the plug-in keeps reach the defaults on disconnect, under its key.
    host_->connectOrDisconnectForAllPlugin(false);
    std::optional<Value> stored = defaults()->object("Plugins");
    ASSERT_TRUE(stored && stored->dict());
    const Value* list = find(find(stored->dict(), "OpenInApp")->dict(), "UserList");
    ASSERT_TRUE(list && list->array());
    // Leaves room for further settings, but the stored one has to come first.
    EXPECT_GE(list->array()->size(), 1u);
    EXPECT_EQ(list->array()->front().dict()->at("AppUser.ID"), Value("panel-id"));
}

TEST_F(PluginJobTest, AJobsFilesBecomeAttachmentsOfANewMail) {
    const std::string record = root_ + "/argv.txt";
    // Both helpers are replaced before the host starts: xdg-mime names mailer.desktop whatever it
    // is asked, and xdg-email writes down its arguments where the real one would open a mail
    // window.
    program("xdg-mime", "echo mailer.desktop\n");
    program("xdg-email", plugin::test::recorderBody(record));
    // The entry that xdg-mime names above. Its command, true, ends at once without doing anything.
    std::ofstream(root_ + "/data/applications/mailer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Mailer\nExec=true %u\n";
    defaults()->setObject(
        "Plugins", Value(Dict{{"AttachToMail", Value(Dict{{"UserList", Value(Array{Value(Dict{
                                                                           {"AppUser.ID", Value("mail-id")},
                                                                       })})}})}}));
    startHost();
    // The stored setting has nothing but an ID, so the 5 MB comes from the plug-in's own default.
    EXPECT_EQ(host_->settingSummary("AttachToMail.plugin", "mail-id"), "Warn above 5 MB");

    auto job = addJob();
    auto out = job->jobOutputModel_List.get()[0];
    out->pluginID.set(std::string("AttachToMail.plugin"));
    out->pluginGUID.set(std::string("mail-id"));
    source().pages = {a4Page(0, 1)};
    startJob();
    ASSERT_TRUE(runUntilComplete());
    EXPECT_TRUE(panelMessages().empty());
    const std::vector<std::string> argv = linesOf(record);
    // One file makes two arguments, the switch and the path. The size is asserted because the
    // lines below index into the list.
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[0], "--attach");
    EXPECT_EQ(fs::path(argv[1]).filename(), "Scan.pdf");
    // The attachment lies in a cache folder of the plug-in, so the composer does not depend on
    // where the job keeps its files.
    EXPECT_TRUE(argv[1].starts_with(home_ + "/.cache/pagewick/AttachToMail/")) << argv[1];
    EXPECT_EQ(pdfPages(argv[1]), 1) << "still there for the composer after the job ended";
}

TEST_F(PluginJobTest, WithoutAPrinterAPrintJobEndsInThePluginsPanelAndTheJobsError) {
    defaults()->setObject(
        "Plugins", Value(Dict{{"PrintOut", Value(Dict{{"UserList", Value(Array{Value(Dict{
                                                                       {"AppUser.ID", Value("print-id")},
                                                                   })})}})}}));
    startHost();
    auto types = host_->supportedFileTypeList(std::string("PrintOut.plugin"));
    ASSERT_TRUE(types);
    EXPECT_THAT(*types, ElementsAre("png"));

    auto job = addJob({3});
    auto out = job->jobOutputModel_List.get()[0];
    out->pluginID.set(std::string("PrintOut.plugin"));
    out->pluginGUID.set(std::string("print-id"));
    source().pages = {a4Page(0, 1)};
    // Has to exist before startJob: the plug-in's alert is modal and holds up the job until OK is
    // clicked. It carries one reaction, for the one dialog expected.
    pgw::plugin::test::ModalResponder alert({[](QWidget* w) { pgw::plugin::test::clickButton(w, "OK"); }});
    startJob();
    // This job ends in an error, so the wait is for state 104, where the opening test of this
    // fixture ends in 0.
    ASSERT_TRUE(runUntil([&] { return cntlr().appState() == 104; }));
    ASSERT_EQ(alert.answered(), 1u);
    EXPECT_THAT(alert.texts()[0],
                ::testing::Contains(QString("The pages could not be printed. The scanned files "
                                            "are kept.")));
    // The failure is told in two places: the plug-in's alert above and a single message in the
    // job's panel.
    EXPECT_EQ(panelMessages().size(), 1u);
}

} // namespace
} // namespace pgw::test
