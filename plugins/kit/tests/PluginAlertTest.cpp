/*
 * Runs the plug-in alert and the modal panel manager against real widgets. The alert tests write a
 * small bundle with English strings, then let a ModalResponder press a button while
 * showAlertWithErrKey blocks in its modal loop. The panel test shows plain widgets, registers them
 * by hand and reads their window levels after each reordering.
 */
#include "plugins/kit/ModalPanelManager.h"
#include "plugins/kit/PluginErrorAlert.h"
#include "plugins/principal/PluginResources.h"

#include "ModalTestSupport.h"
#include "app/foundation/tests/TestEnvironment.h"
#include "ui/ChildWindows.h"
#include "ui/tests/QtTestApp.h"

#include <QApplication>
#include <QWidget>

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::Contains;

namespace pgw::plugin {
namespace {

class PluginAlertTest : public pgw::test::FoundationTest {
protected:
    void SetUp() override {
        // The application must exist before a test creates its first QWidget.
        qx::ui::test::application();
        pgw::test::FoundationTest::SetUp();
        bundle_ = root_ + "/Kit.plugin";
        fs::create_directories(bundle_ + "/Resources/strings");
        writeFile(bundle_ + "/Resources/strings/en.strings",
                  "\"ReTry\" = \"Try again\";\n\"Suspend\" = \"Stop\";\n\"SetUp\" = \"Settings...\";\n"
                  "\"OK\" = \"OK\";\n\"Error\" = \"Error\";\n\"Err_Disk\" = \"The disk is full.\";\n");
        // Made last, once the strings file it is to serve is on disk.
        resources_ = std::make_unique<PluginResources>(bundle_);
    }
    std::string bundle_;
    std::unique_ptr<PluginResources> resources_;
};

TEST_F(PluginAlertTest, ThreeButtonsAnswerOneZeroAndMinusOneWithTheBundlesTexts) {
    QWidget parent;
    parent.show();
    // The fourth key is one more than the alert takes; the handler checks that no button carries
    // it.
    const std::vector<std::string> buttons = {"ReTry", "Suspend", "SetUp", "Ignored"};
    struct Case {
        const char* title;
        int answer;
    };
    for (const Case& c : {Case{"Try again", 1}, Case{"Stop", 0}, Case{"Settings...", -1}}) {
        bool registeredWhileUp = false;
        // Must exist before the alert is shown: the call below does not return until this handler,
        // run from the modal loop, has clicked a button. The registration is read here because it
        // ends with the call.
        test::ModalResponder responder({[&](QWidget* w) {
            registeredWhileUp =
                KdModalPanelManager::sharedModalPanelManager().parentWindowForWindow(w) == &parent;
            EXPECT_FALSE(test::clickButton(w, "Ignored"));
            EXPECT_TRUE(test::clickButton(w, c.title));
        }});
        EXPECT_EQ(KdPluginErrorAlert::showAlertWithErrKey(*resources_, "Err_Disk", 0, buttons, &parent),
                  c.answer);
        ASSERT_EQ(responder.answered(), 1u);
        EXPECT_THAT(responder.texts()[0], Contains("The disk is full."));
        EXPECT_THAT(responder.texts()[0], Contains("Error"));
        EXPECT_TRUE(registeredWhileUp);
    }
    EXPECT_EQ(KdModalPanelManager::sharedModalPanelManager().parentWindowForWindow(&parent), nullptr);

    // A key without a text shows as itself; without buttons there is "OK".
    test::ModalResponder ok({[](QWidget* w) { EXPECT_TRUE(test::clickButton(w, "OK")); }});
    // Style 7 has no title, and a null parent is accepted.
    EXPECT_EQ(KdPluginErrorAlert::showAlertWithErrKey(*resources_, "Err_Unknown", 7, {}, nullptr), 1);
    EXPECT_THAT(ok.texts()[0], Contains("Err_Unknown"));
}

TEST_F(PluginAlertTest, TitleStyles) {
    EXPECT_STREQ(KdPluginErrorAlert::titleKeyForStyle(0), "Error");
    EXPECT_STREQ(KdPluginErrorAlert::titleKeyForStyle(1), "Caution");
    EXPECT_STREQ(KdPluginErrorAlert::titleKeyForStyle(2), "Confirm");
    EXPECT_STREQ(KdPluginErrorAlert::titleKeyForStyle(3), "");
}

TEST_F(PluginAlertTest, ASinglePanelGoesOnTopWhenActiveAndBackToNormalAboveItsParent) {
    auto& manager = KdModalPanelManager::sharedModalPanelManager();
    QWidget host;
    QWidget panel;
    QWidget stray; // visible, not registered
    host.show();
    panel.show();
    stray.show();
    manager.registerWindow(&panel, &host);
    EXPECT_TRUE(manager.isRegisteredWindow(&panel));
    EXPECT_FALSE(manager.isRegisteredWindow(&host));

    manager.reorderPanels(KdModalPanelManager::kActiveLevel);
    EXPECT_EQ(KdModalPanelManager::windowLevel(&panel), 4);
    // Reordering touches registered panels only, so a visible widget unknown to the manager keeps
    // level 0.
    EXPECT_EQ(KdModalPanelManager::windowLevel(&stray), 0);
    manager.reorderPanels(KdModalPanelManager::kNormalLevel);
    EXPECT_EQ(KdModalPanelManager::windowLevel(&panel), 0);
    EXPECT_EQ(qx::ui::parentWindowOf(&panel), nullptr) << "stacked above, not attached";

    // A chain counts its levels on from the bottom panel.
    QWidget second;
    second.show();
    // With the first panel as its parent, the second forms a chain of two: the bottom one gets
    // level 4 and the next 4 + 1 = 5.
    manager.registerWindow(&second, &panel);
    manager.reorderPanels(KdModalPanelManager::kActiveLevel);
    EXPECT_EQ(KdModalPanelManager::windowLevel(&panel), 4);
    EXPECT_EQ(KdModalPanelManager::windowLevel(&second), 5);
    // Taken out from the top of the chain down, and before the widgets go out of scope, so the
    // shared manager keeps no panel of this test.
    manager.unregisterWindow(&second);
    manager.unregisterWindow(&panel);
    EXPECT_FALSE(manager.isRegisteredWindow(&panel));
}

} // namespace
} // namespace pgw::plugin
