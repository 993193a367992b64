/*
 * Exercises the path of a page edit from the editor's model to the files on disk. The first tests
 * check the operation texts, trims and shown depth without touching a file. The fixture tests
 * write raw page files, register them with a fake host, run the engine over the host's selection,
 * and then read back the edited files, the page's marks and what the host recorded. Apply and
 * revert are run one after the other on the same pages, because the edited path and conversion
 * marks left by one run decide what the next one does.
 */
#include "app/controller/editing/PageEditEngine.h"

#include "TestEnvironment.h"
#include "app/controller/output/ImageEncoders.h"
#include "app/foundation/ErrorKey.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/PgwUtilsMethod.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace pgw {
namespace {

// Passes no page, so just the text is produced and no conversion marks are set.
std::string textOf(const EditImageInfoModel& edit) {
    return PageEditEngine::imageProcString(edit, nullptr);
}

// The order of members matters as much as their values, because the engine runs them as written:
// the tone change has to come before the conversion to grey or to one bit. In typical mode
// sampleType picks the values; with it off, brightnessValue, contrastValue and isGray do.
TEST(PageEditTextsTest, OperationTextsAreExact) {
    EditImageInfoModel edit;
    edit.sampleType = 3;
    EXPECT_EQ(textOf(edit), R"({"Brightness":{"brightness":-50,"contrast":0},"CvtColor":{"type":1}})");
    edit.sampleType = 7;
    EXPECT_EQ(textOf(edit), R"({"Brightness":{"brightness":0,"contrast":0},"Binarize":{"whitezero":false}})");
    edit.sampleType = 2;
    EXPECT_EQ(textOf(edit), R"({"Brightness":{"brightness":50,"contrast":0}})");
    edit.isTypicalMode = false;
    edit.brightnessValue = -12;
    edit.contrastValue = 30;
    edit.isGray = true;
    EXPECT_EQ(textOf(edit), R"({"Brightness":{"brightness":-12,"contrast":30},"CvtColor":{"type":1}})");

    edit.slantValue = 2.5f;
    edit.trim_T = 1.9f;
    edit.trim_B = 2;
    edit.trim_L = 3;
    edit.trim_R = 4;
    // The slant changes sign on the way, 2.5 becoming degree -2.5, since a positive degree turns
    // the page counter-clockwise in the engine. Trims are cut to whole pixels, so 1.9 is written
    // as 1.
    EXPECT_EQ(
        PageEditEngine::imageTransformString(edit),
        R"({"Straighten":{"degree":-2.500000,"trim_top":1,"trim_bottom":2,"trim_left":3,"trim_right":4}})");
    edit.rotateValue = 270;
    EXPECT_EQ(PageEditEngine::imageRotateString(edit), R"({"Rotate":{"rotate":270}})");

    // With a page the conversion marks follow the operation.
    ImageInfoModel page;
    // Typical mode has to be on again, or sampleType 8 would not be what selects the conversion.
    edit.isTypicalMode = true;
    edit.sampleType = 8;
    PageEditEngine::imageProcString(edit, &page);
    EXPECT_TRUE(page.isConvertedBW);
    EXPECT_FALSE(page.isConvertedGray);
}

TEST(PageEditTextsTest, TrimsKeepSixtyPixelsInsideThePage) {
    // In the fourth case the crop is 10 x 8 pixels and grows to 60 x 60 from its top-left corner
    // at 500, 400. That leaves 1000 - 500 - 60 = 440 on the right and 800 - 400 - 60 = 340 at the
    // bottom.
    struct Case {
        RatioRect crop;
        int32_t w, h;
        float left, right, top, bottom;
    } cases[] = {
        {{0, 0, 1, 1}, 1000, 800, 0, 0, 0, 0},
        {{0.1f, 0.25f, 0.5f, 0.5f}, 1000, 800, 100, 400, 200, 200},
        // 1 % of 1000 pixels is widened to 60 and kept inside the right edge.
        {{0.99f, 0, 0.01f, 1}, 1000, 800, 940, 0, 0, 0},
        {{0.5f, 0.5f, 0.01f, 0.01f}, 1000, 800, 500, 440, 400, 340},
        // A page under 60 pixels is kept whole rather than trimmed below zero.
        {{0.2f, 0.2f, 0.1f, 0.1f}, 40, 30, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EditImageInfoModel edit;
        edit.setRatioOfCropInfo(c.crop);
        PageEditEngine::fillTrims(edit, c.w, c.h);
        // The ratios are floats, so the products may miss whole pixels by a tiny amount.
        EXPECT_NEAR(edit.trim_L, c.left, 0.01) << c.crop.x;
        EXPECT_NEAR(edit.trim_R, c.right, 0.01) << c.crop.x;
        EXPECT_NEAR(edit.trim_T, c.top, 0.01) << c.crop.y;
        EXPECT_NEAR(edit.trim_B, c.bottom, 0.01) << c.crop.y;
    }
}

TEST(PageEditTextsTest, BitDepthOfTheShownPage) {
    ImageInfoModel page;
    EXPECT_EQ(PageEditEngine::curPreDispImageBpp(nullptr), 24);
    for (auto [bpp, expected] : {std::pair{24, 24}, {8, 8}, {1, 1}}) {
        page.imgInfo_bpp = bpp;
        EXPECT_EQ(PageEditEngine::curPreDispImageBpp(&page), expected);
    }
    // The conversion marks outrank the stored depth, and black-and-white outranks grey: with both
    // set, a 24-bit page counts as 1 bit.
    page.imgInfo_bpp = 24;
    page.isConvertedGray = true;
    EXPECT_EQ(PageEditEngine::curPreDispImageBpp(&page), 8);
    page.isConvertedBW = true;
    EXPECT_EQ(PageEditEngine::curPreDispImageBpp(&page), 1);
}

// Plays the editor's window for the engine: it supplies the selection and pages, and records the
// callbacks for the tests to inspect. Pauses are added up instead of slept, which keeps the runs
// fast.
class FakeEditHost final : public PageEditHost {
public:
    std::vector<int64_t> selectedPages() override { return selection; }
    // An index outside the list gives null; the failure test uses this with index 7 to make a
    // revert fail.
    std::shared_ptr<ImageInfoModel> imgInfoAtIndex(int64_t index) override {
        return index >= 0 && index < int64_t(pages.size()) ? pages[size_t(index)] : nullptr;
    }
    void setThumbnail(int64_t index, const BitmapRef& thumbnail) override { thumbnails[index] = thumbnail; }
    // The box limits thumbnails in the tests below: a 100 x 80 page becomes 40 x 32, while a 30 x
    // 20 page already fits and keeps its size.
    PixelSize thumbnailBox(bool) override { return {40, 40}; }
    void progress(int32_t done, int32_t total) override { progressLines.emplace_back(done, total); }
    void reloadPageBrowser() override { ++reloads; }
    void showErrorPanel(std::exception_ptr error) override {
        // The exception has to be rethrown to reach its name. Anything that is not an ErrorKey
        // escapes from here and does not end up in the list.
        try {
            std::rethrow_exception(error);
        } catch (const ErrorKey& e) {
            errors.push_back(e.name());
        }
    }
    void finish() override { ++finished; }
    void pause(double seconds) override { paused += seconds; }

    std::vector<int64_t> selection;
    std::vector<std::shared_ptr<ImageInfoModel>> pages;
    std::map<int64_t, BitmapRef> thumbnails;
    std::vector<std::pair<int32_t, int32_t>> progressLines;
    std::vector<std::string> errors;
    int reloads = 0;
    int finished = 0;
    double paused = 0;
};

// googletest builds a new fixture for each test, so the host starts without pages, thumbnails or
// errors. The temporary folder is made after the base set-up and removed before the base
// tear-down.
class PageEditEngineTest : public test::FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        PgwUtilsMethod::createTmpFolder();
    }
    void TearDown() override {
        PgwUtilsMethod::removeTmpFolder();
        FoundationTest::TearDown();
    }

