// The four-point stages: a one-sided page through the band framework, the
// requests they build per phase, their record checks and failures.

#include "ChildProcess.h"
#include "GeometryScenes.h"
#include "TempDir.h"
#include "frame/Img.h"
#include "frame/RastoLog.h"
#include "geometry/Detect4Points.h"
#include "geometry/Detect4PointsDuplex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using Kdi::Rasto::CImg;
using Kdi::Rasto::CIPController;
using Kdi::Rasto::kBandFirst;
using Kdi::Rasto::kBandLast;
using Kdi::Rasto::kBandMiddle;
using Kdi::Rasto::kBandWhole;
using Kdi::Rasto::kIPBadParameter;
using Kdi::Rasto::kIPDone;
using Kdi::Rasto::kIPOutOfMemory;
using Kdi::Rasto::kModeFlushLast;
using Kdi::Rasto::runStage;
using Kdi::Rasto::QXT72::CDetect4Points;
using Kdi::Rasto::QXT72::CDetect4PointsDuplex;
using Kdi::Rasto::QXT72::kDetect4PointsDuplexStageInfoSize;
using Kdi::Rasto::QXT72::kDetect4PointsInfoSize;
using Kdi::Rasto::QXT72::kDetect4PointsInfoWithTrim;
using Kdi::Rasto::QXT72::kDetect4PointsStageInfoSize;
using Kdi::Rasto::QXT72::tagDETECT4POINTSDUPLEXSTAGEINFO;
using Kdi::Rasto::QXT72::tagDETECT4POINTSINFO;
using Kdi::Rasto::QXT72::tagDETECT4POINTSSTAGEINFO;

// What one detector call carried.
struct Seen {
    // The request's parts are copied by value, since the structures behind its pointers need not
    // outlive the call. For the image this copies the header only, not the pixels.
    int32_t phase;
    void* handle;
    tagKDIIMAGEINFO image;
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCANNER_INFO scanner;
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCAN_INFO scan;
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SETTING_INFO setting;
    // Tells whether the request pointed to a carrier sheet; without one, the copy below stays
    // zeroed.
    bool hasCarrier;
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO carrier;
};

