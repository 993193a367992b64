// Our page pipeline beside what a user without it would run on the same
// pages. A generated stack of 20 two-sided A4 300 dpi colour sheets (turned
// 0 to 5 degrees either way, moved about on the belt, every fourth back blank)
// goes through:
// - our pipeline with the data source's default settings (black and white,
//   find the document, deskew, crop, shadow removal, edge emphasis 3,
//   blank skip), the records filled as the data source fills them, one
//   two-sided stream a sheet through FilterDuplex;
// - the same in colour;
// - a generic driver's one-sided JPEG files through djpeg, unpaper (deskew,
//   mask and border, its noise and gray filters clearing empty pages) and
//   ImageMagick (sharpen, threshold, mean for the blank test), each a process
//   of its own as a script would run them;
// - an OpenCV program: decode, deskew by minAreaRect of the thresholded
//   page, warpAffine, crop, filter2D, threshold; in black and white and on
//   the driver's one-sided colour files in colour;
// - the same steps tuned (buffers kept across sides, the page found on a
//   reduced copy, one warp into the cropped size), in both modes.
// Each chain runs alone in a child process, so that its CPU time and peak
// resident memory are its own; pin the run to one core. Every chain gets the
// same sheets. The table gives sides per CPU second (without the chain's
// start-up, which has a column of its own), peak memory, the corner error
// against the sheets' exact corners and the blank backs found.
//
// Usage: compare_chains [--sheets N] [--csv FILE] [--keep DIR]
//        [--only CHAIN[,CHAIN...]] [--digest 1]
// --keep leaves the stack and each chain's answers (with --digest, a digest
// of every finished page, to compare two builds) in DIR.

#include "BeltLooks.h"
#include "BeltScene.h"
#include "ChainStack.h"
#include "DefaultScan.h"
#include "JpegStreamBuilder.h"
#include "PageRecords.h"
#include "frame/Img.h"
#include "pipeline/RastoQXT72.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;
namespace fs = std::filesystem;
using namespace chains;
using Clock = std::chrono::steady_clock;

constexpr double kMmPerInch = 25.4;
constexpr int kDpi = 300;
constexpr int kSheets = 20;
constexpr int kJpegQuality = 85;
// The scan: a belt wide and long enough for an A4 sheet turned by 5 degrees
// and moved 8 mm aside, in whole blocks of the JPEG coder.
constexpr int kScanWidth = 3024; // 256 mm
constexpr int kScanLines = 4064; // 344 mm
constexpr int kUnitsPerPixel = 1200 / kDpi;
constexpr int32_t kSensorOffsetUm = -8500;
// Sense of unpaper's reported turn in the scan's coordinates (rows down).
constexpr double kUnpaperTurn = 1;

using bench_belt::unit;

qxsim::BeltScan scanArea() {
    qxsim::BeltScan scan;
    scan.xdpi = scan.ydpi = kDpi;
    scan.width = kScanWidth;
    scan.lines = kScanLines;
    scan.components = 3;
    return scan;
}

// One sheet of the stack: where it lies, what it shows, and its exact corners.
struct SheetPlan {
    qxsim::SheetOnBelt front, back;
    qxsim::BeltLook look;
    bool blankBack = false;
    qxsim::SheetCorners frontTruth, backTruth;
};

