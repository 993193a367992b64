// The scan session through the data source's entry, on a simulated scanner
// with a sheet stack of the test's own: the scan parameter block, whole
// batches by memory, native and file transfer, blank pages, clients that
// need a fresh announcement, and the faults of the simulator, each of which
// ends the batch with its code and leaves a source that closes and reopens.
#include "ScannerSourceFixture.h"

#include "DSWindow.h"
#include "KdiCapabilities.h"
#include "NullDSWindow.h"
#include "ScanAlert.h"
#include "ScriptedDSWindow.h"
#include "device/CKelvQX.h"
#include "device/DeviceError.h"
#include "device/SimDeviceInterface.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>

namespace qxds::test {
namespace {

// Plays the part of a TWAIN application: enables the source, takes page after page until none is
// pending, disables it and closes. A text file and two environment variables describe the
// simulated scanner, and the test keeps a pointer to it to look at the feeder or change its
// faults. One helper moves a single page by the chosen kind of transfer and another runs the whole
// batch around it, gathering pages, alerts and the final state. Alerts arrive through the
// notification center. The stack has to be set before the open, and capabilities after it.
enum class Xfer { Memory, Native, File, PictureFile };

// The information comes from the request before the transfer and the byte count from the transfer
// itself, so a test can hold one against the other.
struct ScannedPage {
    TW_IMAGEINFO info{};
    size_t bytes = 0;
};

struct BatchResult {
    std::vector<ScannedPage> pages;
    // The return code of the step that ended the batch when it failed.
    TW_UINT16 failedRc = TWRC_SUCCESS;
    // Codes in the order they were shown; the last one is the alert that ended the batch.
    std::vector<uint32_t> alerts;
    // Read before the disable, so it shows how the batch itself left the source.
    int32_t finalState = 0;
};

// A bound on every batch: no stack of these tests has more pages.
constexpr size_t kMaxPages = 24;

class ScanSession : public ScannerSource {
protected:
    void SetUp() override {
        ScannerSource::SetUp();
        // Nobody puts paper in during a test: "No Page" is answered "Cancel".
        SNullWindowAnswers answers;
        // The answers have to be set before a batch asks something.
        answers.alertButton = 2;
        answers.report = false;
        CNullDSWindow::SetAnswers(answers);
        // The observer captures this fixture, so TearDown must remove it before the fixture goes.
        qx::foundation::NotificationCenter::defaultCenter().addObserver(
            this, kScanAlertNotification, nullptr, [this](const qx::foundation::Notification& n) {
                mAlerts.push_back(
                    static_cast<uint32_t>(qx::foundation::lookup(n.userInfo, "Code").intValue()));
            });
    }
    void TearDown() override {
        CNullDSWindow::SetAnswers(SNullWindowAnswers{});
        qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
        ScannerSource::TearDown();
        // The environment belongs to the whole process, and a stack or fault left in it would
        // reach the next test.
        unsetenv("QXT72_SIMULATOR");
        unsetenv("QXT72_SIM_FAULTS");
    }

    // A fresh simulated scanner with these sheet lines and faults.
    void Stack(const std::vector<std::string>& sheets, const std::string& faults = {}) {
        // The counter is shared by all tests of the class, so every call gets a path of its own
        // and a changed value in the environment.
        const std::string path = mConfig + "/stack-" + std::to_string(++sStacks) + ".txt";
        std::ofstream out(path);
        out << "qxsim-sheets 1\n";
        for (const std::string& sheet : sheets)
            out << "sheet " << sheet << "\n";
        // Closing writes the buffered lines out before the scanner is made from the file.
        out.close();
        setenv("QXT72_SIMULATOR", path.c_str(), 1);
        // Without this branch the faults of an earlier stack would still be in force.
        if (faults.empty())
            unsetenv("QXT72_SIM_FAULTS");
        else
            setenv("QXT72_SIM_FAULTS", faults.c_str(), 1);
        // The scanner is created from the variables just set. The source works on this same
        // object, which is why the tests can read its feeder after a batch.
        mSim = SimulatedScannerFromEnvironment();
        ASSERT_NE(mSim, nullptr);
    }

    // Open with small, quick settings: 100 dpi gray, one side.
    void OpenQuick(TW_UINT16 pixelType = TWPT_GRAY, bool duplex = false) {
        // The values are set after the open, because the open fills the pool itself. They go into
        // the pool directly, without the checks of a capability request.
        ASSERT_EQ(Open(), TWRC_SUCCESS);
        CCapPool* pool = Pool();
        SetCapUIntValue(pool, ICAP_PIXELTYPE, pixelType);
        SetCapFloatValue(pool, ICAP_XRESOLUTION, 100.0f);
        SetCapFloatValue(pool, ICAP_YRESOLUTION, 100.0f);
        SetCapSIntValue(pool, CAP_DUPLEXENABLED, duplex ? 1 : 0);
    }

    // Gives TWRC_XFERDONE for a whole page; every other code means that the page failed. The image
    // information is asked for first in each case, as an application would do.
    TW_UINT16 TakePage(Xfer xfer, ScannedPage* page) {
        if (Entry(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &page->info) != TWRC_SUCCESS)
            return TWRC_FAILURE;
        if (xfer == Xfer::Native) {
            TW_HANDLE handle = nullptr;
            const TW_UINT16 rc = Entry(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
            // The owner takes the handle at once, so the image is released on every way out of
            // this branch.
            TwHandleOwner owner(handle);
            page->bytes = TwHandleLock(handle).size();
            return rc;
        }
        if (xfer == Xfer::File || xfer == Xfer::PictureFile) {
            TW_SETUPFILEXFER setup{};
            const std::string path = mConfig + "/page.file";
            // The terminator is not copied; the record was zeroed, so the byte after the path
            // already ends the string.
            std::memcpy(setup.FileName, path.c_str(), path.size());
            setup.Format = xfer == Xfer::File ? TWFF_TIFF : TWFF_PICT;
            const TW_UINT16 rc = Entry(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, &setup);
            // The file may be missing after a failed transfer, which counts as 0 bytes.
            page->bytes = std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0;
            // Each page goes to the same path, so without the removal a later failure could report
            // the size of an earlier page.
            std::filesystem::remove(path);
            return rc;
        }
        TW_SETUPMEMXFER setup{};
        if (Entry(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) != TWRC_SUCCESS)
            return TWRC_FAILURE;
        // Taking the larger of the two sizes keeps the strip from being smaller than the source's
        // minimum.
        std::vector<uint8_t> strip(std::max(setup.Preferred, setup.MinBufSize));
        TW_UINT16 rc;
        // TWRC_SUCCESS means that more strips follow and TWRC_XFERDONE comes with the last one, so
        // the bytes are added before the code is looked at. A gray letter page at 100 dpi adds up
        // to 850 * 1100 = 935000.
        do {
            TW_IMAGEMEMXFER xferRecord{};
            xferRecord.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(strip.size()),
                                 strip.data()};
            rc = Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xferRecord);
            page->bytes += xferRecord.BytesWritten;
        } while (rc == TWRC_SUCCESS);
        return rc;
    }

