// Transfers of the data source against generated pages: strip sizes, memory
// strips, the native bitmap, file transfers and their refusals, the image
// layout, and the client quirks that live while the window is up.
#include "AccessFunctions.h"
#include "CaptureThreadPatch.h"
#include "DibImage.h"
#include "FixedPoint.h"
#include "GeneralCapabilities.h"
#include "NullDSWindow.h"
#include "PictImage.h"
#include "PrivateLock.h"
#include "QuitFilter.h"
#include "TestPage.h"
#include "foundation/HostApplication.h"
#include "foundation/HostRuntime.h"
#include "twain/PascalString.h"
#include "twain/TwainHandle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qxds {
namespace {

using testpage::CTestPageSource;
using testpage::FillRow;
namespace fs = std::filesystem;

// The generated page for the next source. At the 300 dpi these tests run at, four units make one
// pixel, and a remainder is dropped: 1200 x 900 gives 300 x 225 pixels, 333 x 211 gives 83 x 52.
struct SPageSpec {
    float width = 1200; // 1/1200 inch
    float height = 900;
    int pages = 1;
};
// Read by the factory each time it makes a source, so a test sets it before opening; a source
// already open keeps the size it was built with.
SPageSpec sSpec;
TW_IDENTITY sApp{};

TW_UINT16 Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return CDataSource::Entry(&sApp, dg, dat, msg, data);
}

