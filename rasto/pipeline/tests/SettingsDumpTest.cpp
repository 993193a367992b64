/*
 * Checks the exact text that QXTamrinLogger's write functions put in the log for filter settings
 * records. Each test fills a zeroed record, passes dumpOf a lambda that writes it, and examines
 * the returned log text. dumpOf runs that lambda in a child process logging to a temporary file,
 * so the logger created for one dump does not carry over to the next. If logging was already on,
 * the text is "skip", which a test has to look for before its other checks.
 */
#include "pipeline/QXTamrinLogger.h"

#include "frame/RastoLog.h"
#include "frame/tests/ChildProcess.h"
#include "frame/tests/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;

namespace {

// Logging already on for this process (a log file at the library's own path).
constexpr int kLogTaken = 77;

// The log lines the dumps in body write, or "" with the test skipped.
std::string dumpOf(const std::function<void()>& body) {
    frame_test::TempDir dir;
    const std::string log = dir.path("Rasto.log");
    frame_test::writeFile(log, "");
    const int status = frame_test::runInChild([&] {
        // Asked before createLogger, so that a log set up elsewhere is told apart from the one
        // made here.
        if (Kdi::KdiLogger::isLogOn())
            return kLogTaken;
        Kdi::KdiLogger::createLogger(log.c_str());
        body();
        return 0;
    });
    // GTEST_SKIP only leaves the function it stands in, so the marker is passed up for the test
    // itself to skip.
    if (status == kLogTaken)
        return "skip";
    // A non-fatal check: the caller still gets whatever was logged before a failure.
    EXPECT_EQ(status, 0);
    return frame_test::readFile(log);
}

// Compared as exact bytes, so the uneven padding and the two tabs after .pBlankPageInfo have to
// stay. The duplex test also searches for this whole block.
const char* const kNormal56 = "<NORMALFILTERINFO>\n"
                              "\t.ulSize                           56\n"
                              "\t.bReduceMoire                      0\n"
                              "\t.pDetectColorOrGrayInfo            0\n"
                              "\t.pDropOutColorInfo                 0\n"
                              "\t.pEmphasisColorInfo                0\n"
                              "\t.pEraseBackPageInfo                0\n"
                              "\t.pGRCInfo                          0\n"
                              "\t.pEmphasisEdgeInfo                 0\n"
                              "\t.bAutoSize                         0\n"
                              "\t.bSkewCorrection                   0\n"
                              "\t.pTextImageDirectionInfo           0\n"
                              "\t.pRotate90xInfo                    0\n"
                              "\t.pGrayToBinaryInfo                 0\n"
                              "\t.bInverse                          0\n"
                              "\t.pBlankPageInfo\t\t               0\n"
                              "</NORMALFILTERINFO>\n";

} // namespace

TEST(SettingsDump, EmptySpecialRecordIsNineLines) {
    tagSPECIALFILTERINFO special{};
    special.ulSize = kSpecialFilterInfoSize;
    const std::string out = dumpOf([&] { QXTamrinLogger::writeSPECIALFILTERINFO(special); });
    if (out == "skip")
        GTEST_SKIP() << "logging is on for the whole process";
    // Null pointers print as 0 and open no nested record.
    EXPECT_EQ(out, "<SPECIALFILTER>\n"
                   "\t.ulSize                           36\n"
                   "\t.pShadingInfo                      0\n"
                   "\t.pSRGBConversionInfo                 0\n"
                   "\t.pDetect4PointsInfo                0\n"
                   "\t.pFeedingDirectionInfo             0\n"
                   "\t.pRemoveShadowInfo                 0\n"
                   "\t.bCardScan                         0\n"
                   "</SPECIALFILTER>\n");
}

