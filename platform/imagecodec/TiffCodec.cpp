/*
 * Writes packed pages as TIFF to memory or to an open descriptor, reads the first page of a TIFF
 * back, and extracts the bare fax data of a page. libtiff does its input and output through the
 * callbacks of Sink, which keeps the position, the failure flag and the message. The encoders go
 * through WriteThrough, which opens the sink, lets WritePage fill one directory and closes it;
 * both decoders end in ReadFirstPage. libtiff holds the sink by address, so a sink must stay in
 * place until TIFFClose.
 */
#include "imagecodec/TiffCodec.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::codec {

namespace {

// libtiff's file: a growing block of memory, a block it may only read, or
// an open descriptor.  A failed write is kept, so that a page whose flush
// fails at TIFFClose (which reports nothing) still counts as failed.
class Sink {
public:
    // The vector is borrowed: it has to outlive the sink, and its contents are complete only once
    // libtiff is closed.
    static Sink Memory(Bytes* bytes) {
        Sink s;
        s.mBytes = bytes;
        return s;
    }
    static Sink ReadOnly(const uint8_t* data, size_t size) {
        Sink s;
        s.mData = data;
        s.mSize = size;
        return s;
    }
    static Sink File(int fd) {
        Sink s;
        s.mFd = fd;
        return s;
    }

    bool Failed() const { return mFailed; }
    const std::string& Message() const { return mMessage; }

    TIFF* Open(const char* mode) {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (options == nullptr)
            return nullptr;
        // libtiff would print to the host's standard error; the sink keeps the last message.
        TIFFOpenOptionsSetErrorHandlerExtR(options, Keep, this);
        TIFFOpenOptionsSetWarningHandlerExtR(options, Ignore, nullptr);
        TIFF* tif = TIFFClientOpenExt("page", mode, this, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                      MapProc, UnmapProc, options);
        TIFFOpenOptionsFree(options);
        return tif;
    }

private:
    uint64_t Size() const {
        if (mBytes != nullptr)
            return mBytes->size();
        if (mFd < 0)
            return mSize;
        struct stat st {};
        return fstat(mFd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }

    tmsize_t Read(void* buf, tmsize_t n) {
        if (mFd >= 0) {
            // pread works from the sink's own position, so the descriptor's file offset is neither
            // used nor moved.
            const ssize_t got = pread(mFd, buf, static_cast<size_t>(n), static_cast<off_t>(mAt));
            if (got < 0)
                return Fail(errno), -1;
            mAt += static_cast<uint64_t>(got);
            return got;
        }
        const uint8_t* data = mBytes != nullptr ? mBytes->data() : mData;
        const uint64_t size = Size();
        // A seek may have gone past the end; this test also keeps size - mAt from wrapping.
        if (mAt >= size)
            return 0;
        const size_t take = static_cast<size_t>(std::min<uint64_t>(size - mAt, static_cast<uint64_t>(n)));
        std::memcpy(buf, data + mAt, take);
        mAt += take;
        return static_cast<tmsize_t>(take);
    }

    tmsize_t Write(const void* buf, tmsize_t n) {
        const auto len = static_cast<size_t>(n);
        if (mFd >= 0) {
            size_t done = 0;
            // pwrite may take fewer bytes than asked, so the rest is tried again from mAt + done.
            // On Linux an O_APPEND descriptor ignores the offset, so the caller's must be open
            // without that flag.
            while (done < len) {
                const ssize_t put = pwrite(mFd, static_cast<const uint8_t*>(buf) + done, len - done,
                                           static_cast<off_t>(mAt + done));
                if (put < 0 && errno == EINTR)
                    continue;
                // A write of 0 bytes could repeat for ever, so it is reported as a full disk.
                if (put <= 0)
                    return Fail(put < 0 ? errno : ENOSPC), -1;
                done += static_cast<size_t>(put);
            }
        } else if (mBytes != nullptr) {
            try {
                // Grows only when the write passes the end, as libtiff also goes back to patch
                // earlier bytes: at size 100, 8 bytes at 96 give 104. A gap left by a seek is
                // filled with zeros.
                if (mAt + len > mBytes->size())
                    mBytes->resize(mAt + len);
            } catch (const std::bad_alloc&) {
                return Fail(ENOMEM), -1;
            }
            std::memcpy(mBytes->data() + mAt, buf, len);
        } else {
            return Fail(EBADF), -1;
        }
        mAt += len;
        return n;
    }

    // Puts the system's reason in place of a message Keep may have stored. The flag is not cleared
    // again, so one failed call marks the whole sink.
    void Fail(int error) {
        mFailed = true;
        mMessage = std::strerror(error);
    }

    static Sink* Of(thandle_t h) { return static_cast<Sink*>(h); }
    static tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) { return Of(h)->Read(buf, n); }
    static tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t n) { return Of(h)->Write(buf, n); }
    // off is unsigned, so a backward seek arrives wrapped: from 100, an offset of 2^64 - 20 gives
    // 80. The result is not held to the size.
    static toff_t SeekProc(thandle_t h, toff_t off, int whence) {
        Sink* s = Of(h);
        const uint64_t base = whence == SEEK_CUR ? s->mAt : whence == SEEK_END ? s->Size() : 0;
        s->mAt = base + off;
        return s->mAt;
    }
    // The descriptor belongs to the caller, so closing the TIFF leaves it open.
    static int CloseProc(thandle_t) { return 0; }
    static toff_t SizeProc(thandle_t h) { return Of(h)->Size(); }
    // 0 means that nothing is mapped, and libtiff falls back to ReadProc.
    static int MapProc(thandle_t, void**, toff_t*) { return 0; }
    static void UnmapProc(thandle_t, void*, toff_t) {}
    // Stores a message only while none is held, cut to 255 characters, so the first error stays.
    // Returning 1 tells libtiff that it is handled and keeps the global handler quiet.
    static int Keep(TIFF*, void* self, const char* module, const char* format, va_list args) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        auto* s = static_cast<Sink*>(self);
        if (s->mMessage.empty())
            s->mMessage = std::string(module != nullptr ? module : "libtiff") + ": " + text;
        return 1;
    }
    static int Ignore(TIFF*, void*, const char*, const char*, va_list) { return 1; }

    Bytes* mBytes = nullptr;
    const uint8_t* mData = nullptr;
    size_t mSize = 0;
    int mFd = -1;
    uint64_t mAt = 0;
    bool mFailed = false;
    std::string mMessage;
};

