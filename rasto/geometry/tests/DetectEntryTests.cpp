// The slant-and-size detection entry and its kind-13 detector: request and
// handle checks, the whole-page phase, the choice of method, trim widths,
// corner trims and roles, and one-sided pages found through the entry.

#include "GeometryScenes.h"
#include "frame/Img.h"
#include "geometry/KdiIp/CornerTrim.h"
#include "geometry/KdiIp/DetectSlantAndSizeEx.h"
#include "geometry/KdiIp/DetectSlantAndSize_OneRadiateEx.h"
#include "geometry/KdiIp/Img2_errors.h"
#include "geometry/KdiIp/OneRadiateSimplex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using geotest::Kind13;
using geotest::kInvalid;
using geotest::kNotSupported;
using geotest::Scene;

bool samePoint(const Kdi::tagPOINT& a, const Kdi::tagPOINT& b) {
    return a.x == b.x && a.y == b.y;
}

bool sameResults(const tagDETECTSLANTSIZEEXBASIC& a, const tagDETECTSLANTSIZEEXBASIC& b) {
    return samePoint(a.leftTop, b.leftTop) && samePoint(a.rightTop, b.rightTop) &&
           samePoint(a.leftBottom, b.leftBottom) && samePoint(a.rightBottom, b.rightBottom) &&
           samePoint(a.rectXY, b.rectXY) && a.rectSize.cx == b.rectSize.cx &&
           a.rectSize.cy == b.rectSize.cy && samePoint(a.slantVector, b.slantVector);
}

Scene smallScene(double skew = 2) {
    geotest::SceneSetup setup;
    setup.skewDegrees = skew;
    return geotest::makeScene(setup);
}

TEST(DetectEntry, RefusesShortRequestsAndUnknownKinds) {
    EXPECT_EQ(DetectSlantAndSizeEx(nullptr, nullptr), kInvalid);
    Kind13 k;
    k.request.cbsize = 75;
    EXPECT_EQ(k.call(kPhaseInit, nullptr), kInvalid);
    EXPECT_EQ(k.request.hHandle, nullptr);
    // 76 bytes pass the entry; the kind-13 detector then misses its records.
    k.request.cbsize = 76;
    EXPECT_EQ(k.call(kPhaseInit, nullptr), kInvalid);
    EXPECT_NE(k.request.hHandle, nullptr);
    EXPECT_EQ(k.call(kPhaseRelease, nullptr), 0);
    EXPECT_EQ(k.request.hHandle, nullptr);
    EXPECT_EQ(k.call(kPhaseRelease, nullptr), 0); // nothing to release

    Kind13 other;
    other.request.dwKind = 9;
    EXPECT_EQ(other.call(kPhaseInit, nullptr), kNotSupported);
    EXPECT_EQ(other.request.hHandle, nullptr);
}

TEST(DetectEntry, HandlesAreLookedUpNotDereferenced) {
    Scene scene = smallScene();
    Kind13 k;
    tagKDIIMAGEINFO shape = scene.shape();
    ASSERT_EQ(k.call(kPhaseInit, &shape), 0);
    void* const live = k.request.hHandle;
    // A live detector is never initialised twice; it stays usable.
    EXPECT_EQ(k.call(kPhaseInit, &shape), kInvalid);
    EXPECT_EQ(k.request.hHandle, live);
    tagKDIIMAGEINFO page = scene.page();
    EXPECT_EQ(k.call(kPhaseWholePage, &page), 0);
    EXPECT_EQ(k.call(7, nullptr), kInvalid);

    // Made-up values, another object's address and values wider than a
    // handle are refused, and releasing them leaves the live one alone.
    int somewhere = 0;
    for (void* forged : {reinterpret_cast<void*>(uintptr_t(0x1234)), static_cast<void*>(&somewhere),
                         reinterpret_cast<void*>(uintptr_t(live) | (uintptr_t(1) << 40)),
                         reinterpret_cast<void*>(uintptr_t(live) ^ 0x10000)}) {
        Kind13 f;
        f.request.hHandle = forged;
        EXPECT_EQ(f.call(kPhaseResult, nullptr), kInvalid);
        EXPECT_EQ(ReleaseSlantSizeExHandle(&f.request), 0);
        EXPECT_EQ(f.request.hHandle, nullptr);
    }
    EXPECT_EQ(k.call(kPhaseResult, nullptr), 0);

    // Once released, copies of the handle are stale.
    EXPECT_EQ(k.call(kPhaseRelease, nullptr), 0);
    Kind13 stale;
    stale.request.hHandle = live;
    EXPECT_EQ(stale.call(kPhaseResult, nullptr), kInvalid);
}

