/*
 * Checks how an edge request leads to a kernel, and what the kernels do to small pages. hEdgeFunc
 * first holds a selector number; CreateEdgeFuncHandle replaces it with a pointer to the kernel
 * that selector and level call for, and ReleaseEdgeFuncHandle clears it again. EdgeFuncEx runs a
 * whole page, while EdgeFuncStartEx and EdgeFuncContEx run successive bands with the same request.
 * Requests of the old size keep a running line count in lLines between bands.
 */
#include "TonePages.h"
#include "filters/KdiIp/EdgeFunc.h"
#include "filters/KdiIp/EdgeFuncFamily.h"
#include "filters/KdiIp/EdgeFuncOld.h"
#include "filters/StagePixels.h"
#include "frame/LastError.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <typeinfo>

using namespace tone_test;

namespace {

// The selector goes in the field where the kernel pointer will later stand, so a request has to be
// filled afresh, or have its selector set again, after a release.
tagEDGEINFO plainRequest(uintptr_t selector, uint32_t level) {
    tagEDGEINFO info{};
    info.ulSize = kEdgeInfoPlainSize;
    info.ulLevel = level;
    info.hEdgeFunc = edgeSelector(selector);
    return info;
}

// Runs the kernel of the request over a whole page in place.
std::vector<uint8_t> runWhole(CImg& page, tagEDGEINFO request) {
    tagKDIIMAGEINFO k = Kdi::Rasto::toKdiInfo(infoOf(page));
    // Source and destination are the same image, so the result lands in the page itself. The
    // return code is dropped: a kernel that does not start shows up as unchanged bytes.
    EdgeFuncEx(&k, &k, &request);
    ReleaseEdgeFuncHandle(&request);
    return bytesOf(page);
}

// Lines a first band of n lines comes out with.
int32_t firstBandHeight(tagEDGEINFO request, int32_t spp, int32_t n) {
    CImg page = makePage(6, n, 8, spp, 0, randomBytes(size_t(6) * n * spp, 4));
    tagKDIIMAGEINFO d = Kdi::Rasto::toKdiInfo(infoOf(page));
    // A separate source is needed because the call writes the number of finished lines into the
    // height of the destination.
    tagKDIIMAGEINFO s = d;
    EXPECT_EQ(EdgeFuncStartEx(&d, &s, &request), 0);
    ReleaseEdgeFuncHandle(&request);
    return d.lHeight;
}

} // namespace

TEST(EdgeSelector, KernelsBySelectorAndLevel) {
    struct Case {
        uintptr_t selector;
        uint32_t level;
        const std::type_info& kernel;
    };
    // Selectors 0 and 1 lead to the same one-sample families, where the level picks the member:
    // 1025 is 1024 + 1 and 3073 is 3072 + 1. Selector 5 does this for colour, with its second
    // family starting at 512 + 1. Selector 3 gives one class even for level 77.
    const Case cases[] = {
        {0, 1, typeid(CEdgeFunc1)},
        {1, 9, typeid(CEdgeFunc9)},
        {0, 10, typeid(CEdgeFuncA)},
        {1, 1025, typeid(CEdgeFuncMS1)},
        {0, 1029, typeid(CEdgeFuncMS5)},
        {1, 3073, typeid(CEdgeFuncMSforGray1)},
        {0, 3077, typeid(CEdgeFuncMSforGray5)},
        {5, 1, typeid(CEdgeFuncColorRGB1)},
        {5, 5, typeid(CEdgeFuncColorRGB5)},
        {5, 513, typeid(CEdgeFuncColorV2RGB1)},
        {5, 517, typeid(CEdgeFuncColorV2RGB5)},
        {3, 77, typeid(CEdgeFuncColor)},
    };
    for (const Case& c : cases) {
        tagEDGEINFO info = plainRequest(c.selector, c.level);
        void* kernel = CreateEdgeFuncHandle(&info);
        ASSERT_NE(kernel, nullptr) << c.selector << "/" << c.level;
        EXPECT_EQ(info.hEdgeFunc, kernel);
        EXPECT_EQ(typeid(*static_cast<CEdgeFunc*>(kernel)), c.kernel) << c.selector << "/" << c.level;
        // An earlier kernel is handed back unchanged.
        EXPECT_EQ(CreateEdgeFuncHandle(&info), kernel);
        ReleaseEdgeFuncHandle(&info);
        EXPECT_EQ(info.hEdgeFunc, nullptr);
    }

    // Level 99 belongs to no plain kernel here; with bUseParameter set, the parameter kernel is
    // made all the same.
    tagEDGEINFO v3 = plainRequest(1, 99);
    v3.ulSize = kEdgeInfoParamSize;
    v3.bUseParameter = 1;
    EXPECT_NE(dynamic_cast<CEdgeFuncV3*>(static_cast<CEdgeFunc*>(CreateEdgeFuncHandle(&v3))), nullptr);
    ReleaseEdgeFuncHandle(&v3);
    v3.hEdgeFunc = edgeSelector(5);
    EXPECT_NE(dynamic_cast<CEdgeFuncColorV3RGB*>(static_cast<CEdgeFunc*>(CreateEdgeFuncHandle(&v3))),
              nullptr);
    ReleaseEdgeFuncHandle(&v3);
}