    // A raw page file "tmpImg_<n>" of a left-to-right ramp (bilevel: stripes).
    std::shared_ptr<ImageInfoModel> rawPage(int n, int32_t bpp, int32_t w, int32_t h) {
        auto page = std::make_shared<ImageInfoModel>();
        const std::string path =
            *PgwUtilsMethod::createAndTmpImgFolderPath() + "/tmpImg_" + std::to_string(n);
        // Bilevel rows round up to whole bytes, so 200 pixels take 25 bytes.
        const int32_t row = bpp == 1 ? (w + 7) / 8 : w * bpp / 8;
        std::string bytes;
        // The ramp steps by byte, not by pixel: a colour pixel starts as 0, 7, 14, so its samples
        // differ and a conversion to grey changes them. In a bilevel row 0xF0 gives four white
        // pixels, then four black.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t i = 0; i < row; ++i)
                bytes.push_back(char(bpp == 1 ? 0xF0 : (i * 7 + y) & 0xFF));
        writeFile(path, bytes);
        page->imgInfo_TmpImagePath.set(path);
        page->imgInfo_bpp = bpp;
        page->imgInfo_Width = w;
        page->imgInfo_Height = h;
        page->imgInfo_XRes = page->imgInfo_YRes = 300;
        // The host index follows the order of creation, not n: a page made first as number 5 is
        // selected as index 0.
        host_.pages.push_back(page);
        return page;
    }

