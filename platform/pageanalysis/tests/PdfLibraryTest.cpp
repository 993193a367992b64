/*
 * Writes PDF files from generated pages and judges them from outside, with qpdf for the structure,
 * pdfimages and pdfinfo for what the pages hold, and rendered pages for the pixels. Most tests go
 * through writePdf and then compare the listed images with the expected rows. The offset limit is
 * tested on PdfDocument itself, as it is set in its constructor, and the last test makes the C
 * calls one by one to pin down their order and error codes.
 */
#include "PdfTools.h"

#include "platform/pageanalysis/PdfDocument.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

namespace qx::dox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The rows of `pdfimages -list`: page num type width height color comp bpc
// enc interp object ID x-ppi y-ppi size ratio.
std::vector<std::vector<std::string>> imageRows(const std::string& pdf) {
    std::istringstream in(run("pdfimages -list '" + pdf + "'").output);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string f; fields >> f;) {
            row.push_back(f);
        }
        // The first two lines are the heading and its rule. Fourteen columns are the least that
        // summary needs, since it reads up to row[13].
        if (n >= 2 && row.size() >= 14) {
            rows.push_back(row);
        }
    }
    return rows;
}

// page, width, height, color, bpc, enc, x-ppi, y-ppi
std::vector<std::string> summary(const std::vector<std::string>& row) {
    // The object number and its generation are two columns (10 and 11), which puts the resolutions
    // at 12 and 13.
    return {row[0], row[3], row[4], row[5], row[7], row[8], row[12], row[13]};
}

