// The complete window: a link row per output that left one, rows closed up
// from the top, the job's title once in job mode, the 5 s close and quit
// timers restarted by the pointer, and the links' clicks.
#include "CompleteWindowCntlr.h"

#include "app/controller/job/OutputPlugins.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/Animator.h"
#include "ui/ViewTag.h"

#include "KdFlatWindow.h"
#include "KdOpenLinkTextField.h"
#include "QtTestApp.h"
#include "TestEnvironment.h"
#include "app/controller/plugins/tests/QuietPlugin.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace pgw {
namespace {

using qx::foundation::ManualClock;
using qx::foundation::RunLoop;
using qx::ui::test::serviceRunLoop;

// A plug-in that offers a link, or refuses it, as the test says.
class LinkPlugin final : public test::QuietPlugin {
public:
    // Both outcomes return 0; the refusal travels in *enabled alone. The tests with offersLink
    // false therefore exercise a plug-in that answers no, not a call that reports an error.
    Result isSupportLinkButton(const std::string&, bool* enabled) override {
        *enabled = offersLink;
        return 0;
    }
    Result copyLinkLable(const std::string&, std::optional<std::string>* label) override {
        *label = "Open the new mail";
        return 0;
    }
    // Keeps the id it is handed, so a test can tell which identifier the controller passed on: the
    // output's pluginGUID, not its pluginID.
    Result clickedLinkLabel(const std::string& id) override {
        clicked.push_back(id);
        return 0;
    }

    // Read at each query, so a test may change it after SetUp as long as it does so before the
    // window is started.
    bool offersLink = true;
    std::vector<std::string> clicked;
};

// A plug-in table with a single entry. It stands in for the real lookup, so the tests choose
// between a known and an unknown plug-in by the id alone.
class OnePlugin final : public OutputPlugins {
public:
    // Any id but "Mail.plugin" gives null, which is how a missing plug-in is played. The raw
    // pointer stays owned by the shared_ptr below and is good only while this object lives.
    plugin::KdPGWPlugin* pluginObjectByID(const std::string& id) const override {
        return id == "Mail.plugin" ? plugin.get() : nullptr;
    }
    std::string pluginName(const std::string&) const override { return "Mail"; }
    std::shared_ptr<LinkPlugin> plugin = std::make_shared<LinkPlugin>();
};

// Drives the real controller and window on a hand-moved clock, so the five-second timers are
// tested without waiting. The controller's callbacks only count or record into the fields below,
// which the tests then read.
class CompleteWindowTest : public test::FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        // The Qt application must exist before the first widget is constructed, so this comes
        // ahead of the window.
        qx::ui::test::application();
        qx::ui::Animator::setAnimationsEnabled(false);
        // Set before the controller exists, so that its timers are measured on the manual clock
        // from the first one on.
        RunLoop::main().setClock(clock_);
        window_ = new KdFlatWindow();
        CompleteWindowCntlr::build(window_);
        CompleteWindowCntlr::Options o;
        o.window = window_;
        // These callbacks capture the fixture and read its fields when called, not now. That is
        // why a test can set autoClose_ after SetUp and still have it count.
        o.plugins = [this] { return plugins_; };
        o.isAutoCloseApp = [this] { return autoClose_; };
        o.terminateByAutoClose = [this] { ++quits_; };
        o.openFolder = [this](const std::string& f) { opened_.push_back(f); };
        o.didClose = [this] { ++closed_; };
        cntlr_ = std::make_unique<CompleteWindowCntlr>(std::move(o));
    }
    void TearDown() override {
        // The controller goes first because it works on window_ through a raw pointer. The main
        // run loop outlives the fixture, so it gets the steady clock back before clock_ is
        // destroyed.
        cntlr_.reset();
        delete window_;
        RunLoop::main().setClock(qx::foundation::Clock::steady());
        FoundationTest::TearDown();
    }

    // An output without a plug-in id. Its link is the folder of the written file:
    // "/srv/archive/Scan 1.pdf" is shown as "/srv/archive".
    static std::shared_ptr<OutputModel> folderOutput(const std::string& title,
                                                     std::vector<std::string> files) {
        auto out = std::make_shared<OutputModel>();
        out->setDispTitle(title);
        out->writeFilePathArray.set(std::move(files));
        return out;
    }
    // This output has a written file as well as a plug-in id. The link must then be the plug-in's
    // label, so "/tmp/send" appearing in a row would mean that the plug-in was passed over.
    static std::shared_ptr<OutputModel> mailOutput(const std::string& title) {
        auto out = std::make_shared<OutputModel>();
        out->setDispTitle(title);
        out->pluginID.set(std::string("Mail.plugin"));
        out->pluginGUID.set(std::string("setting-1"));
        out->writeFilePathArray.set(std::vector<std::string>{"/tmp/send/Scan.pdf"});
        return out;
    }
    // kind selects the titling: with 1 each row carries its own output's title, with 2 the job's
    // title "Invoices" stands once, beside the first link.
    static std::shared_ptr<JobModel> job(std::vector<std::shared_ptr<OutputModel>> outputs, int32_t kind) {
        auto j = std::make_shared<JobModel>();
        j->setDispTitle("Invoices");
        j->jobOutputModel_List.set(std::move(outputs));
        j->userInfoList.set(std::vector<PanelOrigin>{{kind, {0}}});
        return j;
    }
    // Gives null for a tag that is not in the window, and text() and shown() use the result
    // unchecked. Pass them only tags that build() created, and text() only those of labels.
    QWidget* control(int tag) const { return qx::ui::itemInViewFromTag(window_->contentView(), tag); }
    QString text(int tag) const { return qobject_cast<QLabel*>(control(tag))->text(); }
    // isHidden() reports the control's own hidden flag. isVisible() would also be false whenever
    // the window itself is down, and would mix up a dropped row with a closed window.
    bool shown(int tag) const { return !control(tag)->isHidden(); }
    // Moves the clock on and runs what became due.
    void after(double seconds) {
        clock_.advance(seconds);
        serviceRunLoop();
    }

    ManualClock clock_{100};
    KdFlatWindow* window_ = nullptr;
    std::shared_ptr<OnePlugin> plugins_ = std::make_shared<OnePlugin>();
    std::unique_ptr<CompleteWindowCntlr> cntlr_;
    bool autoClose_ = false;
    int quits_ = 0;
    int closed_ = 0;
    std::vector<std::string> opened_;
};