TW_UINT16 AcceptingManager(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return TWRC_SUCCESS;
}

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both globals outlive a test; a client name left over could bring its quirk into the next
        // one.
        sSpec = SPageSpec{};
        sApp = TW_IDENTITY{};
        qx::twain::SetPascalString(sApp.ProductName, "transfer test");
        CDataSource::SetFactory([]() -> std::unique_ptr<CDataSource> {
            return std::make_unique<CTestPageSource>(sSpec.width, sSpec.height, sSpec.pages);
        });
        CDataSource::SetCallbackEntry(&AcceptingManager);
        // mkdtemp writes the unique name over the six X's in place, so the string must be writable
        // and holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "xfer_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
    }
    void TearDown() override {
        // The source goes while the callback entry is still registered, and only then are factory,
        // callback and window class withdrawn.
        CDataSource::DeleteCurrentDataSource();
        CDataSource::SetFactory(nullptr);
        CDataSource::SetCallbackEntry(nullptr);
        RegisterDSWindowClass(kDSWindowClassName, nullptr);
        fs::remove_all(mFolder);
    }

    static CTestPageSource* Source() {
        return static_cast<CTestPageSource*>(CDataSource::CurrentDataSource());
    }
    static TW_UINT16 Status() {
        TW_STATUS status{};
        Entry(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status.ConditionCode;
    }
    // Open, the pixel type set, enabled without the window: a page is ready.
    static void Ready(TW_UINT16 pixelType) {
        // The order matters: a source must be open to have a capability pool, and the pixel type
        // is settled before the enable makes the page ready. A failed fatal check leaves this
        // function only, not the calling test.
        ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr), TWRC_SUCCESS);
        ASSERT_TRUE(SetCapUIntValue(Source()->CapPool(), ICAP_PIXELTYPE, pixelType));
        TW_USERINTERFACE ui{0, 0, nullptr};
        ASSERT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
        ASSERT_EQ(Source()->State(), 4);
    }
    // More than a query: once the image information has been asked for, StripSizes answers for the
    // actual page, so several tests call this and drop the result.
    static TW_IMAGEINFO ImageInfo() {
        TW_IMAGEINFO info{};
        EXPECT_EQ(Entry(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        return info;
    }
    static TW_SETUPMEMXFER StripSizes() {
        TW_SETUPMEMXFER setup{};
        EXPECT_EQ(Entry(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
        return setup;
    }
    // The page as the generator makes it, packed as the transfer packs it.
    static std::vector<uint8_t> Expected(const TW_IMAGEINFO& info, uint32_t bytesPerRow) {
        std::vector<uint8_t> page(size_t{bytesPerRow} * info.ImageLength);
        for (int32_t y = 0; y < info.ImageLength; ++y)
            FillRow(info.PixelType, info.ImageWidth, y, page.data() + size_t{bytesPerRow} * y);
        return page;
    }
    TW_UINT16 FileXfer(const std::string& name, TW_UINT16 format) {
        TW_SETUPFILEXFER setup{};
        // No terminator is copied. A shorter name ends at the zeroed rest of the field, while one
        // that fills the field reaches the source unterminated, which the refusal test relies on.
        std::memcpy(setup.FileName, name.data(), std::min(name.size(), sizeof setup.FileName));
        setup.Format = format;
        return Entry(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, &setup);
    }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mFolder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    PrivateLock mLock{"qxt72_xfer_test_"};
    std::string mFolder;
};

TEST_F(TransferTest, StripSizesFollowThePageLength) {
    sSpec = {2480 * 4, 3508 * 4, 1}; // A4 gray at 300 dpi, 11.7 inches
    Ready(TWPT_GRAY);
    // Before the image information is asked for, the answer is general: 32768 at least, no
    // practical upper limit, and 0x200000, or 2 MB, preferred.
    TW_SETUPMEMXFER setup = StripSizes();
    EXPECT_EQ(setup.MinBufSize, 32768u);
    EXPECT_EQ(setup.MaxBufSize, 0xFFFFFFFFu);
    EXPECT_EQ(setup.Preferred, 0x200000u);

    const TW_IMAGEINFO info = ImageInfo();
    EXPECT_EQ(info.ImageWidth, 2480);
    EXPECT_EQ(info.ImageLength, 3508);
    // Now the page is known: 2480 x 3508 gray bytes are 8699840, below 14 MB, so the largest and
    // the preferred strip are both the whole page.
    setup = StripSizes();
    EXPECT_EQ(setup.MinBufSize, 32768u);
    EXPECT_EQ(setup.MaxBufSize, 8699840u) << "the whole page fits one 14 MB strip";
    EXPECT_EQ(setup.Preferred, 8699840u);

    CDataSource::DeleteCurrentDataSource();
    sSpec = {2480 * 4, 18 * 1200, 1}; // 18 inches: strips of 4 MB
    Ready(TWPT_GRAY);
    ImageInfo();
    setup = StripSizes();
    // Strips hold whole rows: 4194304 / 2480 is 1691.25, so 1691 rows fit, and the page of 5400
    // rows needs several strips.
    EXPECT_EQ(setup.Preferred, 1691u * 2480);
    EXPECT_EQ(setup.MaxBufSize, 1691u * 2480);
    EXPECT_EQ(setup.MinBufSize, 32768u);
}

TEST_F(TransferTest, MemoryStripsCarryThePageInEveryLayoutAndBufferKind) {
    const struct {
        TW_UINT16 pixelType;
        bool handle;
    } cases[] = {{TWPT_BW, false}, {TWPT_GRAY, true}, {TWPT_RGB, false}, {TWPT_RGB, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "pixel type " << c.pixelType << (c.handle ? " handle" : " pointer"));
        CDataSource::DeleteCurrentDataSource();
        sSpec = {333, 211, 1}; // 83 x 52 pixels: rows that end inside a byte
        Ready(c.pixelType);
        const TW_IMAGEINFO info = ImageInfo();
        // Rows are packed without padding: 83 bits take 11 bytes, gray takes 83 and colour 249.
        const uint32_t bytesPerRow = c.pixelType == TWPT_BW ? 11 : 83 * (c.pixelType == TWPT_RGB ? 3 : 1);
        // Strips of 10 rows, the last holding more room than the rows left.
        const uint32_t capacity = 10 * bytesPerRow + 5;
        // The five spare bytes in the capacity are less than any row here, so the source must
        // round down to ten whole rows instead of filling the buffer.
        TwHandleOwner handle(twHandleNew(capacity));
        std::vector<uint8_t> buffer(capacity);
        std::vector<uint8_t> page;
        TW_UINT16 rc = TWRC_SUCCESS;
        int strips = 0;
        // The bound ends the loop if the source never reports TWRC_XFERDONE; 52 rows need only six
        // strips, five of ten rows and one of two.
        while (rc == TWRC_SUCCESS && strips < 100) {
            // TWMF_APPOWNS marks the memory as the test's own, so the same block is offered for
            // every strip and its bytes are copied out before the next call.
            TW_IMAGEMEMXFER xfer{};
            xfer.Memory = c.handle ? TW_MEMORY{TWMF_APPOWNS | TWMF_HANDLE, capacity, handle.get()}
                                   : TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, capacity, buffer.data()};
            rc = Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
            ASSERT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << rc;
            EXPECT_EQ(xfer.BytesPerRow, bytesPerRow);
            EXPECT_EQ(xfer.Columns, 83u);
            // The rows gathered so far give the expected offset: with 50 rows in hand the last
            // strip starts at row 50 and has min(10, 52 - 50) = 2 rows.
            EXPECT_EQ(xfer.YOffset, page.size() / bytesPerRow);
            EXPECT_EQ(xfer.Rows, std::min<uint32_t>(10, 52 - xfer.YOffset));
            EXPECT_EQ(xfer.BytesWritten, xfer.Rows * bytesPerRow);
            const uint8_t* bytes = c.handle ? TwHandleLock(handle.get()).bytes() : buffer.data();
            page.insert(page.end(), bytes, bytes + xfer.BytesWritten);
            ++strips;
        }
        EXPECT_EQ(rc, TWRC_XFERDONE);
        EXPECT_EQ(strips, 6);
        EXPECT_EQ(page, Expected(info, bytesPerRow));
        EXPECT_EQ(Source()->log.prepares, 1) << "only the first strip prepares the scan";
        // The finished page stays in state 5 until MSG_ENDXFER; as it was the only one, the count
        // is then 0 and the source drops to state 2.
        EXPECT_EQ(Source()->State(), 5);
        TW_PENDINGXFERS pending{};
        EXPECT_EQ(Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        EXPECT_EQ(pending.Count, 0);
        EXPECT_EQ(Source()->State(), 2);
    }
}

TEST_F(TransferTest, OneClientGetsHalfTheFirstStripAndAFailedStripRecovers) {
    // This client identity halves the first strip: the buffer has room for all 100 rows, yet 50
    // arrive, and the second call brings the other 50.
    qx::twain::SetPascalString(sApp.Manufacturer, "Microsoft");
    qx::twain::SetPascalString(sApp.ProductName, "Microsoft Office");
    sSpec = {400, 400, 1}; // 100 x 100 gray
    Ready(TWPT_GRAY);
    ImageInfo();
    std::vector<uint8_t> buffer(100 * 100);
    TW_IMAGEMEMXFER xfer{};
    xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
    EXPECT_EQ(Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
    EXPECT_EQ(xfer.Rows, 50u);
    EXPECT_EQ(Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_XFERDONE);
    EXPECT_EQ(xfer.Rows, 50u);
    EXPECT_EQ(xfer.YOffset, 50u);

    CDataSource::DeleteCurrentDataSource();
    // Clearing the identity removes the quirk, so the next strip is measured by the buffer alone.
    sApp = TW_IDENTITY{};
    Ready(TWPT_GRAY);
    ImageInfo();
    // Set after Ready because the setting lives in the source just made. With room for 40 rows,
    // the first strip ends at 40 and passes; the second would reach 80, beyond 60, and fails.
    Source()->failReadAtRow = 60;
    xfer.Memory.Length = 40 * 100;
    EXPECT_EQ(Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
    EXPECT_EQ(xfer.Rows, 40u) << "other clients get what the buffer holds";
    EXPECT_EQ(Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
    EXPECT_EQ(Source()->log.recoveries, 1);
}

// The bitmap's header word at offset, little-endian.
uint32_t Le32(const uint8_t* p) {
    // Each byte is widened before its shift, since a promoted int would take the top byte into its
    // sign bit; reading bytewise also needs no alignment and no particular host byte order.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

TEST_F(TransferTest, NativeTransferHandsOverABottomUpBitmap) {
    const struct {
        TW_UINT16 pixelType;
        uint16_t bitCount;
        uint32_t paletteEntries;
        uint32_t stride; // 83 columns padded to 4 bytes
    } cases[] = {{TWPT_BW, 1, 2, 12}, {TWPT_GRAY, 8, 256, 84}, {TWPT_RGB, 24, 0, 252}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel type " << c.pixelType);
        CDataSource::DeleteCurrentDataSource();
        sSpec = {333, 211, 1};
        Ready(c.pixelType);
        const TW_IMAGEINFO info = ImageInfo();
        TW_HANDLE dib = nullptr;
        ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
        // A native transfer makes the handle the application's, so the test must free it. The lock
        // is declared later and therefore released first.
        TwHandleOwner owner(dib);
        const TwHandleLock locked(dib);
        const uint8_t* p = locked.bytes();
        ASSERT_NE(p, nullptr);
        // An exact size: header, four bytes for each palette entry, and 52 padded rows. For gray
        // that is 84 bytes a row, 83 pixels and one of padding.
        ASSERT_EQ(locked.size(), kDibHeaderSize + 4 * c.paletteEntries + c.stride * 52);
        EXPECT_EQ(Le32(p), 40u);
        EXPECT_EQ(Le32(p + 4), 83u);
        EXPECT_EQ(Le32(p + 8), 52u) << "positive: bottom-up";
        EXPECT_EQ(p[14], c.bitCount);
        EXPECT_EQ(Le32(p + 16), 0u);
        EXPECT_EQ(Le32(p + 24), 11811u) << "300 dpi in pixels per metre";
        EXPECT_EQ(Le32(p + 32), c.paletteEntries);
        const uint8_t* palette = p + kDibHeaderSize;
        if (c.paletteEntries == 2) {
            EXPECT_EQ(Le32(palette), 0u) << "entry 0 black";
            EXPECT_EQ(Le32(palette + 4), 0x00FFFFFFu) << "entry 1 white";
        } else if (c.paletteEntries == 256) {
            // A gray entry has its own index as its level: entry 200 is 0xC8 in all three
            // channels, so pixel bytes can pass through unchanged.
            EXPECT_EQ(Le32(palette + 4 * 200), 0x00C8C8C8u);
        }
        const uint8_t* bits = palette + 4 * c.paletteEntries;
        const uint32_t bytesPerRow = c.pixelType == TWPT_BW ? 11 : 83 * (c.pixelType == TWPT_RGB ? 3 : 1);
        const std::vector<uint8_t> expected = Expected(info, bytesPerRow);
        for (uint32_t y = 0; y < 52; ++y) {
            // Bottom-up storage puts page row 0 in the last stored row, 51, and page row 51
            // directly after the palette.
            const uint8_t* dibRow = bits + (51 - y) * c.stride;
            const uint8_t* row = expected.data() + y * bytesPerRow;
            for (uint32_t x = 0; x < 83; ++x) {
                if (c.pixelType == TWPT_RGB) {
                    ASSERT_EQ(dibRow[3 * x], row[3 * x + 2]) << "blue first, row " << y << " column " << x;
                    ASSERT_EQ(dibRow[3 * x + 2], row[3 * x]);
                } else if (c.pixelType == TWPT_GRAY) {
                    ASSERT_EQ(dibRow[x], row[x]);
                }
            }
            if (c.pixelType == TWPT_BW) {
                // Bits go over as they are, because entry 1 is white and FillRow sets a bit for a
                // white sample. Only the 11 packed bytes are compared, not the padding byte of the
                // stride.
                ASSERT_EQ(std::memcmp(dibRow, row, bytesPerRow), 0) << "row " << y;
            }
        }
        EXPECT_EQ(Source()->State(), 5);
    }
}

TEST_F(TransferTest, LongPagesKeepEveryRowInTheBitmapAndThePictureLimitInThePictureFile) {
    sSpec = {256, 40000 * 4, 2}; // 64 x 40000 black-and-white
    Ready(TWPT_BW);
    ImageInfo();
    TW_HANDLE dib = nullptr;
    ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
    TwHandleOwner owner(dib);
    EXPECT_EQ(Le32(TwHandleLock(dib).bytes() + 8), 40000u);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    ASSERT_EQ(pending.Count, 1);

    ImageInfo();
    const std::string path = mFolder + "/long.pict";
    ASSERT_EQ(FileXfer(path, TWFF_PICT), TWRC_XFERDONE);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), kPictFileHeaderSize + 10);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + kPictFileHeaderSize),
              std::vector<uint8_t>(kPictFileHeaderSize, 0));
    // After the zeroed file header come two bytes of picture size, then the frame as big-endian
    // 16-bit top, left, bottom and right. A signed 16-bit coordinate ends at 32767, so 40000 -
    // 32767 = 7233 rows fall outside the frame.
    const uint8_t* frame = bytes.data() + kPictFileHeaderSize + 2;
    EXPECT_EQ(frame[4] << 8 | frame[5], 32767) << "bottom of the picture's frame";
    EXPECT_EQ(frame[6] << 8 | frame[7], 64) << "right of the picture's frame";
    EXPECT_EQ(Source()->log.finishes, 2) << "the dropped rows were read to the page's end";
    EXPECT_EQ(Source()->State(), 5);
}

TEST_F(TransferTest, FileTransferRefusalsLeaveNoFileAndMostLeaveThePage) {
    Ready(TWPT_GRAY);
    ImageInfo();
    // A real folder and a plain file are needed so that some paths below name a directory as the
    // target and one uses a file as its parent.
    fs::create_directory(mFolder + "/sub");
    std::ofstream(mFolder + "/plain") << "x";
    const std::string unterminated(sizeof(TW_STR255), 'a');
    const struct {
        std::string path;
        TW_UINT16 format;
        TW_UINT16 rc, cc;
    } refusals[] = {
        {mFolder + "/page.bmp", 7, TWRC_SUCCESS, TWCC_SUCCESS}, // a format it does not write
        {mFolder + "/missing/page.tif", TWFF_TIFF, TWRC_FAILURE, TWCC_FILENOTFOUND},
        {mFolder + "/plain/page.tif", TWFF_TIFF, TWRC_FAILURE, TWCC_FILENOTFOUND},
        {unterminated, TWFF_TIFF, TWRC_FAILURE, TWCC_FILEWRITEERROR},
        {"/tmp/" + std::string(250, 'n'), TWFF_TIFF, TWRC_FAILURE, TWCC_FILEWRITEERROR}, // name too long
        {"", TWFF_JFIF, TWRC_FAILURE, TWCC_FILEWRITEERROR},
        {mFolder + "/sub/", TWFF_JFIF, TWRC_FAILURE, TWCC_FILEWRITEERROR},
        {mFolder + "/sub/..", TWFF_JFIF, TWRC_FAILURE, TWCC_FILEWRITEERROR},
        {mFolder + "/sub", TWFF_PICT, TWRC_FAILURE, TWCC_FILEWRITEERROR},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.path.substr(0, 80));
        EXPECT_EQ(FileXfer(r.path, r.format), r.rc);
        EXPECT_EQ(Status(), r.cc);
        // No refusal starts the scan, so the one page made ready above serves every case in turn.
        EXPECT_EQ(Source()->log.prepares, 0) << "the page was not touched";
    }
    EXPECT_TRUE(fs::is_empty(mFolder + "/sub"));

    // A folder that cannot take a file: refused before or after the page is read.
    EXPECT_EQ(FileXfer("/proc/page.tif", TWFF_TIFF), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_FILEWRITEERROR);
    EXPECT_FALSE(fs::exists("/proc/page.tif"));
}

TEST_F(TransferTest, FileTransferReplacesAnExistingFileWholeAndLeavesNoTemporaryFile) {
    sSpec.pages = 3;
    Ready(TWPT_RGB);
    const std::string path = mFolder + "/page";
    std::ofstream(path) << "old contents";
    // An explicit mode makes the later check independent of the umask: the replacement has to take
    // over the old file's permissions.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Three bytes identify each format: the little-endian TIFF mark and the start of a JPEG
    // stream. TIFF's fourth byte is zero and would end the string.
    const std::pair<TW_UINT16, const char*> formats[] = {{TWFF_TIFF, "II*"}, {TWFF_JFIF, "\xFF\xD8\xFF"}};
    for (const auto& [format, magic] : formats) {
        ImageInfo();
        ASSERT_EQ(FileXfer(path, format), TWRC_XFERDONE);
        std::ifstream in(path, std::ios::binary);
        std::string head(3, '\0');
        in.read(head.data(), 3);
        EXPECT_EQ(head, magic);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"page"});
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    }
}