TEST(DetectEntry, WholePagePhaseInitialisesOrOnlyCollectsTheResult) {
    Scene scene = smallScene(-1.5);
    Kind13 bands;
    ASSERT_EQ(bands.detect(scene, 100), 0);

    // Fresh request: the page phase creates, initialises and runs the detector.
    Kind13 fresh;
    tagKDIIMAGEINFO page = scene.page();
    ASSERT_EQ(fresh.call(kPhaseWholePage, &page), 0);
    EXPECT_TRUE(sameResults(fresh.request, bands.request));
    fresh.call(kPhaseRelease, nullptr);

    // After the bands, the page phase only collects the result.
    Kind13 after;
    tagKDIIMAGEINFO shape = scene.shape();
    ASSERT_EQ(after.call(kPhaseInit, &shape), 0);
    for (int y = 0; y < scene.scan.lines; y += 100) {
        tagKDIIMAGEINFO b = scene.band(y, 100);
        ASSERT_EQ(after.call(y == 0 ? kPhaseFirstBand : kPhaseMiddleBand, &b), 0);
    }
    tagKDIIMAGEINFO ignored = scene.band(0, 10);
    ASSERT_EQ(after.call(kPhaseWholePage, &ignored), 0);
    EXPECT_TRUE(sameResults(after.request, bands.request));
    after.call(kPhaseRelease, nullptr);

    // A band whose lines do not fit its block is refused.
    Kind13 bad;
    ASSERT_EQ(bad.call(kPhaseInit, &shape), 0);
    tagKDIIMAGEINFO overlong = scene.band(0, 10);
    overlong.lHeight = 20;
    EXPECT_EQ(bad.call(kPhaseFirstBand, &overlong), kInvalid);
    bad.call(kPhaseRelease, nullptr);
}

TEST(DetectEntry, FindsOneSidedPagesInGrayAndColour) {
    // Pinned cases of the accuracy report: slant within 0.05 degree and
    // corners within 0.7 mm. The edge lines rest on the outermost edge
    // points, which the belt's noise and the soft shadows push out by up to
    // half a millimetre.
    struct Case {
        double skew;
        int components;
        bool planar;
    };
    const Case cases[] = {{-7.5, 1, false}, {0.5, 1, false}, {4, 3, false}, {-2, 3, true}};
    for (const Case& c : cases) {
        geotest::SceneSetup setup;
        setup.skewDegrees = c.skew;
        setup.components = c.components;
        Scene scene = geotest::makeScene(setup);
        if (c.planar) {
            // Line by line: the red, green and blue planes one after the other.
            std::vector<uint8_t> planes(scene.pixels.size());
            const size_t w = size_t(scene.scan.width);
            for (size_t y = 0; y < size_t(scene.scan.lines); ++y)
                for (size_t x = 0; x < w; ++x)
                    for (size_t k = 0; k < 3; ++k)
                        planes[y * 3 * w + k * w + x] = scene.pixels[y * 3 * w + 3 * x + k];
            scene.pixels.swap(planes);
        }
        Kind13 k;
        tagKDIIMAGEINFO shape = scene.shape();
        if (c.planar)
            shape.ulRGBOrder = 1;
        ASSERT_EQ(k.call(kPhaseInit, &shape), 0);
        for (int y = 0; y < scene.scan.lines; y += 128) {
            tagKDIIMAGEINFO b = scene.band(y, 128);
            if (c.planar) {
                b.ulRGBOrder = 1;
                b.lSync = scene.scan.width;
            }
            const int phase = y == 0                        ? kPhaseFirstBand
                              : y + 128 >= scene.scan.lines ? kPhaseLastBand
                                                            : kPhaseMiddleBand;
            ASSERT_EQ(k.call(phase, &b), 0);
        }
        ASSERT_EQ(k.call(kPhaseResult, nullptr), 0);
        k.call(kPhaseRelease, nullptr);
        const auto& r = k.request;
        EXPECT_NEAR(geotest::slantDegrees(r.slantVector), c.skew, 0.05) << c.skew;
        EXPECT_LT(geotest::worstCornerMm(scene, r.leftTop, r.rightTop, r.leftBottom, r.rightBottom), 0.7)
            << c.skew;
        // The rectangle encloses the corners' extremes.
        EXPECT_LE(r.rectXY.x, std::min(r.leftTop.x, r.leftBottom.x) + 8) << c.skew;
        EXPECT_GE(r.rectXY.x + r.rectSize.cx, std::max(r.rightTop.x, r.rightBottom.x) - 8) << c.skew;
    }
}

