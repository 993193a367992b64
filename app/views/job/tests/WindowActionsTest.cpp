// About's texts, the help page's address and its start, and what a modal
// alert does to the progress window, the setting popover and the shield.
#include "WindowActions.h"

#include "NavigationOverlay.h"
#include "ProcessWindowCntlr.h"

#include "app/foundation/AlertPresenter.h"
#include "foundation/NotificationCenter.h"
#include "ui/Animator.h"
#include "ui/ViewTag.h"

#include "KdAnimationImageView.h"
#include "KdColoedView.h"
#include "KdFlatWindow.h"
#include "KdPopoverWindow.h"
#include "KdSlider.h"
#include "QtTestApp.h"
#include "TestEnvironment.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace pgw {
namespace {

using qx::ui::test::serviceRunLoop;

// Only its address matters: the fixture's isKdAlert takes this object for a skinned alert and
// every other one for a plain alert.
int alertObject = 0;

// Puts real windows, a progress controller and an overlay behind the actions, while the launcher,
// the auto-close mark and the zoom are replaced by fields the tests read or set.
class WindowActionsTest : public test::FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        qx::ui::test::application();
        qx::ui::Animator::setAnimationsEnabled(false);
        main_ = new KdWindow();
        main_->resize(800, 600);
        content_ = new QWidget(main_);
        content_->setGeometry(main_->rect());
        auto* slider = new KdSlider(content_);
        qx::ui::setTag(slider, kTagZoomSlider);
        // The slider works in hundredths of the zoom, so this range covers zooms from 1.0 to 4.0.
        slider->setRange(100, 400);
        // A child of main_, which deletes it; TearDown must not delete it again. proc_ and
        // setting_ have no parent and are deleted there by hand.
        about_ = new KdWindow(main_, Qt::Dialog);
        WindowActions::buildAboutWindow(about_);
        proc_ = new KdFlatWindow();
        ProcessWindowCntlr::build(proc_);
        setting_ = new KdPopoverWindow();
        // Starts as true, so that an alert switching it off can be seen.
        setting_->setIsValidClose(true);
        procCntlr_ = std::make_unique<ProcessWindowCntlr>(
            ProcessWindowCntlr::Parts{proc_, nullptr, main_, nullptr, [] { return 101; }});
        overlay_ = std::make_unique<NavigationOverlay>(NavigationOverlay::Parts{content_, nullptr, nullptr});
        WindowActions::Parts parts;
        parts.mainWindow = main_;
        parts.aboutWindow = about_;
        parts.settingWindow = setting_;
        parts.processWindow = procCntlr_.get();
        parts.overlay = overlay_.get();
        parts.scanContentView = content_;
        parts.previewScaleValue = [this] { return scale_; };
        parts.clearAutoCloseApp = [this] { ++cleared_; };
        parts.isKdAlert = [](const void* o) { return o == &alertObject; };
        // Path and arguments go into one flat list, so a comparison with it checks their number
        // and order too.
        parts.launch = [this](const std::string& path, const std::vector<std::string>& args) {
            launched_.push_back(path);
            launched_.insert(launched_.end(), args.begin(), args.end());
            return true;
        };
        actions_ = std::make_unique<WindowActions>(std::move(parts));
        main_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main_));
    }
    void TearDown() override {
        // The actions hold raw pointers to everything below, so they go first. The progress window
        // is then taken down before the windows it links are deleted.
        actions_.reset();
        overlay_.reset();
        procCntlr_->endProcWindow();
        procCntlr_.reset();
        delete setting_;
        delete proc_;
        delete main_;
        FoundationTest::TearDown();
    }
    // Posts what a modal alert sends at its start and at its end: the alert as the object, the
    // phase in the dictionary. The cast only fits the pointer to Value::pointer, and the object is
    // not written to here.
    void postAlert(const void* object, bool start) {
        qx::foundation::NotificationCenter::defaultCenter().post(
            kKdAlertRunModalNotification, qx::foundation::Value::pointer(const_cast<void*>(object)),
            qx::foundation::makeDictionary({{kIsStartRunmodalKey, start}}));
    }
    QString aboutText(int tag) const {
        return qobject_cast<QLabel*>(qx::ui::itemInViewFromTag(about_, tag))->text();
    }

    KdWindow* main_ = nullptr;
    QWidget* content_ = nullptr;
    KdWindow* about_ = nullptr;
    KdFlatWindow* proc_ = nullptr;
    KdPopoverWindow* setting_ = nullptr;
    std::unique_ptr<ProcessWindowCntlr> procCntlr_;
    std::unique_ptr<NavigationOverlay> overlay_;
    std::unique_ptr<WindowActions> actions_;
    double scale_ = 1.0;
    int cleared_ = 0;
    std::vector<std::string> launched_;
};

