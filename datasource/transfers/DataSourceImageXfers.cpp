// The native and file transfers: both read the whole page through the
// memory transfer, then hand it over as a bitmap in one memory block or
// write it as a TIFF, JPEG or picture file.
#include "DataSource.h"
#include "DibImage.h"
#include "EncodedPage.h"
#include "FixedPoint.h"
#include "PictImage.h"
#include "foundation/AtomicFile.h"
#include "twain/TwainHandle.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qxds {

namespace {

// Rows read past the kept ones, to finish the page, go through a buffer of
// this many rows and are dropped.
constexpr uint32_t kDiscardRows = 100;
// Permissions of a new file, as a scanning application's own files get them
// under the usual mask; a replaced file keeps its own.
constexpr unsigned kNewFileMode = 0644;
// The temporary file beside the target takes the name plus this many characters.
constexpr size_t kTemporarySuffix = 7;

// The folder and the name of a file-transfer path, checked before the page
// is read, so that a request the file system cannot meet leaves the page
// for another try: a condition code.
TW_UINT16 CheckFilePath(const TW_SETUPFILEXFER& setup, std::string* path) {
    const auto* name = reinterpret_cast<const char*>(setup.FileName);
    const size_t length = strnlen(name, sizeof setup.FileName);
    // A path that fills the whole record has lost its end.
    if (length == 0 || length == sizeof setup.FileName)
        return TWCC_FILEWRITEERROR;
    path->assign(name, length);
    const size_t slash = path->rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path->substr(0, slash);
    const std::string leaf = slash == std::string::npos ? *path : path->substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return TWCC_FILEWRITEERROR;
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return TWCC_FILENOTFOUND;
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return TWCC_FILEWRITEERROR;
    const long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameMax > 0 && leaf.size() + kTemporarySuffix > static_cast<size_t>(nameMax))
        return TWCC_FILEWRITEERROR;
    if (stat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return TWCC_FILEWRITEERROR;
    return TWCC_SUCCESS;
}

bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    qx::foundation::AtomicFileWriter writer(path);
    return writer.Ok() &&
           writer.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) &&
           writer.Commit(true, kNewFileMode);
}

} // namespace

TW_UINT16 CDataSource::TransferTiffImage(TW_IDENTITY* origin, SPageBitmap* bitmap, uint32_t maxRows) {
    const auto length = static_cast<uint32_t>(std::max(mImageInfo.ImageLength, 0));
    const uint32_t kept = maxRows == 0 || maxRows >= length ? length : maxRows;
    std::vector<uint8_t> discard;
    try {
        bitmap->pixels.assign(size_t{kept} * mBytesPerRow, 0);
        if (kept < length)
            discard.assign(size_t{kDiscardRows} * mBytesPerRow, 0);
    } catch (const std::bad_alloc&) {
        bitmap->pixels = {};
        return SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);
    }
    bitmap->width = static_cast<uint32_t>(std::max(mImageInfo.ImageWidth, 0));
    bitmap->rows = kept;
    bitmap->bytesPerRow = mBytesPerRow;
    bitmap->pixelType = mImageInfo.PixelType;
    bitmap->xResolution = Fix32ToFloat(mImageInfo.XResolution);
    bitmap->yResolution = Fix32ToFloat(mImageInfo.YResolution);

    size_t filled = 0;
    TW_UINT16 rc;
    do {
        const bool keeping = filled < bitmap->pixels.size();
        TW_IMAGEMEMXFER xfer{};
        xfer.Memory.Flags = TWMF_DSOWNS | TWMF_POINTER;
        xfer.Memory.Length = static_cast<TW_UINT32>(
            keeping ? std::min<size_t>(bitmap->pixels.size() - filled, 0xFFFFFFFFu) : discard.size());
        xfer.Memory.TheMem = keeping ? bitmap->pixels.data() + filled : discard.data();
        rc = ImageMemXfer(origin, &xfer);
        if (keeping)
            filled += xfer.BytesWritten;
    } while (rc == TWRC_SUCCESS);
    if (rc != TWRC_XFERDONE) {
        bitmap->pixels = {};
        return rc;
    }
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::CheckImageXfer(TW_MEMREF data) {
    if (CheckState(4, 5) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    if (mImageInfoState != 1)
        return TWRC_CANCEL;
    if (data == nullptr)
        return SetConditionCode(TWCC_BADVALUE, TWRC_FAILURE);
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::ImageNativeXfer(TW_IDENTITY* origin, TW_MEMREF data) {
    if (const TW_UINT16 rc = CheckImageXfer(data); rc != TWRC_SUCCESS)
        return rc;
    // The block is made before the page is read, so that short memory
    // leaves the page in the scanner.
    SPageBitmap described;
    described.width = static_cast<uint32_t>(std::max(mImageInfo.ImageWidth, 0));
    described.rows = static_cast<uint32_t>(std::max(mImageInfo.ImageLength, 0));
    described.pixelType = mImageInfo.PixelType;
    const size_t size = DibSize(described);
    TwHandleOwner dib(size > 0 ? twHandleNew(size) : nullptr);
    if (dib.get() == nullptr)
        return SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);

    SPageBitmap page;
    const TW_UINT16 rc = TransferTiffImage(origin, &page, 0);
    if (rc != TWRC_SUCCESS)
        return rc;
    {
        const TwHandleLock locked(dib.get());
        WriteDib(page, locked.bytes());
    }
    *static_cast<TW_HANDLE*>(data) = dib.release();
    return TWRC_XFERDONE;
}

TW_UINT16 CDataSource::ImageFileXfer(TW_IDENTITY* origin, TW_MEMREF data) {
    if (const TW_UINT16 rc = CheckImageXfer(data); rc != TWRC_SUCCESS)
        return rc;
    const auto& setup = *static_cast<const TW_SETUPFILEXFER*>(data);
    if (setup.Format != TWFF_TIFF && setup.Format != TWFF_PICT && setup.Format != TWFF_JFIF)
        return TWRC_SUCCESS;
    std::string path;
    if (const TW_UINT16 cc = CheckFilePath(setup, &path); cc != TWCC_SUCCESS)
        return SetConditionCode(cc, TWRC_FAILURE);

    SPageBitmap page;
    // The picture keeps the rows its coordinates reach; as a native transfer
    // on the other platform it counted no page.
    const TW_UINT16 rc = setup.Format == TWFF_PICT ? TransferTiffImage(nullptr, &page, kPictMaxRows)
                                                   : TransferTiffImage(origin, &page, 0);
    if (rc != TWRC_SUCCESS)
        return rc;
    std::vector<uint8_t> bytes;
    bool encoded = false;
    try {
        if (setup.Format == TWFF_PICT) {
            bytes.assign(kPictFileHeaderSize, 0);
            encoded = AppendPicture(page, &bytes);
        } else if (setup.Format == TWFF_TIFF) {
            encoded = EncodeTiff(page, &bytes);
        } else {
            encoded = EncodeJpeg(page, &bytes);
        }
    } catch (const std::bad_alloc&) {
        encoded = false;
    }
    page.pixels = {};
    if (!encoded)
        return SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);
    if (!WriteAtomically(path, bytes))
        return SetConditionCode(TWCC_FILEWRITEERROR, TWRC_FAILURE);
    return TWRC_XFERDONE;
}

} // namespace qxds
