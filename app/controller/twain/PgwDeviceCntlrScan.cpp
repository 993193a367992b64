// The device controller's buffered memory transfer: one worker thread per
// page fetches the strips into a headerless raw page file and a thumbnail
// and hands the page record to the application controller.  Every request
// to the source is performed on the main thread while the worker waits.
#include "app/controller/twain/PgwDeviceCntlr.h"

#include "app/controller/LZ_Zoom/LZ_Zoom.h"
#include "app/controller/twain/KD_TWAINCommon.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/Localization.h"
#include "app/foundation/MainThread.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/RunLoop.h"
#include "foundation/TextFormat.h"

#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace pgw {

using qx::foundation::FormatText;

namespace {

constexpr int32_t kResultExhausted = -1; // memory or disk
constexpr const char* kMemFullKey = "Err_MemFullError";

// The transfer buffer is the source's MaxBufSize, but never more than this:
// the source fills as many whole rows as the buffer we name holds.
constexpr uint32_t kMaxTransferBuffer = 64u << 20;
// No sheet the scanner takes is longer: its longest paper at its highest
// resolution is about 132,000 rows. A source that announces more is not
// believed, so its figures cannot make the thumbnail's tables huge.
constexpr int32_t kMaxPageRows = 1 << 20;
// A box for the thumbnail when no application controller tells one.
constexpr PixelSize kFallbackPreviewSize{256, 256};

constexpr TW_UINT16 TWCP_NONE = 0;
constexpr TW_UINT32 TWON_DONTCARE32 = 0xFFFFFFFF;

// Row length of a page or a thumbnail: 1-bit rows are packed, deeper ones
// hold whole bytes per pixel.
int32_t packedRowBytes(int32_t width, int32_t bitsPerPixel) {
    return bitsPerPixel == 1 ? (width + 7) / 8 : width * (bitsPerPixel / 8);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The page folder itself takes a new file: the raw pages live there, which
// may be another file system than the system's temporary folder.
bool probeFolder(const std::string& folder) {
    const std::string probe = folder + "/" + PgwUtilsMethod::uuidString();
    const int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// What the source says of a page is checked before anything is sized by it.
bool isTakeablePage(const TW_IMAGEINFO& info) {
    const int32_t bpp = info.BitsPerPixel;
    if (bpp != 1 && bpp != 8 && bpp != 24)
        return false;
    if (info.ImageWidth <= 0 || info.ImageLength <= 0 || info.ImageLength > kMaxPageRows)
        return false;
    if (int32_t(info.BitsPerSample[0]) * int32_t(info.SamplesPerPixel) != bpp)
        return false;
    const uint64_t rowBytes = uint64_t(packedRowBytes(info.ImageWidth, bpp));
    return rowBytes <= kMaxTransferBuffer;
}

} // namespace

void PgwDeviceCntlr::xferReady() {
    mTWAINHandler->setDSState(kLinkTransferReady);
    // The previous worker still performs its last steps on this thread:
    // come back after them instead of blocking.
    if (isRunningMemXfer()) {
        qx::foundation::RunLoop::main().performAfterDelay(this, 0.0, onInstance(&PgwDeviceCntlr::xferReady));
        return;
    }
    setIsRunningMemXfer(true);
    std::thread([this, host = mHost] { completeMemoryXfer(host); }).detach();
}

int32_t PgwDeviceCntlr::stepOnMain(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* record,
                                   const std::shared_ptr<DeviceCntlrHost>* cancelCheck) {
    int32_t rc = 0;
    MainThread::performAndWait([&] {
        rc = mTWAINHandler->messageDS(dg, dat, msg, record);
        mScnErr = rc;
        if (cancelCheck != nullptr && *cancelCheck && (*cancelCheck)->isScnCancelOnMain())
            (*cancelCheck)->scanCancelOnMainFromDeviveCntlr();
    });
    return rc;
}

void PgwDeviceCntlr::disableDSOnMain() {
    mTWAINHandler->disableDS(nullptr);
    if (!isOpenScnPanel())
        getShadingDataOnPassThru();
    mScnErr = 0;
}

void PgwDeviceCntlr::closeDSOnMain() {
    mTWAINHandler->closeDS();
    mScnErr = 0;
}

void PgwDeviceCntlr::sendMSGReset(std::optional<bool> success) {
    if (success && mHost) {
        int32_t state = kAppStateScanEnded;
        if (*success) {
            const std::shared_ptr<JobModel> job = mHost->tmpCopyJobModel_Scan();
            if ((job && job->isImageProcess) || mHost->isErrInFinalOutput())
                state = kAppStateScanFinished;
            else
                state = mHost->isFinScanAndWritedFile(true, -1) ? kAppStateScanFinished
                                                                : kAppStateWritingAfterScan;
        }
        mHost->setAppState(state);
    }
    mTWAINHandler->setDSState(kLinkSourceEnabled);
    setIsFinishMSGReset(true);
}

void PgwDeviceCntlr::terminateScan(bool success, const std::shared_ptr<DeviceCntlrHost>& host) {
    MainThread::performAndWait([&] { sendMSGReset(success); });
    MainThread::performAndWait([&] { disableDSOnMain(); });
    MainThread::performAndWait([&] { closeDSOnMain(); });
    if (host)
        MainThread::performAndWait([&] {
            if (host->isScnCancelOnMain())
                host->scanCancelOnMainFromDeviveCntlr();
        });
}

void PgwDeviceCntlr::completeMemoryXfer(const std::shared_ptr<DeviceCntlrHost>& host) {
    const std::shared_ptr<DeviceCntlrHost>* check = &host;
    const auto setStateOnMain = [&](int32_t state) {
        if (host)
            MainThread::performAndWait([&] { host->setAppState(state); });
    };

    const int32_t index = mTmpFileIndex++;
    const std::optional<std::string> format = PgwUtilsMethod::tmpBaseImageFilePathFormat();
    const std::string path = format ? FormatText(*format, int64_t{index}) : std::string();
    mImageInfo = TW_IMAGEINFO{};
    mPendingXfers = TW_PENDINGXFERS{};
    mSetupMemXfer = TW_SETUPMEMXFER{};
    mImageMemXfer = TW_IMAGEMEMXFER{};

    int32_t result = 0;
    bool fileCreated = false;
    bool probePassed = false;
    bool delivered = false; // the last strip answered TWRC_XFERDONE
    bool cancelled = false;
    bool errorPath = true;

    try {
        do {
            result = stepOnMain(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &mImageInfo, check);
            if (result != 0)
                break;
            const TW_IMAGEINFO info = mImageInfo;
            result = stepOnMain(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &mPendingXfers, check);
            if (result != 0)
                break;
            result = stepOnMain(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &mSetupMemXfer, check);
            if (result != 0)
                break;

            const int32_t width = info.ImageWidth;
            const int32_t height = info.ImageLength;
            const int32_t bpp = info.BitsPerPixel;
            const uint32_t rowBytes = isTakeablePage(info) ? uint32_t(packedRowBytes(width, bpp)) : 0;
            const uint32_t bufferSize = std::min(mSetupMemXfer.MaxBufSize, kMaxTransferBuffer);
            if (rowBytes == 0 || bufferSize < rowBytes) {
                result = TWRC_FAILURE;
                break;
            }

            if (path.empty()) {
                result = kResultExhausted;
                break;
            }
            if (std::FILE* created = std::fopen(path.c_str(), "wb")) {
                fileCreated = std::fclose(created) == 0;
            }
            if (!fileCreated) {
                result = kResultExhausted;
                break;
            }
            std::vector<uint8_t> buffer;
            std::shared_ptr<Bitmap> bitmap;
            PixelSize pixels{};
            try {
                buffer.resize(bufferSize);
                PixelSize box = kFallbackPreviewSize;
                if (host)
                    MainThread::performAndWait(
                        [&] { box = host->previewSizeWithLimitationForIKImageBrowserMemLeak(bpp == 1); });
                pixels = sizeForPreImg(width, height, box);
                bitmap = std::make_shared<Bitmap>();
                bitmap->width = pixels.width;
                bitmap->height = pixels.height;
                bitmap->bitsPerPixel = bpp;
                bitmap->bytesPerRow = packedRowBytes(pixels.width, bpp);
                bitmap->pixels.assign(size_t(bitmap->bytesPerRow) * size_t(bitmap->height), 0);
            } catch (const std::bad_alloc&) {
                result = kResultExhausted;
                break;
            }
            LZ_Zoom scaler;
            // A thumbnail the scaler cannot make leaves the page without one.
            const bool scaling = scaler.Open(pixels.width, pixels.height, width, height, bpp, 2) == 0;

            std::FILE* file = std::fopen(path.c_str(), "wb+");
            if (file == nullptr)
                setIsScanCancel(true);

            mTWAINHandler->setDSState(kLinkTransferring);
            int32_t rowsIn = 0;  // source rows received
            int32_t rowsOut = 0; // thumbnail rows made
            bool writeFailed = false;
            while (result == 0) {
                if (isScanCancel())
                    setStateOnMain(kAppStateScanEnded);
                mImageMemXfer.Compression = TWON_DONTCARE16;
                mImageMemXfer.BytesPerRow = TWON_DONTCARE32;
                mImageMemXfer.Columns = TWON_DONTCARE32;
                mImageMemXfer.Rows = TWON_DONTCARE32;
                mImageMemXfer.XOffset = TWON_DONTCARE32;
                mImageMemXfer.YOffset = TWON_DONTCARE32;
                mImageMemXfer.BytesWritten = TWON_DONTCARE32;
                mImageMemXfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
                mImageMemXfer.Memory.Length = bufferSize;
                mImageMemXfer.Memory.TheMem = buffer.data();
                result = stepOnMain(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &mImageMemXfer, check);
                if (result != TWRC_SUCCESS && result != TWRC_XFERDONE)
                    break;
                // The strip must be what the page said: whole rows of the
                // page's row length, in order, inside the buffer and the page.
                const TW_IMAGEMEMXFER strip = mImageMemXfer;
                if (strip.Compression != TWCP_NONE || strip.BytesPerRow != rowBytes ||
                    strip.YOffset != uint32_t(rowsIn) || strip.Rows > uint32_t(height - rowsIn) ||
                    strip.BytesWritten > bufferSize ||
                    uint64_t(strip.Rows) * rowBytes != strip.BytesWritten) {
                    result = TWRC_FAILURE;
                    break;
                }
                if (file != nullptr &&
                    std::fwrite(buffer.data(), 1, strip.BytesWritten, file) != strip.BytesWritten) {
                    writeFailed = true;
                    break;
                }
                const uint8_t* row = buffer.data();
                int last = 0;
                for (uint32_t r = 0; r < strip.Rows && scaling; ++r, row += rowBytes) {
                    last = scaler.Send(row);
                    while (last == 0 && scaler.ReadyLines() > 0 && rowsOut < bitmap->height) {
                        last = scaler.Read(bitmap->pixels.data() +
                                           size_t(rowsOut) * size_t(bitmap->bytesPerRow));
                        ++rowsOut;
                    }
                }
                rowsIn += int32_t(strip.Rows);
            }
            if (result == TWRC_XFERDONE && rowsIn != height)
                result = TWRC_FAILURE; // a page that stopped short is no page
            delivered = result == TWRC_XFERDONE;
            buffer = {};
            scaler.Close();
            if (file != nullptr) {
                // Nothing counts as written until the file took all of it.
                const bool flushed = std::fflush(file) == 0;
                const bool closed = std::fclose(file) == 0;
                writeFailed = writeFailed || !flushed || !closed;
            }
            if (writeFailed) {
                result = kResultExhausted;
                delivered = false;
                break;
            }

            if (isScanCancel()) {
                setStateOnMain(kAppStateScanEnded);
                cancelled = true;
            }
            if (!probeFolder(folderOf(path))) {
                result = kResultExhausted;
                break;
            }
            probePassed = true;

            if (host && delivered && !cancelled) {
                auto page = std::make_shared<ImageInfoModel>();
                page->imgInfo_TmpImagePath.set(path);
                if (scaling)
                    page->imgInfo_PreThumbImage.set(bitmap);
                page->imgInfo_bpp = bpp;
                page->imgInfo_Width = width;
                page->imgInfo_Height = height;
                page->imgInfo_XRes = KD_TWAINCommon::fix32ToFloat(info.XResolution);
                page->imgInfo_YRes = KD_TWAINCommon::fix32ToFloat(info.YResolution);
                MainThread::performLater([host, page] { host->addImgInfo(page); });

                result = stepOnMain(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &mPendingXfers, check);
                if (result == TWRC_SUCCESS) {
                    if (mPendingXfers.Count == 0)
                        terminateScan(true, host);
                    else
                        MainThread::performLater(onInstance(&PgwDeviceCntlr::xferReady));
                }
            }
            errorPath = cancelled || result != 0 || !delivered || !host;
        } while (false);

        if (errorPath) {
            if (fileCreated && (!probePassed || !delivered))
                ::unlink(path.c_str());
            if (result == kResultExhausted) {
                setIsScanCancel(true);
                if (host)
                    MainThread::performAndWait([&] { host->setIsWriteFileCancel(true); });
                KD_Message::performShowPanelOnMainThread(errorPanelArgs(kMemFullKey, true), true);
                if (host)
                    MainThread::performAndWait([&] {
                        host->setStateInfoStrForProcWinForPfm(
                            "", Localization::main()->localizedString(kMemFullKey));
                    });
            }
            if (fileCreated)
                stepOnMain(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &mPendingXfers, check);
            stepOnMain(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &mPendingXfers, nullptr);
            mScnErr = 0;
            terminateScan(false, host);
        }
        if (host)
            MainThread::performAndWait([&] {
                if (host->isScnCancelOnMain())
                    host->scanCancelOnMainFromDeviveCntlr();
            });
    } catch (...) {
        // A worker never takes the process down; the flag below still clears.
    }
    setIsRunningMemXfer(false);
}

} // namespace pgw