TEST_F(WindowActionsTest, AboutShowsNameVersionAndNoticeFromTheInformationKeys) {
    actions_->initAboutWindow(Dict{{"CFBundleName", Value("Pagewick")},
                                   {"CFBundleShortVersionString", Value("0.1.0")},
                                   {"NSHumanReadableCopyright", Value("Copyright 2026")}});
    EXPECT_EQ(aboutText(kTagAboutName), "Pagewick");
    EXPECT_EQ(aboutText(kTagAboutVersion), "Version 0.1.0");
    EXPECT_EQ(aboutText(kTagAboutLegal), "Copyright 2026");
    EXPECT_EQ(qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(about_, kTagAboutLicence))->text(),
              "Licences");
    // Missing keys give empty texts and replace the earlier ones. The version keeps its fixed
    // prefix, with the space at its end.
    actions_->initAboutWindow(Dict{});
    EXPECT_EQ(aboutText(kTagAboutName), "");
    EXPECT_EQ(aboutText(kTagAboutVersion), "Version ");

    actions_->showPgwAbout();
    EXPECT_TRUE(about_->isVisible());
    EXPECT_EQ(cleared_, 1);
}

TEST_F(WindowActionsTest, HelpOpensThePageAtItsAnchorAsOneArgument) {
    const auto url = WindowActions::helpURL(kHelpMainWindow);
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->starts_with("file:///")) << *url;
    EXPECT_TRUE(url->ends_with("/help/index.html#001")) << *url;
    // The page is looked for on disk, so a missing one gives no address at all.
    EXPECT_FALSE(WindowActions::helpURL({"no-such-page.html", "001"}));

    actions_->showPgwHelp();
    // The anchor must stay part of the one address argument. The list has exactly two entries, so
    // a split address or an extra option would fail here.
    EXPECT_EQ(launched_, (std::vector<std::string>{"/usr/bin/xdg-open", *url}));
    EXPECT_EQ(cleared_, 1);
}

TEST_F(WindowActionsTest, APlainAlertTakesTheProgressWindowDownAndBackWithoutTheShield) {
    procCntlr_->startProcWindow();
    int plain = 0;
    postAlert(&plain, true);
    EXPECT_FALSE(procCntlr_->isShown());
    // While the alert runs the popover may not close; its earlier setting comes back with the end
    // of the alert.
    EXPECT_FALSE(setting_->isValidClose());
    // The shield is put up from the run loop, so the loop has to run before its absence means
    // anything.
    serviceRunLoop();
    EXPECT_EQ(overlay_->darkShield(), nullptr);
    postAlert(&plain, false);
    EXPECT_TRUE(procCntlr_->isShown());
    EXPECT_TRUE(setting_->isValidClose());
    // The start and the end of an alert together clear the mark once, not twice.
    EXPECT_EQ(cleared_, 1);
}

TEST_F(WindowActionsTest, ASkinnedAlertGetsTheDarkShieldWhileItRuns) {
    // Begins as false, so that the end of the alert has to restore the remembered value; simply
    // switching it on would fail the check below.
    setting_->setIsValidClose(false);
    postAlert(&alertObject, true);
    EXPECT_EQ(overlay_->darkShield(), nullptr); // put up by the loop, while the alert runs
    serviceRunLoop();
    ASSERT_NE(overlay_->darkShield(), nullptr);
    EXPECT_TRUE(overlay_->darkShield()->isVisible());
    postAlert(&alertObject, false);
    EXPECT_EQ(overlay_->darkShield(), nullptr);
    EXPECT_FALSE(setting_->isValidClose()); // what it was before
    EXPECT_FALSE(procCntlr_->isShown());    // it was not up
}

TEST_F(WindowActionsTest, TheZoomSliderFollowsAScrollWheelZoom) {
    scale_ = 2.35;
    // The notification carries no zoom. The slider's new value comes from previewScaleValue, where
    // 2.35 becomes 235.
    qx::foundation::NotificationCenter::defaultCenter().post("ScrollWheelDidChange");
    EXPECT_EQ(static_cast<KdSlider*>(qx::ui::itemInViewFromTag(content_, kTagZoomSlider))->value(), 235);
}

} // namespace
} // namespace pgw