    // What the output step reads of a page, as the file it would write.
    Bytes outputOf(const ImageInfoModel& page) {
        // Goes through the same page reader for raw and edited pages, and writes without
        // compression, so two results can be compared byte for byte.
        auto tiff = ImageEncoders::tiffRepresentation(PageEditEngine::imageRepByImageInfoModel(&page),
                                                      TiffCompression::None);
        return tiff ? *tiff : Bytes{};
    }

    FakeEditHost host_;
};

TEST_F(PageEditEngineTest, EditedPathTakesTheRawPageNumber) {
    auto page = rawPage(12, 8, 4, 4);
    EXPECT_EQ(PageEditEngine::editedPathFor(*page),
              *PgwUtilsMethod::createAndDstImgFolderPath() + "/dstImg_12");
    // The name must be exactly the prefix and a plain number: these lack digits, carry a sign, end
    // in a letter, have another prefix or go on past the number.
    for (const char* bad : {"/x/tmpImg_", "/x/tmpImg_-3", "/x/tmpImg_1a", "/x/other_4", "/x/tmpImg_12/.."}) {
        ImageInfoModel p;
        p.imgInfo_TmpImagePath.set(std::string(bad));
        try {
            PageEditEngine::editedPathFor(p);
            // Reached when nothing was thrown, which would otherwise let the case pass unnoticed.
            ADD_FAILURE() << bad;
        } catch (const ErrorKey& e) {
            EXPECT_EQ(e.name(), "Err_UnknownError") << bad;
        }
    }
}

TEST_F(PageEditEngineTest, ApplyWritesAnEditedFileAndLeavesTheRawPage) {
    auto grey = rawPage(0, 8, 100, 80);
    auto colour = rawPage(1, 24, 50, 40);
    const std::string rawBefore = readFile(*grey->imgInfo_TmpImagePath.get());
    host_.selection = {0, 1};
    EditImageInfoModel edit;
    edit.sampleType = 7; // black-and-white
    PageEditEngine::executeAllImageProcess(host_, edit);

    EXPECT_TRUE(host_.errors.empty());
    EXPECT_EQ(host_.finished, 1);
    // Progress is reported once per page and counts pages done, so it starts at 1 and ends at the
    // total.
    EXPECT_EQ(host_.progressLines, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(readFile(*grey->imgInfo_TmpImagePath.get()), rawBefore) << "the raw page is never written";
    for (const auto& page : {grey, colour}) {
        auto dst = page->imgInfo_DstImagePath.get();
        ASSERT_TRUE(dst);
        auto rep = ImageEncoders::decodeTIFF(*dst);
        ASSERT_TRUE(rep);
        // Both pages end at 1 bit, the colour one as well, and keep their width.
        EXPECT_EQ(rep->bitsPerPixel(), 1);
        EXPECT_EQ(rep->pixelsWide, page->imgInfo_Width);
        EXPECT_TRUE(page->isConvertedBW);
    }
    ASSERT_TRUE(host_.thumbnails[0]);
    EXPECT_EQ(host_.thumbnails[0]->width, 40);
    EXPECT_EQ(host_.thumbnails[0]->height, 32);

    // A page turned black-and-white is skipped by a later tone edit, but still turns.
    const Bytes bwFile = outputOf(*grey);
    host_.selection = {0};
    edit.sampleType = 5;
    PageEditEngine::executeAllImageProcess(host_, edit);
    // The page's mark now says black-and-white, so the tone edit must leave its output byte for
    // byte the same.
    EXPECT_EQ(outputOf(*grey), bwFile);
    // Type 2 takes the rotation path, where one bit per pixel is no obstacle; the quarter turn
    // swaps 100 x 80 to 80 x 100.
    edit.imageProcessType = 2;
    edit.rotateValue = 90;
    PageEditEngine::executeAllImageProcess(host_, edit);
    auto turned = ImageEncoders::decodeTIFF(*grey->imgInfo_DstImagePath.get());
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->pixelsWide, 80);
    EXPECT_EQ(turned->pixelsHigh, 100);
    EXPECT_FALSE(KD_Func::isExistsFile(*grey->imgInfo_DstImagePath.get() + "+"))
        << "the earlier file is gone";
}

