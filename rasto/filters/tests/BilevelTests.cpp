/*
 * Checks the 1-bit page filters, the pipeline stages built on them and the bitmap writer. Pages
 * are drawn as rows of text, run through a filter in place, and turned back into text for
 * comparison. The record handed to a filter is a copy that still points at the page's own pixels,
 * so the result is read from the page afterwards. Band tests feed the same page through start,
 * continue and end calls that share one request record, and expect the bytes of a single
 * whole-page call.
 */
#include "TonePages.h"
#include "filters/BinIPFilter.h"
#include "filters/EPubFilter.h"
#include "filters/KdiIp/BinFilterPatterns.h"
#include "filters/KdiIp/CBinFilter.h"
#include "filters/KdiIp/EraseDot.h"
#include "filters/KdiIp/SaveBmp.h"
#include "filters/StagePixels.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace tone_test;
using namespace Kdi::Rasto;

namespace {

// A 1-bit page drawn from rows of '#' (set) and '.' (clear).
CImg drawPage(const std::vector<std::string>& rows) {
    // The first row sets the width for the whole page, so the list must not be empty and later
    // rows must be at least as long, or the pixel loop reads past their end.
    const int32_t w = int32_t(rows[0].size());
    CImg page = makePage(w, int32_t(rows.size()), 1, 1, 0, {});
    Kdi::tagIMAGEINFO& info = infoOf(page);
    // The leftmost pixel is the top bit of its byte: x = 10 sets mask 0x20 in byte 1 of the line.
    // Clear pixels write nothing, so the page has to start out cleared.
    for (size_t y = 0; y < rows.size(); ++y)
        for (int32_t x = 0; x < w; ++x)
            if (rows[y][x] == '#')
                info.pImg[y * info.lSync + x / 8] |= uint8_t(0x80 >> (x % 8));
    return page;
}

// Inverse of drawPage. The loop stops at lWidth, so padding bits after the last pixel of a line do
// not show up in a text comparison.
std::vector<std::string> rowsOf(CImg& page) {
    const Kdi::tagIMAGEINFO& info = infoOf(page);
    std::vector<std::string> rows;
    for (int32_t y = 0; y < info.lHeight; ++y) {
        std::string row;
        for (int32_t x = 0; x < info.lWidth; ++x)
            row += (info.pImg[y * info.lSync + x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Runs one whole-page call with the same record as source and destination, then reads the page
// that record points into. The checks are EXPECT ones because a fatal ASSERT can't be used in a
// function that returns a value.
std::vector<std::string> binFilter(const std::vector<std::string>& rows, uint32_t mode) {
    CImg page = drawPage(rows);
    tagKDIIMAGEINFO k = toKdiInfo(infoOf(page));
    tagBINFILTERINFO request{kBinFilterInfoSize, mode, 0, nullptr, nullptr};
    EXPECT_EQ(BinFilter(&k, &k, &request), 0);
    // A whole-page call must leave no filter state in the request; a handle is for work that goes
    // on over several bands.
    EXPECT_EQ(request.hFilter, nullptr);
    return rowsOf(page);
}

// Like binFilter, but success is 1 here, not 0. The value of zeroIsWhite selects which pixels
// count as specks: with 1 small groups of set pixels are cleared, with 0 small clear holes are
// set.
std::vector<std::string> eraseDots(const std::vector<std::string>& rows, int32_t zeroIsWhite) {
    CImg page = drawPage(rows);
    tagKDIIMAGEINFO k = toKdiInfo(infoOf(page));
    tagERASEDOTINFO request{kEraseDotInfoMinSize, zeroIsWhite, nullptr};
    EXPECT_EQ(EraseDot(&k, &k, &request), 1);
    return rowsOf(page);
}

// Gives a view of some lines of a page without copying pixels, so the page must outlive it and
// writes through the view land in the page. With 3 bytes a line, first = 7 and lines = 9 move the
// pointer by 21 bytes and give a size of 27. Zero lines make a valid empty band.
tagKDIIMAGEINFO linesFrom(CImg& page, int32_t first, int32_t lines) {
    tagKDIIMAGEINFO k = toKdiInfo(infoOf(page));
    k.pImg += first * k.lSync;
    k.lHeight = lines;
    k.tImageSize = uint32_t(lines * k.lSync);
    return k;
}

// Counts the members of a set indexed by nine-bit patterns, and checks on the way that each member
// has bit 4, the middle one of the nine, set.
int count(const bin_patterns::PatternSet& set) {
    int n = 0;
    for (int p = 0; p < 512; ++p) {
        if (!set[p])
            continue;
        ++n;
        EXPECT_NE(p & 0x10, 0) << p;
    }
    return n;
}

// Serves as the canvas for dots and as the expected result once they are gone. At 7 by 7 the
// centre pixel has three clear pixels on each side, so border rules don't affect it.
const std::vector<std::string> kBlank7 = {".......", ".......", ".......", ".......",
                                          ".......", ".......", "......."};

} // namespace

// Levels are numbered from 1 but stored from index 0, hence the level + 1 in the message. Besides
// the sizes, each set must contain the one before it, so a higher level acts on all the patterns
// of a lower one.
TEST(BilevelPatterns, GradedSetSizesAndNesting) {
    const int sizes[6] = {128, 180, 222, 225, 245, 255};
    for (int level = 0; level < 6; ++level) {
        EXPECT_EQ(count(*bin_patterns::kGradedLevels[level]), sizes[level]) << level + 1;
        // The level > 0 test sits in the loop condition so that the first level, which has no
        // predecessor, never reads index -1.
        for (int p = 0; level > 0 && p < 512; ++p) {
            if ((*bin_patterns::kGradedLevels[level - 1])[p]) {
                EXPECT_TRUE((*bin_patterns::kGradedLevels[level])[p]) << level << " " << p;
            }
        }
    }
}

TEST(BinFilter, FixedGroupsMendOnePixelFaults) {
    struct Case {
        uint32_t mode;
        std::vector<std::string> in, out;
    };
    // Each mode is tried on the fault it handles: 0x8 clears a lone dot, 0x4 fills a one-pixel
    // hole, 0x200 bridges a one-pixel gap. Mode 0x100 appears twice, since it must leave a hole
    // inside a stroke alone and yet cut a neck.
    const Case cases[] = {
        // notch filled and bump removed in one pass
        {0x3,
         {".......", "###.###", "#######", ".......", "...#...", "#######", "......."},
         {".......", "#######", "#######", ".......", ".......", "#######", "......."}},
        {0x8, {".....", ".....", "..#..", ".....", "....."}, {".....", ".....", ".....", ".....", "....."}},
        {0x4, {".....", ".###.", ".#.#.", ".###.", "....."}, {".....", ".###.", ".###.", ".###.", "....."}},
        {0x200, {".....", ".....", ".#.#.", ".....", "....."}, {".....", ".....", ".###.", ".....", "....."}},
        {0x100, {".....", "#####", "##.##", "#####", "....."}, {".....", "#####", "##.##", "#####", "....."}},
        // a one-pixel neck between two areas is opened
        {0x100, {"#####", "#####", "..#..", "#####", "#####"}, {"#####", "#####", ".....", "#####", "#####"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(binFilter(c.in, c.mode), c.out) << std::hex << c.mode;
}

// Random pixels give many neighbourhoods at once. The page made here only supplies the rows as
// text; binFilter draws a fresh page from them for each call.
TEST(BinFilter, TwoStageModeIsGroupBThenGroupA) {
    const auto px = randomBytes(24 * 16, 5);
    CImg page = makePage(24, 16, 1, 1, 0, px);
    const std::vector<std::string> rows = rowsOf(page);
    // The inner call on the right runs first, so 0x300 sees the untouched page and 0x003 sees its
    // result. Swapping the two stages inside the filter would be a change of behaviour that this
    // comparison is there to catch.
    EXPECT_EQ(binFilter(rows, 0x303), binFilter(binFilter(rows, 0x300), 0x003));
}

// The flag kBinModeGradedAsIs turns the direction round. With it a lone set pixel vanishes at all
// six levels; without it set pixels spread into their clear neighbours, which is checked at level
// 6.
TEST(BinFilter, GradedLevelsErodeWithAsIsAndDilateWithout) {
    for (uint32_t level = 1; level <= 6; ++level) {
        std::vector<std::string> dot = kBlank7;
        dot[3][3] = '#';
        EXPECT_EQ(binFilter(dot, kBinModeGraded | kBinModeGradedAsIs | level), kBlank7) << level;
    }
    std::vector<std::string> dot = kBlank7;
    dot[1][1] = '#';
    dot[5][5] = '#';
    // Every 0 pixel next to a 1 pixel turns 1, but not in the first and last
    // line or the last column.
    const std::vector<std::string> want = {".......", "###....", "###....", ".......",
                                           "....##.", "....##.", "......."};
    EXPECT_EQ(binFilter(dot, kBinModeGraded | 6), want);
}

// Covers the fixed groups, the two-stage mode and both graded directions. Each must give the same
// bytes whether the page comes in one call or in bands.
TEST(BinFilter, BandsGiveTheWholePage) {
    for (uint32_t mode : {0x3u, 0x303u, kBinModeGraded | 4u, kBinModeGraded | kBinModeGradedAsIs | 2u}) {
        const auto px = randomBytes(3 * 20, 21);
        CImg whole = makePage(20, 20, 1, 1, 0, px, 3);
        tagKDIIMAGEINFO k = toKdiInfo(infoOf(whole));
        tagBINFILTERINFO request{kBinFilterInfoSize, mode, 0, nullptr, nullptr};
        BinFilter(&k, &k, &request);

        CImg page = makePage(20, 20, 1, 1, 0, px, 3);
        CImg out = makePage(20, 20, 1, 1, 0, {}, 3);
        tagBINFILTERINFO banded{kBinFilterInfoSize, mode, 0, nullptr, nullptr};
        int32_t written = 0;
        int32_t at = 0;
        // The bands add up to 20 lines. The one-line band goes to the start call, the empty,
        // 6-line and 9-line bands to the continue call, and the last 4 lines to the end call. The
        // empty band must not come first, as at would still be 0 and start would be called twice.
        for (int32_t lines : {1, 0, 6, 9, 4}) {
            tagKDIIMAGEINFO s = linesFrom(page, at, lines);
            // The destination is offered with room for all lines still to come. The filter then
            // sets lHeight to the number it delivered, which can differ from the lines just fed,
            // so written and at advance separately.
            tagKDIIMAGEINFO d = linesFrom(out, written, 20 - written);
            if (at == 0)
                BinFilterStart(&d, &s, &banded);
            else if (at + lines == 20)
                BinFilterEnd(&d, &s, &banded);
            else
                BinFilterCont(&d, &s, &banded);
            written += d.lHeight;
            at += lines;
        }
        EXPECT_EQ(written, 20) << std::hex << mode;
        // The request keeps count of the lines across the calls, so the same record has to be
        // passed to all of them.
        EXPECT_EQ(banded.lLines, 20);
        EXPECT_EQ(bytesOf(out), bytesOf(whole)) << std::hex << mode;
    }
}

// On a page of one or two lines every line is a first or last one, so none has a neighbour both
// above and below. The stages must report success, 0, and leave the random bytes as they were.
TEST(BilevelStages, PagesOfUpToTwoLinesPassUnchanged) {
    tagEPUBFILTERINFO epub{kBilevelFilterInfoSize, 6};
    tagBINIPFILTERINFO binip{kBilevelFilterInfoSize, 3};
    for (int32_t lines : {1, 2}) {
        const auto px = randomBytes(size_t(2) * lines, 9);
        for (int stage = 0; stage < 2; ++stage) {
            CImg page = makePage(16, lines, 1, 1, 0, px);
            int r = stage == 0 ? CEPubFilter().IPInterface(page, &epub)
                               : CBinIPFilter().IPInterface(page, &binip);
            EXPECT_EQ(r, 0);
            EXPECT_EQ(bytesOf(page), px) << lines << " lines, stage " << stage;
        }
    }
}

// One page holds faults of both values: a set dot on clear ground, a set bump on a stroke's upper
// edge and a clear hole within the stroke. A single pass at level 3 has to mend all three and keep
// the stroke itself.
TEST(BilevelStages, CleanUpRemovesDotsOfBothValuesAndSmoothsEdges) {
    CBinIPFilter stage;
    tagBINIPFILTERINFO info{kBilevelFilterInfoSize, 3};
    // A dot, a bump on a stroke and a hole in it.
    CImg page = drawPage({"..........", ".#........", "..........", "..........", "..........", "..........",
                          "...#......", "##########", "###.######", "##########"});
    ASSERT_EQ(stage.IPInterface(page, &info), 0);
    EXPECT_EQ(rowsOf(page), (std::vector<std::string>{"..........", "..........", "..........", "..........",
                                                      "..........", "..........", "..........", "##########",
                                                      "##########", "##########"}));
}

// A refusal is the value 2. The 8-bit page comes with a valid request, so its depth is the reason,
// and its bytes must be unchanged after the first refusal.
TEST(BilevelStages, RefuseOtherPagesAndLevels) {
    tagEPUBFILTERINFO epub{kBilevelFilterInfoSize, 3};
    const auto px = randomBytes(16, 2);
    CImg gray = makePage(4, 4, 8, 1, 0, px);
    EXPECT_EQ(CEPubFilter().IPInterface(gray, &epub), 2);
    EXPECT_EQ(bytesOf(gray), px);
    tagBINIPFILTERINFO binip{kBilevelFilterInfoSize, 3};
    EXPECT_EQ(CBinIPFilter().IPInterface(gray, &binip), 2);
    CImg bilevel = makePage(8, 2, 1, 1, 0, {1, 2});
    // Levels 1 to 6 are valid, so 0 and 7 are the nearest values outside. Calling setInfo on its
    // own shows that the request is checked before any pixel work.
    for (uint32_t level : {0u, 7u}) {
        tagEPUBFILTERINFO bad{kBilevelFilterInfoSize, level};
        EXPECT_EQ(CEPubFilter().setInfo(bilevel, &bad), 2) << level;
    }
    // Level 3 is valid, which leaves the size field of 12 as the reason for the refusal.
    tagBINIPFILTERINFO wrongSize{12, 3};
    EXPECT_EQ(CBinIPFilter().setInfo(bilevel, &wrongSize), 2);
}

TEST(EraseDot, RemovesSpecksThatFitTheSquare) {
    struct Case {
        std::vector<std::string> in, out;
    };
    const std::vector<std::string> blank = {".......", ".......", ".......", ".......", ".......", "......."};
    // The limit shows in the second and third cases: a 3 by 3 block is removed, while one of 4 by
    // 3 stays whole.
    const Case cases[] = {
        {{".......", ".......", "..#....", ".......", ".......", "......."}, blank},
        {{".......", ".###...", ".###...", ".###...", ".......", "......."}, blank},
        {{".......", ".####..", ".####..", ".####..", ".......", "......."},
         {".......", ".####..", ".####..", ".####..", ".......", "......."}},
        // diagonal neighbours are not connected
        {{".......", "..#....", "...#...", ".......", ".......", "......."}, blank},
        // a pixel touching a stroke on the ring stays
        {{".......", ".......", "..#....", "..#....", "..#....", "..#...."},
         {".......", ".......", "..#....", "..#....", "..#....", "..#...."}},
        // border pixels never change
        {{"#......", ".......", ".......", ".......", ".......", "......#"},
         {"#......", ".......", ".......", ".......", ".......", "......#"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eraseDots(c.in, 1), c.out);
    // With zeroIsWhite at 0 the roles swap, and the single clear pixel in the middle line is the
    // speck that gets filled.
    EXPECT_EQ(eraseDots({"#######", "#######", "###.###", "#######", "#######"}, 0),
              (std::vector<std::string>{"#######", "#######", "#######", "#######", "#######"}));
}

// The whole-page result is made first as the reference. Its record k and its request are used
// again further down for the refusal checks.
TEST(EraseDot, BandsGiveTheWholePageAndBadInputIsRefused) {
    const auto px = randomBytes(4 * 30, 17);
    CImg whole = makePage(30, 30, 1, 1, 0, px, 4);
    tagKDIIMAGEINFO k = toKdiInfo(infoOf(whole));
    tagERASEDOTINFO request{kEraseDotInfoMinSize, 1, nullptr};
    ASSERT_EQ(EraseDot(&k, &k, &request), 1);

    CImg page = makePage(30, 30, 1, 1, 0, px, 4);
    CImg out = makePage(30, 30, 1, 1, 0, {}, 4);
    tagERASEDOTINFO banded{kEraseDotInfoMinSize, 1, nullptr};
    int32_t written = 0, at = 0;
    for (int32_t lines : {0, 3, 10, 2, 15}) {
        tagKDIIMAGEINFO s = linesFrom(page, at, lines);
        tagKDIIMAGEINFO d = linesFrom(out, written, 30 - written);
        const bool last = at + lines == 30;
        const int r = at == 0 ? EraseDotStart(&d, &s, &banded)
                      : last  ? EraseDotEnd(&d, &s, &banded)
                              : EraseDotCont(&d, &s, &banded);
        // The band calls return the number of lines they delivered, whereas the whole-page call
        // returns 1.
        EXPECT_EQ(r, d.lHeight);
        written += d.lHeight;
        at += lines;
    }
    EXPECT_EQ(written, 30);
    // The end call must release the state kept between bands and clear the handle in the request.
    EXPECT_EQ(banded.hEraseDot, nullptr);
    EXPECT_EQ(bytesOf(out), bytesOf(whole));

    tagERASEDOTINFO tooShort{8, 1, nullptr};
    // The record k is a valid 1-bit page, so the size field of 8 is what causes the -1. The 8-bit
    // page below is the reverse case, with a valid request.
    EXPECT_EQ(EraseDot(&k, &k, &tooShort), -1);
    CImg gray = makePage(8, 8, 8, 1, 0, {});
    tagKDIIMAGEINFO g = toKdiInfo(infoOf(gray));
    EXPECT_EQ(EraseDot(&g, &g, &request), -1);
}

TEST(SaveBmp, WritesHeaderAndRowsBottomUpIntoANewFileOnly) {
    // mkdtemp replaces the X characters in place, so the name has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/tone_bmp_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/page.bmp";
    const uint8_t pixels[2 * 3] = {1, 2, 3, 4, 5, 6}; // two rows of one colour pixel, 3 bytes apart
    ASSERT_EQ(save_bmp(path.c_str(), pixels, 1, 2, 300, 300, 24, 3), 0);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    // The headers take 54 bytes, and each row of 3 bytes is padded to 4, giving 8 for the two
    // rows.
    ASSERT_EQ(file.size(), 54u + 8u);
    // Bitmap header fields are little-endian, so the bytes are put together by hand, which gives
    // the same value on any host.
    auto word = [&](size_t at) {
        return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
    };
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(word(2), 62u);
    EXPECT_EQ(word(10), 54u);
    EXPECT_EQ(word(18), 1u);
    EXPECT_EQ(word(22), 2u);
    EXPECT_EQ(word(34), 8u);
    // 300 dots per inch divided by 0.0254 metres is 11811.02, stored as a whole number.
    EXPECT_EQ(word(38), 11811u) << "300 dpi in pixels per metre";
    // Last row first, samples reversed, padded to 4 bytes.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.end()),
              (std::vector<uint8_t>{6, 5, 4, 0, 3, 2, 1, 0}));

    // An existing file, or a link, is not written through.
    EXPECT_EQ(save_bmp(path.c_str(), pixels, 1, 2, 300, 300, 24, 3), -1);
    // The target does not exist, so the link dangles. Opening it for writing in the usual way
    // would create the target; the access check after the call shows that this did not happen.
    const std::string target = std::string(dir) + "/target";
    const std::string link = std::string(dir) + "/link.bmp";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(save_bmp(link.c_str(), pixels, 1, 2, 300, 300, 8, 3), -1);
    EXPECT_NE(access(target.c_str(), F_OK), 0);
    // The name x.bmp is new in this directory, so the refusal comes from the depth of 16.
    EXPECT_EQ(save_bmp((std::string(dir) + "/x.bmp").c_str(), pixels, 1, 2, 300, 300, 16, 3), -1);
    std::remove(link.c_str());
    std::remove(path.c_str());
    // rmdir succeeds only on an empty directory, so the link and the page are deleted first.
    rmdir(dir);
}