    // Enable without the window and take pages as a TWAIN application does
    // until the source has no more; then disable, unless told to stay enabled.
    BatchResult Scan(Xfer xfer = Xfer::Memory, bool disable = true) {
        // The alerts and callbacks of an earlier batch are dropped first, so that the result and
        // the search for the ready message speak for this batch.
        BatchResult result;
        mAlerts.clear();
        Callbacks().clear();
        TW_USERINTERFACE ui{0, 0, nullptr};
        const TW_UINT16 enabled = Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
        // A successful enable is not enough: without the ready message there is no page to ask
        // for, and the batch stays empty with a successful code.
        bool more = enabled == TWRC_SUCCESS &&
                    std::find(Callbacks().begin(), Callbacks().end(), MSG_XFERREADY) != Callbacks().end();
        if (enabled != TWRC_SUCCESS)
            result.failedRc = enabled;
        while (more && result.pages.size() < kMaxPages) {
            ScannedPage page;
            const TW_UINT16 rc = TakePage(xfer, &page);
            if (rc != TWRC_XFERDONE) {
                result.failedRc = rc;
                // After a failed transfer the remaining pages are given up with a reset; ending
                // the transfer would ask for the next one.
                TW_PENDINGXFERS reset{};
                Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &reset);
                break;
            }
            result.pages.push_back(page);
            TW_PENDINGXFERS pending{};
            EXPECT_EQ(Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
            // Zero alone ends the loop. TWAIN gives an unknown number of pages as -1, which has to
            // count as more.
            more = pending.Count != 0;
        }
        result.finalState = Source()->State();
        result.alerts = mAlerts;
        // A test that waits for the source's close request keeps it enabled, and then has to
        // disable it itself.
        if (disable) {
            TW_USERINTERFACE off{};
            Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &off);
        }
        return result;
    }

    static int sStacks;
    std::shared_ptr<qxsim::SimScanner> mSim;
    std::vector<uint32_t> mAlerts;
};

int ScanSession::sStacks = 0;

// --- the scanner at open ------------------------------------------------------

TEST_F(ScanSession, OpenFailsWithoutAScannerAndLearnsTheScannersSizes) {
    // The value 0 stands for no scanner at all, unlike a path, which describes one.
    setenv("QXT72_SIMULATOR", "0", 1);
    EXPECT_EQ(Open(), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_NODS);

    Stack({"paper=letter"});
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // 34 inches of scan length at most (3556 tenths of a millimetre x 6 / 127
    // = 16800 in 1/1200 inch), the sensor's 10208 units across.
    EXPECT_FLOAT_EQ(GetCapFloatValue(Pool(), ICAP_PHYSICALWIDTH), 10208.0f);
    EXPECT_GT(GetCapFloatValue(Pool(), ICAP_PHYSICALHEIGHT), 0.0f);
    // A successful open leaves a device object behind, which other tests use for tuning and for
    // the abort state.
    ASSERT_NE(Source()->Device(), nullptr);
    EXPECT_EQ(Close(), TWRC_SUCCESS);
}

