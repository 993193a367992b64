// Accuracy of finding the document: A4 and A5 sheets at 200, 300 and 600
// dpi, turned from -10 to +10 degrees in half-degree steps and placed at
// several offsets, in three modes:
// - one-sided on a realistic belt (light gray with noise, only a little
//   darker than the paper, soft shadows at the leading and trailing edges),
//   as the scanner's JPEG stream, band by band, through FilterSimplex; the
//   same with a faint lead-edge shadow, with a faint one along only part of
//   the edge, and with no shadow at all;
// - two-sided: the front as above and the back as the back sensor sees the
//   sheet (mirrored, 8.5 mm earlier, the strong shadow at the trailing edge),
//   as the scanner's two-sided stream through FilterDuplex; both sides count;
// - over a black background, through the detection entry (kind 13) in bands,
//   since the pipeline never asks for that mode.
// The corners and slants found are compared with the sheet's exact ones.
//
// Usage: accuracy_detect4points [--quick] [--mode simplex|faint|partial|noshadow|duplex|black] [--dpi N]
//        [--seed N] [--csv FILE] [--threads N]
// --seed runs the one page of the grid with that seed (as the worst pages and
// the CSV name them; the quick grid numbers its pages apart, so give --quick
// with a seed it named), for a closer look.

#include "BeltLooks.h"
#include "BeltScene.h"
#include "JpegStreamBuilder.h"
#include "OneSideDetect.h"
#include "frame/IPBase.h"
#include "frame/Img.h"
#include "geometry/KdiIp/DetectSlantAndSizeEx.h"
#include "pipeline/RastoQXT72.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;

constexpr double kPi = 3.14159265358979323846;
// What the scanner codes its pages with, and how many parts the data source
// hands a page's stream over in.
constexpr int kJpegQuality = 85;
constexpr int kStreamParts = 6;
// A page with a corner farther off than this is counted as missed.
constexpr double kFarMm = 2.0;
// A page whose found outline lies farther inside the sheet than this is
// counted as cropped into.
constexpr double kCutMm = 1.0;

enum class Mode { Simplex, Faint, Partial, NoShadow, Duplex, Black };

const char* modeName(Mode m) {
    switch (m) {
    case Mode::Simplex:
        return "simplex";
    case Mode::Faint:
        return "faint";
    case Mode::Partial:
        return "partial";
    case Mode::NoShadow:
        return "noshadow";
    case Mode::Duplex:
        return "duplex";
    case Mode::Black:
        break;
    }
    return "black";
}

bench_belt::LeadShadow leadShadowOf(Mode m) {
    using bench_belt::LeadShadow;
    return m == Mode::Faint      ? LeadShadow::Faint
           : m == Mode::Partial  ? LeadShadow::Partial
           : m == Mode::NoShadow ? LeadShadow::None
                                 : LeadShadow::Deep;
}

struct Case {
    Mode mode;
    const char* paper;
    double widthMm, lengthMm;
    int dpi;
    double skew;
    double leftMm, topMm;
    uint32_t seed;
};

// One side's result.
struct Outcome {
    Case c;
    bool back = false;
    int result = 0;
    double slantError = 0;      // degrees
    double cornerError[4] = {}; // mm
    bool slantDropped = false;  // reported (1, 0) for a turned sheet
    double cutMm = 0;           // how far the found outline lies inside the sheet
};

using bench_belt::lookFor;
using bench_belt::unit;

double slantDegrees(Kdi::tagPOINT s) {
    return s.x >= s.y ? std::atan2(s.y, s.x) * 180 / kPi : -std::atan2(s.x, s.y) * 180 / kPi;
}

// The raw stream of one part of the page, as the data source hands it over.
CImg streamPart(const std::vector<uint8_t>& stream, size_t from, size_t size, const qxsim::BeltScan& scan) {
    CImg raw;
    if (raw.createJpg(scan.width, 8, 1, scan.xdpi, scan.ydpi, uint32_t(size)))
        std::memcpy(static_cast<Kdi::tagIMAGEINFO*>(raw)->pImg, stream.data() + from, size);
    return raw;
}

Kdi::tagIMAGEINFO description(const qxsim::BeltScan& scan, uint32_t order) {
    Kdi::tagIMAGEINFO i{};
    i.ulSize = Kdi::kImageInfoSize;
    i.lWidth = scan.width;
    i.lHeight = scan.lines;
    i.lBps = 8;
    i.lSpp = 1;
    i.ulRGBOrder = order;
    i.lXResolution = scan.xdpi;
    i.lYResolution = scan.ydpi;
    return i;
}

