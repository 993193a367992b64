/*
 * Drives CIPController through runStage with a stage that does no image work but logs each call it
 * gets, so a test can compare the calls with the bands it fed in. The fixture holds one controller
 * and one log: use() creates the stage for a mode, run() feeds it a band of a given height, and
 * the stage appends to the log through a pointer. Tests that inspect a band after the call, or
 * need a fresh controller per mode, call runStage themselves.
 */
#include "frame/IPBase.h"

#include "frame/Img.h"
#include "frame/ImgList.h"
#include "frame/RastoLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Kdi::Rasto;

namespace {

// Records every call as "<operation>:<lines>" (0 lines for an empty image).
class RecordingStage : public CIPBase {
public:
    // The stage keeps the bare pointer, so the log must outlive its last call. settingsResult is
    // what the four settings calls return, which lets a test stage a refusal.
    explicit RecordingStage(std::vector<std::string>* log, int settingsResult = kIPDone)
        : m_log(log), m_settingsResult(settingsResult) {}

    const char* getName() const override { return "Recorder"; }
    int IP(CImg& image) override { return note("IP", image); }
    int IPFirst(CImg& band) override { return note("IPFirst", band); }
    int IPMiddle(CImg& band) override { return note("IPMiddle", band); }
    int IPLast(CImg& band) override { return note("IPLast", band); }
    int setInfo(CImg& image, void*) override { return settings("setInfo", image); }
    int setInfoFirst(CImg& band, void*) override { return settings("setInfoFirst", band); }
    int setInfoMiddle(CImg& band, void*) override { return settings("setInfoMiddle", band); }
    int setInfoLast(CImg& band, void*) override { return settings("setInfoLast", band); }

private:
    int note(const char* what, CImg& image) {
        const Kdi::tagIMAGEINFO* info = image;
        // The height is read after isNull() has ruled out an empty image, which is logged as 0.
        m_log->push_back(std::string(what) + ":" + std::to_string(image.isNull() ? 0 : info->lHeight));
        return kIPDone;
    }
    int settings(const char* what, CImg& image) {
        // Logged before the result is returned, so a refused settings call still shows in the log.
        note(what, image);
        return m_settingsResult;
    }

    std::vector<std::string>* m_log;
    int m_settingsResult;
};

// Zero lines skips the creation and gives an empty image, which is how a test sends a band without
// pixels.
CImg band(int lines) {
    CImg img;
    if (lines > 0)
        img.createImg(16, lines, 8, 1, 0, 300, 300);
    return img;
}

struct ControllerFixture : ::testing::Test {
    CIPController<RecordingStage> controller;
    std::vector<std::string> calls;

    void use(int32_t mode, int settingsResult = kIPDone) {
        controller.ensureStage(mode, &calls, settingsResult);
    }
    int run(int state, int lines) {
        // The band is local, so what the controller does to it is lost; the result and the log
        // remain.
        CImg img = band(lines);
        return runStage(controller, img, nullptr, state);
    }
};

using Calls = std::vector<std::string>;

} // namespace

TEST_F(ControllerFixture, PassThroughSendsEachBandToItsOperation) {
    use(kModePassThrough);
    EXPECT_EQ(run(kBandFirst, 10), kIPDone);
    EXPECT_EQ(run(kBandMiddle, 20), kIPDone);
    EXPECT_EQ(run(kBandLast, 5), kIPDone);
    EXPECT_EQ(calls, (Calls{"setInfoFirst:10", "IPFirst:10", "setInfoMiddle:20", "IPMiddle:20",
                            "setInfoLast:5", "IPLast:5"}));
}

// The empty band causes no call and the page still counts as not begun, so the band sent as a
// middle one goes to the First operations.
TEST_F(ControllerFixture, EmptyFirstBandLeavesTheNextBandFirst) {
    use(kModePassThrough);
    run(kBandFirst, 0);
    run(kBandMiddle, 7);
    EXPECT_EQ(calls, (Calls{"setInfoFirst:7", "IPFirst:7"}));
}