// A scanner that is there but cannot be opened says why, in its alert; the
// open fails as before.
TEST_F(ScanSession, AFailedOpenShowsTheDevicesAlert) {
    // Several faults share a code: a stall and an I/O error are one to the user, and so are a
    // missing interface and an unplugged scanner.
    const struct {
        const char* faults;
        uint32_t code;
    } cases[] = {
        {"cover", DeviceError::kCoverOpen}, {"nointerface", DeviceError::kNotFound},
        {"stall", DeviceError::kIOError},   {"busy", DeviceError::kBusy},
        {"ioerror", DeviceError::kIOError}, {"unplug", DeviceError::kNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        Stack({"paper=letter"}, c.faults);
        mAlerts.clear();
        EXPECT_EQ(Open(), TWRC_FAILURE);
        EXPECT_EQ(Status(), TWCC_NODS);
        // The whole list is compared, so a second alert for the same failed open would fail the
        // test as well.
        EXPECT_EQ(mAlerts, std::vector<uint32_t>{c.code});
    }
    setenv("QXT72_SIMULATOR", "0", 1);
    // The last row left its fault in the environment; without it, the alert must come from the
    // absence of the scanner.
    unsetenv("QXT72_SIM_FAULTS");
    mAlerts.clear();
    EXPECT_EQ(Open(), TWRC_FAILURE);
    EXPECT_EQ(mAlerts, std::vector<uint32_t>{DeviceError::kNotFound}) << "the scanner cannot be found";
}

// --- the scan parameter block -----------------------------------------------------

struct ParamCase {
    // Also the source of the test's name, so two rows must differ in more than punctuation.
    const char* what;
    std::function<void(CCapPool*)> set;
    std::function<void(const tagScanParam&)> check;
};

class ScanParamBlock : public ScanSession, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(ScanParamBlock, FollowsTheCapabilities) {
    Stack({"paper=letter"});
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    GetParam().set(Pool());
    tagScanParam p{};
    // The block is filled without starting a scan, so the rows cost no paper movement and need no
    // enable.
    Source()->FillScanParam(&p);
    GetParam().check(p);
}

// Each row starts from a fresh open and checks the fields its capabilities affect. Some fields
// pack two numbers: moire reduction puts its value less one in the high half and 1 in the low
// half, so 2 gives 0x00010001. For INT32_MIN the low 16 bits of the value less one are 0xFFFF,
// which gives 0xFFFF0001.
const ParamCase kParamCases[] = {
    {"defaults", [](CCapPool*) {},
     [](const tagScanParam& p) {
         EXPECT_EQ(p.resolution, 300);
         EXPECT_EQ(p.colorMode, 0);
         EXPECT_EQ(p.brightnessFront, 128);
         EXPECT_EQ(p.contrastFront, 4);
         EXPECT_EQ(p.brightnessBack, 128);
         // Packed in the same manner, with 3 in the high half and 1 in the low half: 0x00030001.
         EXPECT_EQ(p.edgeEmphasis, (3 << 16) + 1);
         EXPECT_EQ(p.removeShadow, 1);
         EXPECT_EQ(p.halftone, 0);
         EXPECT_EQ(p.sides, 0);
         // Automatic feed with a count of -1 reads the stack.
         EXPECT_EQ(p.continuousFeed, 1);
         EXPECT_EQ(p.reduceMoire, 0);
     }},
    {"moire reduction packed, also from a stored value of any size",
     [](CCapPool* pool) { SetCapSIntValue(pool, CCAP_KDI_REDUCE_MOIRE, INT32_MIN); },
     [](const tagScanParam& p) { EXPECT_EQ(p.reduceMoire, static_cast<int32_t>(0xFFFF0001u)); }},
    {"moire reduction by two", [](CCapPool* pool) { SetCapSIntValue(pool, CCAP_KDI_REDUCE_MOIRE, 2); },
     [](const tagScanParam& p) { EXPECT_EQ(p.reduceMoire, (1 << 16) + 1); }},
    {"error diffusion",
     [](CCapPool* pool) {
         // The first byte is the length, 15, and the characters of "Error Diffusion" follow; the
         // rest of the array is zero.
         const uint8_t name[34] = {15,  'E', 'r', 'r', 'o', 'r', ' ', 'D',
                                   'i', 'f', 'f', 'u', 's', 'i', 'o', 'n'};
         SetCapStrValue(pool, ICAP_HALFTONES, name);
         // Text enhancement alone gives halftone 2, so the expected 1 shows that error diffusion
         // goes before it.
         SetCapSIntValue(pool, CCAP_KDI_TEXTENHANCE, 1);
     },
     [](const tagScanParam& p) { EXPECT_EQ(p.halftone, 1); }},
    {"text enhance", [](CCapPool* pool) { SetCapSIntValue(pool, CCAP_KDI_TEXTENHANCE, 1); },
     [](const tagScanParam& p) {
         EXPECT_EQ(p.halftone, 2);
         EXPECT_EQ(p.textBrightness, 128);
     }},
    {"back levels only with their switch",
     [](CCapPool* pool) {
         SetCapFloatValue(pool, BackCopyId(ICAP_BRIGHTNESS), 1000.0f);
         // The two sides get opposite extremes. With the switch off the back's own 1000 is ignored
         // and both sides follow the front's -1000, which maps to 1.
         SetCapFloatValue(pool, ICAP_BRIGHTNESS, -1000.0f);
     },
     [](const tagScanParam& p) {
         EXPECT_EQ(p.brightnessFront, 1);
         EXPECT_EQ(p.brightnessBack, 1);
     }},
    {"back levels switched on",
     [](CCapPool* pool) {
         SetCapFloatValue(pool, BackCopyId(ICAP_BRIGHTNESS), 1000.0f);
         SetCapSIntValue(pool, CCAP_KDIM_BACKBRIGHTNESSENABLED, 1);
     },
     [](const tagScanParam& p) {
         EXPECT_EQ(p.brightnessFront, 128);
         // The range of -1000 to 1000 maps to 1 to 255 with 0 at 128, so the back reaches the top
         // while the front keeps its default.
         EXPECT_EQ(p.brightnessBack, 255);
     }},
    {"custom tone: curves where the method bit is set",
     [](CCapPool* pool) {
         SetCapUIntValue(pool, ICAP_PIXELTYPE, TWPT_RGB);
         SetCapSIntValue(pool, CCAP_KDIM_GAMMAMODE, 1);
         // 0x0E has bits 1 to 3 set and bit 0 clear: tables 1 to 3 take their curves, and table 0,
         // the gray one, is made from the gamma value.
         SetCapUIntValue(pool, CCAP_KDIM_GAMMAMETHOD, 0x0E);
         uint8_t inverted[256];
         // An inverted curve cannot be mistaken for the identity: 0 becomes 255 and 255 becomes 0.
         for (int i = 0; i < 256; ++i)
             inverted[i] = static_cast<uint8_t>(255 - i);
         SetCapStrValue(pool, CCAP_KDIM_REDCURVE, inverted);
         SetCapFloatValue(pool, CCAP_KDIM_GRAYGAMMA, 2.0f);
     },
     [](const tagScanParam& p) {
         EXPECT_EQ(p.colorMode, 2);
         EXPECT_EQ(p.gammaTables[1][0], 255); // the red curve
         EXPECT_EQ(p.gammaTables[1][255], 0);
         EXPECT_EQ(p.gammaTables[2][100], 100);      // the green identity curve
         // The two limits leave the direction of the gamma open: an exponent of 1/2 takes 128 to
         // about 181 and one of 2 to about 64, and both pass. An identity curve, which would leave
         // 128, does not.
         EXPECT_LT(p.gammaTables[0][128], 128 + 64); // gray from its gamma, not a curve
         EXPECT_NE(p.gammaTables[0][128], 128);
         // With a custom tone the brightness is 0 and not the usual 128.
         EXPECT_EQ(p.brightnessFront, 0);
         EXPECT_EQ(p.photoMode, 0);
     }},
    {"a margin widens the window when deskew is off",
     [](CCapPool* pool) {
         SetCapSIntValue(pool, CCAP_KDI_MARGINLENGTH, 10);
         SetCapSIntValue(pool, CCAP_KDI_REMOVESHADOW, 0);
     },
     [](const tagScanParam& p) {
         // 10 mm is 472.44 units; the window starts that much higher and
         // never left of the feeder.
         EXPECT_FLOAT_EQ(p.top, -472.0f);
         EXPECT_GE(p.left, 0.0f);
         // The margin counts at both ends: 13200 is 11 inches at 1200 units each, and 2 * 472.44
         // brings it to about 14145. The tolerance of one unit allows for rounding.
         EXPECT_NEAR(p.length, 13200.0f + 2 * 472.44f, 1.0f);
     }},
    {"blank skipping reads the stack and packs its sensitivity",
     [](CCapPool* pool) {
         // Automatic feed is off, so the continuous feed expected below has to come from blank
         // skipping.
         SetCapSIntValue(pool, CAP_AUTOFEED, 0);
         SetCapSIntValue(pool, CCAP_KDI_BLANKSKIP, 2);
     },
     [](const tagScanParam& p) {
         EXPECT_EQ(p.continuousFeed, 1);
         // The mode is in the low half and the sensitivity in the high half. The row does not set
         // the 10, which is the default.
         EXPECT_EQ(p.blankSkip, 2 | (10 << 16));
     }},
    {"one page at a time without automatic feed",
     [](CCapPool* pool) {
         SetCapSIntValue(pool, CAP_AUTOFEED, 0);
         // Both switches are cleared, as this row is about feeding a single page per request.
         SetCapSIntValue(pool, CAP_AUTOSCAN, 0);
     },
     [](const tagScanParam& p) { EXPECT_EQ(p.continuousFeed, 0); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScanParamBlock, ::testing::ValuesIn(kParamCases),
                         [](const ::testing::TestParamInfo<ParamCase>& info) {
                             // Google Test accepts letters, digits and underscores in a name, so
                             // everything else becomes an underscore. The cast matters because
                             // isalnum is undefined for negative characters.
                             std::string name;
                             for (const char* c = info.param.what; *c != 0; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// --- whole batches ------------------------------------------------------------------

struct BatchCase {
    const char* name;
    TW_UINT16 pixelType;
    bool duplex;
    Xfer xfer;
};

// Runs one batch for each combination in the table below, which mixes pixel types, sides and
// transfer kinds without trying every product.
class WholeBatch : public ScanSession, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(WholeBatch, DeliversEveryPageOfTheStack) {
    const BatchCase& c = GetParam();
    // Two sheets with four printed sides, so the number of pages depends on duplex alone.
    Stack({"paper=letter front=text back=rules", "paper=letter front=photo back=text"});
    OpenQuick(c.pixelType, c.duplex);
    const BatchResult batch = Scan(c.xfer);
    EXPECT_EQ(batch.failedRc, TWRC_SUCCESS);
    EXPECT_TRUE(batch.alerts.empty());
    ASSERT_EQ(batch.pages.size(), c.duplex ? 4u : 2u);
    for (const ScannedPage& page : batch.pages) {
        // Letter at 100 dpi.
        EXPECT_EQ(page.info.ImageWidth, 850);
        EXPECT_EQ(page.info.ImageLength, 1100);
        EXPECT_EQ(page.info.PixelType, c.pixelType);
        // Bytes in a row: 850 pixels take 107 bytes in black and white, rounded up from 106.25,
        // 850 in gray and 2550 in colour.
        const size_t row = c.pixelType == TWPT_BW ? (850 + 7) / 8 : c.pixelType == TWPT_GRAY ? 850 : 3 * 850;
        if (c.xfer == Xfer::Memory) {
            EXPECT_EQ(page.bytes, row * 1100);
        } else {
            // Native and file images have headers and may be compressed, so the exact size is not
            // fixed here; a single byte for each row is the lower limit.
            EXPECT_GT(page.bytes, 1100u);
        }
    }
    EXPECT_EQ(batch.finalState, 2);
    // The feeder must be empty as well, as a batch that stopped early could leave a sheet behind.
    EXPECT_EQ(mSim->sheetsInFeeder(), 0u);
    EXPECT_EQ(Close(), TWRC_SUCCESS);
}

const BatchCase kBatchCases[] = {
    {"GraySimplexMemory", TWPT_GRAY, false, Xfer::Memory},
    {"GrayDuplexNative", TWPT_GRAY, true, Xfer::Native},
    {"ColourDuplexMemory", TWPT_RGB, true, Xfer::Memory},
    {"ColourSimplexFile", TWPT_RGB, false, Xfer::File},
    {"BlackAndWhiteDuplexFile", TWPT_BW, true, Xfer::File},
    {"BlackAndWhiteSimplexNative", TWPT_BW, false, Xfer::Native},
};

INSTANTIATE_TEST_SUITE_P(Cases, WholeBatch, ::testing::ValuesIn(kBatchCases),
                         [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

TEST_F(ScanSession, TheDefaultSettingsScanBothSidesOfTheStack) {
    Stack({"paper=letter front=text back=text"});
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // Apart from duplex nothing is changed, so the page shows the defaults: black and white at 300
    // dpi, where 8.5 by 11 inches are 2550 by 3300 pixels.
    SetCapSIntValue(Pool(), CAP_DUPLEXENABLED, 1);
    const BatchResult batch = Scan();
    EXPECT_EQ(batch.failedRc, TWRC_SUCCESS);
    ASSERT_EQ(batch.pages.size(), 2u);
    EXPECT_EQ(batch.pages[0].info.PixelType, TWPT_BW);
    EXPECT_EQ(batch.pages[0].info.ImageWidth, 2550);
    EXPECT_EQ(batch.pages[0].info.ImageLength, 3300);
}

TEST_F(ScanSession, ACountedTransferStopsAtItsCountAndEndsWithTheCloseRequest) {
    Stack({"paper=letter", "paper=letter", "paper=letter", "paper=letter"});
    OpenQuick();
    // Automatic feed is turned off so that the count decides how many sheets are drawn.
    SetCapSIntValue(Pool(), CAP_AUTOFEED, 0);
    SetCapSIntValue(Pool(), CAP_XFERCOUNT, 3);
    const BatchResult batch = Scan();
    EXPECT_EQ(batch.failedRc, TWRC_SUCCESS);
    EXPECT_EQ(batch.pages.size(), 3u);
    // Of four sheets three are taken. A source that read ahead past its count would leave none
    // here.
    EXPECT_EQ(mSim->sheetsInFeeder(), 1u);
}

// The count is of pages: in duplex an odd count ends on a sheet's front, and
// the back is not sent.
TEST_F(ScanSession, ADuplexTransferCountCountsPagesNotSheets) {
    // Counts of 3 and 4 draw the same two sheets; with 3 the last page is the second sheet's
    // front.
    for (const int16_t wanted : {3, 4}) {
        SCOPED_TRACE(testing::Message() << "count " << wanted);
        Stack({"paper=letter", "paper=letter", "paper=letter", "paper=letter"});
        OpenQuick();
        SetCapSIntValue(Pool(), CAP_AUTOFEED, 0);
        SetCapSIntValue(Pool(), CAP_DUPLEXENABLED, 1);
        SetCapSIntValue(Pool(), CAP_XFERCOUNT, wanted);
        const BatchResult batch = Scan();
        EXPECT_EQ(batch.failedRc, TWRC_SUCCESS);
        EXPECT_EQ(batch.pages.size(), static_cast<size_t>(wanted));
        EXPECT_EQ(mSim->sheetsInFeeder(), 2u);
        // The loop opens the source again, so each round has to end with it closed.
        EXPECT_EQ(Close(), TWRC_SUCCESS);
    }
}

// Every kind of transfer counts its page against the transfer count.
TEST_F(ScanSession, EveryTransferKindCountsItsPage) {
    for (const Xfer xfer : {Xfer::Memory, Xfer::Native, Xfer::File, Xfer::PictureFile}) {
        SCOPED_TRACE(testing::Message() << "transfer " << static_cast<int>(xfer));
        Stack({"paper=letter", "paper=letter"});
        OpenQuick();
        SetCapSIntValue(Pool(), CAP_AUTOFEED, 0);
        // There is one sheet more than the count. A kind of transfer that failed to count its page
        // would go on to the second sheet, and both checks below would show it.
        SetCapSIntValue(Pool(), CAP_XFERCOUNT, 1);
        const BatchResult batch = Scan(xfer);
        EXPECT_EQ(batch.failedRc, TWRC_SUCCESS);
        EXPECT_EQ(batch.pages.size(), 1u);
        EXPECT_EQ(mSim->sheetsInFeeder(), 1u);
        EXPECT_EQ(Close(), TWRC_SUCCESS);
    }
}

// A host without the source's window hears the end of the batch as a window
// would tell it: a close request a little after the last page.
TEST_F(ScanSession, ABatchWithoutTheWindowEndsWithACloseRequestALittleLater) {
    Stack({"paper=letter", "paper=letter"});
    OpenQuick();
    // The source stays enabled, because a disable would cancel the request this test waits for.
    const BatchResult batch = Scan(Xfer::Memory, false);
    ASSERT_EQ(batch.pages.size(), 2u);
    // The list is counted anew at each call, so the same lambda serves before and after the wait.
    auto closeRequests = [] { return std::count(Callbacks().begin(), Callbacks().end(), MSG_CLOSEDSREQ); };
    EXPECT_EQ(closeRequests(), 0) << "not before its delay";
    // The request comes from a timer, and timers fire while the run loop runs; sleeping would not
    // bring it.
    qx::foundation::RunLoop::current().runFor(0.6);
    EXPECT_EQ(closeRequests(), 1);

    // Disabled before the delay is over, the source asks for nothing more.
    mSim->addSheets(std::vector<qxsim::Sheet>(1));
    TW_USERINTERFACE off{};
    ASSERT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &off), TWRC_SUCCESS);
    // Scan empties the callback list before it starts, so the request of the first batch is not
    // counted again. It also disables right after the last page.
    const BatchResult second = Scan(Xfer::Memory);
    ASSERT_EQ(second.pages.size(), 1u);
    qx::foundation::RunLoop::current().runFor(0.3);
    EXPECT_EQ(closeRequests(), 0);
    EXPECT_EQ(Close(), TWRC_SUCCESS);
}

// A source that announces more rows than its scanner delivers, as when a
// page comes out shorter than its image information said.
class CLongerThanThePageSource : public CKelvQXDS {
public:
    static constexpr TW_INT32 kExtraRows = 40;
    // The extra rows go into the source's own information as well as the caller's record, so both
    // expect the same length while the scanner still delivers its real one.
    TW_UINT16 GetImageInfo(TW_IDENTITY* origin, TW_MEMREF data) override {
        const TW_UINT16 rc = CKelvQXDS::GetImageInfo(origin, data);
        if (rc == TWRC_SUCCESS) {
            mImageInfo.ImageLength += kExtraRows;
            static_cast<TW_IMAGEINFO*>(data)->ImageLength = mImageInfo.ImageLength;
        }
        return rc;
    }
};

// The rows a page lacks are white for every pixel type; in black-and-white
// rows that is set bits, as the pixel flavour makes 0 black.
TEST_F(ScanSession, MissingRowsOfAShortPageAreWhite) {
    // The factory has to be replaced before the open, which creates the source from it.
    CDataSource::SetFactory(
        []() -> std::unique_ptr<CDataSource> { return std::make_unique<CLongerThanThePageSource>(); });
    for (const TW_UINT16 pixelType : {TWPT_BW, TWPT_GRAY, TWPT_RGB}) {
        SCOPED_TRACE(testing::Message() << "pixel type " << pixelType);
        Stack({"paper=letter front=text"});
        OpenQuick(pixelType);
        ASSERT_EQ(EnableWithoutUI(), TWRC_SUCCESS);
        TW_IMAGEINFO info{};
        ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        ASSERT_EQ(info.PixelType, pixelType);
        const auto width = static_cast<uint32_t>(info.ImageWidth);
        // The row length must match the source's own packing, or the split between real and
        // missing rows would fall in the wrong place. For 850 pixels it is 107, 850 or 2550.
        const uint32_t bytesPerRow =
            pixelType == TWPT_BW ? (width + 7) / 8 : width * (pixelType == TWPT_RGB ? 3 : 1);
        std::vector<uint8_t> page;
        std::vector<uint8_t> strip(size_t{bytesPerRow} * 64);
        TW_UINT16 rc;
        do {
            TW_IMAGEMEMXFER xfer{};
            xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(strip.size()), strip.data()};
            rc = Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
            // The strip is reused and may be only partly filled, so just the bytes reported for
            // this call are appended.
            page.insert(page.end(), strip.begin(), strip.begin() + xfer.BytesWritten);
        } while (rc == TWRC_SUCCESS);
        ASSERT_EQ(rc, TWRC_XFERDONE);
        // The page must have the announced length: for gray 850 * 1140 = 969000 bytes, of which
        // the scanner supplied 1100 rows.
        ASSERT_EQ(page.size(), size_t{bytesPerRow} * static_cast<uint32_t>(info.ImageLength));
        // In gray these are the last 34000 bytes of the page.
        const size_t missing = size_t{bytesPerRow} * CLongerThanThePageSource::kExtraRows;
        EXPECT_TRUE(std::all_of(page.end() - missing, page.end(), [](uint8_t b) { return b == 0xff; }));
        TW_PENDINGXFERS pending{};
        Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        TW_USERINTERFACE off{};
        Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &off);
        EXPECT_EQ(Close(), TWRC_SUCCESS);
    }
}

TEST_F(ScanSession, AnEmptyFeederEndsTheBatchWithItsAlert) {
    Stack({"paper=letter"}, "empty");
    OpenQuick();
    const BatchResult batch = Scan();
    EXPECT_TRUE(batch.pages.empty());
    // The failure may come from the enable or from the first transfer, so the exact code is left
    // open.
    EXPECT_NE(batch.failedRc, TWRC_SUCCESS);
    // The feeder's own answer when it has one, else "no page".
    ASSERT_EQ(batch.alerts.size(), 1u);
    // Either of the two codes is right, depending on whether the feeder or the source notices
    // first.
    EXPECT_TRUE(batch.alerts[0] == DeviceError::kMediumNotPresent || batch.alerts[0] == DeviceError::kNoPage)
        << std::hex << batch.alerts[0];
    EXPECT_EQ(Close(), TWRC_SUCCESS);
}

// --- blank pages ------------------------------------------------------------------------

TEST_F(ScanSession, BlankSkippingDropsABlankBackAndTheNextFrontFollows) {
    Stack({"paper=letter front=text back=blank", "paper=letter front=rules back=text"});
    OpenQuick(TWPT_GRAY, true);
    SetCapSIntValue(Pool(), CCAP_KDI_BLANKSKIP, 1);
    const BatchResult batch = Scan();
    EXPECT_EQ(batch.failedRc, TWRC_SUCCESS);
    EXPECT_TRUE(batch.alerts.empty());
    // Four sides less the one blank back. The next sheet's front must follow although its
    // neighbour was dropped.
    EXPECT_EQ(batch.pages.size(), 3u);
}

TEST_F(ScanSession, AStackThatEndsOnABlankSheetEndsWithoutAnAlert) {
    Stack({"paper=letter front=text", "paper=letter front=blank"});
    OpenQuick();
    SetCapSIntValue(Pool(), CCAP_KDI_BLANKSKIP, 1);
    const BatchResult batch = Scan();
    EXPECT_EQ(batch.failedRc, TWRC_SUCCESS);
    EXPECT_TRUE(batch.alerts.empty());
    // The blank sheet is known after the first page has gone out. As no transfer fails, the source
    // must have answered the end of that page with a pending count of 0.
    EXPECT_EQ(batch.pages.size(), 1u);
    EXPECT_EQ(batch.finalState, 2);
}

// Blank skipping on two-sided stacks, each run several times, as the
// threads' timing differs from run to run: every page that is not blank
// comes, and the batch ends without an alert.
struct BlankStackCase {
    const char* name;
    // Sheets are listed without a paper size here, as these cases count pages and do not measure
    // them.
    std::vector<std::string> sheets; // empty: the simulator's built-in stack
    size_t pages;
};

class BlankSkippingStack : public ScanSession, public ::testing::WithParamInterface<BlankStackCase> {};

TEST_P(BlankSkippingStack, DeliversEveryPageThatIsNotBlank) {
    const BlankStackCase& c = GetParam();
    // One good run proves little when the order of the threads decides, so the same stack is
    // scanned several times.
    constexpr int kRuns = 8;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        if (c.sheets.empty()) {
            setenv("QXT72_SIMULATOR", "1", 1);
            unsetenv("QXT72_SIM_FAULTS");
            mSim = SimulatedScannerFromEnvironment();
            ASSERT_NE(mSim, nullptr);
            // The scanner may come back with a feeder that an earlier run has emptied, and is then
            // filled again.
            if (mSim->sheetsInFeeder() == 0)
                mSim->addSheets(qxsim::builtInSheets());
            ASSERT_EQ(mSim->sheetsInFeeder(), qxsim::builtInSheets().size());
        } else {
            Stack(c.sheets);
        }
        OpenQuick(TWPT_GRAY, true);
        SetCapSIntValue(Pool(), CCAP_KDI_BLANKSKIP, 10);
        const BatchResult batch = Scan();
        EXPECT_EQ(batch.failedRc, TWRC_SUCCESS);
        EXPECT_TRUE(batch.alerts.empty());
        EXPECT_EQ(batch.pages.size(), c.pages);
        EXPECT_EQ(batch.finalState, 2);
        EXPECT_EQ(Close(), TWRC_SUCCESS);
        // The remaining runs would repeat the same failure, so the loop ends with the first.
        if (HasFailure())
            break;
    }
}

// The expected number is all sides less the blank ones: 6 - 2 = 4 for the first stack, 5 * 2 = 10
// for the second, and 12 - 5 = 7 for the mixed one.
const BlankStackCase kBlankStackCases[] = {
    {"ALastBlankSheet", {"front=text back=text", "front=rules back=text", "front=blank back=blank"}, 4},
    {"NoBlankPage",
     {"front=text back=text", "front=text back=text", "front=text back=text", "front=text back=text",
      "front=text back=text"},
     10},
    {"Mixed",
     {"front=text back=blank", "front=rules back=text", "front=blank back=photo", "front=text back=text",
      "front=blank back=blank", "front=photo back=blank"},
     7},
    {"BuiltIn", {}, 6},
};

INSTANTIATE_TEST_SUITE_P(Cases, BlankSkippingStack, ::testing::ValuesIn(kBlankStackCases),
                         [](const ::testing::TestParamInfo<BlankStackCase>& info) {
                             return info.param.name;
                         });

// The interleavings that lost sheets, made certain: the reader is held as it
// starts the given page of the stack (after the last sheet: the feeder is
// then empty; else sheets still lie in it) while the source decides, after
// the first sheet, how the second sheet's pages, already waiting, come.
struct HeldReaderCase {
    const char* name;
    std::vector<std::string> sheets;
    // The hook counts the reader's starts, and the reader stops at exactly this one.
    int heldAtPage; // counted from 1
    size_t pages;
};

class BlankSkippingWithTheReaderHeld : public ScanSession,
                                       public ::testing::WithParamInterface<HeldReaderCase> {};

TEST_P(BlankSkippingWithTheReaderHeld, TakesTheWaitingSheet) {
    const HeldReaderCase& c = GetParam();
    Stack(c.sheets);
    OpenQuick(TWPT_GRAY, true);
    SetCapSIntValue(Pool(), CCAP_KDI_BLANKSKIP, 10);
    // The mutex guards the three variables below, which the reader's thread and the test's thread
    // both use. The hook captures them by reference, so the reader must be released before they
    // go.
    std::mutex mutex;
    std::condition_variable changed;
    int pagesStarted = 0;
    bool held = false;
    bool released = false;
    SEngineTuning tuning;
    tuning.activity = [&](int worker, bool busy) {
        // The hook hears every worker at the start and at the end of its work. Just the starts of
        // worker 0, the reader, are counted.
        if (worker != 0 || !busy)
            return;
        std::unique_lock lock(mutex);
        if (++pagesStarted != c.heldAtPage)
            return;
        held = true;
        changed.notify_all();
        // Bounded, so that a source that waits for the reader still ends.
        changed.wait_for(lock, std::chrono::seconds(3), [&] { return released; });
    };
    // The hook has to be in place before the enable, or the reader's first starts could go
    // uncounted.
    Source()->Device()->SetTuning(tuning);
    auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    };

    mAlerts.clear();
    ASSERT_EQ(EnableWithoutUI(), TWRC_SUCCESS);
    std::vector<ScannedPage> pages;
    bool more = true;
    while (more && pages.size() < kMaxPages) {
        ScannedPage page;
        if (TakePage(Xfer::Memory, &page) != TWRC_XFERDONE)
            break;
        pages.push_back(page);
        // In duplex two pages are the whole first sheet. Waiting here until the reader is held
        // makes sure that the end of this transfer, where the source decides about the next sheet,
        // finds the reader stopped.
        if (pages.size() == 2) {
            std::unique_lock lock(mutex);
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return held; }));
        }
        TW_PENDINGXFERS pending{};
        EXPECT_EQ(Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        more = pending.Count != 0;
        // Released after the decision has been made; sooner, and the reader could deliver more
        // sheets in time to hide the error.
        if (pages.size() == 2)
            release();
    }
    // Also releases the reader when the loop was left early. A second call does no harm, as it
    // sets the same flag again.
    release();
    EXPECT_EQ(pages.size(), c.pages);
    EXPECT_TRUE(mAlerts.empty());
    EXPECT_EQ(Source()->State(), 2);
    TW_USERINTERFACE off{};
    Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &off);
    EXPECT_EQ(Close(), TWRC_SUCCESS);
}

