// Accuracy of the page analysis on a generated stack whose truth is known:
// blank (also with punch holes, show-through or a strip of belt), nearly
// blank, text, forms, gray and colour photographs, at 200, 300 and 600 dpi,
// scanned as the scanner sends pages (JPEG at the quality below for gray and
// colour, a fixed slice for black-and-white, judged as the pipeline judges
// it: with what the slice took from the gray page). Prints, per skip level,
// the pages that must be kept and were dropped as blank and the blank pages
// kept;
// the colour, gray and black-and-white verdicts against the truth; and the
// useful resolution found. Run: report_analysis_accuracy [seeds per kind].
#include "SheetRenderer.h"
#include "analysis/ColorOrGrayThresholdBuilder.h"
#include "analysis/DetectColorOrGray.h"
#include "analysis/DetectRes.h"
#include "analysis/IsBlankPage.h"
#include "analysis/KdiIp/InkMarks.h"
#include "filters/GammaBuilderImp.h"
#include "filters/StagePixels.h"
#include "frame/Img.h"
#include "frame/ImgJpg.h"
#include "pipeline/NormalFilterInfo.h"
#include "pipeline/StageFactory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace Kdi::Rasto;
using qxsim::SheetContent;

namespace {

// Used by jpegRoundTrip for both the gray and the colour page, and printed in the report's
// heading.
constexpr int kJpegQuality = 80;
// A4 in units of 1/1200 inch: 9921 / 1200 is 8.27 inch, or 210 mm, and 14031 / 1200 is 11.69 inch,
// or 297 mm.
constexpr uint32_t kA4Width = 9921, kA4Length = 14031;
// kDefaultLevel has to be one of these levels. The default-level tables look their counts up by
// key, so a level that was never run would read as no page judged blank.
constexpr int32_t kLevels[] = {1, 5, 10, 20, 30, 50, 80};
constexpr int32_t kDefaultLevel = 10;
constexpr int32_t kResolutions[] = {200, 300, 600};
constexpr int32_t kDepths[] = {1, 8, 24};

// Blank sheets should be judged blank. The other two count as must-keep in the tables, but the
// list of wrong drops takes NearlyBlank only at the default level and Content at every level.
enum class Truth { Blank, NearlyBlank, Content };
// The values must match the verdict numbers the colour stage writes, because they are compared
// with its verdicts and also index the row and confusion arrays.
enum Mode { kColour = 0, kGray = 1, kBlackWhite = 2 };

struct Kind {
    SheetContent content;
    const char* name;
    Truth truth;
    int mode; // the colour mode the page needs
};

// The names are part of the keys of all result maps, so two kinds with the same name would have
// their counts merged. The order here is the order of the report's rows.
const Kind kKinds[] = {
    {SheetContent::BlankPaper, "blank paper", Truth::Blank, kBlackWhite},
    {SheetContent::PunchHoles, "punch holes", Truth::Blank, kBlackWhite},
    {SheetContent::ShowThrough, "show-through", Truth::Blank, kBlackWhite},
    {SheetContent::BeltStrip, "belt strip", Truth::Blank, kBlackWhite},
    {SheetContent::PageNumber, "page number", Truth::NearlyBlank, kBlackWhite},
    {SheetContent::PencilLine, "pencil line", Truth::NearlyBlank, kGray},
    {SheetContent::Stamp, "stamp", Truth::NearlyBlank, kColour},
    {SheetContent::PenStroke, "pen stroke", Truth::NearlyBlank, kBlackWhite},
    {SheetContent::TextLine, "one text line", Truth::NearlyBlank, kBlackWhite},
    {SheetContent::PrintedText, "printed text", Truth::Content, kBlackWhite},
    {SheetContent::Text, "plain text", Truth::Content, kBlackWhite},
    {SheetContent::Rules, "form", Truth::Content, kColour}, // its header is tinted light blue
    {SheetContent::GrayPhoto, "gray photo", Truth::Content, kGray},
    {SheetContent::ColourPhoto, "colour photo", Truth::Content, kColour},
    {SheetContent::ColourText, "colour text", Truth::Content, kColour},
    {SheetContent::Photo, "text and photo", Truth::Content, kColour},
};

// The pointer from the image's conversion is dereferenced directly, so the image must have been
// created first.
Kdi::tagIMAGEINFO& rec(CImg& img) {
    return *static_cast<Kdi::tagIMAGEINFO*>(img);
}

// The scanner's colour page, and the gray and 1-bit pages made from it as
// the data source would deliver them.
struct Scan {
    CImg colour, gray, bits;
};

// Puts the coding loss into the pixels and hands back a raw page again. A failure ends the
// program, so no page enters the tallies without having gone through the coder.
CImg jpegRoundTrip(CImg page) {
    // The height is read while the page is still raw pixels, since Decompress has to be told the
    // number of lines.
    const int32_t lines = rec(page).lHeight;
    if (!page.convertToJpg(kJpegQuality) || !CImgJpg::Decompress(page, lines)) {
        std::fprintf(stderr, "JPEG coding failed\n");
        std::exit(1);
    }
    return page;
}

// A cropped page keeps a few pixels of the sheet's edge shadow along its
// left side (and along the top on backs): mid gray, which the scanner's
// noise breaks into dashes of black and white.
void keepEdgeLine(std::vector<uint8_t>& rgb, int w, int h, bool back) {
    constexpr int kLine = 3;
    const auto darken = [&](int x, int y) {
        // Gives runs of five pixels down a column, shifted from one column to the next: at x = 0,
        // rows 0 to 4 are 118 and rows 5 to 9 are 164; at x = 1, rows 3 to 7 are 118. The slice at
        // 128 in scan turns 118 black and 164 white, which makes the dashes in the 1-bit page.
        const uint8_t v = ((x * 7 + y) / 5) % 2 == 0 ? 118 : 164;
        std::memset(rgb.data() + (size_t(y) * size_t(w) + size_t(x)) * 3, v, 3);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < std::min(kLine, w); ++x)
            darken(x, y);
    // The top line crosses the left one in the corner. The value depends only on x and y, so
    // writing those pixels twice changes nothing.
    if (back)
        for (int y = 0; y < std::min(kLine, h); ++y)
            for (int x = 0; x < w; ++x)
                darken(x, y);
}

// Renders one sheet and derives all three pages from the same pixels, so differences between
// depths come from the conversion and coding and not from the content. The width and height are
// set by renderPage and size everything after it.
Scan scan(const Kind& kind, int32_t res, uint32_t seed) {
    qxsim::Sheet sheet;
    sheet.width = kA4Width;
    sheet.length = kA4Length;
    sheet.front = kind.content;
    sheet.seed = seed;
    int w = 0, h = 0;
    std::vector<uint8_t> rgb = qxsim::renderPage(sheet, false, 3, res, res, w, h);
    // Odd seeds get the line along the top as well as the left, even seeds only the left one. With
    // the default of two seeds, each kind is seen once in either form.
    keepEdgeLine(rgb, w, h, seed % 2 == 1);
    Scan s;
    s.colour.createImg(w, h, 8, 3, 0, res, res);
    s.gray.createImg(w, h, 8, 1, 0, res, res);
    s.bits.createImg(w, h, 1, 1, 0, res, res);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = rgb.data() + size_t(y) * size_t(w) * 3;
        // The rendered buffer is packed at 3 * w bytes a row, while image rows are lSync bytes
        // apart, so each row start is worked out separately for source and targets.
        uint8_t* c = rec(s.colour).pImg + int64_t(y) * rec(s.colour).lSync;
        uint8_t* g = rec(s.gray).pImg + int64_t(y) * rec(s.gray).lSync;
        uint8_t* b = rec(s.bits).pImg + int64_t(y) * rec(s.bits).lSync;
        std::memcpy(c, src, size_t(w) * 3);
        for (int x = 0; x < w; ++x) {
            // Luma weights that add up to 1000, with 500 added for rounding. White stays 255; pure
            // red gives (299 * 255 + 500) / 1000 = 76, so it turns black in the slice below.
            g[x] = uint8_t((299 * src[3 * x] + 587 * src[3 * x + 1] + 114 * src[3 * x + 2] + 500) / 1000);
            // A set bit is black and the leftmost pixel is the highest bit: x = 10 sets 0x20 in
            // byte 1. Light pixels are not written and keep the value the new page starts with.
            if (g[x] < 128)
                b[x / 8] = uint8_t(b[x / 8] | (0x80u >> (x % 8)));
        }
    }
    // Coding comes last, so the 1-bit page is cut from gray values without JPEG loss, while the
    // gray and colour pages are judged with it.
    s.colour = jpegRoundTrip(std::move(s.colour));
    s.gray = jpegRoundTrip(std::move(s.gray));
    return s;
}