TEST_F(TransferTest, LayoutAnswersTheFrameAndDefaultsRestoreTheScanArea) {
    ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr), TWRC_SUCCESS);
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, &layout), TWRC_SUCCESS);
    const TW_FRAME byDefault = layout.Frame;
    EXPECT_EQ(layout.DocumentNumber, 1u);
    EXPECT_EQ(layout.PageNumber, 1u);
    EXPECT_EQ(layout.FrameNumber, 1u);

    layout.Frame = {FloatToFix32(1), FloatToFix32(1), FloatToFix32(3), FloatToFix32(2)};
    ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    TW_IMAGELAYOUT now{};
    ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &now), TWRC_SUCCESS);
    // Bytes can be compared because a frame holds only 16-bit fields without padding, and whole
    // numbers survive the fixed-point conversion exactly.
    EXPECT_EQ(std::memcmp(&now.Frame, &layout.Frame, sizeof(TW_FRAME)), 0);

    ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, &now), TWRC_SUCCESS);
    EXPECT_EQ(std::memcmp(&now.Frame, &byDefault, sizeof(TW_FRAME)), 0);
    ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &now), TWRC_SUCCESS);
    EXPECT_EQ(std::memcmp(&now.Frame, &byDefault, sizeof(TW_FRAME)), 0)
        << "asking for the default leaves the scan area at its defaults";

    // Set again because MSG_GETDEFAULT has already put the defaults back; without this, MSG_RESET
    // would have nothing to undo.
    ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &now), TWRC_SUCCESS);
    EXPECT_EQ(std::memcmp(&now.Frame, &byDefault, sizeof(TW_FRAME)), 0);
}