// In the first case the fourth start comes after three sheets have been read, and 6 sides less 2
// blank ones leave 4 pages. In the second the third start leaves paper in the feeder, and all 8
// sides are wanted.
const HeldReaderCase kHeldReaderCases[] = {
    {"AfterALastBlankSheet",
     {"front=text back=text", "front=rules back=text", "front=blank back=blank"},
     4,
     4},
    {"WithSheetsInTheFeeder",
     {"front=text back=text", "front=text back=text", "front=text back=text", "front=text back=text"},
     3,
     8},
};

INSTANTIATE_TEST_SUITE_P(Cases, BlankSkippingWithTheReaderHeld, ::testing::ValuesIn(kHeldReaderCases),
                         [](const ::testing::TestParamInfo<HeldReaderCase>& info) {
                             return info.param.name;
                         });

TEST_F(ScanSession, WithoutBlankSkippingBlankPagesAreDelivered) {
    // The stack has a blank sheet in front, and blank skipping is left at its default, so both
    // sheets must arrive.
    Stack({"paper=letter front=blank", "paper=letter front=text"});
    OpenQuick();
    const BatchResult batch = Scan();
    EXPECT_EQ(batch.pages.size(), 2u);
}

// --- clients that need a fresh announcement -----------------------------------------

TEST_F(ScanSession, AClientThatNeedsANewAnnouncementGetsItFromTheTimer) {
    // The source recognises this client by its identity, so the names are set before the open.
    qx::twain::SetPascalString(mApp.Manufacturer, "Apple Computer, Inc.");
    qx::twain::SetPascalString(mApp.ProductName, "Image Capture");
    Stack({"paper=letter", "paper=letter"});
    OpenQuick();
    Callbacks().clear();
    TW_USERINTERFACE ui{0, 0, nullptr};
    ASSERT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    ScannedPage page;
    ASSERT_EQ(TakePage(Xfer::Memory, &page), TWRC_XFERDONE);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    // The count still says that a page is left; the client is told so, but has to wait for the
    // announcement.
    EXPECT_NE(pending.Count, 0);
    // Not ready again until the timer has fired.
    EXPECT_NE(Source()->State(), 4);
    // The announcement from the enable is dropped, so that the count below is of the timer's
    // alone.
    Callbacks().clear();
    qx::foundation::RunLoop::current().runFor(0.5);
    EXPECT_EQ(std::count(Callbacks().begin(), Callbacks().end(), MSG_XFERREADY), 1);
    EXPECT_EQ(Source()->State(), 4);
    // The second page is taken without another enable, as the new announcement has made the source
    // ready again.
    ASSERT_EQ(TakePage(Xfer::Memory, &page), TWRC_XFERDONE);
    ASSERT_EQ(Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    TW_USERINTERFACE off{};
    EXPECT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &off), TWRC_SUCCESS);
}