TEST_F(CompleteWindowTest, RowsWithoutLinkGoAndTheOthersCloseUpEightPointsApart) {
    // Taken before the start, because starting moves the rows. The controls come in pairs, label
    // and link: 7002 and 7003, 7004 and 7005, 7006 and 7007; 7001 is the heading.
    const QRect row1Label = control(7002)->geometry(), row1Link = control(7003)->geometry();
    auto none = std::make_shared<OutputModel>();
    none->setDispTitle("Nothing written");
    // The first output has neither a file nor a plug-in, so it has no link and its row must go,
    // leaving two rows to close up.
    cntlr_->startCompleteWindowByPerform(job({none, folderOutput("Archive", {"/srv/archive/Scan 1.pdf"}),
                                              folderOutput("Desk", {"/home/a/Desk/S.tif"})},
                                             1));

    EXPECT_EQ(text(7001), "Your files are ready");
    EXPECT_FALSE(shown(7002));
    EXPECT_FALSE(shown(7003));
    EXPECT_TRUE(shown(7004));
    EXPECT_TRUE(shown(7006));
    EXPECT_EQ(text(7004), "Archive :");
    EXPECT_EQ(text(7005), "/srv/archive");
    EXPECT_EQ(text(7006), "Desk :");
    EXPECT_EQ(text(7007), "/home/a/Desk");
    // The second output's row stands where row 1 was; the third 8 points under it.
    EXPECT_EQ(control(7004)->geometry().topLeft(), row1Label.topLeft());
    EXPECT_EQ(control(7005)->geometry().topLeft(), row1Link.topLeft());
    EXPECT_EQ(control(7006)->x(), row1Label.x());
    // Widget coordinates grow downwards here, so the next row's top is the first row's top plus
    // its height plus the gap of 8.
    EXPECT_EQ(control(7006)->y(), row1Label.y() + row1Label.height() + 8);
    EXPECT_EQ(control(7007)->y(), row1Link.y() + row1Link.height() + 8);
    EXPECT_EQ(control(7006)->size(), row1Label.size()); // moved, never resized
    EXPECT_TRUE(cntlr_->isShown());
}

TEST_F(CompleteWindowTest, AJobPanelsJobShowsItsTitleOnceBesideTheFirstLink) {
    cntlr_->startCompleteWindowByPerform(job(
        {folderOutput("Archive", {"/srv/a/1.pdf"}), mailOutput("Mail"), folderOutput("Desk", {"/d/2.png"})},
        2));
    // Kind 2: the label of row one takes the job's title in place of "Archive", and the labels of
    // the other rows are hidden while their links stay.
    EXPECT_TRUE(shown(7002));
    EXPECT_EQ(text(7002), "Invoices :");
    EXPECT_FALSE(shown(7004));
    EXPECT_FALSE(shown(7006));
    EXPECT_EQ(text(7003), "/srv/a");
    EXPECT_EQ(text(7005), "Open the new mail");
    EXPECT_EQ(text(7007), "/d");
}