// The results of one side against the sheet's corners; lineShift is taken
// off the true lines first (the front of a two-sided page loses the lines
// between the sensors).
Outcome judge(const Case& c, bool back, int result, const Kdi::tagPOINT found[4], Kdi::tagPOINT slant,
              const qxsim::SheetCorners& truth, double skew, double lineShift) {
    Outcome out{c, back, result};
    out.slantError = std::abs(slantDegrees(slant) - skew);
    out.slantDropped = slant.x == 1 && slant.y == 0 && skew != 0;
    const qxsim::ScenePoint want[4] = {truth.leftTop, truth.rightTop, truth.leftBottom, truth.rightBottom};
    for (int k = 0; k < 4; ++k)
        out.cornerError[k] =
            std::hypot(found[k].x - want[k].x, found[k].y - (want[k].y - lineShift)) * 25.4 / c.dpi;
    // Each found corner against the sheet's four sides, in the outline's
    // order; positive inside.
    const qxsim::ScenePoint ring[4] = {truth.leftTop, truth.rightTop, truth.rightBottom, truth.leftBottom};
    for (int k = 0; k < 4; ++k) {
        double inside = 1e9;
        for (int e = 0; e < 4; ++e) {
            const qxsim::ScenePoint a = ring[e], b = ring[(e + 1) % 4];
            const double ex = b.x - a.x, ey = b.y - a.y;
            const double px = found[k].x - a.x, py = found[k].y - (a.y - lineShift);
            inside = std::min(inside, (ex * py - ey * px) / std::hypot(ex, ey));
        }
        out.cutMm = std::max(out.cutMm, inside * 25.4 / c.dpi);
    }
    return out;
}

// The four-point record as the data source fills it: the sheet's length
// along the feed and the margins before and after it, no trimming.
tagDETECT4POINTSINFO measured(const qxsim::SheetCorners& truth, int lines) {
    tagDETECT4POINTSINFO points{};
    points.ulSize = kDetect4PointsInfoSize;
    const double top = std::min(truth.leftTop.y, truth.rightTop.y);
    const double bottom = std::max(truth.leftBottom.y, truth.rightBottom.y);
    points.Size = {0, int32_t(bottom - top)};
    points.lTopMargin = int32_t(std::max(top, 0.0));
    points.lBottomMargin = int32_t(lines - bottom);
    return points;
}

struct Placed {
    qxsim::SheetOnBelt sheet;
    qxsim::BeltScan scan;
};

Placed place(const Case& c) {
    Placed p;
    p.sheet.widthMm = c.widthMm;
    p.sheet.lengthMm = c.lengthMm;
    p.sheet.skewDegrees = c.skew;
    p.sheet.seed = c.seed;
    const double bottomMm = 8 + 7 * unit(c.seed, 10);
    const double rightMm = 5 + 10 * unit(c.seed, 11);
    p.scan = qxsim::scanAround(p.sheet, c.leftMm, c.topMm, rightMm, bottomMm, c.dpi, c.dpi);
    // Whole blocks of the JPEG coder for the two-sided stream.
    p.scan.width = (p.scan.width + 15) / 16 * 16;
    p.scan.lines = (p.scan.lines + 15) / 16 * 16;
    return p;
}