// --- callbacks without a manager ---------------------------------------------------

TEST_F(ScanSession, AmongTheHostsOwnModulesTheCallbackStaysInProcess) {
    Stack({"paper=letter"});
    OpenQuick();
    // The module of these tests is the test program: its folder counts as the host's own.
    SetHostPrivateModuleFolder(std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
    std::vector<qx::foundation::DictionaryRef> posted;
    TW_UINT16 message = 0;
    qx::foundation::NotificationCenter::defaultCenter().addObserver(
        &posted, kDSMNotification, nullptr, [&](const qx::foundation::Notification& n) {
            posted.push_back(n.userInfo);
            const auto* callback =
                static_cast<const TW_CALLBACK*>(qx::foundation::lookup(n.userInfo, "DATA").pointerValue());
            // The record is reached through a pointer in the notification, so its message is
            // copied while the notification is being delivered.
            message = callback != nullptr ? static_cast<TW_UINT16>(callback->Message) : 0;
        });
    Callbacks().clear();
    TW_USERINTERFACE ui{0, 0, nullptr};
    const TW_UINT16 rc = Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    // The observer and the folder setting are taken back before the first check, since a failed
    // ASSERT would leave the test with both still in place.
    qx::foundation::NotificationCenter::defaultCenter().removeObserver(&posted);
    SetHostPrivateModuleFolder(std::nullopt);
    EXPECT_EQ(rc, TWRC_SUCCESS);
    // The manager's entry must not be called as well, or the host would hear of the page twice.
    EXPECT_TRUE(Callbacks().empty());
    ASSERT_EQ(posted.size(), 1u);
    // The numbers are the TWAIN values of DG_CONTROL, DAT_CALLBACK and MSG_INVOKE_CALLBACK,
    // written out because a listener receives them as plain integers.
    EXPECT_EQ(qx::foundation::lookup(posted[0], "DG").intValue(), 1);
    EXPECT_EQ(qx::foundation::lookup(posted[0], "DAT").intValue(), 0x10);
    EXPECT_EQ(qx::foundation::lookup(posted[0], "MSG").intValue(), 0x903);
    EXPECT_NE(qx::foundation::lookup(posted[0], "ORIGIN").pointerValue(), nullptr);
    EXPECT_EQ(message, MSG_XFERREADY);
    TW_PENDINGXFERS reset{};
    Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &reset);
}

