#include "AnalysisSheets.h"
#include "JpegStreamBuilder.h"
#include "analysis/DetectColorOrGray.h"
#include "pipeline/RastoQXT72.h"

#include <gtest/gtest.h>

using namespace analysis_test;
using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;
using qxsim::SheetContent;

namespace {

// A rendered sheet (3 x 3.5 inches unless given, in 1/1200 inch) as the
// scanner sends it: a one-sided JPEG stream of its colour or gray pixels.
struct Stream {
    int32_t width = 0, height = 0, spp = 3, dpi = 0;
    std::vector<uint8_t> bytes;

    Stream(SheetContent content, int32_t res, int32_t samples = 3, uint32_t sheetWidth = 3600,
           uint32_t sheetLength = 4200, uint32_t seed = 1)
        : Stream(RenderedSheet(content, res, seed, sheetWidth, sheetLength).page(samples == 3 ? 24 : 8), res,
                 samples) {}

    Stream(CImg page, int32_t res, int32_t samples) : spp(samples), dpi(res) {
        const Kdi::tagIMAGEINFO& p = infoOf(page);
        width = p.lWidth;
        height = p.lHeight;
        bytes = qxsim::buildSimplexJpeg({p.pImg, width, height, p.lSync, samples, res}, 85, 0);
    }

    CImg raw() const {
        CImg r;
        r.createJpg(width, 8, spp, dpi, dpi, uint32_t(bytes.size()));
        std::memcpy(infoOf(r).pImg, bytes.data(), bytes.size());
        return r;
    }