// A host with the two menu commands and high-level events.
class FakeHost : public qx::foundation::IHostApplication {
public:
    void setMenuCommandEnabled(uint32_t command, bool enabled) override { commands[command] = enabled; }
    void* installEventHandler(uint32_t eventClass, uint32_t kind, qx::foundation::HostEventHandler h,
                              void* refCon) override {
        if (eventClass != kHighLevelEventClass || kind != kHighLevelEventKind)
            return nullptr;
        handler = h;
        handlerRefCon = refCon;
        // The object's own address serves as the registration token, which removeEventHandler
        // compares before dropping the handler. There is room for one handler; a later one
        // replaces it.
        return this;
    }
    void removeEventHandler(void* reference) override {
        if (reference == this)
            handler = nullptr;
    }
    // Whether the application would go on to quit on this event.
    bool Quits(uint32_t eventClass, uint32_t eventId) const {
        const bool isQuit = eventClass == kCoreEventClass && eventId == kQuitEventId;
        if (handler == nullptr)
            return isQuit;
        // A handler that returns 0 has consumed the event, so the application stops there; any
        // other value lets its own handling go on, which quits on a quit event only.
        return handler({eventClass, eventId}, handlerRefCon) != 0 && isQuit;
    }

    // The last state told for each command; an empty map means the host's menus were not touched.
    std::map<uint32_t, bool> commands;
    qx::foundation::HostEventHandler handler = nullptr;
    void* handlerRefCon = nullptr;
};

class QuirkTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        qx::foundation::SetHostApplication(&mHost);
        RegisterDSWindowClass(kDSWindowClassName, []() -> std::unique_ptr<IDSWindow> {
            return std::make_unique<CNullDSWindow>();
        });
    }
    void TearDown() override {
        // The base deletes the source first, because a source closed with its window up gives its
        // event handler back to mHost; only afterwards may the host be withdrawn.
        TransferTest::TearDown();
        qx::foundation::SetHostApplication(nullptr);
        qx::foundation::SetHostRuntime(nullptr);
    }
    // The two names select the client quirk, so they are written before MSG_OPENDS.
    void OpenAs(const char* manufacturer, const char* product) {
        qx::twain::SetPascalString(sApp.Manufacturer, manufacturer);
        qx::twain::SetPascalString(sApp.ProductName, product);
        ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr), TWRC_SUCCESS);
    }
    static TW_UINT16 Enable(TW_BOOL showUI) {
        TW_USERINTERFACE ui{showUI, 0, nullptr};
        return Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    static TW_UINT16 Disable() {
        TW_USERINTERFACE ui{0, 0, nullptr};
        return Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    }
    FakeHost mHost;
};

TEST_F(QuirkTest, QuitFilterHoldsOffQuitWhileTheWindowIsUp) {
    // Called directly first: 0 means handled and stops the quit. Class and id must both match, so
    // neither another core event nor the quit id under another class is held.
    EXPECT_EQ(NSFix_AppleEventHandler({kCoreEventClass, kQuitEventId}, nullptr), 0);
    EXPECT_EQ(NSFix_AppleEventHandler({kCoreEventClass, FourCharCode("odoc")}, nullptr), kEventNotHandledErr);
    EXPECT_EQ(NSFix_AppleEventHandler({FourCharCode("misc"), kQuitEventId}, nullptr), kEventNotHandledErr);

    OpenAs("NewSoftInc", "ScanModule 2");
    ASSERT_EQ(Enable(1), TWRC_SUCCESS);
    EXPECT_FALSE(mHost.commands[kQuitCommand]);
    EXPECT_FALSE(mHost.commands[kPreferencesCommand]);
    EXPECT_FALSE(mHost.Quits(kCoreEventClass, kQuitEventId));
    ASSERT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_TRUE(mHost.commands[kQuitCommand]);
    EXPECT_TRUE(mHost.commands[kPreferencesCommand]);
    EXPECT_TRUE(mHost.Quits(kCoreEventClass, kQuitEventId));

    // Closed with the window up, the filter goes with the source.
    ASSERT_EQ(Enable(1), TWRC_SUCCESS);
    ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
    EXPECT_TRUE(mHost.Quits(kCoreEventClass, kQuitEventId));
    EXPECT_TRUE(mHost.commands[kQuitCommand]);

    // Other clients, and this one without the window, leave the host alone.
    mHost.commands.clear();
    OpenAs("NewSoftInc", "ScanModule 2");
    Enable(0);
    // An empty map shows that no command was switched at all, not merely that the commands ended
    // up enabled.
    EXPECT_TRUE(mHost.commands.empty());
    ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
    OpenAs("Someone", "Else");
    ASSERT_EQ(Enable(1), TWRC_SUCCESS);
    EXPECT_TRUE(mHost.commands.empty());
}