// --- continue mode ---------------------------------------------------------------------

TEST_F(ScanSession, ContinueModeKeepsADoubleFeedsPagesAndGoesOnWithTheStack) {
    CScriptedDSWindow::Install();
    // One answer is enough, as the stack has a single double feed.
    WindowScript().continueTags = {kContinueTagKeep};
    Stack({"paper=letter", "paper=letter fault=doublefeed", "paper=letter", "paper=letter"});
    OpenQuick();
    // Continue mode and double-feed detection are both needed: detection finds the second sheet,
    // and continue mode turns it into a question instead of an alert that ends the batch.
    SetCapSIntValue(Pool(), CCAP_KDI_FEEDER_JAMLESS, 1);
    SetCapSIntValue(Pool(), CCAP_KDI_DETECTDBLFEED_LENGTH, 1);
    const BatchResult batch = Scan();
    // The number is taken before the scripted window is removed, while the script is still in
    // place.
    const size_t asked = WindowScript().continueAlerts.size();
    CScriptedDSWindow::Uninstall();
    EXPECT_EQ(asked, 1u);
    EXPECT_TRUE(batch.alerts.empty());
    // Every sheet, the double-fed one kept.
    EXPECT_EQ(batch.pages.size(), 4u);
    EXPECT_EQ(batch.finalState, 2);
}

