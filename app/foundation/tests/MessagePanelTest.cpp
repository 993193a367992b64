/*
 * Drives KD_Message with a headless presenter and a recording host, so panels can be tested
 * without a window. The presenter keeps each request and answers from a script; the host collects
 * the texts sent to the processing window; an observer notes the start and end of modal runs. The
 * tests go from the error keys and their texts, through buttons and return values, to what happens
 * when a panel is already up or when a worker thread raises the error. Deferred and cross-thread
 * panels appear only while the main run loop is being serviced.
 */
#include "TestEnvironment.h"

#include "app/foundation/HeadlessAlertPresenter.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/MainThread.h"
#include "foundation/StringsFile.h"

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace pgw;
using namespace pgw::test;
using qx::foundation::NotificationCenter;
using qx::foundation::RunLoop;

namespace {

// Stands in for the application's controller. Its visibility flag decides whether alerts are
// skinned, and it records each info text along with whether it arrived on the main thread. An info
// text that comes with a state string fails the test.
class Controller final : public KD_Message::Host {
public:
    bool settingWindowVisible = false;
    std::vector<std::string> infos;
    std::vector<bool> onMainThread;
    bool isVisibleSettingWindow() const override { return settingWindowVisible; }
    void setStateInfoStrForProcWinForPfm(const std::string& state, const std::string& info) override {
        EXPECT_EQ(state, "");
        infos.push_back(info);
        onMainThread.push_back(MainThread::isMainThread());
    }
};

class MessagePanelTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        AlertPresenter::setCurrent(presenter);
        KD_Message::setHost(controller);
        // The null object accepts posts from any sender, which matters because skinned and plain
        // alerts are announced by different objects. The sender's identity is stored with the flag
        // so that tests can tell them apart.
        NotificationCenter::defaultCenter().addObserver(
            this, kKdAlertRunModalNotification, nullptr, [this](const qx::foundation::Notification& n) {
                runModal.emplace_back(n.object.identity(),
                                      qx::foundation::lookup(n.userInfo, kIsStartRunmodalKey).boolValue());
            });
    }
    void TearDown() override {
        // The observer's lambda captures this fixture, so it must be gone before the fixture is
        // destroyed. The presenter and host are set globally and would otherwise carry over into
        // the next test.
        NotificationCenter::defaultCenter().removeObserver(this);
        AlertPresenter::setCurrent(nullptr);
        KD_Message::setHost(nullptr);
        FoundationTest::TearDown();
    }
    // Services the main loop until `done` holds.
    template <class Pred> void runMainLoopUntil(Pred done) {
        // The bound of 1000 turns lets a condition that never holds end in a failed expectation
        // instead of a hang.
        for (int i = 0; i < 1000 && !done(); ++i) {
            RunLoop::main().runOnce(1.0);
        }
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> m;
        for (const AlertRequest& r : presenter->shown()) {
            m.push_back(r.message);
        }
        return m;
    }

    std::shared_ptr<HeadlessAlertPresenter> presenter = std::make_shared<HeadlessAlertPresenter>();
    std::shared_ptr<Controller> controller = std::make_shared<Controller>();
    std::vector<std::pair<const void*, bool>> runModal;
};

// Builds a panel with one to three buttons. The second is Cancel and NO comes third, so a
// two-button panel offers YES and Cancel.
PanelArgs confirm(int buttons, int32_t defaultButton) {
    PanelArgs a;
    a.title = "Confirm";
    a.message = "Cnfm_ImportData_Yes_No_Cancel";
    a.button1 = "YES";
    if (buttons > 1) {
        a.button2 = "Cancel";
    }
    if (buttons > 2) {
        a.button3 = "NO";
    }
    a.style = KD_Message::kStyleInformational;
    a.defaultButton = defaultButton;
    return a;
}

} // namespace

TEST(ErrorKeys, ExactlyTheFortyKeysAndEachHasItsText) {
    // The set drops duplicates, so a size of 40 means forty distinct keys.
    std::set<std::string> keys(kErrorKeys.begin(), kErrorKeys.end());
    EXPECT_EQ(keys.size(), 40u);
    std::ifstream in(std::string(PGW_SOURCE_RESOURCES) + "/strings/en.strings");
    std::stringstream s;
    s << in.rdbuf();
    auto table = qx::foundation::StringsFile::parse(s.str()).entries;
    for (const char* key : kErrorKeys) {
        EXPECT_TRUE(KD_Message::isPGWErr(key));
        EXPECT_TRUE(table.count(key)) << key;
    }
    // An Err_ prefix is not enough, and case counts: err_unknownerror is refused.
    for (const char* other : {"NoErr_OnlyThrow", "", "Err_Foo", "err_unknownerror", "Error"}) {
        EXPECT_FALSE(KD_Message::isPGWErr(other)) << other;
    }
}