TEST(OneRadiate, ChoosesTheMethodByTheRecords) {
    using Method = CDetectSlantAndSize_OneRadiateEx::Method;
    struct Case {
        uint32_t scannerSize;
        uint8_t backBlack;
        uint32_t scanSize;
        uint8_t carrier;
        uint8_t duplex;
        Method want;
    };
    // Black background is tested first, then the carrier sheet, then duplex;
    // the flags count only in records long enough to hold them.
    const Case cases[] = {
        {24, 1, 120, 0, 0, Method::Simplex},         {28, 1, 120, 0, 0, Method::BlackBackground},
        {28, 0, 116, 1, 0, Method::Simplex},         {28, 0, 120, 1, 0, Method::CarrierSheet},
        {28, 1, 120, 1, 1, Method::BlackBackground}, {28, 0, 120, 0, 1, Method::Duplex},
    };
    Scene scene = smallScene();
    for (const Case& c : cases) {
        Kind13 k;
        k.scanner.cbsize = c.scannerSize;
        k.scanner.bIsBackBlack = c.backBlack;
        k.scan.cbsize = c.scanSize;
        k.scan.bCarrierSheetMode = c.carrier;
        k.scan.DuplexScan = c.duplex;
        tagKDIIMAGEINFO shape = scene.shape();
        CDetectSlantAndSize_OneRadiateEx detector;
        const int r = detector.InitProc(&shape, &k.request);
        EXPECT_EQ(detector.method(), c.want);
        // The carrier sheet needs a two-sided page: this one-sided request is refused.
        EXPECT_EQ(r, c.want == Method::CarrierSheet ? kInvalid : 0);
    }
    // Without its scanner or scan record the request is refused.
    Kind13 k;
    k.request.pScanInfo = nullptr;
    CDetectSlantAndSize_OneRadiateEx detector;
    EXPECT_EQ(detector.InitProc(nullptr, &k.request), kInvalid);
}

TEST(OneRadiate, TrimWidthsAndEdgeThresholdsFollowTheSide) {
    tagKDIIMAGEINFO shape{Kdi::kImageInfoSize, nullptr, 0, 0, 2480, 3508, 0, 0, 8, 1, 0, 300, 300};
    struct Case {
        int32_t shadowID;
        int32_t edge[2];
        int32_t revise[4];
        tagTRIMWIDTHS trim;
        int32_t level1, level2;
    };
    const Case cases[] = {
        // 1 mm is 11 pixels at 300 dpi; the shadow edge gets twice that.
        {1, {-1, -1}, {-1, -1, -1, -1}, {22, 11, 11, 11}, 50, 10},
        {0, {-1, -1}, {-1, -1, -1, -1}, {11, 11, 11, 22}, 10, 50},
        {1, {30, -1}, {0, 5, -1, 7}, {0, 5, 11, 7}, 30, 10},
    };
    for (const Case& c : cases) {
        Kind13 k(c.shadowID);
        std::copy(c.edge, c.edge + 2, k.setting.simplex_edge_th);
        std::copy(c.revise, c.revise + 4, k.setting.revise_margin_front);
        tagONERADIATESTATE state;
        state.infoFront = shape;
        COneRadiateSimplex simplex;
        ASSERT_EQ(simplex.init(state, k.request), 0);
        EXPECT_EQ(state.reviseFront.top, c.trim.top);
        EXPECT_EQ(state.reviseFront.left, c.trim.left);
        EXPECT_EQ(state.reviseFront.right, c.trim.right);
        EXPECT_EQ(state.reviseFront.bottom, c.trim.bottom);
        EXPECT_EQ(simplex.option().levelDiff1, c.level1);
        EXPECT_EQ(simplex.option().levelDiff2, c.level2);
        EXPECT_EQ(simplex.option().shadowAtTop, c.shadowID == 1 ? 1 : 0);
    }
    Kind13 shortSetting;
    shortSetting.setting.cbsize = 63;
    tagONERADIATESTATE state;
    state.infoFront = shape;
    COneRadiateSimplex simplex;
    EXPECT_EQ(simplex.init(state, shortSetting.request), kImg2BadArgument);
}