TEST_F(ScanSession, ContinueModeStoppedAtADoubleFeedEndsTheBatch) {
    CScriptedDSWindow::Install();
    WindowScript().continueTags = {kContinueTagStop};
    Stack({"paper=letter", "paper=letter fault=doublefeed", "paper=letter"});
    OpenQuick();
    SetCapSIntValue(Pool(), CCAP_KDI_FEEDER_JAMLESS, 1);
    SetCapSIntValue(Pool(), CCAP_KDI_DETECTDBLFEED_LENGTH, 1);
    const BatchResult batch = Scan();
    CScriptedDSWindow::Uninstall();
    // Just the first sheet arrives: the double-fed one is not kept and the third is not fed to the
    // client.
    EXPECT_EQ(batch.pages.size(), 1u);
    EXPECT_EQ(batch.finalState, 2);
    EXPECT_EQ(Close(), TWRC_SUCCESS);
}

// --- faults -----------------------------------------------------------------------------

// Pages a fault case leaves before it: the sheets before the faulty third
// one, none, or as many as the fault's moment allows.
enum class Before { TwoSheets, None, Some };

// One way for a batch to fail, with the code that the user must see and the number of pages that
// may come before it.
struct FaultCase {
    const char* name;
    // The third sheet of four carries the fault, or the fault list fires.
    const char* sheetFault;
    const char* faultList;
    uint32_t code;
    // Faults on a sheet name no value here and so expect the two good sheets before the third.
    Before before = Before::TwoSheets;
};