// A run time with one capture-thread class whose methods log what runs.
class FakeRuntime : public qx::foundation::IHostRuntime {
public:
    struct SClass {
        std::map<std::string, qx::foundation::HostMethod> methods;
    };
    void* findClass(const char* name) override { return classes.count(name) ? &classes[name] : nullptr; }
    qx::foundation::HostMethod instanceMethod(void* cls, const char* selector) override {
        auto& methods = static_cast<SClass*>(cls)->methods;
        // Looking up with count first keeps an absent selector from being inserted as an empty
        // entry, which would disturb the comparison of the method maps.
        return methods.count(selector) ? methods[selector] : nullptr;
    }
    qx::foundation::HostMethod setInstanceMethod(void* cls, const char* selector,
                                                 qx::foundation::HostMethod method) override {
        auto& slot = static_cast<SClass*>(cls)->methods[selector];
        // Hands back the method that was there, null if none, so that the caller can call it and
        // restore it later.
        return std::exchange(slot, method);
    }
    // Calls through whatever the class holds now, as the host's messages would.
    void Init(void* self) {
        // The stored generic pointer is cast back to its true signature; calling it through an
        // incompatible type is undefined.
        reinterpret_cast<CaptureInitMethod>(classes["ICThread"].methods[kCaptureInitSelector])(
            self, kCaptureInitSelector, nullptr, nullptr, nullptr, nullptr);
    }
    void Start(void* self) {
        reinterpret_cast<CaptureStartMethod>(classes["ICThread"].methods[kCaptureStartSelector])(
            self, kCaptureStartSelector, nullptr);
    }
    void Dealloc(void* self) {
        reinterpret_cast<CaptureDeallocMethod>(classes["ICThread"].methods[kCaptureDeallocSelector])(
            self, kCaptureDeallocSelector);
    }
    std::map<std::string, SClass> classes;
};

