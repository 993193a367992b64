/*
 * Brings pages from the different kinds of transfer into one memory layout and writes them out in
 * the chosen format. PageFromDib and PageFromTiff decode into a MemoryPage; PackedPage gives the
 * encoders a view of its rows without copying them. A PageWriter is meant to be used as
 * CheckFolder, then Write for each page, then Close: Write commits a page before it returns and
 * remembers the first failure, which Close reports.
 */
#include "PageWriter.h"

#include "PageFiles.h"

#include "foundation/AtomicFile.h"
#include "imagecodec/DibCodec.h"
#include "imagecodec/JpegCodec.h"
#include "imagecodec/PngCodec.h"
#include "imagecodec/TiffCodec.h"
#include "twain/Fix32.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace twscan {

namespace {

constexpr int kJpegQuality = 85;
// CheckFolder and AppendToMulti must agree on this name. It does not start with "page-", so
// IsPageName does not match it.
constexpr const char* kMultiName = "pages.tif";

// Page 7 as PNG is page-0007.png. Four digits are a minimum, not a limit: page 12345 gives
// page-12345.png. The widest int still fits the buffer.
std::string PageName(int n, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%04d.%s", n, extension);
    return name;
}

// "page-" four or more digits "." extension: a page of a scan in this format.
bool IsPageName(const std::string& name, const char* extension) {
    const std::string suffix = std::string(".") + extension;
    // The length test must come before compare: it keeps the subtraction from wrapping below zero
    // on a short name. The shortest match for "tif" is 5 + 4 + 4 = 13 characters, as in
    // page-0001.tif.
    if (name.rfind("page-", 0) != 0 || name.size() < 5 + 4 + suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (size_t i = 5; i < name.size() - suffix.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

// Group 4 codes only two-level images, so gray and colour pages take LZW, which loses nothing
// either. The choice is made page by page, so one multi-page file can hold both.
qx::codec::TiffOptions PageTiffOptions(const qx::codec::PackedView& page) {
    qx::codec::TiffOptions options;
    // The transfer's 0 is black in all three layouts.
    options.compression =
        page.bitsPerPixel == 1 ? qx::codec::TiffCompression::Group4 : qx::codec::TiffCompression::Lzw;
    return options;
}

// Copies the committed multi-page file into the new state's file.
bool CopyInto(const std::string& from, int to, std::string* error) {
    // O_NOFOLLOW makes the open fail if a link now stands at the name, and O_NONBLOCK keeps it
    // from waiting should the name be a pipe.
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) {
        *error = std::strerror(errno);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // read gives 0 at the end of the file, which is success, and a negative number on an
        // error.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // write may take less than it was given: if 40000 of 65536 bytes go out, the next turn
        // offers the remaining 25536 from where it stopped. A result of 0 ends the copy as a
        // failure instead of looping for ever.
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!ok)
            break;
    }
    // The message is made before close, which could change errno. A write that returned 0 sets no
    // errno, so EIO stands in when it is 0.
    if (!ok)
        *error = std::strerror(errno != 0 ? errno : EIO);
    close(in);
    return ok;
}

// The decoded page becomes the memory page without a copy of its rows.
void TakeImage(qx::codec::PackedImage&& image, MemoryPage* page) {
    // Clears whatever an earlier page left in the fields that are not set below.
    page->info = TW_IMAGEINFO{};
    page->info.ImageWidth = static_cast<TW_INT32>(image.width);
    page->info.ImageLength = static_cast<TW_INT32>(image.height);
    page->info.PixelType = image.bitsPerPixel == 1 ? TWPT_BW : image.bitsPerPixel == 8 ? TWPT_GRAY : TWPT_RGB;
    page->info.BitsPerPixel = static_cast<TW_INT16>(image.bitsPerPixel);
    page->info.XResolution = qx::twain::ToFix32(static_cast<float>(image.xResolution));
    page->info.YResolution = qx::twain::ToFix32(static_cast<float>(image.yResolution));
    page->bytesPerRow = static_cast<uint32_t>(image.bytesPerRow);
    page->rows = std::move(image.pixels);
}

} // namespace

// Single and multi-page TIFF share an extension, so it does not tell the two formats apart;
// CheckFolder therefore tests for them separately.
const char* OutputExtension(OutputFormat format) {
    switch (format) {
    case OutputFormat::Png:
        return "png";
    case OutputFormat::Jpeg:
        return "jpg";
    case OutputFormat::Tiff:
    case OutputFormat::TiffMulti:
        return "tif";
    }
    return "";
}

// The view borrows page.rows: it is good only while page lives and its rows are not resized.
qx::codec::PackedView PackedPage(const MemoryPage& page) {
    const TW_IMAGEINFO& info = page.info;
    qx::codec::PackedView view;
    // Tested before the casts below, which would turn a width of -1 into 4294967295.
    if (info.ImageWidth <= 0 || info.ImageLength <= 0)
        return view;
    view.width = static_cast<uint32_t>(info.ImageWidth);
    view.height = static_cast<uint32_t>(info.ImageLength);
    // The depth follows from PixelType; the page's own BitsPerPixel is not consulted. An unknown
    // type gives 0.
    view.bitsPerPixel = info.PixelType == TWPT_BW     ? 1
                        : info.PixelType == TWPT_GRAY ? 8
                        : info.PixelType == TWPT_RGB  ? 24
                                                      : 0;
    view.bytesPerRow = page.bytesPerRow;
    view.xResolution = qx::twain::FromFix32(info.XResolution);
    view.yResolution = qx::twain::FromFix32(info.YResolution);
    view.pixels = page.rows.data();
    view.size = page.rows.size();
    return view;
}

bool PageFromDib(const uint8_t* dib, size_t size, MemoryPage* page, std::string* error) {
    std::optional<qx::codec::PackedImage> image = qx::codec::DecodeDib(dib, size);
    if (!image) {
        *error = "the native transfer gave no readable bitmap";
        return false;
    }
    // The bitmap keeps whole dots per metre; whole dots per inch come closest.
    image->xResolution = std::round(image->xResolution);
    // 300 dots per inch are stored as 11811 per metre, which reads back as about 299.9994 and
    // rounds to 300 again.
    image->yResolution = std::round(image->yResolution);
    TakeImage(std::move(*image), page);
    error->clear();
    return true;
}

// Unlike PageFromDib, this keeps the resolution just as it was decoded. On failure *page is left
// untouched.
bool PageFromTiff(const std::string& path, MemoryPage* page, std::string* error) {
    std::optional<qx::codec::PackedImage> image = qx::codec::DecodeTiff(path);
    if (!image) {
        *error = "cannot read the transferred file " + path;
        return false;
    }
    TakeImage(std::move(*image), page);
    error->clear();
    return true;
}

// Only builds the name, such as .transfer-3.tif; no file is created here. The leading dot also
// keeps it from matching IsPageName, so CheckFolder does not take it for a page.
TransferFile::TransferFile(const std::string& folder, int n)
    : mFolder(folder), mPath(folder + "/.transfer-" + std::to_string(n) + ".tif") {}

// The result of unlink is ignored, since a transfer that never began leaves no file. The folder is
// then searched for names that continue this one after a further dot, such as .transfer-3.tif.x,
// so files of other page numbers stay. The caller must be done with the file by then.
TransferFile::~TransferFile() {
    unlink(mPath.c_str());
    // The source's own temporary file, should a failed transfer have left it.
    const std::string prefix = mPath.substr(mFolder.size() + 1) + ".";
    if (DIR* dir = opendir(mFolder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
                unlinkat(dirfd(dir), entry->d_name, 0);
        closedir(dir);
    }
}

// The file mode is read once, so all pages of a scan get the same permissions even if the umask
// changes meanwhile.
PageWriter::PageWriter(std::string folder, OutputFormat format, bool overwrite)
    : mFolder(std::move(folder)), mFormat(format), mOverwrite(overwrite), mNewFileMode(NewFileMode()) {}

PageWriter::~PageWriter() = default;

bool PageWriter::CheckFolder(std::string* error) const {
    if (mOverwrite)
        return true;
    DIR* dir = opendir(mFolder.c_str());
    if (dir == nullptr)
        return true; // the first write names the reason
    std::string found;
    while (const dirent* entry = readdir(dir)) {
        // Only the chosen format's own names count: pages.tif does not stop a scan into single
        // TIFF files, nor page-0001.tif one into pages.tif.
        const std::string name = entry->d_name;
        const bool page = mFormat == OutputFormat::TiffMulti ? name == kMultiName
                                                             : IsPageName(name, OutputExtension(mFormat));
        // The first page by name, whatever order the folder lists them in.
        if (page && (found.empty() || name < found))
            found = name;
    }
    closedir(dir);
    if (found.empty())
        return true;
    *error = "the folder " + mFolder + " already holds " + found + "; give --overwrite to replace its pages";
    return false;
}

// Each call rebuilds the whole file: page 10 first copies the nine before it, so the time and the
// temporary space needed grow with the scan.
std::string PageWriter::AppendToMulti(int n, const qx::codec::PackedView& page, std::string* error) {
    const std::string path = mFolder + "/" + kMultiName;
    qx::foundation::AtomicFileWriter file(path);
    std::string reason;
    qx::codec::TiffOptions options = PageTiffOptions(page);
    options.pageTags = true;
    // Pages count from 1 in this class but from 0 in the TIFF tag, so page 1 is stored as 0.
    options.pageNumber = static_cast<uint16_t>(n - 1);
    bool ok = file.Ok();
    // The new state is the committed pages and this one; the committed
    // file stays as it is until the new one replaces it whole.
    if (ok && mMultiStarted)
        ok = CopyInto(path, file.Descriptor(), &reason);
    // Runs only if the copy succeeded, so a page is never added to a partial file. On the first
    // page nothing was copied, so an older pages.tif is replaced, not extended.
    ok = ok && qx::codec::AppendTiffPage(file.Descriptor(), page, options, &reason);
    if (!ok) {
        *error = CommitFailure(path, file.ErrorNumber(), reason.empty() ? file.Error() : reason, mOverwrite);
        return {};
    }
    // From the second page on, the name is taken by this writer's own file. Without mMultiStarted
    // here, a scan without overwrite would stop after its first page.
    if (!CommitWritten(file, path, mOverwrite || mMultiStarted, mNewFileMode, error))
        return {};
    // Set only after the commit: if page 1 fails, page 2 still starts a new file and does not copy
    // one this writer did not make.
    mMultiStarted = true;
    return path;
}

// An empty path is the one sign of failure, and each branch that leaves it empty has set *error,
// which the message below relies on.
std::string PageWriter::Write(int n, const MemoryPage& page, std::string* error) {
    const qx::codec::PackedView view = PackedPage(page);
    std::string path;
    if (!qx::codec::Valid(view)) {
        *error = "the page came incomplete";
    } else if (mFormat == OutputFormat::TiffMulti) {
        path = AppendToMulti(n, view, error);
    } else {
        std::optional<qx::codec::Bytes> bytes;
        if (mFormat == OutputFormat::Png) {
            bytes = qx::codec::EncodePng(view);
        } else if (mFormat == OutputFormat::Jpeg) {
            qx::codec::JpegOptions options;
            options.quality = kJpegQuality;
            bytes = qx::codec::EncodeJpeg(view, options);
        } else {
            bytes = qx::codec::EncodeTiff(view, PageTiffOptions(view));
        }
        const std::string target = mFolder + "/" + PageName(n, OutputExtension(mFormat));
        if (!bytes)
            *error = "cannot code the page for " + target;
        else
            path = CommitFile(target, *bytes, mOverwrite, mNewFileMode, error) ? target : std::string();
    }
    // Only the first failure is kept. If pages 2 and 4 fail, Close names page 2, and the pages
    // written after it do not clear it.
    if (path.empty() && mFailure.empty())
        mFailure = "page " + std::to_string(n) + " was not written: " + *error;
    return path;
}

// No file work is left at this point, as Write has already committed each page; this only hands
// back the remembered failure, and gives the same answer if called again.
bool PageWriter::Close(std::string* error) {
    if (mFailure.empty())
        return true;
    *error = mFailure;
    return false;
}

} // namespace twscan