bool Fax(TiffCompression c) {
    return c == TiffCompression::Group3 || c == TiffCompression::Group4;
}

// The fax schemes code 1-bit pages, so a gray or colour page asked for as Group3 or Group4 is
// stored uncompressed.
uint16_t Scheme(const PackedView& page, TiffCompression c) {
    switch (c) {
    case TiffCompression::Lzw:
        return COMPRESSION_LZW;
    case TiffCompression::Group3:
        return page.bitsPerPixel == 1 ? COMPRESSION_CCITTFAX3 : COMPRESSION_NONE;
    case TiffCompression::Group4:
        return page.bitsPerPixel == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE;
    case TiffCompression::None:
        break;
    }
    return COMPRESSION_NONE;
}

// Writes the tags and rows of one directory.
bool WritePage(TIFF* tif, const PackedView& page, const TiffOptions& options) {
    const uint16_t scheme = Scheme(page, options.compression);
    // False for a gray page with Group4, where Scheme fell back, so that page is divided into
    // strips like other uncompressed ones.
    const bool fax = Fax(options.compression) && scheme != COMPRESSION_NONE;
    const uint16_t samples = static_cast<uint16_t>(page.SamplesPerPixel());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(page.BitsPerSample()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // This tag only labels the samples; changing the bits is left to invertSamples. Colour pages
    // are labelled RGB whatever the option says.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 samples == 3                                         ? PHOTOMETRIC_RGB
                 : options.photometric == TiffPhotometric::MinIsWhite ? PHOTOMETRIC_MINISWHITE
                                                                      : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, scheme);
    if (options.fillOrderTag)
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // A fax page is one strip because EncodeFaxStrip takes strip 0 for the whole page.
    // TIFFDefaultStripSize works from the size and depth tags, so it has to come after them.
    const uint32_t rowsPerStrip = fax                                         ? page.height
                                  : options.rowsPerStrip == kDefaultStripRows ? TIFFDefaultStripSize(tif, 0)
                                                                              : options.rowsPerStrip;
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::max<uint32_t>(1, rowsPerStrip));
    if (options.resolutionTags) {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(page.xResolution));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(page.yResolution));
    }
    if (options.pageTags) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, options.pageNumber, options.pageCount);
    }
    // libtiff takes packed rows and may work in the row it is given.
    const size_t rowBytes = MinBytesPerRow(page.width, page.bitsPerPixel);
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t y = 0; y < page.height; ++y) {
        const uint8_t* src = page.Row(y);
        if (options.invertSamples) {
            for (size_t i = 0; i < rowBytes; ++i)
                row[i] = static_cast<uint8_t>(~src[i]);
        } else {
            std::memcpy(row.data(), src, rowBytes);
        }
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
            return false;
    }
    return TIFFWriteDirectory(tif) == 1;
}