TEST(SettingsDump, CornerRecordWritesTheRectangleTopFirstAndNegativesUnsigned) {
    tagDETECT4POINTSINFO corners{};
    corners.ulSize = kDetect4PointsInfoSize;
    corners.LeftTop = {-1, 5};
    corners.rectDoc = {10, 20, 110, 220};
    corners.lTrimTop = 77; // trimming margins are not written
    tagSPECIALFILTERINFO special{};
    special.pDetect4PointsInfo = &corners;
    const std::string out = dumpOf([&] { QXTamrinLogger::writeSPECIALFILTERINFO(special); });
    if (out == "skip")
        GTEST_SKIP() << "logging is on for the whole process";
    // The initialiser 10, 20, 110, 220 comes out as second, third, fourth, first. Four different
    // values make any other order fail.
    EXPECT_NE(out.find("\t    .rectDoc                          20,        110,        220,         10\n"),
              std::string::npos)
        << out;
    // -1 read as an unsigned 32-bit number is 4294967295.
    EXPECT_NE(out.find("\t    .LeftTop                  4294967295,          5\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Trim"), std::string::npos);
    // Opening tag, 2 + 6 field lines, 12 lines of the corner record, closing tag.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 21);
}

TEST(SettingsDump, NormalRecordWritesTheFieldsOfItsVersionOnly) {
    tagNORMALFILTERINFO v56{};
    v56.ulSize = 56;
    v56.bDetectResolution = 1; // beyond version 56
    const std::string old = dumpOf([&] { QXTamrinLogger::writeNORMALFILTERINFO(v56); });
    if (old == "skip")
        GTEST_SKIP() << "logging is on for the whole process";
    EXPECT_EQ(old, kNormal56);

    tagEPUBFILTERINFO epub{8, 2};
    tagNORMALFILTERINFO v80{};
    v80.ulSize = 80;
    v80.pEPubFilterInfo = &epub;
    const std::string full = dumpOf([&] { QXTamrinLogger::writeNORMALFILTERINFO(v80); });
    // The ulLevel line carries the 2 from epub, which shows that the pointer is followed.
    for (const char* line : {"\t.bDetectResolution             0\n", "\t.bColorSaturation              0\n",
                             "\t.ulLevel                           2\n",
                             "\t.pSkewCorrectionInfo           0\n", "\t.pBinIPFilterInfo           0\n"})
        EXPECT_NE(full.find(line), std::string::npos) << line;
    // kNormal56 has 17 lines, two tags and 15 fields, so the 80-byte record has to add exactly
    // six.
    EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 17 + 6);
}

TEST(SettingsDump, DuplexRecordWritesFrontBlocksBeforeBackBlocks) {
    tagFILTERDUPLEXINFO duplex{};
    duplex.ulSize = kFilterDuplexInfoSize;
    duplex.InputImageInfo.lWidth = 1275;
    // Four different sizes serve as markers, so each block can be found in the output by its
    // .ulSize line.
    duplex.FrontNormalFilterInfo.ulSize = 56;
    duplex.BackNormalFilterInfo.ulSize = 64;
    duplex.FrontSpecialFilterInfo.ulSize = 36;
    duplex.BackSpecialFilterInfo.ulSize = 37;
    const std::string out = dumpOf([&] { QXTamrinLogger::writeFILTERDUPLEXINFO(duplex); });
    if (out == "skip")
        GTEST_SKIP() << "logging is on for the whole process";
    // rfind from position 0 can only match at the very start, making this a prefix check.
    EXPECT_EQ(out.rfind("<FILTERDUPLEXINFO>\n\t.ulSize                          344\n<IMAGEINFO>\n", 0), 0u)
        << out;
    EXPECT_NE(out.find("    .lWidth              1275\n"), std::string::npos);
    const size_t front = out.find(kNormal56);
    const size_t back = out.find("\t.ulSize                           64\n");
    const size_t frontSpecial = out.find("<SPECIALFILTER>\n\t.ulSize                           36\n");
    const size_t backSpecial = out.find("<SPECIALFILTER>\n\t.ulSize                           37\n");
    // Checking the two ends is enough: npos is the largest size_t, so a missing middle block
    // breaks one of the comparisons below.
    ASSERT_NE(front, std::string::npos);
    ASSERT_NE(backSpecial, std::string::npos);
    EXPECT_LT(front, back);
    EXPECT_LT(back, frontSpecial);
    EXPECT_LT(frontSpecial, backSpecial);
    // The closing tag and its newline are 20 characters. The assertions above ensure that the text
    // is longer than that, so the subtraction cannot wrap.
    EXPECT_EQ(out.substr(out.size() - 20), "</FILTERDUPLEXINFO>\n");
}