SheetPlan planSheet(int index) {
    const uint32_t seed = uint32_t(index + 1);
    const qxsim::BeltScan scan = scanArea();
    SheetPlan s;
    static const qxsim::SheetContent kFronts[] = {qxsim::SheetContent::Text, qxsim::SheetContent::Photo,
                                                  qxsim::SheetContent::Rules, qxsim::SheetContent::Text};
    s.front.widthMm = 210;
    s.front.lengthMm = 297;
    s.front.skewDegrees = (index % 2 == 0 ? 1 : -1) * 5.0 * unit(seed, 20);
    s.front.content = kFronts[index % 4];
    s.front.seed = seed * 7;
    const double t = s.front.skewDegrees * M_PI / 180;
    const double hy = 105 * std::abs(std::sin(t)) + 148.5 * std::cos(t);
    s.front.centreXMm = kScanWidth * kMmPerInch / kDpi / 2 + 16 * (unit(seed, 21) - 0.5);
    s.front.centreYMm = 12 + 6 * unit(seed, 22) + hy;
    s.blankBack = index % 4 == 3;
    s.back = qxsim::backOf(s.front, scan, qxsim::sensorOffsetLines(kDpi),
                           s.blankBack ? qxsim::SheetContent::Blank : qxsim::SheetContent::Text);
    // The two-sided filter averages two lines: the shadow lines are that wide.
    s.look = bench_belt::lookFor(seed);
    s.look.leadShadowCoreMm += 0.15;
    s.frontTruth = qxsim::sheetCorners(s.front, scan);
    s.backTruth = qxsim::sheetCorners(s.back, scan);
    return s;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// The stack as the scanner sends it (one two-sided stream a sheet, colour
// and gray: the data source asks for gray when the pages are to be black and
// white) and as a generic driver saves it (one baseline JPEG a side, gray
// and colour).
bool makeStack(const fs::path& dir, int sheets) {
    for (int i = 0; i < sheets; ++i) {
        const SheetPlan s = planSheet(i);
        for (int components : {3, 1}) {
            qxsim::BeltScan scan = scanArea();
            scan.components = components;
            const std::vector<uint8_t> front = qxsim::renderOnBelt(s.front, s.look, scan);
            const std::vector<uint8_t> back = qxsim::renderOnBelt(s.back, qxsim::backLook(s.look), scan);
            const qxsim::SidePixels f{front.data(), scan.width, scan.lines, 0, components, kDpi};
            const qxsim::SidePixels b{back.data(), scan.width, scan.lines, 0, components, kDpi};
            const std::string d = dir.string();
            if (!writeFile(sheetFile(d, i, components == 3 ? "duplex" : "duplex-gray"),
                           qxsim::buildDuplexJpeg(f, b, kJpegQuality)))
                return false;
            const bool gray = components == 1;
            if (!writeFile(sheetFile(d, i, gray ? "front" : "front-colour"),
                           qxsim::buildSimplexJpeg(f, kJpegQuality, 0)) ||
                !writeFile(sheetFile(d, i, gray ? "back" : "back-colour"),
                           qxsim::buildSimplexJpeg(b, kJpegQuality, 0)))
                return false;
        }
    }
    return true;
}

// --- our pipeline ------------------------------------------------------------------

// The page information the scanner reports for a sheet: its extent along
// the feed and the belt before and after it, 1/1200 inch.
SPageContext pageContext(const SheetPlan& s) {
    const qxsim::SheetCorners& c = s.frontTruth;
    const int top = int(std::floor(std::min({c.leftTop.y, c.rightTop.y, c.leftBottom.y, c.rightBottom.y})));
    const int bottom = int(std::ceil(std::max({c.leftTop.y, c.rightTop.y, c.leftBottom.y, c.rightBottom.y})));
    SPageContext context;
    context.maxWidth = kScanWidth * kUnitsPerPixel;
    context.maxLength = kScanLines * kUnitsPerPixel;
    context.pageInfo1 = (bottom - top) * kUnitsPerPixel;
    context.pageInfo3[1] = top * kUnitsPerPixel;
    context.pageInfo3[3] = (kScanLines - bottom) * kUnitsPerPixel;
    return context;
}

int runOurs(const fs::path& dir, int sheets, bool colour) {
    setOffset(kSensorOffsetUm);
    printStartup();
    for (int i = 0; i < sheets; ++i) {
        const SheetPlan s = planSheet(i);
        const SPageContext context = pageContext(s);
        tagScanParam p = bench_scan::defaultScan(colour);
        // As the image thread does once the page information is in.
        p.scanLines = context.pageInfo1 * p.scanYResolution / 1200;
        p.pageHeight = context.pageInfo1 * p.resolution / 1200;
        SPageRecords records;
        records.Build(p, context, true);

        const std::vector<uint8_t> stream =
            readFile(sheetFile(dir.string(), i, colour ? "duplex" : "duplex-gray"));
        CImg raw, front, back;
        if (stream.empty() ||
            !raw.createJpg(2 * kScanWidth, 8, colour ? 3 : 1, kDpi, kDpi, uint32_t(stream.size())))
            return 1;
        std::memcpy(static_cast<Kdi::tagIMAGEINFO*>(raw)->pImg, stream.data(), stream.size());
        const int result = FilterDuplex(front, back, raw, &records.duplex);
        if (result != 0) {
            std::fprintf(stderr, "sheet %d: the pipeline answered %d\n", i, result);
            return 1;
        }
        // A digest of each finished side (with --digest, outside the timing
        // runs), so that builds can be compared for identical pages.
        for (const CImg* page : {&front, &back}) {
            if (std::getenv("QX_CHAINS_DIGEST") == nullptr)
                break;
            const Kdi::tagIMAGEINFO& o = *static_cast<const Kdi::tagIMAGEINFO*>(*page);
            uint64_t h = 1469598103934665603ull;
            for (uint32_t k = 0; o.pImg != nullptr && k < o.tImageSize; ++k)
                h = (h ^ o.pImg[k]) * 1099511628211ull;
            std::printf("page %d %s %dx%d %d %016llx\n", i, page == &front ? "front" : "back", o.lWidth,
                        o.lHeight, o.lBps * o.lSpp, static_cast<unsigned long long>(h));
        }
        for (int side = 0; side < 2; ++side) {
            const tagDETECT4POINTSINFO& d = records.side[side].corners;
            SideResult r;
            r.sheet = i;
            r.back = side == 1;
            r.blank = records.side[side].blank.bBlankPage != 0;
            r.found = true;
            const Kdi::tagPOINT pts[4] = {d.LeftTop, d.RightTop, d.LeftBottom, d.RightBottom};
            for (int k = 0; k < 4; ++k) {
                r.x[k] = pts[k].x;
                // The front of a two-sided page loses the lines between the sensors.
                r.y[k] = pts[k].y - (side == 0 ? qxsim::sensorOffsetLines(kDpi) : 0);
            }
            printSide(r);
        }
    }
    return 0;
}

// --- the outside tools -------------------------------------------------------------

// Runs a program to its end with its output to `out` (or thrown away);
// answers its exit status.
int runProgram(const std::vector<std::string>& args, const std::string& out = {}) {
    std::fflush(stdout); // or the child would write what is buffered once more
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const char* target = out.empty() ? "/dev/null" : out.c_str();
        FILE* f = std::freopen(target, "w", stdout);
        (void)f;
        if (std::freopen("/dev/null", "w", stderr) == nullptr)
            _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ImageMagick under its Debian name first: a plain "convert" on the path may
// be something else.
std::string imageMagick() {
    for (const char* c : {"/usr/bin/convert-im6.q16", "/usr/bin/convert-im7.q16", "/usr/bin/convert"})
        if (access(c, X_OK) == 0)
            return c;
    return "convert";
}

// unpaper's verbose report gives the angle (radians) it turned the page by
// about a centre, the mask it found on the turned page, how far it moved
// that mask to the middle and the outer border it kept there: the page it
// cut out is the mask within the border, turned back.
bool unpaperCorners(const std::string& report, SideResult& r) {
    double angle = 0, cx = kScanWidth / 2.0, cy = kScanLines / 2.0;
    int mask[4] = {0, 0, kScanWidth - 1, kScanLines - 1};
    int shiftX = 0, shiftY = 0;
    int border[4] = {0, 0, 0, 0};
    bool haveMask = false;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        int px, py, m[4], dx, dy;
        double a;
        if (std::sscanf(line.c_str(), "rotate (%d,%d): %lf", &px, &py, &a) == 3) {
            angle = a;
            cx = px;
            cy = py;
        } else if (std::sscanf(line.c_str(), "auto-masking (%d,%d): %d,%d,%d,%d", &px, &py, &m[0], &m[1],
                               &m[2], &m[3]) == 6 &&
                   line.find("invalid") == std::string::npos) {
            std::copy(m, m + 4, mask);
            haveMask = true;
        } else if (std::sscanf(line.c_str(), "centering mask [%d,%d,%d,%d] (%d,%d): %d, %d", &m[0], &m[1],
                               &m[2], &m[3], &px, &py, &dx, &dy) == 8) {
            shiftX = dx;
            shiftY = dy;
        } else {
            std::sscanf(line.c_str(), "border detected: (%d,%d,%d,%d)", &border[0], &border[1], &border[2],
                        &border[3]);
        }
    }
    if (!haveMask)
        return false;
    // The border in the turned page's own coordinates, before the centring.
    const double left = std::max<double>(mask[0], border[0] - shiftX);
    const double top = std::max<double>(mask[1], border[1] - shiftY);
    const double right = std::min<double>(mask[2] + 1, kScanWidth - border[2] - shiftX);
    const double bottom = std::min<double>(mask[3] + 1, kScanLines - border[3] - shiftY);
    const double c = std::cos(angle), s = std::sin(angle);
    const double xs[4] = {left, right, left, right};
    const double ys[4] = {top, top, bottom, bottom};
    for (int k = 0; k < 4; ++k) {
        const double dx = xs[k] - cx, dy = ys[k] - cy;
        r.x[k] = cx + c * dx - kUnpaperTurn * s * dy;
        r.y[k] = cy + kUnpaperTurn * s * dx + c * dy;
    }
    r.found = true;
    return true;
}

int runTools(const fs::path& dir, int sheets) {
    const std::string convert = imageMagick();
    const fs::path scratch = dir / "tools";
    fs::create_directories(scratch);
    const std::string ppm = (scratch / "side.ppm").string(), cleaned = (scratch / "cleaned.ppm").string(),
                      pbm = (scratch / "page.pbm").string(), report = (scratch / "report.txt").string(),
                      mean = (scratch / "mean.txt").string();
    // Its programs start once a side: that is in the sides' figure.
    printStartup();
    for (int i = 0; i < sheets; ++i)
        for (int side = 0; side < 2; ++side) {
            const std::string jpeg = sheetFile(dir.string(), i, side == 0 ? "front" : "back");
            SideResult r;
            r.sheet = i;
            r.back = side == 1;
            if (runProgram({"djpeg", "-pnm", "-outfile", ppm, jpeg}) != 0)
                return 1;
            if (runProgram({"unpaper", "-v", "--overwrite", "--dpi", "300", ppm, cleaned}, report) != 0)
                return 1;
            unpaperCorners(readText(report), r);
            if (runProgram({convert, cleaned, "-colorspace", "Gray", "-sharpen", "0x1", "-threshold", "50%",
                            "-write", pbm, "-format", "%[fx:mean]", "info:"},
                           mean) != 0)
                return 1;
            r.blank = 1.0 - std::atof(readText(mean).c_str()) < kOutsideBlankShare;
            printSide(r);
        }
    return 0;
}

// --- the table ---------------------------------------------------------------------

struct Chain {
    const char* name;
    const char* label;
    bool colour;
    // A program of its own beside this one, with its mode argument; null: this program.
    const char* program;
    const char* mode;
};
// Black and white first, then colour, so that the chart sets colour beside colour.
const Chain kChains[] = {
    {"ours-bw", "our pipeline, defaults (b/w)", false, nullptr, nullptr},
    {"opencv-tuned-bw", "tuned OpenCV program (b/w)", false, "compare_chains_opencv_tuned", "bw"},
    {"opencv", "OpenCV program (b/w)", false, "compare_chains_opencv", nullptr},
    {"tools", "djpeg + unpaper + ImageMagick (b/w)", false, nullptr, nullptr},
    {"ours-colour", "our pipeline, colour", true, nullptr, nullptr},
    {"opencv-tuned-colour", "tuned OpenCV program, colour", true, "compare_chains_opencv_tuned", "colour"},
    {"opencv-colour", "OpenCV program, colour", true, "compare_chains_opencv", "colour"},
};

struct ChainFigures {
    const Chain* chain = nullptr;
    int sides = 0;
    double cpu = 0, startup = 0, wall = 0, peakMiB = 0;
    double cornerMean = 0, cornerMax = 0;
    int missed = 0, blankRight = 0, blankWrong = 0, blankMissed = 0;
    bool failed = false;
};

// The four corners found against the four true ones, in whichever order of
// the rectangle's corners fits best (a chain may name them differently), mm.
std::array<double, 4> cornerErrors(const SideResult& r, const qxsim::SheetCorners& truth) {
    const qxsim::ScenePoint want[4] = {truth.leftTop, truth.rightTop, truth.rightBottom, truth.leftBottom};
    // The found corners in the same order round the rectangle.
    const int order[4] = {0, 1, 3, 2};
    std::array<double, 4> best{};
    double bestSum = INFINITY;
    for (int start = 0; start < 4; ++start)
        for (int dir : {1, -1}) {
            std::array<double, 4> e{};
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                const int j = order[((start + dir * k) % 4 + 4) % 4];
                e[k] = std::hypot(r.x[j] - want[k].x, r.y[j] - want[k].y) * kMmPerInch / kDpi;
                sum += e[k];
            }
            if (sum < bestSum) {
                bestSum = sum;
                best = e;
            }
        }
    return best;
}