TEST_F(MessagePanelTest, ErrorPanelsShowTheTextOfTheirKey) {
    struct Case {
        std::function<void()> raise;
        const char* message; // null: nothing shown
        bool result;
    };
    // Unknown keys and foreign exceptions, even a thrown int, fall back to the general text. An
    // empty key and NoErr_OnlyThrow stay silent. Only running out of memory returns true.
    const Case cases[] = {
        {[] { throw ErrorKey("NoErr_OnlyThrow"); }, nullptr, false},
        {[] { throw ErrorKey(""); }, nullptr, false},
        {[] { throw ErrorKey("Err_TIFFAddPage"); }, "A page could not be added to the TIFF file.", false},
        {[] { throw ErrorKey("Err_Strange"); }, "An unexpected error occurred.", false},
        {[] { throw std::runtime_error("boom"); }, "An unexpected error occurred.", false},
        {[] { throw 42; }, "An unexpected error occurred.", false},
        {[] { throw std::bad_alloc(); }, "There is not enough memory. Quit other applications and try again.",
         true},
        {[] {
             // The info dictionary matters for this key: with code 5 the text says 5, with an
             // empty dictionary it says 0, and with no dictionary nothing is shown.
             throw ErrorKey("Err_NotPossibleContinue", dictOf({{"ErrInfo_PluginErrCodeKey", Value(5)}}));
         },
         "The output could not be completed (error 5).", false},
        {[] { throw ErrorKey("Err_NotPossibleContinue"); }, nullptr, false},
        {[] { throw ErrorKey("Err_NotPossibleContinue", Dict{}); },
         "The output could not be completed (error 0).", false},
        {[] {
             throw ErrorKey("Err_NotCreatePdfAFromOCRLang",
                            dictOf({{"ErrInfo_OCRLangSetting", Value("Japanese")}}));
         },
         "PDF/A cannot be made with text recognition in Japanese.", false},
        {[] { throw ErrorKey("Err_NotCreatePdfAFromOCRLang"); }, nullptr, false},
    };
    for (const Case& c : cases) {
        // The presenter is shared by all cases and its list keeps growing, so each case is
        // measured against the count before it.
        size_t before = presenter->shown().size();
        bool result = false;
        try {
            c.raise();
        } catch (...) {
            // The exception has to be picked up inside the handler; outside it,
            // std::current_exception() would return null.
            result = KD_Message::showErrorPanel(std::current_exception());
        }
        EXPECT_EQ(result, c.result);
        auto shown = presenter->shown();
        if (!c.message) {
            EXPECT_EQ(shown.size(), before);
            continue;
        }
        ASSERT_EQ(shown.size(), before + 1) << c.message;
        const AlertRequest& r = shown.back();
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.headline, "Error");
        EXPECT_EQ(r.style, 2);
        EXPECT_TRUE(r.skinned);
        ASSERT_EQ(r.buttons.size(), 1u);
        EXPECT_EQ(r.buttons[0].title, "OK");
        EXPECT_EQ(r.buttons[0].keyEquivalent, "\r");
        EXPECT_EQ(controller->infos.back(), c.message);
    }
}

TEST_F(MessagePanelTest, ReturnAndEscapeFollowTheDefaultButton) {
    struct Case {
        int buttons;
        int32_t defaultButton;
        std::vector<std::string> keys;
    };
    // A single button gets Return whatever the default. With two, default 1 moves Return to the
    // second and leaves the first bare; 0 and 2 give Return to the first and Escape to the second.
    // With three, the default is a plain index and Escape is not assigned: 2 marks the third, and
    // 5 marks none.
    const Case cases[] = {
        {1, 2, {"\r"}},         {2, 0, {"\r", "\x1b"}}, {2, 1, {"", "\r"}},   {2, 2, {"\r", "\x1b"}},
        {3, 2, {"", "", "\r"}}, {3, 0, {"\r", "", ""}}, {3, 5, {"", "", ""}},
    };
    for (const Case& c : cases) {
        KD_Message::showPanel(confirm(c.buttons, c.defaultButton));
        std::vector<std::string> keys;
        // The local keeps the list alive during the loop; if shown() returns by value, looping
        // over its last element directly would read destroyed memory.
        auto shown = presenter->shown();
        for (const AlertButton& b : shown.back().buttons) {
            keys.push_back(b.keyEquivalent);
        }
        EXPECT_EQ(keys, c.keys) << c.buttons << " buttons, default " << c.defaultButton;
    }
}