std::vector<Outcome> runSimplex(void* rasto, const Case& c) {
    const Placed p = place(c);
    const qxsim::BeltScan& scan = p.scan;
    const std::vector<uint8_t> pixels =
        qxsim::renderOnBelt(p.sheet, lookFor(c.seed, leadShadowOf(c.mode)), scan);
    const qxsim::SheetCorners truth = qxsim::sheetCorners(p.sheet, scan);
    const std::vector<uint8_t> stream =
        qxsim::buildSimplexJpeg({pixels.data(), scan.width, scan.lines, 0, 1, scan.xdpi}, kJpegQuality, 1);
    tagDETECT4POINTSINFO points = measured(truth, scan.lines);
    tagFILTERSIMPLEXINFO info{};
    info.ulSize = kFilterSimplexInfoSize;
    info.InputImageInfo = description(scan, Kdi::kOrderJpeg);
    info.OutputImageInfo = description(scan, 0);
    info.NormalFilterInfo.ulSize = kNormalFilterInfoSize80;
    info.SpecialFilterInfo.ulSize = kSpecialFilterInfoSize;
    info.SpecialFilterInfo.pDetect4PointsInfo = &points;

    const size_t step = stream.size() / kStreamParts + 1;
    CImg page;
    int result = 0;
    for (size_t at = 0; result == 0 && at < stream.size(); at += step) {
        CImg part = streamPart(stream, at, std::min(step, stream.size() - at), scan);
        const bool last = at + step >= stream.size();
        result = at == 0 ? FilterSimplexFirst(rasto, page, part, &info)
                 : last  ? FilterSimplexLast(rasto, page, part, &info)
                         : FilterSimplexMiddle(rasto, page, part, &info);
    }
    const Kdi::tagPOINT found[4] = {points.LeftTop, points.RightTop, points.LeftBottom, points.RightBottom};
    return {judge(c, false, result, found, points.vectorSlant, truth, c.skew, 0)};
}

std::vector<Outcome> runDuplex(void* rasto, const Case& c) {
    const Placed p = place(c);
    const qxsim::BeltScan& scan = p.scan;
    const int offset = qxsim::sensorOffsetLines(scan.ydpi);
    qxsim::BeltLook look = lookFor(c.seed);
    // The two-sided filter averages two lines: the scanner's shadow lines are that wide.
    look.leadShadowCoreMm += 0.15;
    const qxsim::SheetOnBelt backSheet = qxsim::backOf(p.sheet, scan, offset, qxsim::SheetContent::Text);
    const std::vector<uint8_t> front = qxsim::renderOnBelt(p.sheet, look, scan);
    const std::vector<uint8_t> back = qxsim::renderOnBelt(backSheet, qxsim::backLook(look), scan);
    const qxsim::SheetCorners frontTruth = qxsim::sheetCorners(p.sheet, scan);
    const qxsim::SheetCorners backTruth = qxsim::sheetCorners(backSheet, scan);
    const std::vector<uint8_t> stream =
        qxsim::buildDuplexJpeg({front.data(), scan.width, scan.lines, 0, 1, scan.xdpi},
                               {back.data(), scan.width, scan.lines, 0, 1, scan.xdpi}, kJpegQuality);
    tagDETECT4POINTSINFO frontPoints = measured(frontTruth, scan.lines);
    tagDETECT4POINTSINFO backPoints = measured(backTruth, scan.lines);
    tagFILTERDUPLEXINFO info{};
    info.ulSize = kFilterDuplexInfoSize;
    qxsim::BeltScan twice = scan;
    twice.width = 2 * scan.width;
    info.InputImageInfo = description(scan, Kdi::kOrderJpeg);
    info.OutputImageInfo = description(scan, 0);
    info.OutputImageInfo.lHeight = scan.lines + offset;
    info.FrontNormalFilterInfo.ulSize = info.BackNormalFilterInfo.ulSize = kNormalFilterInfoSize80;
    info.FrontSpecialFilterInfo.ulSize = info.BackSpecialFilterInfo.ulSize = kSpecialFilterInfoSize;
    info.FrontSpecialFilterInfo.pDetect4PointsInfo = &frontPoints;
    info.BackSpecialFilterInfo.pDetect4PointsInfo = &backPoints;

    const size_t step = stream.size() / kStreamParts + 1;
    CImg outFront, outBack;
    int result = 0;
    for (size_t at = 0; result == 0 && at < stream.size(); at += step) {
        CImg part = streamPart(stream, at, std::min(step, stream.size() - at), twice);
        const bool last = at + step >= stream.size();
        result = at == 0 ? FilterDuplexFirst(rasto, outFront, outBack, part, &info)
                 : last  ? FilterDuplexLast(rasto, outFront, outBack, part, &info)
                         : FilterDuplexMiddle(rasto, outFront, outBack, part, &info);
    }
    const Kdi::tagPOINT f[4] = {frontPoints.LeftTop, frontPoints.RightTop, frontPoints.LeftBottom,
                                frontPoints.RightBottom};
    const Kdi::tagPOINT b[4] = {backPoints.LeftTop, backPoints.RightTop, backPoints.LeftBottom,
                                backPoints.RightBottom};
    return {judge(c, false, result, f, frontPoints.vectorSlant, frontTruth, c.skew, -offset),
            judge(c, true, result, b, backPoints.vectorSlant, backTruth, -c.skew, 0)};
}