// Runs a fresh blank-page stage on one page at one skip level. grayInk may be null and is passed
// that way for gray and colour pages. A stage that does not finish ends the program, because
// counting it as "not blank" would falsify the table.
bool judgedBlank(CImg& page, int32_t level, const Analysis::InkCells* grayInk) {
    uint8_t blank = 0;
    // The record carries a pointer to the local result byte, so the answer is read from blank
    // after the call and not from the record.
    tagISBLANKPAGESTAGEINFO record{kIsBlankPageStageInfoSize, 0, level, 0, &blank, 128, 128};
    std::unique_ptr<CIPBase> stage = createIsBlankPage();
    // The ink is not part of the record and goes in through the concrete class, before IPInterface
    // runs.
    if (auto* blankStage = dynamic_cast<CIsBlankPage*>(stage.get()))
        blankStage->setGrayInk(grayInk);
    if (stage->IPInterface(page, &record) != kIPDone) {
        std::fprintf(stderr, "blank-page stage failed\n");
        std::exit(1);
    }
    return blank == 1;
}

// The white threshold the model pipeline derives: the first level from
// which its gray gamma (brightness 128, contrast 4) stays at 255.
uint8_t whiteThreshold() {
    unsigned char gamma[256];
    QXT72::GammaBuilderImp::buildGrayGamma(gamma, 256, 128, 4);
    int s = 255;
    while (s > 0 && gamma[s - 1] == 255)
        --s;
    return uint8_t(s);
}