TEST_F(MessagePanelTest, ButtonsAnswerByTheirPlace) {
    // The script gives button positions, which come back as 1, 0 and -1 for first, second and
    // third. The scripted -1 comes back as -2.
    presenter->script({0, 1, 2, -1});
    EXPECT_EQ(KD_Message::showPanel(confirm(3, 0)), 1);
    EXPECT_EQ(KD_Message::showPanel(confirm(3, 0)), 0);
    EXPECT_EQ(KD_Message::showPanel(confirm(3, 0)), -1);
    EXPECT_EQ(KD_Message::showPanel(confirm(3, 0)), -2); // no alert could be made
    auto shown = presenter->shown();
    const AlertRequest& r = shown.back();
    EXPECT_EQ(r.headline, "Confirm");
    EXPECT_EQ(r.buttons[2].title, "No");
    AlertPresenter::setCurrent(nullptr);
    // Having no presenter at all gives the same -2 as an alert that could not be made.
    EXPECT_EQ(KD_Message::showPanel(confirm(1, 0)), -2);
}

TEST_F(MessagePanelTest, OnePanelAtATimeAndReadyTextsAreNoFormats) {
    int nested = 0;
    // The callback runs while the outer panel is up. The inner call must return -2 at once and
    // leave no request behind.
    presenter->whileUp([&] {
        PanelArgs inner = confirm(2, 0);
        nested = KD_Message::showPanel(inner);
    });
    presenter->script({1});
    PanelArgs a;
    // A ready text is shown as it stands: its percent signs are not taken as placeholders.
    a.localizedMessage = "100%d sure %@ %s";
    a.button1 = "OK";
    a.button2 = "Cancel";
    EXPECT_EQ(KD_Message::showPanel(a), 0);
    EXPECT_EQ(nested, -2);
    ASSERT_EQ(presenter->shown().size(), 1u);
    EXPECT_EQ(presenter->shown()[0].message, "100%d sure %@ %s");
    // With no title given, the headline is a single space, not an empty string.
    EXPECT_EQ(presenter->shown()[0].headline, " ");
}

TEST_F(MessagePanelTest, PlainAlertsAnnounceTheirModalRunForTheController) {
    // A visible settings window makes the alert a plain one, for which KD_Message itself posts the
    // notifications: true at the start, then false at the end.
    controller->settingWindowVisible = true;
    KD_Message::showErrorPanel(ErrorKey("Err_NotSelectedInput"));
    EXPECT_FALSE(presenter->shown().back().skinned);
    ASSERT_EQ(runModal.size(), 2u);
    EXPECT_EQ(runModal[0], std::make_pair(KD_Message::notificationObject(), true));
    EXPECT_EQ(runModal[1], std::make_pair(KD_Message::notificationObject(), false));

    // The skinned alert announces itself.
    controller->settingWindowVisible = false;
    runModal.clear();
    KD_Message::showErrorPanel(ErrorKey("Err_NotSelectedInput"));
    ASSERT_EQ(runModal.size(), 2u);
    EXPECT_EQ(runModal[0].first, static_cast<const void*>(presenter.get()));
}

TEST_F(MessagePanelTest, AnErrorWhileAPanelIsUpFollowsWhenItCloses) {
    // Errors raised now cannot open a panel, so they are queued. Three calls give three info
    // texts, but the repeated key is queued once, which makes two later panels.
    presenter->whileUp([] {
        KD_Message::showErrorPanel(ErrorKey("Err_FileWriteFailed"));
        KD_Message::showErrorPanel(ErrorKey("Err_FileWriteFailed")); // the same again: shown once
        KD_Message::showErrorPanel(ErrorKey("Err_NotFoundFile"));
    });
    EXPECT_EQ(KD_Message::showPanel(confirm(2, 0)), 1);
    // The processing window had each text at once.
    EXPECT_EQ(controller->infos.size(), 3u);
    // Closing the first panel does not show the queued ones by itself; they need turns of the main
    // loop.
    ASSERT_EQ(presenter->shown().size(), 1u);
    runMainLoopUntil([&] { return presenter->shown().size() == 3; });
    auto m = messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1], "The file could not be written.");
    EXPECT_EQ(m[2], "A file needed for the output could not be found.");
}

TEST_F(MessagePanelTest, WorkersHandTheirErrorsToTheMainThread) {
    // Atomic because the worker writes it while the main thread polls it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            throw ErrorKey("Err_FileDecodeFailed");
        } catch (...) {
            KD_Message::showErrorPanelOnMainThread(std::current_exception());
        }
        PanelArgs later = confirm(1, 0);
        KD_Message::performShowPanelOnMainThread(later, false);
        done = true;
    });
    // The loop has to run before the join. Joining first would keep the main thread from servicing
    // the worker's panels, and would deadlock if a call waited for its panel.
    runMainLoopUntil([&] { return done && presenter->shown().size() == 2; });
    worker.join();
    ASSERT_EQ(presenter->shown().size(), 2u);
    EXPECT_EQ(presenter->shown()[0].message, "A scanned page could not be read.");
    // Two panels but one info text: only the error goes to the controller.
    ASSERT_EQ(controller->onMainThread.size(), 1u);
    EXPECT_TRUE(controller->onMainThread[0]);
}