std::vector<Outcome> runBlack(const Case& c) {
    const Placed p = place(c);
    const qxsim::BeltScan& scan = p.scan;
    qxsim::BeltLook look = qxsim::blackBackgroundLook();
    look.seed = c.seed;
    look.beltLevel = 10 + 20 * unit(c.seed, 1);
    const std::vector<uint8_t> pixels = qxsim::renderOnBelt(p.sheet, look, scan);
    const qxsim::SheetCorners truth = qxsim::sheetCorners(p.sheet, scan);

    int result = 0;
    const tagDETECTSLANTSIZEEX_ONERADIATE_EX request =
        bench_detect::oneSide(pixels.data(), scan.width, scan.lines, scan.xdpi, scan.ydpi, true, result);
    const Kdi::tagPOINT found[4] = {request.leftTop, request.rightTop, request.leftBottom,
                                    request.rightBottom};
    return {judge(c, false, result, found, request.slantVector, truth, c.skew, 0)};
}

std::vector<Outcome> run(void* rasto, const Case& c) {
    switch (c.mode) {
    case Mode::Duplex:
        return runDuplex(rasto, c);
    case Mode::Black:
        return runBlack(c);
    case Mode::Simplex:
    case Mode::Faint:
    case Mode::Partial:
    case Mode::NoShadow:
        break;
    }
    return runSimplex(rasto, c);
}

struct Summary {
    std::vector<double> slant, corner;
    int failures = 0, dropped = 0, far = 0, cut = 0;
    void add(const Outcome& o) {
        if (o.result != 0)
            ++failures;
        if (o.slantDropped)
            ++dropped;
        slant.push_back(o.slantError);
        corner.insert(corner.end(), o.cornerError, o.cornerError + 4);
        if (*std::max_element(o.cornerError, o.cornerError + 4) > kFarMm)
            ++far;
        if (o.cutMm > kCutMm)
            ++cut;
    }
};

double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / double(v.size());
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - 1);
    return v[i];
}