// Returns a Mode value, or -1 when the stage fails. Unlike the blank test, a failure does not stop
// the run: main tallies it in the "failed" column.
int colourMode(CImg& page, uint8_t white) {
    // The data source's defaults: sensitivity 2, amount 2, mode 0 (choose
    // among all three), gray level 2 (lower 144 - 55, higher 144 + 30).
    tagDETECTCOLORORGRAYINFO settings{kDetectColorOrGrayInfoSize, 2, 2, 0, 0, 0, 0, 2, 2};
    // The record below takes only the raw pointer, so this owner must live until IPInterface has
    // returned.
    const std::shared_ptr<void> builder = createColorOrGrayThresholdBuilder(2, false, 2);
    int32_t verdict = -1;
    // 89 and 174 are the lower and higher gray levels worked out above, so they have to change
    // together with 144 and the gray level setting.
    tagDETECTCOLORORGRAYSTAGEINFO record{
        kDetectColorOrGrayStageInfoSize, &settings, builder.get(), 144, white, 89, 174, &verdict, {0, 0, 0}};
    std::unique_ptr<CIPBase> stage = createDetectColorOrGray();
    if (stage->IPInterface(page, &record) != kIPDone)
        return -1;
    return verdict;
}

// Gives the resolution the stage found, or -1 if it did not finish; the report prints that -1
// among the other values.
int32_t usefulResolution(CImg& page) {
    int32_t found = -1;
    tagDETECTRESSTAGEINFO record{kDetectResStageInfoSize, &found, 0, 0, 0, 0};
    std::unique_ptr<CIPBase> stage = createDetectRes();
    return stage->IPInterface(page, &record) == kIPDone ? found : -1;
}

const char* modeName(int m) {
    return m == kColour ? "colour" : m == kGray ? "gray" : m == kBlackWhite ? "b/w" : "failed";
}

} // namespace

