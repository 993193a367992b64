/*
 * Checks the CTextImageDirection stage with a fake in place of the library's detector. The fake
 * registers itself as the backend, returns the answer a test has chosen and keeps the page
 * description it was given. The tests cover the checks made before the library is called, the
 * description passed to it, and the mapping of its answer to a return code and an angle. A fake
 * has to exist for as long as a stage may call the library.
 */
#include "analysis/TextImageDirection.h"

#include "frame/Img.h"
#include "pipeline/RastoQXT72.h"
#include "platform/pageanalysis/DoxBackend.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kdi::Rasto {
namespace {

// Stands behind the library's calls: answers what the test sets and keeps
// the page it was shown.
class FakeDetector final : public qx::dox::OrientationBackend {
public:
    FakeDetector() { qx::dox::setOrientationBackend(this); }
    // Unregistering keeps the library from calling a destroyed object. It sets null and does not
    // restore an earlier backend, so two fakes must not overlap in time.
    ~FakeDetector() override { qx::dox::setOrientationBackend(nullptr); }
    int detect(const DOXPAGE& page, const std::string&, int32_t& degrees) override {
        ++calls;
        seen = page;
        degrees = answerDegrees;
        return answer;
    }
    int answer = DOX_OK;
    int32_t answerDegrees = 90;
    int calls = 0;
    DOXPAGE seen{};
};

tagTEXTIMAGEDIRECTIONINFO record(int32_t lang) {
    return {kTextImageDirectionInfoSize, lang, 0, 0, 0.0};
}

CImg page(int32_t width, int32_t height, int32_t bps, int32_t spp) {
    CImg img;
    img.createImg(width, height, bps, spp, 0, 300, 300);
    return img;
}

TEST(TextImageDirectionStage, TakesOnlyItsRecordAndNeedsALanguage) {
    FakeDetector fake;
    CTextImageDirection stage("");
    CImg gray = page(16, 8, 8, 1);
    EXPECT_EQ(stage.setInfo(gray, nullptr), kIPBadParameter);
    tagTEXTIMAGEDIRECTIONINFO wrong = record(3);
    wrong.ulSize = 20;
    EXPECT_EQ(stage.setInfo(gray, &wrong), kIPBadParameter);
    tagTEXTIMAGEDIRECTIONINFO none = record(0);
    // Language 0 is refused before the library is reached, as the call count of 0 confirms.
    EXPECT_EQ(stage.IPInterface(gray, &none), kIPBadParameter);
    EXPECT_EQ(fake.calls, 0);
    EXPECT_EQ(stage.IPFirst(gray), kIPNotSupported);
    EXPECT_EQ(std::string(stage.getName()), "TextImageDirection");
}

TEST(TextImageDirectionStage, MapsTheLibrarysAnswers) {
    struct Case {
        int library;
        int expected;
    };
    // A positive answer such as 5 still counts as done, but its angle is not used: the degrees
    // stay 0 although the fake supplies 90. Three negative codes mean lack of memory; -7 stands
    // for the other errors.
    for (const Case c :
         {Case{DOX_OK, kIPDone}, Case{5, kIPDone}, Case{-1002, kIPOutOfMemory}, Case{-1902, kIPOutOfMemory},
          Case{-1904, kIPOutOfMemory}, Case{-7, kIPBadParameter}}) {
        FakeDetector fake;
        fake.answer = c.library;
        CTextImageDirection stage("");
        CImg gray = page(16, 8, 8, 1);
        tagTEXTIMAGEDIRECTIONINFO info = record(3);
        EXPECT_EQ(stage.IPInterface(gray, &info), c.expected) << c.library;
        EXPECT_EQ(fake.calls, 1);
        EXPECT_EQ(stage.detectedDegree(), c.library == DOX_OK ? 90 : 0) << c.library;
        // The library is closed after every page, whatever it answered.
        EXPECT_EQ(DOXC_exclose(0), DOX_ERR_STATE);
    }
    FakeDetector fake;
    CTextImageDirection stage("");
    CImg gray = page(16, 8, 8, 1);
    // 512 is not zero, yet it is refused without a call to the library.
    tagTEXTIMAGEDIRECTIONINFO unknownLanguage = record(512);
    EXPECT_EQ(stage.IPInterface(gray, &unknownLanguage), kIPBadParameter);
    EXPECT_EQ(fake.calls, 0);
}

TEST(TextImageDirectionStage, DescribesThePageAsTheLibraryReadsIt) {
    FakeDetector fake;
    CTextImageDirection stage("");
    tagTEXTIMAGEDIRECTIONINFO info = record(2);
    struct Case {
        int32_t bps, spp, type;
    };
    for (const Case c :
         {Case{8, 3, DOX_IMAGE_RGB}, Case{8, 1, DOX_IMAGE_GRAY}, Case{1, 1, DOX_IMAGE_BILEVEL}}) {
        CImg img = page(40, 10, c.bps, c.spp);
        ASSERT_EQ(stage.IPInterface(img, &info), kIPDone);
        EXPECT_EQ(fake.seen.imageType, c.type);
        EXPECT_EQ(fake.seen.width, 40);
        EXPECT_EQ(fake.seen.lineBytes, static_cast<tagIMAGEINFO*>(img)->lSync);
    }
    // The radians belong to the last page processed, for which the fake answered 90 degrees.
    EXPECT_NEAR(stage.detectedRadian(), M_PI / 2, 1e-12);

    // The fake has already served three pages, so the check compares against its count at this
    // point and not against 0.
    const int before = fake.calls;
    CImg deep = page(16, 8, 16, 1);
    EXPECT_EQ(stage.IPInterface(deep, &info), kIPBadParameter);
    EXPECT_EQ(fake.calls, before);

    // A larger page: its top-left 10200 x 10200 pixels with its own line length.
    CImg large = page(12000, 14000, 1, 1);
    ASSERT_FALSE(large.isNull());
    ASSERT_EQ(stage.IPInterface(large, &info), kIPDone);
    EXPECT_EQ(fake.seen.width, 10200);
    EXPECT_EQ(fake.seen.height, 10200);
    EXPECT_EQ(fake.seen.lineBytes, static_cast<tagIMAGEINFO*>(large)->lSync);
}

TEST(TextImageDirectionStage, TheExportedStageReportsTheDirectionOfAWholePage) {
    FakeDetector fake;
    fake.answerDegrees = 270;
    CImg gray = page(64, 32, 8, 1);
    tagTEXTIMAGEDIRECTIONINFO info = record(3);
    // The exported function writes the angle into the caller's record, in degrees and in radians:
    // 270 degrees is 3/2 pi.
    ASSERT_EQ(QXT72::TextImageDirection(gray, &info), kIPDone);
    EXPECT_EQ(info.nDeg, 270);
    EXPECT_NEAR(info.dRad, 3 * M_PI / 2, 1e-12);
}

} // namespace
} // namespace Kdi::Rasto