TEST_F(PageEditEngineTest, BilevelPagesAreNotToneEditedButTrimmed) {
    auto page = rawPage(3, 1, 200, 100);
    host_.selection = {0};
    EditImageInfoModel edit;
    edit.sampleType = 1;
    PageEditEngine::executeAllImageProcess(host_, edit);
    // Skipping means that no edited file comes into being, so the page goes on being read from its
    // raw rows.
    EXPECT_FALSE(page->imgInfo_DstImagePath.get());

    // Type 1 takes the trim path. The test sets just the crop ratio, so the run has to work out
    // the trims from the page's own size.
    edit.imageProcessType = 1;
    edit.setRatioOfCropInfo({0.5f, 0.1f, 0.1f, 0.5f}); // 20 pixels wide: widened to 60
    PageEditEngine::executeAllImageProcess(host_, edit);
    ASSERT_TRUE(page->imgInfo_DstImagePath.get());
    auto rep = ImageEncoders::decodeTIFF(*page->imgInfo_DstImagePath.get());
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->pixelsWide, 60);
    // Half of 100 rows is 50, also under the minimum, so the height grows to 60 as well.
    EXPECT_EQ(rep->pixelsHigh, 60);
}

TEST_F(PageEditEngineTest, RevertGivesBackTheScannedPageExactly) {
    auto page = rawPage(5, 24, 64, 48);
    auto untouched = rawPage(6, 8, 30, 20);
    // Taken before the edit, as the reference for the comparison after the revert.
    const Bytes before = outputOf(*page);
    host_.selection = {0};
    EditImageInfoModel edit;
    edit.sampleType = 3;
    PageEditEngine::executeAllImageProcess(host_, edit);
    ASSERT_TRUE(page->imgInfo_DstImagePath.get());
    // Proves that the edit changed something; without it the equality after the revert would show
    // nothing.
    ASSERT_NE(outputOf(*page), before);
    // Copied now because the revert clears the path, and the test still has to look for the file.
    const std::string edited = *page->imgInfo_DstImagePath.get();

    // Emptied so that the thumbnails found below can come from the revert alone.
    host_.thumbnails.clear();
    host_.selection = {0, 1};
    PageEditEngine::revertOriginImages(host_);
    EXPECT_TRUE(host_.errors.empty());
    EXPECT_FALSE(page->imgInfo_DstImagePath.get());
    EXPECT_FALSE(KD_Func::isExistsFile(edited));
    EXPECT_FALSE(page->isConvertedGray);
    EXPECT_EQ(outputOf(*page), before) << "the same bytes as the unedited page";
    // A page never edited only gets its thumbnail anew, from its raw rows.
    ASSERT_TRUE(host_.thumbnails[1]);
    EXPECT_EQ(host_.thumbnails[1]->width, 30);
    EXPECT_EQ(host_.thumbnails[1]->height, 20);
    EXPECT_EQ(host_.thumbnails[1]->bitsPerPixel, 8);
    ASSERT_TRUE(host_.thumbnails[0]);
    EXPECT_EQ(host_.thumbnails[0]->width, 40);
}

TEST_F(PageEditEngineTest, RevertKeepsTheThumbnailOfAPageWhoseRowsAreShort) {
    auto page = rawPage(4, 8, 100, 100);
    // Holds 30 of the 100 rows that the page's size calls for.
    writeFile(*page->imgInfo_TmpImagePath.get(), std::string(100 * 30, '\x40'));
    host_.selection = {0};
    PageEditEngine::revertOriginImages(host_);
    // Uses count, since the map's [] would itself add an entry for page 0.
    EXPECT_EQ(host_.thumbnails.count(0), 0u) << "no half-filled thumbnail";
    EXPECT_TRUE(host_.errors.empty());
    EXPECT_EQ(host_.finished, 1);
}

TEST_F(PageEditEngineTest, AFailingPageStopsTheRunAndKeepsTheEarlierPages) {
    auto first = rawPage(0, 8, 20, 20);
    auto second = rawPage(1, 8, 20, 20);
    auto third = rawPage(2, 8, 20, 20);
    // The second page's raw file is shorter than its rows.
    writeFile(*second->imgInfo_TmpImagePath.get(), std::string(50, '\x10'));
    host_.selection = {0, 1, 2};
    EditImageInfoModel edit;
    edit.sampleType = 4;
    PageEditEngine::executeAllImageProcess(host_, edit);
    EXPECT_EQ(host_.errors, std::vector<std::string>{"Err_FileDecodeFailed"});
    EXPECT_EQ(host_.finished, 1) << "the run still ends cleanly";
    EXPECT_TRUE(first->imgInfo_DstImagePath.get());
    EXPECT_FALSE(second->imgInfo_DstImagePath.get());
    // The third page is sound, but the run stops at the failure and never gets to it.
    EXPECT_FALSE(third->imgInfo_DstImagePath.get());

    // Reverting reports its failures too instead of passing for success.
    host_.selection = {0, 7};
    PageEditEngine::revertOriginImages(host_);
    // Looks at the last entry because the error of the first run is still in the list. Page 0
    // comes before the missing index 7, so it is already reverted when the error is raised.
    EXPECT_EQ(host_.errors.back(), "Err_UnknownError");
    EXPECT_FALSE(first->imgInfo_DstImagePath.get());
}

} // namespace
} // namespace pgw