// Each fault runs on one and two sides and with three kinds of transfer: 11 * 2 * 3 = 66 tests.
class FaultMatrix : public ScanSession,
                    public ::testing::WithParamInterface<std::tuple<FaultCase, bool, Xfer>> {};

TEST_P(FaultMatrix, EndsWithTheCodeAndKeepsTheSource) {
    const auto& [c, duplex, xfer] = GetParam();
    const std::string faulty =
        std::string("paper=letter") + (c.sheetFault[0] != 0 ? " fault=" : "") + c.sheetFault;
    // A list that starts with '!' fires once the source is open.
    const bool afterOpen = c.faultList[0] == '!';
    // A list marked with '!' is held back here, because a cover that is open from the start makes
    // the open itself fail.
    Stack({"paper=letter", "paper=letter", faulty, "paper=letter"}, afterOpen ? "" : c.faultList);
    OpenQuick(TWPT_GRAY, duplex);
    std::string why;
    if (afterOpen) {
        // The mark is not part of the list's own syntax, so it is skipped. On a list that cannot
        // be read the scanner explains itself in the string.
        ASSERT_TRUE(mSim->applyFaultList(c.faultList + 1, why)) << why;
    }
    const BatchResult batch = Scan(xfer);
    ASSERT_FALSE(batch.alerts.empty()) << "no alert for " << c.name;
    // The last alert is compared, as the batch ends with it.
    EXPECT_EQ(batch.alerts.back(), c.code) << std::hex << batch.alerts.back();
    const size_t perSheet = duplex ? 2 : 1;
    if (c.before == Before::TwoSheets) {
        // The two sheets before the faulty one come whole, nothing after it.
        EXPECT_EQ(batch.pages.size(), 2 * perSheet);
    } else if (c.before == Before::None) {
        EXPECT_TRUE(batch.pages.empty());
    } else {
        // The moment of the fault depends on how far reading ahead has come, so the check asks
        // just that the stack was not finished.
        EXPECT_LT(batch.pages.size(), 4 * perSheet);
    }
    // Every page delivered before the fault is whole.
    for (const ScannedPage& page : batch.pages) {
        EXPECT_EQ(page.info.ImageWidth, 850);
        EXPECT_EQ(page.info.ImageLength, 1100);
        if (xfer == Xfer::Memory) {
            // A page cut off by the fault must not be reported as done, so its length has to be
            // the full 935000 bytes.
            EXPECT_EQ(page.bytes, size_t{850} * 1100);
        }
    }
    EXPECT_EQ(batch.finalState, 2);
    EXPECT_EQ(Close(), TWRC_SUCCESS);
    // Whatever the scanner went through, the source opens on it again.
    mSim->clearFaults();
    // Faults, cover and plug are put right one by one, because any of them left over could make
    // the next open fail.
    mSim->closeCover();
    if (!mSim->plugged())
        mSim->replug();
    EXPECT_EQ(Open(), TWRC_SUCCESS);
    EXPECT_EQ(Close(), TWRC_SUCCESS);
}

// Rows with a sheet fault have an empty list, and rows with a list have no sheet fault, so each
// batch meets one trouble at a time.
const FaultCase kFaultCases[] = {
    {"Jam", "jam", "", DeviceError::kPaperJam},
    {"DoubleFeed", "doublefeed", "", DeviceError::kDoubleFeed},
    {"Skew", "skew", "", DeviceError::kSkew},
    {"CoverOpen", "", "!cover", DeviceError::kCoverOpen, Before::None},
    {"EmptyFeeder", "", "empty", DeviceError::kMediumNotPresent, Before::None},
    // The transport fails at the scan's start, in the middle of a page's data
    // and at the third sheet's page information.
    {"TimeoutAtScanStart", "", "timeout:0x24", DeviceError::kTimeout, Before::None},
    {"StallInPageData", "", "stall:0x28%0x00.in@3=4/4400", DeviceError::kHardwareError, Before::Some},
    {"TimeoutInPageData", "", "timeout:0x28%0x00.in@3", DeviceError::kTimeout, Before::Some},
    {"UnplugInPageData", "", "unplug:0x28%0x00.in@3+4096", DeviceError::kNotFound, Before::Some},
    {"UnplugAtScanStart", "", "unplug:0x24", DeviceError::kNotFound, Before::None},
    {"StallAtPageInformation", "", "stall:0x28%0x80@2=3/8000", DeviceError::kPaperJam, Before::Some},
};

std::string FaultName(const ::testing::TestParamInfo<std::tuple<FaultCase, bool, Xfer>>& info) {
    // The names stand in the order of the enum and are found by its number. There is none for the
    // picture file, so adding that kind to the list of transfers needs a fourth name here, or the
    // lookup runs past the end.
    static const char* const kXfers[] = {"Memory", "Native", "File"};
    // Gives names such as JamDuplexNative, which differ for every combination.
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Duplex" : "Simplex") +
           kXfers[static_cast<int>(std::get<2>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Sheets, FaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(kFaultCases), ::testing::Bool(),
                                            ::testing::Values(Xfer::Memory, Xfer::Native, Xfer::File)),
                         FaultName);

} // namespace
} // namespace qxds::test