double sidesPerSecond(const ChainFigures& f) {
    return f.sides / std::max(1e-9, f.cpu - f.startup);
}

ChainFigures runChild(const Chain& chain, const std::string& self, const fs::path& dir, int sheets) {
    ChainFigures f;
    f.chain = &chain;
    const fs::path out = dir / (std::string(chain.name) + ".txt");
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (std::freopen(out.c_str(), "w", stdout) == nullptr)
            _exit(126);
        // One core for everyone: the outside tools would otherwise take threads.
        setenv("OMP_NUM_THREADS", "1", 1);
        setenv("MAGICK_THREAD_LIMIT", "1", 1);
        setenv("OPENCV_FOR_THREADS_NUM", "1", 1);
        const std::string n = std::to_string(sheets);
        if (chain.program != nullptr) {
            const std::string program = (fs::path(self).parent_path() / chain.program).string();
            execl(program.c_str(), program.c_str(), dir.c_str(), n.c_str(), chain.mode,
                  static_cast<char*>(nullptr));
        } else {
            execl(self.c_str(), self.c_str(), "--chain", chain.name, "--work", dir.c_str(), "--sheets",
                  n.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        f.failed = true;
        return f;
    }
    f.wall = std::chrono::duration<double>(Clock::now() - start).count();
    f.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    f.peakMiB = double(usage.ru_maxrss) / 1024.0; // the largest single process

    std::vector<double> errors;
    std::ifstream in(out);
    std::string word;
    while (in >> word) {
        if (word == "startup") {
            in >> f.startup;
            continue;
        }
        if (word != "side") {
            std::getline(in, word);
            continue;
        }
        SideResult r;
        int back = 0, blank = 0, found = 0;
        in >> r.sheet >> back >> blank >> found;
        for (int k = 0; k < 4; ++k)
            in >> r.x[k] >> r.y[k];
        r.back = back != 0;
        r.blank = blank != 0;
        r.found = found != 0;
        ++f.sides;
        const SheetPlan s = planSheet(r.sheet);
        const bool truthBlank = r.back && s.blankBack;
        if (r.blank == truthBlank)
            ++f.blankRight;
        else if (truthBlank)
            ++f.blankMissed;
        else
            ++f.blankWrong;
        if (!r.found) {
            ++f.missed;
            continue;
        }
        const std::array<double, 4> e = cornerErrors(r, r.back ? s.backTruth : s.frontTruth);
        errors.insert(errors.end(), e.begin(), e.end());
    }
    if (!errors.empty()) {
        double sum = 0;
        for (double e : errors)
            sum += e;
        f.cornerMean = sum / double(errors.size());
        f.cornerMax = *std::max_element(errors.begin(), errors.end());
    }
    return f;
}

int runChain(const std::string& name, const fs::path& dir, int sheets) {
    if (name == "ours-bw")
        return runOurs(dir, sheets, false);
    if (name == "ours-colour")
        return runOurs(dir, sheets, true);
    if (name == "tools")
        return runTools(dir, sheets);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int sheets = kSheets;
    std::string chain, work, csv, keep, only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--sheets")
            sheets = std::clamp(std::atoi(value.c_str()), 1, 100);
        else if (key == "--chain")
            chain = value;
        else if (key == "--work")
            work = value;
        else if (key == "--csv")
            csv = value;
        else if (key == "--keep")
            keep = value;
        else if (key == "--digest")
            setenv("QX_CHAINS_DIGEST", value.c_str(), 1);
        else if (key == "--only")
            only = "," + value + ",";
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            return 2;
        }
    }
    if (!chain.empty())
        return runChain(chain, work, sheets);

    fs::path dir;
    if (!keep.empty()) {
        dir = keep;
        fs::create_directories(dir);
    } else {
        char pattern[] = "/tmp/compare_chains.XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        dir = pattern;
    }
    std::printf("stack: %d two-sided A4 300 dpi colour sheets for every chain, turned up to 5 deg, "
                "every fourth back blank\n",
                sheets);
    std::fflush(stdout);
    if (!makeStack(dir, sheets)) {
        std::fprintf(stderr, "cannot write the stack to %s\n", dir.c_str());
        return 1;
    }

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<ChainFigures> table;
    for (const Chain& c : kChains) {
        if (!only.empty() && only.find("," + std::string(c.name) + ",") == std::string::npos)
            continue;
        // Without OpenCV the build has no OpenCV programs.
        if (c.program != nullptr && !fs::exists(fs::path(self).parent_path() / c.program))
            continue;
        table.push_back(runChild(c, self, dir, sheets));
        if (table.back().failed)
            std::fprintf(stderr, "%s failed (its output: %s/%s.txt)\n", c.name, dir.c_str(), c.name);
    }

    std::printf("%-36s %6s %9s %9s %8s %9s | %-20s | %s\n", "chain", "sides", "sides/s", "start-up", "wall s",
                "peak MiB", "corner error (mm)", "blank backs");
    std::printf("%-36s %6s %9s %9s %8s %9s | %9s %10s | %s\n", "", "", "(CPU)", "CPU s", "", "", "mean",
                "max", "right/missed/false");
    for (const ChainFigures& f : table) {
        if (f.failed) {
            std::printf("%-36s failed\n", f.chain->label);
            continue;
        }
        std::printf("%-36s %6d %9.2f %9.3f %8.2f %9.1f | %9.2f %10.2f | %d/%d/%d%s\n", f.chain->label,
                    f.sides, sidesPerSecond(f), f.startup, f.wall, f.peakMiB, f.cornerMean, f.cornerMax,
                    f.blankRight, f.blankMissed, f.blankWrong,
                    f.missed > 0 ? (" (" + std::to_string(f.missed) + " sides without corners)").c_str()
                                 : "");
    }
    std::printf(
        "(sides/s: sides per CPU second of the chain's processes after their start-up; start-up: CPU "
        "time before the first side (the outside tools start once a side: in their sides/s); peak: the "
        "largest single process; corner error: all four corners of every side with corners, against "
        "the exact sheet)\n");
    // Each mode's chains against ours in that mode.
    for (const ChainFigures& ours : table) {
        if (ours.failed || std::strncmp(ours.chain->name, "ours-", 5) != 0)
            continue;
        for (const ChainFigures& f : table)
            if (!f.failed && &f != &ours && f.chain->colour == ours.chain->colour)
                std::printf("%s / %s: %.2f\n", ours.chain->label, f.chain->label,
                            sidesPerSecond(ours) / sidesPerSecond(f));
    }

    if (!csv.empty()) {
        std::FILE* out = std::fopen(csv.c_str(), "w");
        if (out == nullptr) {
            std::perror(csv.c_str());
            return 1;
        }
        std::fprintf(
            out, "chain,sides,sides_per_s,wall_s,peak_mib,corner_mean_mm,corner_max_mm,blank_right,colour,"
                 "startup_s\n");
        for (const ChainFigures& f : table)
            if (!f.failed)
                std::fprintf(out, "\"%s\",%d,%.3f,%.3f,%.1f,%.3f,%.3f,%d,%d,%.4f\n", f.chain->label, f.sides,
                             sidesPerSecond(f), f.wall, f.peakMiB, f.cornerMean, f.cornerMax, f.blankRight,
                             f.chain->colour ? 1 : 0, f.startup);
        std::fclose(out);
    }
    if (keep.empty())
        fs::remove_all(dir);
    for (const ChainFigures& f : table)
        if (f.failed)
            return 1;
    return 0;
}