void printRow(const char* label, const Summary& s) {
    std::printf("%-22s %5zu %4d %4d %4d %4d | %7.4f %7.4f %7.4f | %6.3f %6.3f %6.3f\n", label, s.slant.size(),
                s.failures, s.dropped, s.far, s.cut, mean(s.slant), percentile(s.slant, 0.95),
                s.slant.empty() ? 0.0 : *std::max_element(s.slant.begin(), s.slant.end()), mean(s.corner),
                percentile(s.corner, 0.95),
                s.corner.empty() ? 0.0 : *std::max_element(s.corner.begin(), s.corner.end()));
}

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    const char* csv = nullptr;
    const char* only = nullptr;
    int onlyDpi = 0;
    long onlySeed = 0;
    unsigned threads = std::max(1u, std::min(3u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--csv") == 0 && i + 1 < argc)
            csv = argv[++i];
        else if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--dpi") == 0 && i + 1 < argc)
            onlyDpi = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            onlySeed = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = unsigned(std::max(1, std::atoi(argv[++i])));
    }

    struct Paper {
        const char* name;
        double w, l;
    };
    const Paper papers[] = {{"A4", 210, 297}, {"A5", 148, 210}};
    const int dpis[] = {200, 300, 600};
    // Left and top margins of the turned sheet in the scan, mm.
    const double offsets[][2] = {{5, 5}, {12, 15}, {25, 9}};
    std::vector<Case> cases;
    const Mode modes[] = {Mode::Simplex,  Mode::Faint,  Mode::Partial,
                          Mode::NoShadow, Mode::Duplex, Mode::Black};
    for (Mode m : modes) {
        if (only != nullptr && std::strcmp(only, modeName(m)) != 0)
            continue;
        // The same pages in every mode.
        uint32_t seed = 1;
        for (const Paper& p : papers)
            for (int dpi : dpis)
                for (int step = -20; step <= 20; step += quick ? 5 : 1)
                    for (const auto& o : offsets) {
                        // Seeds stay those of the whole grid whatever is left out.
                        const uint32_t pageSeed = seed++;
                        if ((onlyDpi == 0 || dpi == onlyDpi) && (onlySeed == 0 || pageSeed == onlySeed))
                            cases.push_back({m, p.name, p.w, p.l, dpi, step * 0.5, o[0], o[1], pageSeed});
                    }
    }

    std::vector<std::vector<Outcome>> results(cases.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    // One pipeline object per thread: a pipeline keeps the state of its page.
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            void* rasto = createRasto();
            for (size_t i = next++; rasto != nullptr && i < cases.size(); i = next++)
                results[i] = run(rasto, cases[i]);
            deleteRasto(rasto);
        });
    for (auto& t : pool)
        t.join();

    std::vector<Outcome> outcomes;
    for (const auto& r : results)
        outcomes.insert(outcomes.end(), r.begin(), r.end());

    std::printf("Four-point detection: %zu sides of %zu pages\n", outcomes.size(), cases.size());
    std::printf("%-22s %5s %4s %4s %4s %4s | %-23s | %-20s\n", "", "sides", "fail", "drop", "far", "cut",
                "slant error (deg)", "corner error (mm)");
    std::printf("%-22s %5s %4s %4s %4s %4s | %7s %7s %7s | %6s %6s %6s\n", "group", "", "", "", "", "",
                "mean", "p95", "max", "mean", "p95", "max");
    for (Mode m : modes) {
        Summary all;
        for (const Outcome& o : outcomes)
            if (o.c.mode == m)
                all.add(o);
        if (all.slant.empty())
            continue;
        for (const Paper& p : papers)
            for (int dpi : dpis) {
                Summary s;
                for (const Outcome& o : outcomes)
                    if (o.c.mode == m && o.c.dpi == dpi && std::strcmp(o.c.paper, p.name) == 0)
                        s.add(o);
                if (s.slant.empty())
                    continue;
                const std::string label =
                    std::string(modeName(m)) + " " + p.name + " " + std::to_string(dpi) + " dpi";
                printRow(label.c_str(), s);
            }
        printRow((std::string(modeName(m)) + " all").c_str(), all);
    }
    std::printf("(fail: the filter or the detection did not answer 0; drop: no slant reported for a turned "
                "sheet; far: "
                "a corner more than %.0f mm off; cut: the outline found more than %.0f mm inside the sheet; "
                "corner errors "
                "over all four corners; two-sided pages count both sides)\n",
                kFarMm, kCutMm);

    // The worst pages, for a look at what went wrong.
    std::vector<const Outcome*> worst;
    for (const Outcome& o : outcomes)
        worst.push_back(&o);
    std::sort(worst.begin(), worst.end(), [](const Outcome* a, const Outcome* b) {
        return *std::max_element(a->cornerError, a->cornerError + 4) >
               *std::max_element(b->cornerError, b->cornerError + 4);
    });
    std::printf("worst corners:\n");
    for (size_t i = 0; i < std::min<size_t>(8, worst.size()); ++i) {
        const Outcome& o = *worst[i];
        std::printf(
            "  %s%s %s %d dpi skew %+.1f offset %.0f,%.0f mm (seed %u): corners %.2f %.2f %.2f %.2f mm, "
            "slant error %.4f\n",
            modeName(o.c.mode), o.back ? " back" : "", o.c.paper, o.c.dpi, o.c.skew, o.c.leftMm, o.c.topMm,
            o.c.seed, o.cornerError[0], o.cornerError[1], o.cornerError[2], o.cornerError[3], o.slantError);
    }

    if (csv != nullptr) {
        std::FILE* f = std::fopen(csv, "w");
        if (f == nullptr) {
            std::perror(csv);
            return 1;
        }
        std::fprintf(f,
                     "mode,side,paper,dpi,skew,left_mm,top_mm,seed,result,slant_error_deg,lt_mm,rt_mm,lb_mm,"
                     "rb_mm,cut_mm\n");
        for (const Outcome& o : outcomes)
            std::fprintf(f, "%s,%s,%s,%d,%.1f,%.0f,%.0f,%u,%d,%.5f,%.4f,%.4f,%.4f,%.4f,%.3f\n",
                         modeName(o.c.mode), o.back ? "back" : "front", o.c.paper, o.c.dpi, o.c.skew,
                         o.c.leftMm, o.c.topMm, o.c.seed, o.result, o.slantError, o.cornerError[0],
                         o.cornerError[1], o.cornerError[2], o.cornerError[3], o.cutMm);
        std::fclose(f);
    }
    return 0;
}