// Works in two phases: first every sheet is scanned and judged, with results collected in maps
// under text keys, then the tables are printed from those maps. The exit status is 0 whatever the
// accuracy, so the figures have to be read from the output.
int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, and max raises that and negative counts to one
    // seed.
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const uint8_t white = whiteThreshold();
    // blank[kind][res][depth][level] = pages judged blank
    std::map<std::string, int> blank;
    std::map<std::string, int> modes; // kind/res/verdict
    std::map<std::string, std::vector<int32_t>> found;
    // Filled in the order of the run: by resolution, then kind, seed, depth and level.
    std::vector<std::string> wronglyDropped;
    int pages = 0;
    for (const int32_t res : kResolutions)
        for (const Kind& kind : kKinds)
            for (int seed = 1; seed <= seeds; ++seed) {
                // One scan serves every depth and level, so pages counts sheets and not
                // judgements: 3 resolutions, 16 kinds and 2 seeds make 96.
                Scan s = scan(kind, res, uint32_t(seed));
                ++pages;
                // What the pipeline keeps of the gray page it binarises.
                Analysis::InkCells grayInk;
                const tagKDIIMAGEINFO gray = toKdiInfo(rec(s.gray));
                // The ink is measured over the full width, and the whole page is added in one go
                // between start and finish. It is needed only for the 1-bit judgements below.
                if (grayInk.start(gray.lWidth, 0, gray.lWidth, 0, gray.lXResolution, gray.lYResolution)) {
                    grayInk.add(gray, 0, gray.lHeight);
                    grayInk.finish();
                }
                for (const int32_t depth : kDepths) {
                    CImg& page = depth == 1 ? s.bits : depth == 8 ? s.gray : s.colour;
                    for (const int32_t level : kLevels)
                        if (judgedBlank(page, level, depth == 1 ? &grayInk : nullptr)) {
                            // A key reads like "punch holes/300/8/10". The lookups in the report
                            // build the same text, so both sides must keep the same order and
                            // separators.
                            ++blank[std::string(kind.name) + "/" + std::to_string(res) + "/" +
                                    std::to_string(depth) + "/" + std::to_string(level)];
                            if (kind.truth == Truth::Content ||
                                (kind.truth == Truth::NearlyBlank && level == kDefaultLevel))
                                wronglyDropped.push_back("level " + std::to_string(level) + ": " + kind.name +
                                                         " " + std::to_string(res) + " dpi " +
                                                         std::to_string(depth) + "-bit seed " +
                                                         std::to_string(seed));
                        }
                }
                // A failed detection is stored under a key ending in "/-1".
                ++modes[std::string(kind.name) + "/" + std::to_string(res) + "/" +
                        std::to_string(colourMode(s.colour, white))];
                found[std::string(kind.name) + "/" + std::to_string(res)].push_back(usefulResolution(s.gray));
                // Progress dots go to stderr, so they stay out of a report redirected from stdout.
                std::fprintf(stderr, ".");
            }
    std::fprintf(stderr, "\n");
    // A missing key means that no page of that cell was judged blank. Using find keeps a lookup
    // from adding entries to the map.
    const auto count = [&](const std::string& key) {
        const auto it = blank.find(key);
        return it == blank.end() ? 0 : it->second;
    };

    std::printf(
        "Page analysis on %d generated A4 sheets (%d of each kind per resolution), JPEG quality %d\n\n",
        pages, seeds, kJpegQuality);
    int mustKeepKinds = 0, blankKinds = 0;
    // The conditional picks which counter is incremented. The table above gives 4 blank and 12
    // must-keep kinds, so two seeds make 8 and 24 pages per cell.
    for (const Kind& kind : kKinds)
        ++(kind.truth == Truth::Blank ? blankKinds : mustKeepKinds);
    std::printf("Blank-page test: pages that must be kept dropped as blank / blank pages kept, of %d "
                "must-keep (nearly blank and content) and %d blank pages per cell\n",
                seeds * mustKeepKinds, seeds * blankKinds);
    std::printf("%-6s", "level");
    for (const int32_t res : kResolutions)
        for (const int32_t depth : kDepths)
            std::printf(" %4d dpi %2d-bit", res, depth);
    std::printf("\n");
    for (const int32_t level : kLevels) {
        std::printf("%-6d", level);
        for (const int32_t res : kResolutions)
            for (const int32_t depth : kDepths) {
                int dropped = 0, kept = 0;
                for (const Kind& kind : kKinds) {
                    // n is the number judged blank: an error for must-keep kinds, but the right
                    // answer for blank ones, whose errors are therefore seeds - n.
                    const int n = count(std::string(kind.name) + "/" + std::to_string(res) + "/" +
                                        std::to_string(depth) + "/" + std::to_string(level));
                    if (kind.truth != Truth::Blank)
                        dropped += n;
                    else
                        kept += seeds - n;
                }
                std::printf("   %5d / %-5d", dropped, kept);
            }
        std::printf("%s\n", level == kDefaultLevel ? "  (default)" : "");
    }

    std::printf("\nAt the default level (%d), over every resolution and depth (%d pages a kind):\n",
                kDefaultLevel, seeds * int(std::size(kResolutions) * std::size(kDepths)));
    int droppedAll = 0, keptAll = 0, mustKeepAll = 0, blankAll = 0;
    for (const Kind& kind : kKinds) {
        int n = 0;
        for (const int32_t res : kResolutions)
            for (const int32_t depth : kDepths)
                n += count(std::string(kind.name) + "/" + std::to_string(res) + "/" + std::to_string(depth) +
                           "/" + std::to_string(kDefaultLevel));
        // Three resolutions times three depths times the seeds: 18 judgements a kind with two
        // seeds.
        const int all = seeds * int(std::size(kResolutions) * std::size(kDepths));
        if (kind.truth == Truth::Blank) {
            std::printf("  %-14s blank, kept %d\n", kind.name, all - n);
            keptAll += all - n;
            blankAll += all;
        } else {
            std::printf("  %-14s must be kept, dropped %d\n", kind.name, n);
            droppedAll += n;
            mustKeepAll += all;
        }
    }
    std::printf("  must-keep pages dropped: %d of %d; blank pages kept: %d of %d\n", droppedAll, mustKeepAll,
                keptAll, blankAll);

    std::printf("\nPages that must be kept dropped as blank (content at any level, nearly blank at the "
                "default level):\n");
    for (const std::string& d : wronglyDropped)
        std::printf("  %s\n", d.c_str());
    std::printf("\nNearly blank sheets dropped as blank (of %d per cell):\n", seeds);
    std::printf("%-14s %-6s", "sheet", "level");
    for (const int32_t res : kResolutions)
        for (const int32_t depth : kDepths)
            std::printf(" %3d/%-2d", res, depth);
    std::printf("\n");
    for (const Kind& kind : kKinds) {
        if (kind.truth != Truth::NearlyBlank)
            continue;
        for (const int32_t level : kLevels) {
            std::printf("%-14s %-6d", kind.name, level);
            for (const int32_t res : kResolutions)
                for (const int32_t depth : kDepths)
                    std::printf(" %6d", count(std::string(kind.name) + "/" + std::to_string(res) + "/" +
                                              std::to_string(depth) + "/" + std::to_string(level)));
            std::printf("\n");
        }
    }

    std::printf(
        "\nColour-mode verdicts (data source defaults: choose among colour, gray and b/w; white from %d)\n",
        white);
    std::printf("%-14s %-6s %7s %7s %7s %7s\n", "sheet", "needs", "colour", "gray", "b/w", "failed");
    int right = 0, total = 0;
    for (const int32_t res : kResolutions) {
        std::printf("-- %d dpi\n", res);
        // Rows are the mode the page needs, columns the verdict, with a fourth column for
        // failures. It starts at zero for each resolution, while right and total run on over all
        // of them.
        int confusion[3][4] = {};
        for (const Kind& kind : kKinds) {
            int row[4] = {};
            for (int v = -1; v <= 2; ++v) {
                const auto it =
                    modes.find(std::string(kind.name) + "/" + std::to_string(res) + "/" + std::to_string(v));
                // Moves the verdict -1 to column 3, as it cannot serve as an index.
                row[v < 0 ? 3 : v] = it == modes.end() ? 0 : it->second;
            }
            std::printf("%-14s %-6s %7d %7d %7d %7d\n", kind.name, modeName(kind.mode), row[0], row[1],
                        row[2], row[3]);
            for (int v = 0; v < 4; ++v)
                confusion[kind.mode][v] += row[v];
            // Only the exact mode counts as right, so a colour verdict on a gray page is a miss
            // even though nothing would be lost.
            right += row[kind.mode];
            total += seeds;
        }
        std::printf("%-21s %7s %7s %7s %7s\n", "needs \\ verdict", "colour", "gray", "b/w", "failed");
        for (int m = 0; m < 3; ++m)
            std::printf("%-21s %7d %7d %7d %7d\n", modeName(m), confusion[m][0], confusion[m][1],
                        confusion[m][2], confusion[m][3]);
    }
    std::printf("verdicts as needed: %d of %d\n", right, total);

    std::printf("\nUseful resolution found (gray pages):\n");
    for (const Kind& kind : kKinds) {
        std::printf("%-14s", kind.name);
        for (const int32_t res : kResolutions) {
            std::printf("  %d dpi:", res);
            // One value per seed, in seed order, so the second number belongs to seed 2.
            for (const int32_t r : found[std::string(kind.name) + "/" + std::to_string(res)])
                std::printf(" %d", r);
        }
        std::printf("\n");
    }
    return 0;
}