TEST(EdgeSelector, NothingThatIsNotAKernelIsUsedAsOne) {
    // These levels sit just outside the accepted runs, such as 11 after 10, 512 before 513 and
    // 1030 after 1029.
    for (auto [selector, level] :
         {std::pair<uintptr_t, uint32_t>{0, 11}, {1, 0}, {5, 6}, {5, 512}, {0, 1030}}) {
        tagEDGEINFO info = plainRequest(selector, level);
        EXPECT_EQ(CreateEdgeFuncHandle(&info), nullptr) << selector << "/" << level;
    }
    // Selectors 2 and 4 (2 or 4 samples per pixel) and stray values are no kernels.
    int notAKernel = 0;
    for (uintptr_t value : {uintptr_t(2), uintptr_t(4), reinterpret_cast<uintptr_t>(&notAKernel)}) {
        tagEDGEINFO info = plainRequest(value, 3);
        EXPECT_EQ(CreateEdgeFuncHandle(&info), nullptr);
        EXPECT_EQ(info.hEdgeFunc, nullptr);
        info.hEdgeFunc = edgeSelector(value);
        CImg page = makePage(4, 4, 8, 1, 0, randomBytes(16, 1));
        tagKDIIMAGEINFO k = Kdi::Rasto::toKdiInfo(infoOf(page));
        EXPECT_EQ(EdgeFuncStartEx(&k, &k, &info), -1);
        ReleaseEdgeFuncHandle(&info);
    }
    // A released kernel is not taken for a live one.
    tagEDGEINFO released = plainRequest(1, 3);
    // No other kernel is made between the release and the second use, because a new one could land
    // at the same address and make the old pointer look live again.
    void* stale = CreateEdgeFuncHandle(&released);
    ReleaseEdgeFuncHandle(&released);
    released.hEdgeFunc = stale;
    EXPECT_EQ(CreateEdgeFuncHandle(&released), nullptr);
    // Nor is a kernel object that no handle function handed out: releasing it
    // must not delete what its owner still holds.
    auto owned = std::make_unique<CEdgeFunc3>();
    tagEDGEINFO foreign = plainRequest(reinterpret_cast<uintptr_t>(owned.get()), 3);
    EXPECT_EQ(CreateEdgeFuncHandle(&foreign), nullptr);
    foreign.hEdgeFunc = owned.get();
    ReleaseEdgeFuncHandle(&foreign);
    EXPECT_EQ(foreign.hEdgeFunc, nullptr);

    tagEDGEINFO tooShort = plainRequest(1, 3);
    tooShort.ulSize = 15;
    EXPECT_EQ(CreateEdgeFuncHandle(&tooShort), nullptr);
    CImg page = makePage(4, 4, 8, 1, 0, randomBytes(16, 1));
    tagKDIIMAGEINFO k = Kdi::Rasto::toKdiInfo(infoOf(page));
    EXPECT_EQ(EdgeFuncEx(&k, &k, &tooShort), -1);
}