    // One-sided page record: the page comes out as it went in unless a
    // stage changes it.
    tagFILTERSIMPLEXINFO record() const {
        tagFILTERSIMPLEXINFO s{};
        s.ulSize = kFilterSimplexInfoSize;
        for (Kdi::tagIMAGEINFO* i : {&s.InputImageInfo, &s.OutputImageInfo}) {
            i->ulSize = Kdi::kImageInfoSize;
            i->lWidth = width;
            i->lHeight = height;
            i->lBps = 8;
            i->lSpp = spp;
            i->lXResolution = i->lYResolution = dpi;
        }
        s.InputImageInfo.ulRGBOrder = Kdi::kOrderJpeg;
        s.NormalFilterInfo.ulSize = kNormalFilterInfoSize80;
        s.SpecialFilterInfo.ulSize = kSpecialFilterInfoSize;
        return s;
    }
};

// The page through the whole pipeline, in three bands of the stream.
int filterInBands(const Stream& stream, tagFILTERSIMPLEXINFO& s, CImg& out) {
    const size_t step = stream.bytes.size() / 3 + 1;
    int r = kIPDone;
    for (size_t at = 0, band = 0; at < stream.bytes.size() && r == kIPDone; at += step, ++band) {
        const size_t n = std::min(step, stream.bytes.size() - at);
        CImg in;
        in.createJpg(stream.width, 8, stream.spp, stream.dpi, stream.dpi, uint32_t(n));
        std::memcpy(infoOf(in).pImg, stream.bytes.data() + at, n);
        r = band == 0                      ? FilterSimplexFirst(out, in, &s)
            : at + n < stream.bytes.size() ? FilterSimplexMiddle(out, in, &s)
                                           : FilterSimplexLast(out, in, &s);
    }
    return r;
}

TEST(AnalysisPipeline, BlankPagesAreMarked) {
    struct Case {
        SheetContent content;
        int32_t level, spp;
        uint8_t blank;
    } cases[] = {{SheetContent::BlankPaper, 10, 3, 1}, {SheetContent::BlankPaper, 10, 1, 1},
                 {SheetContent::BlankPaper, 0, 1, 0},  {SheetContent::PrintedText, 10, 1, 0},
                 {SheetContent::Stamp, 10, 3, 0},      {SheetContent::PageNumber, 1, 1, 0}};
    for (const Case& c : cases) {
        const Stream stream(c.content, 200, c.spp);
        tagFILTERSIMPLEXINFO s = stream.record();
        tagBLANKPAGEINFO blank{kBlankPageInfoSize, c.level, 7};
        s.NormalFilterInfo.pBlankPageInfo = &blank;
        CImg out;
        ASSERT_EQ(filterInBands(stream, s, out), kIPDone);
        EXPECT_EQ(blank.bBlankPage, c.blank) << int(c.content) << " level " << c.level;
        EXPECT_EQ(infoOf(out).lHeight, stream.height); // a blank page is marked, never changed
    }
}

TEST(AnalysisPipeline, NearlyBlankPagesAreKeptAtTheDefaultLevel) {
    // Few edges, but ink a reader wants: dropping such a page loses it.
    for (const SheetContent content : {SheetContent::PageNumber, SheetContent::PenStroke,
                                       SheetContent::PencilLine, SheetContent::TextLine})
        for (const int32_t spp : {1, 3})
            for (const int32_t res : {200, 300}) {
                const Stream stream(content, res, spp);
                tagFILTERSIMPLEXINFO s = stream.record();
                tagBLANKPAGEINFO blank{kBlankPageInfoSize, 10, 7};
                s.NormalFilterInfo.pBlankPageInfo = &blank;
                CImg out;
                ASSERT_EQ(filterInBands(stream, s, out), kIPDone);
                EXPECT_EQ(blank.bBlankPage, 0) << int(content) << " spp " << spp << " at " << res;
            }
}

TEST(AnalysisPipeline, BlackAndWhitePagesAreJudgedWithTheirGrayInk) {
    // The slice to black and white runs before the blank test and drops a
    // faint pencil line; what it dropped still keeps the page. A blank
    // sheet, also with punch holes or a strip of belt, stays blank.
    struct Case {
        SheetContent content;
        uint32_t seed;
        uint8_t blank;
    } cases[] = {{SheetContent::PencilLine, 1, 0}, {SheetContent::PencilLine, 2, 0},
                 {SheetContent::BlankPaper, 1, 1}, {SheetContent::PunchHoles, 2, 1},
                 {SheetContent::PunchHoles, 3, 1}, {SheetContent::BeltStrip, 1, 1},
                 {SheetContent::ShowThrough, 1, 1}};
    for (const Case& c : cases) {
        const Stream stream(c.content, 300, 1, 5100, 6600, c.seed);
        tagFILTERSIMPLEXINFO s = stream.record();
        s.OutputImageInfo.lBps = 1;
        tagGRAYTOBINARYINFO binary{kGrayToBinaryInfoSize, 0, 128, 128};
        s.NormalFilterInfo.pGrayToBinaryInfo = &binary;
        tagBLANKPAGEINFO blank{kBlankPageInfoSize, 10, 7};
        s.NormalFilterInfo.pBlankPageInfo = &blank;
        CImg out;
        ASSERT_EQ(filterInBands(stream, s, out), kIPDone);
        ASSERT_EQ(infoOf(out).lBps, 1);
        EXPECT_EQ(blank.bBlankPage, c.blank) << int(c.content) << " seed " << c.seed;
    }
}

struct ColourCase {
    SheetContent content;
    uint32_t mode; // 0 colour, gray or b/w; 1 colour or gray; 2 colour or b/w
    int32_t spp, bps;
};

// The page's output after the colour-or-gray decision with the data
// source's defaults (sensitivity 2, amount 2, gray level 2).
void expectColourMode(const ColourCase& c, int32_t res) {
    const Stream stream(c.content, res, 3, 3000, 3600);
    tagFILTERSIMPLEXINFO s = stream.record();
    tagDETECTCOLORORGRAYINFO detect{kDetectColorOrGrayInfoSize, 2, 2, c.mode, 0, 0, 0, 2, 2};
    tagGRAYTOBINARYINFO binary{kGrayToBinaryInfoSize, 0, 128, 128};
    s.NormalFilterInfo.pDetectColorOrGrayInfo = &detect;
    s.NormalFilterInfo.pGrayToBinaryInfo = &binary;
    CImg out;
    ASSERT_EQ(filterInBands(stream, s, out), kIPDone) << int(c.content) << " at " << res;
    EXPECT_EQ(infoOf(out).lSpp, c.spp) << int(c.content) << " at " << res << " mode " << c.mode;
    EXPECT_EQ(infoOf(out).lBps, c.bps) << int(c.content) << " at " << res << " mode " << c.mode;
}

TEST(AnalysisPipeline, ColourModeDecidesTheOutputBelow300Dpi) {
    // Cleaned of fringes and reduced to a quarter of the resolution.
    for (const ColourCase& c :
         {ColourCase{SheetContent::GrayPhoto, 0, 1, 8}, ColourCase{SheetContent::ColourText, 0, 3, 8},
          ColourCase{SheetContent::PageNumber, 0, 1, 1}, ColourCase{SheetContent::PageNumber, 1, 1, 8}})
        expectColourMode(c, 200);
}

TEST(AnalysisPipeline, ColourModeDecidesTheOutputFrom300Dpi) {
    // Reduced to 75 dpi as it is.
    for (const ColourCase& c :
         {ColourCase{SheetContent::ColourPhoto, 0, 3, 8}, ColourCase{SheetContent::GrayPhoto, 2, 1, 1}})
        expectColourMode(c, 300);
}

TEST(AnalysisPipeline, PageIsConvertedToItsUsefulResolution) {
    struct Case {
        SheetContent content;
        int32_t res, found;
    } cases[] = {
        {SheetContent::Text, 300, 300}, {SheetContent::BlankPaper, 300, 150}, {SheetContent::Text, 200, 200}};
    for (const Case& c : cases) {
        const Stream stream(c.content, c.res, 1);
        tagFILTERSIMPLEXINFO s = stream.record();
        s.NormalFilterInfo.bDetectResolution = 1;
        CImg out;
        ASSERT_EQ(filterInBands(stream, s, out), kIPDone);
        EXPECT_EQ(infoOf(out).lXResolution, c.found) << int(c.content) << " at " << c.res;
        EXPECT_EQ(infoOf(out).lWidth, stream.width * c.found / c.res);
    }
}

} // namespace