TEST_F(CompleteWindowTest, APluginThatRefusesALinkOrIsMissingShowsNoRow) {
    // The controller already exists, but it has not asked yet; the answer is taken when the window
    // starts.
    plugins_->plugin->offersLink = false;
    auto missing = mailOutput("Gone");
    missing->pluginID.set(std::string("Gone.plugin"));
    cntlr_->startCompleteWindowByPerform(job({mailOutput("Mail"), missing}, 1));
    // Covers the third row too, which has no output at all, so refused, missing and absent must
    // look the same.
    for (int tag = 7002; tag <= 7007; ++tag) {
        EXPECT_FALSE(shown(tag)) << tag;
    }
    EXPECT_TRUE(cntlr_->isShown());

    // Closed first, so that the start without a job begins from a hidden window.
    cntlr_->endCompleteWindow();
    cntlr_->startCompleteWindowByPerform(nullptr); // no job: the title alone
    EXPECT_EQ(text(7001), "Your files are ready");
    EXPECT_FALSE(shown(7003));
}

// In clock time from the start: the pointer moves at 4, which puts the close at 9. The window is
// still up at 8, and gone at 9.5.
TEST_F(CompleteWindowTest, ClosesFiveSecondsAfterItWasShownOrThePointerLastMoved) {
    cntlr_->startCompleteWindowByPerform(job({folderOutput("Archive", {"/srv/a/1.pdf"})}, 1));
    after(4.0);
    EXPECT_TRUE(cntlr_->isShown());
    // The pointer over the window restarts the five seconds.
    qx::foundation::NotificationCenter::defaultCenter().post(
        kMouseMovedInFlatWindowContentViewDidChange, qx::foundation::Value::pointer(window_->contentView()));
    after(4.0);
    EXPECT_TRUE(cntlr_->isShown());
    // Movement over another flat window (the progress window) does not.
    KdFlatWindow other;
    // Sent at 8. Had it counted, the close would have moved to 13 and the window would still be up
    // at 9.5.
    qx::foundation::NotificationCenter::defaultCenter().post(
        kMouseMovedInFlatWindowContentViewDidChange, qx::foundation::Value::pointer(other.contentView()));
    after(1.5);
    EXPECT_FALSE(cntlr_->isShown());
    // Closing also lets go of the job, and without autoClose_ it must not end the application.
    EXPECT_EQ(cntlr_->finishedJob(), nullptr);
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(quits_, 0);
}

TEST_F(CompleteWindowTest, AnApplicationStartedHiddenQuitsWithTheWindow) {
    autoClose_ = true;
    cntlr_->startCompleteWindowByPerform(job({folderOutput("Archive", {"/srv/a/1.pdf"})}, 1));
    after(3.0);
    // Posted without an object, and it still restarts the timers. The move at 3 puts the quit at
    // 8: nothing at 6, although more than five seconds have passed since the start, and one quit
    // at 8.5.
    qx::foundation::NotificationCenter::defaultCenter().post(kMouseMovedInFlatWindowContentViewDidChange);
    after(3.0);
    EXPECT_EQ(quits_, 0);
    after(2.5);
    EXPECT_EQ(quits_, 1);
    EXPECT_FALSE(cntlr_->isShown());
}

TEST_F(CompleteWindowTest, ShowsOnceAndEndsOnce) {
    // Ending a window that was never started must do nothing.
    cntlr_->endCompleteWindow();
    EXPECT_FALSE(cntlr_->isShown());
    cntlr_->startCompleteWindow();
    cntlr_->startCompleteWindow();
    EXPECT_TRUE(cntlr_->isShown());
    EXPECT_TRUE(window_->isVisible());
    // Starts are not counted: one end takes the window down after two starts, and the second end
    // finds nothing to do.
    cntlr_->endCompleteWindow();
    cntlr_->endCompleteWindow();
    EXPECT_FALSE(cntlr_->isShown());
}

TEST_F(CompleteWindowTest, ALinkOpensTheOutputsFolderOrThePluginsLink) {
    cntlr_->startCompleteWindowByPerform(
        job({folderOutput("Archive", {"/srv/a/1.pdf"}), mailOutput("Mail")}, 1));
    // The tag of a link picks the output by its row: 7003 is the first output and opens its
    // folder, 7005 the second, whose plug-in gets the setting's id.
    cntlr_->actionFromCompleteWindow(7003);
    EXPECT_EQ(opened_, std::vector<std::string>{"/srv/a"});
    cntlr_->actionFromCompleteWindow(7005);
    EXPECT_EQ(plugins_->plugin->clicked, std::vector<std::string>{"setting-1"});
    cntlr_->actionFromCompleteWindow(7007); // no output there
    EXPECT_EQ(opened_.size(), 1u);
    EXPECT_TRUE(cntlr_->isShown()); // the window stays
    // 7000 is the one tag here that closes the window; the link tags leave it up.
    cntlr_->actionFromCompleteWindow(7000);
    EXPECT_FALSE(cntlr_->isShown());
}

} // namespace
} // namespace pgw