TEST(EdgeFamily, WhichKernelsHoldALine) {
    struct Case {
        uintptr_t selector;
        uint32_t level;
        int32_t spp;
        int32_t firstBandOf6;
    };
    // A kernel three lines high cannot finish the last line of a band, so 6 lines in give 5 out.
    // The window of level 1027 is wider but no higher, and holds one line as well.
    const Case cases[] = {
        {0, 1, 1, 6},                 // CEdgeFunc1 passes lines straight through
        {0, 3, 1, 5},   {5, 1, 3, 5}, // CEdgeFuncColorRGB1 holds a line but changes nothing
        {5, 516, 3, 5}, {0, 1027, 1, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstBandHeight(plainRequest(c.selector, c.level), c.spp, 6), c.firstBandOf6)
            << c.selector << "/" << c.level;

    // Holding a line does not imply changing one: both kernels must return the page exactly as it
    // came.
    for (uint32_t level : {1u, 516u}) {
        const auto px = randomBytes(6 * 5 * 3, 8);
        CImg page = makePage(6, 5, 8, 3, 0, px);
        EXPECT_EQ(runWhole(page, plainRequest(5, level)), px) << level;
    }
    // Level-2 plane kernels of a line-order page hold nothing either.
    CImg lineOrder = makePage(6, 6, 8, 3, 1, randomBytes(108, 9));
    tagKDIIMAGEINFO d = Kdi::Rasto::toKdiInfo(infoOf(lineOrder));
    tagKDIIMAGEINFO s = d;
    tagEDGEINFO plane2 = plainRequest(3, 2);
    ASSERT_EQ(EdgeFuncStartEx(&d, &s, &plane2), 0);
    EXPECT_EQ(d.lHeight, 6);
    ReleaseEdgeFuncHandle(&plane2);
}

TEST(EdgeFamily, LineOrderColourRefusesLevelsWithoutPlaneKernels) {
    const auto px = randomBytes(6 * 4 * 3, 10);
    CImg page = makePage(6, 4, 8, 3, 1, px);
    // Selector 3 yields a kernel whatever the level, as level 77 above shows, so the refusal of
    // level 6 comes at the start of the run.
    EXPECT_EQ(runWhole(page, plainRequest(3, 6)), px) << "the kernel does not start, the page stays";
}

TEST(EdgeFamily, SmoothingKernelsPullTowardTheNeighbours) {
    std::vector<uint8_t> px(5 * 5 * 3, 100);
    CImg flatPage = makePage(5, 5, 8, 3, 0, px);
    EXPECT_EQ(runWhole(flatPage, plainRequest(5, 513)), px);

    // A bright sample 180 in one channel: response 400 - 4 x 180 = -320 -> -40.
    px[12 * 3 + 1] = 180;
    CImg spot = makePage(5, 5, 8, 3, 0, px);
    const auto out = runWhole(spot, plainRequest(5, 513));
    // The response counts neighbours minus centre, so a bright sample gets a negative correction:
    // -320 / 8 = -40 and 180 - 40 = 140. The next check shows that the other channels take no
    // part.
    EXPECT_EQ(out[12 * 3 + 1], 140);
    EXPECT_EQ(out[12 * 3], 100);
}

TEST(EdgeFamily, FiveByThreeWindowWeighsTheCentreTwelve) {
    // CEdgeFuncMS3 (i when |i| > 30): a centre 110 on 100 gives 12 x 10 = 120.
    std::vector<uint8_t> px(7 * 5, 100);
    CImg flatPage = makePage(7, 5, 8, 1, 0, px);
    EXPECT_EQ(runWhole(flatPage, plainRequest(0, 1027)), px);
    // Row 2, column 3 is the middle of the page, so the window of five by three around it meets no
    // border. The centre becomes 110 + 120 = 230.
    px[2 * 7 + 3] = 110;
    CImg spot = makePage(7, 5, 8, 1, 0, px);
    const auto out = runWhole(spot, plainRequest(0, 1027));
    EXPECT_EQ(out[2 * 7 + 3], 230);
    EXPECT_EQ(out[2 * 7 + 2], 100) << "its response 2 x 10 = 20 is below the threshold";
}

TEST(EdgeFamily, LevelTableValues) {
    struct Case {
        EdgeLevelRule rule;
        int32_t i;
        int32_t value;
    };
    // Pairs such as 20 and 21 for kMS4 pin the threshold: a response equal to it gives 0.
    // Fractions are cut off, so 100 / 16 = 6.25 gives 6 and 2 / 16 gives 0.
    const Case cases[] = {
        {edge_rules::kFunc2, 200, 12},
        {edge_rules::kFunc2, 192, 0},
        {edge_rules::kFunc2, -300, -37},
        {edge_rules::kFunc6, 1000, 15},
        {edge_rules::kFunc9, -1000, -127},
        {edge_rules::kMS4, 21, 31},
        {edge_rules::kMS4, 20, 0},
        {edge_rules::kMSforGray5, 42, 31},
        {edge_rules::kAvgTh192Div8Th1Div16, 2, 0},
        {edge_rules::kAvgTh192Div8Th1Div16, 100, 6},
        {edge_rules::kMS5, 200, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edgeLevelValue(c.rule, c.i), c.value) << c.i;
}

TEST(EdgeOldInterface, TwelveByteRequestsCountLines) {
    tagEDGEINFO request{};
    request.ulSize = kEdgeInfoOldSize;
    request.ulLevel = 7;
    request.lLines = 9;
    // An unknown old type is not an error: it is turned into type 1 and, with no images given, the
    // count restarts at 0.
    EXPECT_EQ(EdgeFuncEx(nullptr, nullptr, &request), 0);
    EXPECT_EQ(request.ulLevel, 1u);
    EXPECT_EQ(request.lLines, 0);

    // Type 3 over bands of 4, 4 and 2 lines: the first band gives 3, the next keep their height.
    std::vector<uint8_t> px = randomBytes(8 * 10, 12);
    CImg page = makePage(8, 10, 8, 1, 0, px);
    Kdi::tagIMAGEINFO& info = infoOf(page);
    request.ulLevel = 3;
    tagKDIIMAGEINFO a = Kdi::Rasto::toKdiInfo(info);
    a.lHeight = 4;
    tagKDIIMAGEINFO as = a;
    EXPECT_EQ(EdgeFuncStartEx(&a, &as, &request), 0);
    EXPECT_EQ(a.lHeight, 3);
    // The count follows lines given out, not lines taken in: 3 after the first band, then 3 + 4 =
    // 7. The request must therefore pass unchanged from one band to the next.
    EXPECT_EQ(request.lLines, 3);
    tagKDIIMAGEINFO b = GetBand(Kdi::Rasto::toKdiInfo(info), 4, 4);
    tagKDIIMAGEINFO bs = b;
    EXPECT_EQ(EdgeFuncContEx(&b, &bs, &request), 0);
    EXPECT_EQ(b.lHeight, 4);
    EXPECT_EQ(request.lLines, 7);
    EXPECT_EQ(info.pImg[0], px[0]) << "the first line is copied";
    EXPECT_EQ(info.pImg[3 * 8], px[3 * 8]) << "the first pixel of a line is copied";

    // Pages of other layouts are left alone.
    const auto colour = randomBytes(4 * 4 * 3, 13);
    CImg pixelOrder = makePage(4, 4, 8, 3, 0, colour);
    tagKDIIMAGEINFO k = Kdi::Rasto::toKdiInfo(infoOf(pixelOrder));
    tagEDGEINFO old{};
    old.ulSize = kEdgeInfoOldSize;
    old.ulLevel = 3;
    EXPECT_EQ(EdgeFuncEx(&k, &k, &old), 0);
    EXPECT_EQ(bytesOf(pixelOrder), colour);
}