void expectValid(const std::string& pdf) {
    // Warnings are looked for in the output as well as in the status, so a file that qpdf can read
    // but complains about fails too.
    const CommandResult check = run("qpdf --check '" + pdf + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_THAT(check.output, Not(HasSubstr("WARNING"))) << check.output;
}

using Row = std::vector<std::string>;

// The text between `before` and the next `until` after it; "" when absent.
std::string between(const std::string& text, const std::string& before, char until) {
    const size_t at = text.find(before);
    if (at == std::string::npos) {
        return "";
    }
    const size_t from = at + before.size();
    // Without a closing `until` the length is huge and substr cuts it at the end, so the rest of
    // the text comes back.
    return text.substr(from, text.find(until, from) - from);
}

TEST_F(PdfTest, AnA4GrayPageIsOneJpegImageAtThePageResolution) {
    const TestPage page = makePage(DOX_IMAGE_GRAY, 2480, 3508, 300,
                                   [](int32_t x, int32_t y) { return ((x / 64 + y / 64) % 2) ? 230u : 40u; });
    const std::string pdf = path("gray.pdf");
    writePdf(pdf, {&page});
    expectValid(pdf);
    const auto rows = imageRows(pdf);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(summary(rows[0]), (Row{"1", "2480", "3508", "gray", "8", "jpeg", "300", "300"}));
    // 2480 pixels at 300 dpi are 2480 / 300 * 72 = 595.2 pt, and 3508 are 841.92 pt.
    EXPECT_THAT(run("pdfinfo '" + pdf + "'").output, HasSubstr("595.2 x 841.92 pts (A4)"));
}

TEST_F(PdfTest, BilevelPagesAreGroup4BlackOnWhiteAndColourPagesKeepTheirColours) {
    // Left half black; colour: red above, blue below, handed over as B, G, R.
    const TestPage bilevel =
        makePage(DOX_IMAGE_BILEVEL, 300, 200, 100, [](int32_t x, int32_t) { return x < 150 ? 1u : 0u; });
    // The generator gives colours as 0xRRGGBB, so 0xFF0000 is red.
    const TestPage colour = makePage(DOX_IMAGE_RGB, 300, 200, 100,
                                     [](int32_t, int32_t y) { return y < 100 ? 0xFF0000u : 0x0000FFu; });
    const std::string pdf = path("mixed.pdf");
    writePdf(pdf, {&bilevel, &colour}, WriteOptions{.quality = 90});
    expectValid(pdf);
    const auto rows = imageRows(pdf);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(summary(rows[0]), (Row{"1", "300", "200", "gray", "1", "ccitt", "100", "100"}));
    EXPECT_EQ(summary(rows[1]), (Row{"2", "300", "200", "rgb", "8", "jpeg", "100", "100"}));

    // Rendered at the page's own 100 dpi, one raster pixel is one page pixel, and the points below
    // can be given in page coordinates.
    const Raster bw = render(pdf, 1, 100, true);
    ASSERT_EQ(bw.width, 300);
    // Column 60 lies in the black half, which ends at 150, and column 240 in the white one, both
    // far from the edge.
    EXPECT_LT(*bw.at(60, 100), 30) << "1 is black";
    EXPECT_GT(*bw.at(240, 100), 225) << "0 is white";
    const Raster rgb = render(pdf, 2, 100, false);
    ASSERT_EQ(rgb.height, 200);
    // JPEG at quality 90 stays within a few steps of flat colours.
    const uint8_t* red = rgb.at(150, 40);
    const uint8_t* blue = rgb.at(150, 160);
    // The raster is in red-green-blue order. Had the writer kept the page's blue-green-red order,
    // the upper half would come out blue and fail here.
    EXPECT_TRUE(red[0] > 230 && red[1] < 25 && red[2] < 25)
        << int(red[0]) << "," << int(red[1]) << "," << int(red[2]);
    EXPECT_TRUE(blue[2] > 230 && blue[0] < 25 && blue[1] < 25);
}

TEST_F(PdfTest, HighCompressionCodesColourAtHalfTheChromaResolution) {
    // Red follows x, blue follows y, and green is their product modulo 256, so the colour changes
    // quickly from pixel to pixel and coarser chroma has something to save.
    const TestPage colour = makePage(DOX_IMAGE_RGB, 256, 256, 150, [](int32_t x, int32_t y) {
        return uint32_t(x) << 16 | uint32_t((x * y) & 0xFF) << 8 | uint32_t(y);
    });
    const std::string normal = path("normal.pdf");
    const std::string high = path("high.pdf");
    writePdf(normal, {&colour});
    writePdf(high, {&colour}, WriteOptions{.compression = DOX_PDF_HIGH});
    expectValid(high);
    EXPECT_EQ(summary(imageRows(high).at(0)), (Row{"1", "256", "256", "rgb", "8", "jpeg", "150", "150"}));
    // The listing looks the same for both modes, so the file size has to tell them apart: high
    // compression must save more than a tenth.
    EXPECT_LT(fileText(high).size(), fileText(normal).size() * 9 / 10);
}

TEST_F(PdfTest, PagesLongerThanAReaderAcceptsKeepAllTheirRows) {
    // 70000 rows at 300 dpi are 16800 pt: drawn in units of 2 pt, the
    // bilevel page as one group 4 image, the gray one as two JPEG bands.
    constexpr int32_t kRows = 70000;
    // The last 3000 rows are black in both pages, 1 in the bilevel one and 0 in the gray one. A
    // page cut short or with its bands out of order would lose this foot.
    const TestPage bilevel = makePage(DOX_IMAGE_BILEVEL, 64, kRows, 300,
                                      [](int32_t, int32_t y) { return y >= kRows - 3000 ? 1u : 0u; });
    const TestPage gray = makePage(DOX_IMAGE_GRAY, 16, kRows, 300,
                                   [](int32_t, int32_t y) { return y >= kRows - 3000 ? 0u : 255u; });
    const std::string pdf = path("long.pdf");
    writePdf(pdf, {&bilevel, &gray});
    expectValid(pdf);
    const auto rows = imageRows(pdf);
    // One image for the bilevel page and two for the gray one.
    ASSERT_EQ(rows.size(), 3u);
    // Poppler reads user units as points: it reports twice the resolution
    // and draws the page at half its size, but with every row.
    const std::string ppi = rows[0][12];
    // Either reading is accepted, but all images must share it. 300 means the tool applied the
    // user unit and draws the page at full size; 600 means it did not, and the heights below are
    // halved.
    EXPECT_TRUE(ppi == "300" || ppi == "600") << ppi;
    const double scale = ppi == "300" ? 1.0 : 0.5;
    for (const auto& row : rows) {
        EXPECT_EQ(row[12], ppi);
        EXPECT_EQ(row[13], ppi);
    }
    using S = std::vector<std::string>;
    // Leaves out the two resolution columns, which were compared above and depend on the tool.
    auto noPpi = [](const std::vector<std::string>& row) {
        return S{row[0], row[3], row[4], row[5], row[7], row[8]};
    };
    EXPECT_EQ(noPpi(rows[0]), (S{"1", "64", "70000", "gray", "1", "ccitt"}));
    // A JPEG's height is a 16-bit number, at most 65535, so the 70000 rows are split into 65500
    // and 4500.
    EXPECT_EQ(noPpi(rows[1]), (S{"2", "16", "65500", "gray", "8", "jpeg"}));
    EXPECT_EQ(noPpi(rows[2]), (S{"2", "16", "4500", "gray", "8", "jpeg"}));
    // 64 pixels at 300 dpi are 15.36 pt and 70000 are 16800 pt; in units of 2 pt that makes 7.68
    // by 8400.
    EXPECT_THAT(fileText(pdf), HasSubstr("/MediaBox [0 0 7.68 8400] /UserUnit 2"));
    for (int page : {1, 2}) {
        // At 9 dpi the page is 2100 rows; its black foot is there to the last row.
        const Raster r = render(pdf, page, 9, true);
        // 16800 pt / 72 * 9 dpi = 2100 rows, or 1050 when the user unit is ignored.
        ASSERT_EQ(r.height, int(2100 * scale)) << page;
        EXPECT_LT(*r.at(0, r.height - 1), 60) << page;
        // At 9 dpi the black foot is 3000 * 9 / 300 = 90 rows high, so 200 rows above the bottom
        // the page must be white. Both numbers shrink with the scale.
        EXPECT_GT(*r.at(0, r.height - int(200 * scale)), 200) << page;
    }
}

TEST_F(PdfTest, PdfAFilesCarryTheirIdentificationAndOutputIntent) {
    // Red is twice x, green and blue are x. The largest x, 119, gives 0xEE7777, so no channel runs
    // over into the next.
    const TestPage colour =
        makePage(DOX_IMAGE_RGB, 120, 80, 150, [](int32_t x, int32_t) { return x * 0x020101u; });
    const std::string pdfa = path("a.pdf");
    const std::string plain = path("plain.pdf");
    writePdf(pdfa, {&colour}, WriteOptions{.kind = DOX_PDF_A});
    writePdf(plain, {&colour});
    expectValid(pdfa);
    expectValid(plain);

    const std::string a = fileText(pdfa);
    EXPECT_THAT(a, HasSubstr("<pdfaid:part>2</pdfaid:part>"));
    EXPECT_THAT(a, HasSubstr("<pdfaid:conformance>B</pdfaid:conformance>"));
    EXPECT_THAT(a, HasSubstr("/Type /Metadata /Subtype /XML"));
    EXPECT_THAT(a, HasSubstr("/S /GTS_PDFA1"));
    EXPECT_THAT(a, HasSubstr("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"));
    const std::string id = between(a, "/ID [<", '>');
    // Sixteen bytes in hexadecimal. The next check wants the same identifier twice, as in a file
    // that has not been updated since it was created.
    EXPECT_EQ(id.size(), 32u);
    EXPECT_THAT(a, HasSubstr("/ID [<" + id + "> <" + id + ">]"));
    // The XMP dates are the document information's.
    const std::string d = between(a, "/CreationDate (D:", ')');
    // Fourteen digits, YYYYMMDDhhmmss, and a closing Z. The check below cuts them at 4, 6, 8, 10
    // and 12 to build the form that XMP uses.
    ASSERT_EQ(d.size(), 15u) << d;
    EXPECT_THAT(a, HasSubstr("<xmp:CreateDate>" + d.substr(0, 4) + "-" + d.substr(4, 2) + "-" +
                             d.substr(6, 2) + "T" + d.substr(8, 2) + ":" + d.substr(10, 2) + ":" +
                             d.substr(12, 2) + "Z</xmp:CreateDate>"));
    for (const char* banned :
         {"/Encrypt", "/SMask", "/Group", "/Transparency", "/JavaScript", "/Interpolate true"}) {
        // The names are searched for in the raw bytes of the file. "/Interpolate true" is spelled
        // out with its value, so that an explicit false would pass.
        EXPECT_THAT(a, Not(HasSubstr(banned)));
    }

    // The embedded profile is an RGB display profile to the XYZ connection space.
    const std::string profile = between(a, "/DestOutputProfile ", ' ');
    ASSERT_FALSE(profile.empty());
    const std::string icc =
        run("qpdf --show-object=" + profile + " --filtered-stream-data '" + pdfa + "'").output;
    // 128 bytes of ICC header and the 4-byte tag count read below. Shorter output, such as an
    // error message, stops the test before it is indexed.
    ASSERT_GE(icc.size(), 132u);
    // ICC numbers are big-endian. The cast to uint8_t comes first because char may be signed, and
    // a byte such as 0xE0 would otherwise spread ones over the higher bits.
    const auto word = [&](size_t at) {
        return uint32_t(uint8_t(icc[at])) << 24 | uint32_t(uint8_t(icc[at + 1])) << 16 |
               uint32_t(uint8_t(icc[at + 2])) << 8 | uint8_t(icc[at + 3]);
    };
    // The profile's first word is its own size, so this also shows that the stream came out whole.
    EXPECT_EQ(word(0), icc.size());
    // Three fields of four characters each: display class, RGB data and XYZ connection space, the
    // last two padded with a space.
    EXPECT_EQ(icc.substr(12, 12), "mntrRGB XYZ ");
    EXPECT_EQ(icc.substr(36, 4), "acsp");
    EXPECT_EQ(word(128), 9u) << "description, copyright, white point, three colorants, three curves";

    const std::string p = fileText(plain);
    // The plain file is made from the same page, so these marks must come from the PDF/A kind
    // alone.
    EXPECT_THAT(p, Not(HasSubstr("/OutputIntents")));
    EXPECT_THAT(p, Not(HasSubstr("pdfaid")));
}

// An object past ten digits of offset (10^10 bytes) cannot be listed in the
// cross-reference table: the document fails there instead of writing a
// table no reader accepts.  A small limit stands in for the ten digits.
TEST_F(PdfTest, AFilePastTheLargestOffsetIsRefusedNotMisindexed) {
    const TestPage page =
        makePage(DOX_IMAGE_GRAY, 32, 16, 200, [](int32_t x, int32_t) { return uint32_t(x * 8); });
    // The image borrows the test page's pixels, so the page has to stay alive until the documents
    // are done.
    PdfPageImage image{page.record.pixels,   page.record.lineBytes,   page.record.width,
                       page.record.height,   page.record.xResolution, page.record.yResolution,
                       page.record.imageType};
    struct Case {
        uint64_t largestOffset;
        int added;
        int closed;
    };
    // The header alone is 15 bytes: with a limit of 20 the page's first object
    // still fits, its second does not.
    for (const Case& c :
         {Case{PdfDocument::kLargestOffset, DOX_OK, DOX_OK}, Case{20, DOX_ERR_FILE, DOX_ERR_FILE}}) {
        const std::string pdf = path("limit-" + std::to_string(c.largestOffset) + ".pdf");
        PdfDocument document(c.largestOffset);
        // Opening succeeds even under the small limit, as the 15 bytes of the header fit into 20;
        // the error is left for the page.
        ASSERT_EQ(document.open(pdf), DOX_OK);
        EXPECT_EQ(document.addPage(image), c.added) << c.largestOffset;
        // The failure stays with the document: close answers it again and does not report success
        // for a file that lacks its page.
        EXPECT_EQ(document.close(), c.closed) << c.largestOffset;
        // startxref belongs to the end of a complete PDF and points to the cross-reference table,
        // so it must be there exactly when the close succeeded.
        EXPECT_EQ(fileText(pdf).find("startxref") != std::string::npos, c.closed == DOX_OK)
            << c.largestOffset;
    }
}

TEST_F(PdfTest, CallsOutOfOrderAndBadRecordsAreRefused) {
    TestPage page = makePage(DOX_IMAGE_GRAY, 32, 16, 200, [](int32_t x, int32_t) { return uint32_t(x * 8); });
    const DOXFORMATMODE plain{1, 16, DOX_PDF_PLAIN, {}};
    const DOXQUALITYMODE quality{1, 8, 50};
    // Before a mode is set and a document is open, every call of the writing sequence answers a
    // state error.
    EXPECT_EQ(DOXC_exclose(0), DOX_ERR_STATE);
    EXPECT_EQ(DOXC_spmake(&page.record, &page.area), DOX_ERR_STATE);
    EXPECT_EQ(DOXC_submodeset(DOX_SUB_FORMAT, &plain), DOX_ERR_STATE);
    EXPECT_EQ(DOXC_exmodeset(0, 512, 0), DOX_ERR_LANGUAGE) << "a language bit outside the table";

    ASSERT_EQ(DOXC_exmodeset(DOX_PDF_NORMAL, 0, 0), DOX_OK);
    EXPECT_EQ(DOXC_exopen(nullptr, 0, 0), DOX_ERR_ARGUMENT);
    // The language sum set above is 0, so a text layer has nothing to recognise with.
    EXPECT_EQ(DOXC_exopen(path("a.pdf").c_str(), 1, 0), DOX_ERR_MODE) << "a text layer needs a language";
    EXPECT_EQ(DOXC_exopen(path("missing/a.pdf").c_str(), 0, 0), DOX_ERR_FILE);
    // The link's target does not exist. An open that followed the link would create it, which the
    // lstat below would notice.
    ASSERT_EQ(::symlink(path("elsewhere.pdf").c_str(), path("link.pdf").c_str()), 0);
    EXPECT_EQ(DOXC_exopen(path("link.pdf").c_str(), 0, 0), DOX_ERR_FILE) << "never through a link";
    struct stat st {};
    EXPECT_NE(::lstat(path("elsewhere.pdf").c_str(), &st), 0);

    const std::string pdf = path("ok.pdf");
    // The four refused opens have kept the mode, so this one works without setting it again.
    ASSERT_EQ(DOXC_exopen(pdf.c_str(), 0, 0), DOX_OK);
    EXPECT_EQ(DOXC_exopen(pdf.c_str(), 0, 0), DOX_ERR_STATE) << "one document at a time";
    EXPECT_EQ(DOXC_exmodeset(DOX_PDF_NORMAL, 0, 0), DOX_ERR_STATE);
    struct Sub {
        int32_t code;
        std::vector<uint8_t> bytes;
        int expected;
    };
    // Copies a record into plain bytes, so that records of both types fit into one table.
    auto bytes = [](const auto& record) {
        const auto* b = reinterpret_cast<const uint8_t*>(&record);
        return std::vector<uint8_t>(b, b + sizeof record);
    };
    // In turn a wrong size, a wrong version and an unknown kind; a quality below and above 1 to
    // 100 and a wrong size; then an unknown code. The valid records come last, to show that the
    // refusals have not harmed the open document.
    const Sub subs[] = {
        {DOX_SUB_FORMAT, bytes(DOXFORMATMODE{1, 12, DOX_PDF_PLAIN, {}}), DOX_ERR_ARGUMENT},
        {DOX_SUB_FORMAT, bytes(DOXFORMATMODE{2, 16, DOX_PDF_PLAIN, {}}), DOX_ERR_ARGUMENT},
        {DOX_SUB_FORMAT, bytes(DOXFORMATMODE{1, 16, 1009, {}}), DOX_ERR_ARGUMENT},
        {DOX_SUB_QUALITY, bytes(DOXQUALITYMODE{1, 8, 0}), DOX_ERR_ARGUMENT},
        {DOX_SUB_QUALITY, bytes(DOXQUALITYMODE{1, 8, 101}), DOX_ERR_ARGUMENT},
        {DOX_SUB_QUALITY, bytes(DOXQUALITYMODE{1, 16, 50}), DOX_ERR_ARGUMENT},
        {51, bytes(quality), DOX_ERR_MODE},
        {DOX_SUB_FORMAT, bytes(plain), DOX_OK},
        {DOX_SUB_QUALITY, bytes(quality), DOX_OK},
    };
    for (const Sub& s : subs) {
        EXPECT_EQ(DOXC_submodeset(s.code, s.bytes.data()), s.expected) << s.code;
    }
    EXPECT_EQ(DOXC_submodeset(DOX_SUB_QUALITY, nullptr), DOX_ERR_ARGUMENT);

    struct Bad {
        const char* what;
        DOXPAGE record;
        DOXAREA area;
    };
    const DOXPAGE r = page.record;
    const DOXAREA a = page.area;
    // Each record breaks one rule. 32 gray pixels need 32 bytes a line, not 31; 11 colour pixels
    // need 33, not 32; an area of 16 rows from row 8 ends at 24 on a page of 16.
    const Bad bad[] = {
        {"short lines", {r.pixels, 31, 32, 16, 200, 200, DOX_IMAGE_GRAY, 0, 0}, a},
        {"no resolution", {r.pixels, 32, 32, 16, 0, 200, DOX_IMAGE_GRAY, 0, 0}, a},
        {"unknown type", {r.pixels, 32, 32, 16, 200, 200, 24, 0, 0}, a},
        {"no pixels", {nullptr, 32, 32, 16, 200, 200, DOX_IMAGE_GRAY, 0, 0}, a},
        {"area beyond the page", r, {0, 8, 32, 16}},
        {"empty area", r, {0, 0, 0, 16}},
        {"colour lines for gray", {r.pixels, 32, 11, 16, 200, 200, DOX_IMAGE_RGB, 0, 0}, a},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(DOXC_spmake(&b.record, &b.area), DOX_ERR_IMAGE) << b.what;
    }
    // A missing area is a bad argument, while an area that does not fit the page counts as a bad
    // image.
    EXPECT_EQ(DOXC_spmake(&page.record, nullptr), DOX_ERR_ARGUMENT);
    // Part of the page: rows 4 to 11 of the right half.
    const DOXAREA part{16, 4, 16, 8};
    EXPECT_EQ(DOXC_spmake(&page.record, &part), DOX_OK);
    EXPECT_EQ(DOXC_submodeset(DOX_SUB_QUALITY, &quality), DOX_ERR_STATE) << "settings come before the pages";
    ASSERT_EQ(DOXC_exclose(0), DOX_OK);
    // The first close ended the document, so there is nothing left to close.
    EXPECT_EQ(DOXC_exclose(0), DOX_ERR_STATE);
    expectValid(pdf);
    const auto rows = imageRows(pdf);
    // A single image: none of the refused pages has left anything in the file.
    ASSERT_EQ(rows.size(), 1u);
    // The size is the area's, 16 by 8, not the page's 32 by 16, and the resolution stays that of
    // the page.
    EXPECT_EQ(summary(rows[0]), (Row{"1", "16", "8", "gray", "8", "jpeg", "200", "200"}));
}

} // namespace
} // namespace qx::dox::test