// Writes a page through the sink and closes libtiff, whose last flush can
// fail only into the sink.
bool WriteThrough(Sink& sink, const char* mode, const PackedView& page, const TiffOptions& options) {
    TIFF* tif = sink.Open(mode);
    if (tif == nullptr)
        return false;
    bool ok = false;
    // WritePage's row buffer can throw, and the exception must not pass TIFFClose, or the handle
    // would leak.
    try {
        ok = WritePage(tif, page, options);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    TIFFClose(tif);
    return ok && !sink.Failed();
}

// Gives the first directory as a packed image with 0 as black. Once the file is open, failures
// reset the image and fall through instead of returning, so that TIFFClose is reached.
std::optional<PackedImage> ReadFirstPage(Sink& sink) {
    TIFF* tif = sink.Open("r");
    if (tif == nullptr)
        return std::nullopt;
    std::optional<PackedImage> image;
    // A missing size tag leaves 0 here, which Make refuses.
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool supported = planar == PLANARCONFIG_CONTIG &&
                           ((bits == 1 && samples == 1) || (bits == 8 && (samples == 1 || samples == 3)));
    if (supported)
        image = PackedImage::Make(width, height, uint32_t{bits} * samples);
    // TIFFReadScanline writes this many bytes into the row, so a larger size would overrun it and
    // a smaller one leave part of it unread. For 10 colour pixels both are 30.
    if (image && TIFFScanlineSize64(tif) == image->bytesPerRow) {
        for (uint32_t y = 0; y < image->height; ++y) {
            if (TIFFReadScanline(tif, image->Row(y), y, 0) != 1) {
                image.reset();
                break;
            }
        }
    } else {
        image.reset();
    }
    // Where the file stores 0 as white, the samples are turned round to match the images from the
    // other decoder.
    if (image && samples == 1 && photometric == PHOTOMETRIC_MINISWHITE) {
        for (uint8_t& b : image->pixels)
            b = static_cast<uint8_t>(~b);
    }
    if (image) {
        float xres = 0.0f, yres = 0.0f;
        uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        // 118.11 dots per centimetre times 2.54 is about 300 dots per inch.
        const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) && xres > 0)
            image->xResolution = xres * perInch;
        if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) && yres > 0)
            image->yResolution = yres * perInch;
    }
    TIFFClose(tif);
    return image;
}

} // namespace

std::optional<Bytes> EncodeTiff(const PackedView& page, const TiffOptions& options) {
    if (!Valid(page))
        return std::nullopt;
    Bytes bytes;
    Sink sink = Sink::Memory(&bytes);
    if (!WriteThrough(sink, "w", page, options))
        return std::nullopt;
    return bytes;
}

// On failure the reason goes to *error, so error must not be null; on success it is left alone.
// Appending reads the existing header and directories, so the descriptor needs read as well as
// write access.
bool AppendTiffPage(int fd, const PackedView& page, const TiffOptions& options, std::string* error) {
    if (!Valid(page)) {
        *error = "the page is incomplete";
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    Sink sink = Sink::File(fd);
    // A file with content gets a further directory; an empty one is started afresh with a header.
    if (WriteThrough(sink, st.st_size > 0 ? "a" : "w", page, options))
        return true;
    *error = sink.Message().empty() ? "libtiff failed" : sink.Message();
    return false;
}

// Encodes a complete TIFF in memory, then reads its strip 0 back without decoding it, which leaves
// the fax data free of the TIFF wrapping. Other depths and compressions are refused first, since
// they would not give a strip of fax data.
std::optional<Bytes> EncodeFaxStrip(const PackedView& page, const TiffOptions& options) {
    if (page.bitsPerPixel != 1 || !Fax(options.compression))
        return std::nullopt;
    std::optional<Bytes> file = EncodeTiff(page, options);
    if (!file)
        return std::nullopt;
    Sink sink = Sink::ReadOnly(file->data(), file->size());
    TIFF* tif = sink.Open("r");
    if (tif == nullptr)
        return std::nullopt;
    std::optional<Bytes> strip;
    // The stored length of the strip; zero or a negative error value gives none, as does a short
    // read below.
    const tmsize_t size = TIFFRawStripSize(tif, 0);
    if (size > 0) {
        strip.emplace(static_cast<size_t>(size));
        if (TIFFReadRawStrip(tif, 0, strip->data(), size) != size)
            strip.reset();
    }
    TIFFClose(tif);
    return strip;
}

std::optional<PackedImage> DecodeTiff(const std::string& path) {
    // Non-blocking, so a FIFO at the path cannot hold the reader; only a
    // regular file is read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<PackedImage> image;
    struct stat st {};
    // Tests the open descriptor and not the path, so the file checked is the file read.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        Sink sink = Sink::File(fd);
        image = ReadFirstPage(sink);
    }
    // The sink's close does nothing, so the descriptor is closed here, once ReadFirstPage has
    // finished with libtiff.
    close(fd);
    return image;
}

// The bytes are borrowed for the length of the call; the image returned owns its pixels.
std::optional<PackedImage> DecodeTiff(const uint8_t* data, size_t size) {
    Sink sink = Sink::ReadOnly(data, size);
    return ReadFirstPage(sink);
}

} // namespace qx::codec