std::mutex sEventsMutex;
std::vector<std::string> sEvents;
void Log(void* self, const char* what) {
    const std::lock_guard<std::mutex> guard(sEventsMutex);
    // self is a plain C string naming the thread, which is how each entry tells whose call it was.
    sEvents.push_back(std::string(static_cast<const char*>(self)) + " " + what);
}
void* OriginalInit(void* self, const char*, void*, const char*, void*, const char*) {
    Log(self, "init");
    return self;
}
void OriginalStart(void* self, const char*, void*) {
    Log(self, "start");
}
void OriginalDealloc(void* self, const char*) {
    Log(self, "dealloc");
}

TEST_F(QuirkTest, CaptureThreadsRunOneAfterTheOtherWhileTheWindowIsUp) {
    FakeRuntime runtime;
    qx::foundation::SetHostRuntime(&runtime);
    // No such class, or one that lacks a method: nothing to patch, and the enable works.
    runtime.classes["ICThread"].methods[kCaptureInitSelector] =
        reinterpret_cast<qx::foundation::HostMethod>(&OriginalInit);
    runtime.classes["ICThread"].methods[kCaptureStartSelector] =
        reinterpret_cast<qx::foundation::HostMethod>(&OriginalStart);
    OpenAs("Apple", "Image Capture TWAIN");
    ASSERT_EQ(Enable(1), TWRC_SUCCESS);
    // Init and start are there but dealloc is missing, and the patch goes in only once the class
    // has all three.
    EXPECT_FALSE(ICFixPatchInstalled());
    ASSERT_EQ(Disable(), TWRC_SUCCESS);

    runtime.classes["ICThread"].methods[kCaptureDeallocSelector] =
        reinterpret_cast<qx::foundation::HostMethod>(&OriginalDealloc);
    // A copy, not a reference, since the patch changes the map itself; it is compared after the
    // patch goes in and again after it comes out.
    const auto before = runtime.classes["ICThread"].methods;
    ASSERT_EQ(Enable(1), TWRC_SUCCESS);
    ASSERT_TRUE(ICFixPatchInstalled());
    EXPECT_NE(runtime.classes["ICThread"].methods, before);

    char first[] = "first", second[] = "second", third[] = "third";
    sEvents.clear();
    runtime.Init(first);
    runtime.Start(first);
    // The first thread ends a little later on a thread of its own.
    std::thread ender([&] {
        // The pause lets the main thread reach Init(second) while the first still runs. A second
        // thread is needed at all because Init blocks the main one, which then could never
        // deallocate the first.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        runtime.Dealloc(first);
    });
    runtime.Init(second); // waits until the first is gone
    ender.join();
    runtime.Start(second);
    runtime.Dealloc(second);
    // A thread deallocated without having started has nothing to give back.
    runtime.Init(third);
    runtime.Dealloc(third);
    // sEvents is read without the mutex, which holds because ender, the only other writer, has
    // been joined. The wait shows in the order: "first dealloc" comes before "second init".
    EXPECT_EQ(sEvents,
              (std::vector<std::string>{"first init", "first start", "first dealloc", "second init",
                                        "second start", "second dealloc", "third init", "third dealloc"}));
    // Taken out while a thread holds the lock, the patch lets the next one start.
    runtime.Init(first);
    runtime.Start(first);

    // The first thread has not been deallocated again here, so Disable must put the methods back
    // without waiting for its end.
    ASSERT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_FALSE(ICFixPatchInstalled());
    EXPECT_EQ(runtime.classes["ICThread"].methods, before) << "every method is put back";
}

} // namespace
} // namespace qxds