TEST_F(ControllerFixture, EmptyLastBandReachesOnlyFlushingStages) {
    struct Case {
        int32_t mode;
        Calls tail;
    };
    const Case cases[] = {
        {0, {}},
        {2, {"setInfoLast:0", "IPLast:0"}},
        {3, {"setInfoLast:0", "IPLast:0"}},
        {9, {}}, // unlisted modes pass through
    };
    for (const Case& c : cases) {
        CIPController<RecordingStage> ctl;
        Calls log;
        ctl.ensureStage(c.mode, &log);
        CImg first = band(4), last;
        runStage(ctl, first, nullptr, kBandFirst);
        EXPECT_EQ(runStage(ctl, last, nullptr, kBandLast), kIPDone);
        // The four-line first band is logged alike in each mode; the tail is what the empty last
        // band adds.
        Calls expected{"setInfoFirst:4", "IPFirst:4"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(log, expected) << "mode " << c.mode;
        // Even where the stage saw no last call, the page has ended and the next band counts as a
        // first one.
        EXPECT_TRUE(ctl.first());
    }
}

// The stage is called once the last band arrives: 100 + 100 + 50 lines go through as one 250-line
// page, which is handed back in the last band's image.
TEST_F(ControllerFixture, CollectModeShowsTheWholePageOnce) {
    use(kModeCollect);
    CImg a = band(100), b = band(100), z = band(50);
    EXPECT_EQ(runStage(controller, a, nullptr, kBandFirst), kIPDone);
    EXPECT_EQ(runStage(controller, b, nullptr, kBandMiddle), kIPDone);
    // Gathering takes the pixels out of the caller's image.
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(runStage(controller, z, nullptr, kBandLast), kIPDone);
    EXPECT_EQ(calls, (Calls{"setInfo:250", "IP:250"}));
    const Kdi::tagIMAGEINFO* page = z;
    EXPECT_EQ(page->lHeight, 250);
    EXPECT_EQ(controller.bands().size(), 0u);
}

// With no first band before it, a last band is a complete page, so the whole-page operations run
// instead of the Last ones.
TEST_F(ControllerFixture, LoneLastBandIsAWholePageInEveryMode) {
    for (int32_t mode : {0, 2, 3, 4}) {
        CIPController<RecordingStage> ctl;
        Calls log;
        ctl.ensureStage(mode, &log);
        CImg only = band(30);
        EXPECT_EQ(runStage(ctl, only, nullptr, kBandLast), kIPDone);
        EXPECT_EQ(log, (Calls{"setInfo:30", "IP:30"})) << "mode " << mode;
    }
}

TEST_F(ControllerFixture, NewFirstBandDiscardsAnUnfinishedPage) {
    use(kModeCollect);
    run(kBandFirst, 100);
    run(kBandMiddle, 100);
    run(kBandFirst, 40); // the earlier page never got its last band
    run(kBandLast, 10);
    // 40 + 10 lines; had the abandoned bands stayed, the page would have 250.
    EXPECT_EQ(calls, (Calls{"setInfo:50", "IP:50"}));
}

TEST_F(ControllerFixture, WholePageCallDiscardsGatheredBands) {
    use(kModeCollect);
    run(kBandFirst, 100);
    EXPECT_EQ(run(kBandWhole, 12), kIPDone);
    EXPECT_EQ(calls, (Calls{"setInfo:12", "IP:12"}));
    EXPECT_EQ(controller.bands().size(), 0u);
}

// The stage's own code comes back to the caller, and no IP entry follows the settings entry, for a
// whole page and a band alike.
TEST_F(ControllerFixture, RefusedSettingsSkipTheOperation) {
    use(kModePassThrough, kIPBadParameter);
    EXPECT_EQ(run(kBandWhole, 3), kIPBadParameter);
    EXPECT_EQ(run(kBandFirst, 3), kIPBadParameter);
    EXPECT_EQ(calls, (Calls{"setInfo:3", "setInfoFirst:3"}));
}

TEST_F(ControllerFixture, UnknownBandStateAndMissingStage) {
    EXPECT_EQ(run(kBandWhole, 3), kIPNotSupported); // no stage created yet
    use(kModePassThrough);
    EXPECT_EQ(run(7, 3), kIPWrongState);
    EXPECT_EQ(run(-1, 3), kIPWrongState);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ControllerFixture, ClearDeletesTheStageAndItsBands) {
    use(kModeCollect);
    run(kBandFirst, 10);
    controller.clear();
    EXPECT_FALSE(controller.hasStage());
    EXPECT_EQ(controller.bands().size(), 0u);
}

TEST(StageLog, EveryCallWritesOneLine) {
    char path[] = "/tmp/ipbase-log-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp reserves a unique name by creating the file; the logger takes the path, so the
    // descriptor isn't needed.
    close(fd);
    Kdi::KdiLogger::createLogger(path);
    ASSERT_TRUE(Kdi::KdiLogger::isLogOn());

    std::vector<std::string> calls;
    CIPController<RecordingStage> ctl;
    ctl.ensureStage(kModePassThrough, &calls);
    CImg img = band(2);
    runStage(ctl, img, nullptr, kBandWhole);
    runStage(ctl, img, nullptr, 5);

    // The log is read while the logger is still on, so each line must have reached the file by the
    // time runStage returns.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    char line1[80], line2[80];
    // The width of 30 puts 22 blanks before the 8 letters of Recorder. The second line shows that
    // a call with the unknown state 5 is logged too, with result 4.
    std::snprintf(line1, sizeof line1, "%30s.IP[%d] return %d\n", "Recorder", 0, 0);
    std::snprintf(line2, sizeof line2, "%30s.IP[%d] return %d\n", "Recorder", 5, 4);
    EXPECT_EQ(text.str(), std::string(line1) + line2);
}