TEST(CornerTrim, TrimsOnlyWhatTheEngineLeftUntrimmedAndNeverCrossesCorners) {
    const tagEDGERECT rect{100, 900, 600, 200};
    Kdi::tagPOINT c[4];
    RectangleCorners(rect, {1, 0}, c);
    // An unslanted page whose corners are the rectangle's needs no trim...
    EXPECT_FALSE(NeedsCornerTrim(c, rect, {0, 0}));
    EXPECT_TRUE(NeedsCornerTrim(c, rect, {1, 0}));
    // ... but corners away from it do, and without a slant by half widths.
    Kdi::tagPOINT moved[4];
    std::copy(c, c + 4, moved);
    moved[0].x += 3;
    EXPECT_TRUE(NeedsCornerTrim(moved, rect, {0, 0}));
    const tagTRIMWIDTHS widths{22, 11, 11, 11};
    TrimFourPointPhysical(c, widths, {0, 0}, 300, 300);
    EXPECT_TRUE(samePoint(c[3], {105, 211})); // upper-left: (+L/2, +T/2)
    EXPECT_TRUE(samePoint(c[1], {595, 895})); // lower-right: (-R/2, -B/2)

    // Along a slant the full widths apply; the pixel and physical forms agree
    // on square pixels.
    Kdi::tagPOINT pixels[4], physical[4];
    RectangleCorners(rect, {1000, 0}, pixels);
    RectangleCorners(rect, {1000, 0}, physical);
    TrimFourPointPixels(pixels, widths, {1000, 10});
    TrimFourPointPhysical(physical, widths, {1000, 10}, 300, 300);
    EXPECT_TRUE(samePoint(pixels[3], {111, 222}));
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(pixels[k].x, physical[k].x, 1) << k;
        EXPECT_NEAR(pixels[k].y, physical[k].y, 1) << k;
    }
    // Non-square pixels: 1 mm is 11 columns but 23 lines at 300 x 600 dpi.
    Kdi::tagPOINT tall[4];
    RectangleCorners(rect, {1000, 20}, tall);
    TrimFourPointPhysical(tall, {23, 11, 11, 23}, {1000, 20}, 300, 600);
    EXPECT_NEAR(tall[3].x - 100, 11, 1);
    EXPECT_NEAR(tall[3].y - 200, 23, 1);

    // Widths that would make the corners cross leave them as they were.
    Kdi::tagPOINT narrow[4];
    RectangleCorners({100, 120, 110, 100}, {1000, 10}, narrow);
    Kdi::tagPOINT before[4];
    std::copy(narrow, narrow + 4, before);
    TrimFourPointPixels(narrow, {30, 30, 30, 30}, {1000, 10});
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(samePoint(narrow[k], before[k])) << k;
}

TEST(CornerTrim, CornerRolesFollowTheSlant) {
    const Kdi::tagPOINT c[4] = {{10, 90}, {80, 95}, {85, 5}, {15, 0}};
    Kdi::tagPOINT lt{}, rt{}, lb{}, rb{}, xy{}, slant{};
    tagSLANTSIZE size{};
    const tagSIDERESULTS out{&xy, &size, &lt, &rt, &lb, &rb, &slant};
    // Falling to the right: corner 3 is the top-left one.
    AssignCornerRoles(c, {1000, 60}, 300, 300, out);
    EXPECT_TRUE(samePoint(lt, c[3]) && samePoint(rt, c[2]) && samePoint(lb, c[0]) && samePoint(rb, c[1]));
    // Rising: corner 0 is.
    AssignCornerRoles(c, {60, 1000}, 300, 300, out);
    EXPECT_TRUE(samePoint(lt, c[0]) && samePoint(rt, c[3]) && samePoint(lb, c[1]) && samePoint(rb, c[2]));
    // The comparison is made in physical lengths ...
    AssignCornerRoles(c, {400, 300}, 600, 300, out);
    EXPECT_TRUE(samePoint(lt, c[0]));
    // ... and as it stands when a resolution is missing, instead of dividing by zero.
    AssignCornerRoles(c, {400, 300}, 0, 300, out);
    EXPECT_TRUE(samePoint(lt, c[3]));
}

} // namespace