// Records every request; answers through the real detector unless a phase
// is given a scripted answer.
template <class Stage> class Watched : public Stage {
public:
    std::vector<Seen> calls;
    // Gets the phase and gives the detector's answer. A negative value passes the call on to the
    // real detector, and so does an empty function, so a test can fail one phase and leave the
    // others real.
    std::function<int(int32_t)> script;

protected:
    // Stands between the stage and its detector. The cast relies on the stage passing the extended
    // request behind the basic pointer.
    int detect(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override {
        auto* r = static_cast<tagDETECTSLANTSIZEEX_ONERADIATE_EX*>(request);
        // Taken before the call is answered, so a phase that fails is recorded too, and the handle
        // is the one the stage sent, not one the detector filled in.
        Seen s{r->dwPhase,
               r->hHandle,
               *image,
               *r->pScannerInfo,
               *r->pScanInfo,
               *r->pSettingInfo,
               r->pSettingInfo->pCSInfo != nullptr,
               {}};
        if (s.hasCarrier)
            s.carrier = *r->pSettingInfo->pCSInfo;
        calls.push_back(s);
        if (script) {
            const int answer = script(r->dwPhase);
            if (answer >= 0)
                return answer;
        }
        return Stage::detect(image, request);
    }
};

// Reduces the recorded calls to their order, so that a missing, extra or misplaced phase fails a
// single comparison.
std::vector<int32_t> phases(const std::vector<Seen>& calls) {
    std::vector<int32_t> out;
    for (const Seen& s : calls)
        out.push_back(s.phase);
    return out;
}

// The structure is complete whatever size is given; ulSize alone tells the stage which fields it
// may use.
tagDETECT4POINTSINFO fourPoints(uint32_t size = kDetect4PointsInfoSize) {
    tagDETECT4POINTSINFO info{};
    info.ulSize = size;
    return info;
}

// Keeps the pointer to the caller's record, where the results are written, so that record must
// outlive the stage's calls. The height is that of the whole page, even when the page comes in
// bands.
tagDETECT4POINTSSTAGEINFO stageInfo(tagDETECT4POINTSINFO* points, const geotest::Scene& scene) {
    tagDETECT4POINTSSTAGEINFO s{};
    s.ulSize = kDetect4PointsStageInfoSize;
    s.pDetect4PointsInfo = points;
    s.sensorPos[0] = s.sensorPos[1] = {-1, -1};
    s.lWidth = scene.scan.width;
    s.lHeight = scene.scan.lines;
    s.lShadowID = 1;
    return s;
}

// A band of the scene as the pipeline holds it.
CImg bandImage(geotest::Scene& scene, int first, int count) {
    CImg img;
    // Asks for more lines than are left are cut down, so passing the full page height as count
    // means "the rest". Past the page's end the result is 0 and the image stays null.
    const int lines = std::max(0, std::min(count, scene.scan.lines - first));
    if (lines == 0)
        return img;
    img.createImg(scene.scan.width, lines, 8, scene.scan.components, 0, scene.scan.xdpi, scene.scan.ydpi);
    const Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(img);
    // Copied line by line because the image's line length may differ from the scene's.
    for (int y = 0; y < lines; ++y)
        std::memcpy(info.pImg + size_t(y) * size_t(info.lSync),
                    scene.pixels.data() + size_t(first + y) * scene.sync(), size_t(scene.sync()));
    return img;
}

geotest::Scene scene(double skew = 3) {
    geotest::SceneSetup setup;
    setup.skewDegrees = skew;
    return geotest::makeScene(setup);
}

TEST(Detect4Points, FindsTheSheetBandByBandAndLeavesTheBandsAlone) {
    geotest::Scene page = scene(3);
    tagDETECT4POINTSINFO points = fourPoints();
    tagDETECT4POINTSSTAGEINFO info = stageInfo(&points, page);
    CIPController<CDetect4Points> controller;
    controller.ensureStage(kModeFlushLast);
    constexpr int kBand = 100;
    // Runs one step past the page, so exactly one call has y at or beyond the last line. That call
    // carries a null image and only closes the page.
    for (int y = 0; y < page.scan.lines + kBand; y += kBand) {
        CImg band = bandImage(page, y, kBand);
        const bool last = y >= page.scan.lines;
        ASSERT_EQ(runStage(controller, band, &info,
                           y == 0 ? kBandFirst
                           : last ? kBandLast
                                  : kBandMiddle),
                  kIPDone);
        if (!band.isNull()) {
            const Kdi::tagIMAGEINFO& b = *static_cast<Kdi::tagIMAGEINFO*>(band);
            // Compares the first line of each band with the scene.
            EXPECT_EQ(std::memcmp(b.pImg, page.pixels.data() + size_t(y) * page.sync(), size_t(page.sync())),
                      0);
        }
    }
    // The last band must give the detector back, or it would stay open into the next page.
    EXPECT_FALSE(controller.stage()->holdsDetector());
    EXPECT_NEAR(geotest::slantDegrees(points.vectorSlant), 3, 0.05);
    EXPECT_LT(
        geotest::worstCornerMm(page, points.LeftTop, points.RightTop, points.LeftBottom, points.RightBottom),
        0.7);
    // The rectangle comes from the profiles' extremes, the corners from the
    // fitted edge lines: they agree to a few pixels.
    EXPECT_NEAR(points.rectDoc.left, points.LeftBottom.x, 4);
    // Which corner touches which side of the rectangle depends on the sign of the slant. At +3
    // degrees the upper left corner is the highest point and the lower left one the leftmost.
    EXPECT_NEAR(points.rectDoc.top, points.LeftTop.y, 4);
    EXPECT_NEAR(points.rectDoc.right, points.RightTop.x, 4);
    EXPECT_NEAR(points.rectDoc.bottom, points.RightBottom.y, 4);

    // The page in one call gives the same record.
    tagDETECT4POINTSINFO whole = fourPoints();
    // The same controller and stage are used again, so equal records also show that nothing of the
    // first page carries over. The byte comparison works because both records start zeroed with
    // the same settings.
    info.pDetect4PointsInfo = &whole;
    CImg all = bandImage(page, 0, page.scan.lines);
    ASSERT_EQ(runStage(controller, all, &info, kBandWhole), kIPDone);
    EXPECT_EQ(std::memcmp(&whole, &points, sizeof whole), 0);
}

TEST(Detect4Points, PhasesAndRequestsOfAPage) {
    geotest::Scene page = scene(-2);
    tagDETECT4POINTSINFO points = fourPoints(kDetect4PointsInfoWithTrim);
    points.Size = {1000, 1200};
    points.lTopMargin = 70;
    points.lBottomMargin = 90;
    // Four different widths, so that a mixed-up order shows: top 1, bottom 2, left 3 and right 4
    // must reach the detector as 1, 3, 4, 2.
    points.lTrimTop = 1;
    points.lTrimBottom = 2;
    points.lTrimLeft = 3;
    points.lTrimRight = 4;
    tagDETECT4POINTSSTAGEINFO info = stageInfo(&points, page);
    info.bDirection180 = 1;
    Watched<CDetect4Points> stage;
    CImg first = bandImage(page, 0, 700), rest = bandImage(page, 700, page.scan.lines);
    ASSERT_EQ(stage.IPFirstInterface(first, &info), kIPDone);
    // The data source learns the paper size late.
    tagDETECT4POINTSINFO late = points;
    late.Size = {1100, 1300};
    late.lBottomMargin = 95;
    // The last call gets another record than the first. The result request must carry its 1100 x
    // 1300, while the init request recorded earlier keeps the height of 1200.
    info.pDetect4PointsInfo = &late;
    ASSERT_EQ(stage.IPLastInterface(rest, &info), kIPDone);
    // The last-band entry makes three calls by itself: it hands over the lines, fetches the result
    // and releases the detector. The indices used below follow this order.
    EXPECT_EQ(phases(stage.calls), (std::vector<int32_t>{kPhaseInit, kPhaseFirstBand, kPhaseLastBand,
                                                         kPhaseResult, kPhaseRelease}));
    const Seen& init = stage.calls[0];
    // Init describes the image by width and resolution but brings no pixels.
    EXPECT_EQ(init.image.pImg, nullptr);
    EXPECT_EQ(init.image.lWidth, page.scan.width);
    EXPECT_EQ(init.image.lYResolution, page.scan.ydpi);
    EXPECT_EQ(init.scanner.sensorPos[0].x, -1);
    EXPECT_EQ(init.scan.shadowID, 1);
    EXPECT_EQ(init.scan.DuplexScan, 0);
    EXPECT_EQ(init.scan.paperSize.cy, 1200);
    EXPECT_EQ(init.scan.topMargin, 70);
    // Trim widths go over as top, left, right, bottom; the feed direction to both sides.
    EXPECT_EQ(std::vector<int32_t>(init.setting.revise_margin_front, init.setting.revise_margin_front + 4),
              (std::vector<int32_t>{1, 3, 4, 2}));
    EXPECT_EQ(init.setting.simplex_edge_th[0], -1);
    EXPECT_EQ(init.setting.bIsBaseBack[0], 1);
    EXPECT_EQ(init.setting.bIsBaseBack[1], 1);
    EXPECT_FALSE(init.hasCarrier);
    EXPECT_EQ(stage.calls[1].image.lHeight, 700);
    // The handle is null on init and set from the first band on, so it comes out of the init call
    // and no band can go before it.
    EXPECT_EQ(init.handle, nullptr);
    EXPECT_NE(stage.calls[1].handle, nullptr);
    const Seen& result = stage.calls[3];
    EXPECT_EQ(result.scan.paperSize.cx, 1100);
    EXPECT_EQ(result.scan.paperSize.cy, 1300);
    EXPECT_EQ(result.scan.bottomMargin, 95);
    // The release carries no paper size.
    EXPECT_EQ(stage.calls[4].scan.paperSize.cy, 0);
    EXPECT_FALSE(stage.holdsDetector());

    // A whole page: first band, result, release.
    stage.calls.clear();
    CImg all = bandImage(page, 0, page.scan.lines);
    ASSERT_EQ(stage.IPInterface(all, &info), kIPDone);
    EXPECT_EQ(phases(stage.calls),
              (std::vector<int32_t>{kPhaseInit, kPhaseFirstBand, kPhaseResult, kPhaseRelease}));
}

TEST(Detect4Points, TrimWidthsOnlyFromFullRecords) {
    geotest::Scene page = scene(1);
    // 84 is accepted here and 83 is refused in the next test, so the short form is valid without
    // trim widths. 99 and 100 lie on either side of the size from which they count.
    for (uint32_t size : {84u, 99u, 100u, 104u}) {
        tagDETECT4POINTSINFO points = fourPoints(size);
        // The widths are filled in for the short sizes too, so a 0 in the request proves that the
        // stage went by ulSize and not by the fields' content.
        points.lTrimTop = points.lTrimBottom = points.lTrimLeft = points.lTrimRight = 9;
        tagDETECT4POINTSSTAGEINFO info = stageInfo(&points, page);
        Watched<CDetect4Points> stage;
        CImg band = bandImage(page, 0, 10);
        ASSERT_EQ(stage.setInfo(band, &info), kIPDone) << size;
        const int32_t want = size >= 100 ? 9 : 0;
        // setInfo alone already sends the init request, so no band has to be processed to see the
        // widths.
        for (int32_t w : stage.calls.back().setting.revise_margin_front)
            EXPECT_EQ(w, want) << size;
    }
}

TEST(Detect4Points, RefusedRecordsAndFailingBands) {
    geotest::Scene page = scene(1);
    tagDETECT4POINTSINFO points = fourPoints();
    tagDETECT4POINTSSTAGEINFO good = stageInfo(&points, page);
    CImg empty;
    {
        CDetect4Points stage;
        tagDETECT4POINTSSTAGEINFO wrongSize = good;
        wrongSize.ulSize = 39;
        tagDETECT4POINTSSTAGEINFO noRecord = good;
        noRecord.pDetect4PointsInfo = nullptr;
        tagDETECT4POINTSINFO shortPoints = fourPoints(83);
        tagDETECT4POINTSSTAGEINFO shortRecord = good;
        shortRecord.pDetect4PointsInfo = &shortPoints;
        // One record for each check: none at all, a wrong size, no four-point record, and a
        // four-point record of 83 bytes. Both settings entries must refuse all four.
        for (void* bad : std::vector<void*>{nullptr, &wrongSize, &noRecord, &shortRecord}) {
            EXPECT_EQ(stage.setInfo(empty, bad), kIPBadParameter);
            EXPECT_EQ(stage.setInfoLast(empty, bad), kIPBadParameter);
        }
        // Bands before any settings are refused too.
        CImg band = bandImage(page, 0, 10);
        // This is the stage that has just refused every record, so a refused record leaves no
        // settings behind that a band could use.
        EXPECT_EQ(stage.IPMiddle(band), kIPBadParameter);
    }

    // A failing last band leaves the record as it was and keeps the detector
    // until the next page's settings release it.
    Watched<CDetect4Points> stage;
    stage.script = [](int32_t phase) { return phase == kPhaseLastBand ? 87 : -1; };
    // A mark that no detection of this page would give, set beforehand so that any write to the
    // record after the failure is noticed.
    points.LeftTop = {-5, -5};
    CImg all = bandImage(page, 0, page.scan.lines);
    // The whole page goes in as the first band, so the real detector has all its lines and the
    // failure comes from the script alone.
    ASSERT_EQ(stage.IPFirstInterface(all, &good), kIPDone);
    CImg none;
    // The detector's answer 87 comes back as a bad parameter. The stage stops there, with neither
    // a result nor a release request.
    EXPECT_EQ(stage.IPLastInterface(none, &good), kIPBadParameter);
    EXPECT_EQ(phases(stage.calls), (std::vector<int32_t>{kPhaseInit, kPhaseFirstBand, kPhaseLastBand}));
    EXPECT_EQ(points.LeftTop.x, -5);
    EXPECT_TRUE(stage.holdsDetector());
    stage.calls.clear();
    stage.script = nullptr;
    // The old detector is released before the new one is opened; in the other order its handle
    // would be overwritten and lost.
    ASSERT_EQ(stage.setInfo(all, &good), kIPDone);
    EXPECT_EQ(phases(stage.calls), (std::vector<int32_t>{kPhaseRelease, kPhaseInit}));

    // Lack of memory in the detector is reported as such.
    stage.script = [](int32_t phase) { return phase == kPhaseFirstBand ? 8 : -1; };
    // The settings call above has opened the detector, so the band can go in directly. Answer 8 is
    // told apart from 87 and becomes the out-of-memory code.
    EXPECT_EQ(stage.IPFirst(all), kIPOutOfMemory);
}

// All three pointers are stored as given and may be null, which the record checks below make use
// of.
tagDETECT4POINTSDUPLEXSTAGEINFO duplexInfo(tagDETECT4POINTSINFO* front, tagDETECT4POINTSINFO* back,
                                           CImg* backImage) {
    tagDETECT4POINTSDUPLEXSTAGEINFO s{};
    s.ulSize = kDetect4PointsDuplexStageInfoSize;
    s.pFrontInfo = front;
    s.pBackInfo = back;
    s.sensorPos[0] = s.sensorPos[1] = {-1, -1};
    s.lWidth = 800;
    s.lHeight = 1000;
    s.pBackImage = backImage;
    s.lDuplexOffset = -100; // 300 dpi
    s.lShadowID = 1;
    return s;
}

TEST(Detect4PointsDuplex, RecordChecksAreLogged) {
    frame_test::TempDir dir;
    const std::string log = dir.path("Rasto.log");
    // The file is created empty so that it can be read back even if nothing is logged.
    frame_test::writeFile(log, "");
    // The log is opened in a child process, which keeps it away from the other tests. The number
    // of refusals comes back as the exit status.
    const int status = frame_test::runInChild([&] {
        Kdi::KdiLogger::createLogger(log.c_str());
        tagDETECT4POINTSINFO front = fourPoints(), back = fourPoints();
        CImg empty;
        CDetect4PointsDuplex stage;
        tagDETECT4POINTSDUPLEXSTAGEINFO wrongSize = duplexInfo(&front, &back, nullptr);
        wrongSize.ulSize = 40;
        tagDETECT4POINTSDUPLEXSTAGEINFO noBack = duplexInfo(&front, nullptr, nullptr);
        int refused = 0;
        for (void* bad : std::vector<void*>{nullptr, &wrongSize, &noBack})
            refused += stage.setInfo(empty, bad) == kIPBadParameter;
        // A one-sided record of 100 bytes passes in the trim test above, but here both sizes are
        // refused.
        for (uint32_t size : {100u, 103u}) {
            back.ulSize = size;
            tagDETECT4POINTSDUPLEXSTAGEINFO shortBack = duplexInfo(&front, &back, nullptr);
            refused += stage.setInfo(empty, &shortBack) == kIPBadParameter;
            // The band checks refuse silently.
            refused += stage.setInfoMiddle(empty, &shortBack) == kIPBadParameter;
        }
        return refused;
    });
    // Three refusals from the first loop and two for each of the two sizes: 3 + 2 * 2 = 7.
    EXPECT_EQ(status, 7);
    // Five lines for seven refusals, since the two from setInfoMiddle write nothing.
    EXPECT_EQ(frame_test::readFile(log), "CDetect4PointsDuplex::setInfo lpInfo = NULL.\n"
                                         "CDetect4PointsDuplex::setInfo size error.\n"
                                         "CDetect4PointsDuplex::setInfo front or back = NULL.\n"
                                         "CDetect4PointsDuplex::setInfo front or back size error.\n"
                                         "CDetect4PointsDuplex::setInfo front or back size error.\n");
}

TEST(Detect4PointsDuplex, RequestsCarryTheBackSideAndTheCarrierSheet) {
    tagDETECT4POINTSINFO front = fourPoints(), back = fourPoints();
    // Only the back's widths are set, so finding them in the back's array shows that the sides are
    // kept apart.
    back.lTrimTop = 6;
    back.lTrimLeft = 7;
    CImg backBand;
    backBand.createImg(800, 50, 8, 1, 0, 300, 300);
    CImg frontBand;
    frontBand.createImg(800, 50, 8, 1, 0, 300, 300);
    for (bool carrier : {false, true}) {
        tagDETECT4POINTSDUPLEXSTAGEINFO info = duplexInfo(&front, &back, &backBand);
        // Here each side has its own direction: only the back's entry may become 1, while the
        // one-sided stage sets both from a single flag.
        info.bDirection180Back = 1;
        info.bCarrierSheet = carrier ? 1 : 0;
        Watched<CDetect4PointsDuplex> stage;
        // The requests are what counts here: answer for the detector.
        stage.script = [](int32_t) { return 0; };
        ASSERT_EQ(stage.IPFirstInterface(frontBand, &info), kIPDone);
        // Refers to an element of calls, here the first-band request sent after init, and so must
        // not be used after the clear() below.
        const Seen& band = stage.calls.back();
        EXPECT_EQ(band.scanner.duplex_offset, -100);
        EXPECT_EQ(band.scan.DuplexScan, 1);
        EXPECT_EQ(band.scan.bCarrierSheetMode, carrier ? 1 : 0);
        EXPECT_EQ(band.scan.pImg != nullptr, true);
        EXPECT_EQ(band.setting.revise_margin_back[0], 6);
        EXPECT_EQ(band.setting.revise_margin_back[1], 7);
        EXPECT_EQ(band.setting.bIsBaseBack[0], 0);
        EXPECT_EQ(band.setting.bIsBaseBack[1], 1);
        EXPECT_EQ(band.hasCarrier, carrier);
        if (carrier) {
            // Carrier mode brings its own flags, thresholds and sheet description. Without it the
            // flags are 0, the thresholds -1 and no sheet is attached.
            EXPECT_EQ(band.setting.dwProcessFlag, 0x1Cu);
            EXPECT_EQ(band.setting.duplex_cs_edge_th[1], 20);
            EXPECT_EQ(band.setting.duplex_cs_br_th[0], 130);
            EXPECT_EQ(band.setting.csinfo_count, 1);
            const auto& cs = band.carrier;
            EXPECT_EQ(cs.cbsize, 52u);
            EXPECT_EQ(cs.dwTag, 1u);
            EXPECT_EQ(cs.th_br[0], 0x505050u);
            EXPECT_EQ(cs.len_belt, 9700);
            EXPECT_EQ(cs.len_ignore, 1000);
            EXPECT_EQ(cs.dwTh_black, 0x8000u);
            EXPECT_EQ(cs.SheetSize.cx, 216000);
            EXPECT_EQ(cs.SheetSize.cy, 332000);
            EXPECT_EQ(cs.SheetMargin[0], 11000);
            EXPECT_EQ(cs.SheetMargin[3], 400);
        } else {
            EXPECT_EQ(band.setting.dwProcessFlag, 0u);
            EXPECT_EQ(band.setting.duplex_cs_edge_th[0], -1);
        }
        // A whole page goes through the page phase.
        stage.calls.clear();
        ASSERT_EQ(stage.IPInterface(frontBand, &info), kIPDone);
        // The two-sided stage sends a whole page in a phase of its own, where the one-sided stage
        // uses the first-band phase.
        EXPECT_EQ(phases(stage.calls),
                  (std::vector<int32_t>{kPhaseInit, kPhaseWholePage, kPhaseResult, kPhaseRelease}));
    }
    // Through the real detector; a back band of another width is not searched.
    tagDETECT4POINTSDUPLEXSTAGEINFO info = duplexInfo(&front, &back, &backBand);
    CDetect4PointsDuplex stage;
    EXPECT_EQ(stage.IPFirstInterface(frontBand, &info), kIPDone);
    CImg narrow;
    narrow.createImg(400, 50, 8, 1, 0, 300, 300);
    // The back image is exchanged between two bands of one page. The width of 400 does not match
    // the front's 800, and the call must still succeed.
    info.pBackImage = &narrow;
    EXPECT_EQ(stage.IPMiddleInterface(frontBand, &info), kIPDone);
}

} // namespace
