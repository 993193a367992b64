/*
 * Encodes one page at a time and puts it on disk, throwing an error key on failure. JPEG and PNG
 * pages are encoded and written in one step. A TIFF page is written, relabelled if bilevel and
 * converted in place; it then either stands as the start of a file or is appended to the file of
 * its unit and deleted. Appending looks that file up in the shared list of written files, so the
 * page that starts a unit must be written and listed before the pages that follow it.
 */
#include "app/controller/output/OutputFileWriters.h"

#include "app/controller/LibTIFF/tifjoin.h"
#include "app/foundation/ErrorKey.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/AtomicFile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace pgw {

namespace {

// Fax readers and printers handle group 4 only up to about this height; a
// longer bilevel page goes out as group 3.
constexpr int32_t kMaxGroup4Rows = 10000;
// Tells how bilevel samples read: 0 means white is zero, 1 means black is zero.
constexpr uint16_t kTagPhotometric = 262;
// Pages of one file; far beyond any split unit.
constexpr size_t kMaxIfds = 65536;
// Output files end up in the user's folders: readable like any saved document.
constexpr mode_t kOutputFileMode = 0644;

struct JpegStep {
    int32_t compRate;
    double factor;
};
// compRate_JPEG step -> compression factor; any other step 0.2.
constexpr JpegStep kJpegSteps[] = {{1, 1.0}, {2, 0.8}, {3, 0.6}, {4, 0.4}};
// Also the factor when the job has no output settings, since writeToJPEG() then looks up step 0.
constexpr double kJpegOtherFactor = 0.2;

// An empty encoding counts as a failure too, so no zero-length file is left under a page's name.
// The caller picks the error key that is thrown.
void writeOrFail(const std::string& path, const Bytes& bytes, const char* key, bool durable = true) {
    if (bytes.empty() ||
        !qx::foundation::WriteFileAtomically(path, bytes, nullptr, kOutputFileMode, durable)) {
        fail(key);
    }
}

} // namespace

// Swaps when the file's order differs from the host's, so it serves for reading and writing alike.
// The bytes 00 00 00 08 of a big-endian file load as 0x08000000 on a little-endian host and come
// back as 8.
uint32_t GetUInt32Value(uint32_t value, bool isLittleEndian) {
    bool same = isLittleEndian == (std::endian::native == std::endian::little);
    return same ? value
                : ((value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24));
}

uint16_t GetUInt16Value(uint16_t value, bool isLittleEndian) {
    bool same = isLittleEndian == (std::endian::native == std::endian::little);
    // The shifts work on a promoted int, so the cast has to drop the surplus high byte: 0x0601
    // becomes 0x60106, then 0x0106, which is tag 262.
    return same ? value : static_cast<uint16_t>((value >> 8) | (value << 8));
}

// Follows the chain of page directories and overwrites two bytes in each one that needs it. The
// file keeps its length and every offset in it stays valid.
bool FixBilevelTiffPhotometricInterpretation(const char* path) {
    FILE* fp = fopen(path, "rb+");
    if (!fp) {
        return false;
    }
    bool ok = false;
    uint8_t header[8];
    if (fread(header, 8, 1, fp) == 1 && fseeko(fp, 0, SEEK_END) == 0) {
        const int64_t size = ftello(fp);
        const bool little = header[0] == 'I' && header[1] == 'I';
        uint32_t raw32;
        std::memcpy(&raw32, header + 4, 4);
        uint32_t ifd = GetUInt32Value(raw32, little);
        std::unordered_set<uint32_t> visited;
        ok = true;
        while (ok && ifd != 0) {
            uint16_t raw16;
            // An offset below 8 would point into the header, and one already visited would make
            // the chain run in a circle for ever. The range tests come first, so reads start
            // inside the file.
            if (ifd < 8 || int64_t(ifd) + 2 > size || !visited.insert(ifd).second ||
                visited.size() > kMaxIfds || fseeko(fp, ifd, SEEK_SET) != 0 || fread(&raw16, 2, 1, fp) != 1) {
                ok = false;
                break;
            }
            uint16_t count = GetUInt16Value(raw16, little);
            // Twelve bytes per entry plus the four of the next directory's offset: 15 entries take
            // 184 bytes.
            std::vector<uint8_t> entries(size_t(count) * 12 + 4);
            if (int64_t(ifd) + 2 + int64_t(entries.size()) > size ||
                fread(entries.data(), entries.size(), 1, fp) != 1) {
                ok = false;
                break;
            }
            int found = -1;
            for (int i = 0; i < count; ++i) {
                const uint8_t* e = entries.data() + size_t(i) * 12;
                uint16_t tag, value;
                std::memcpy(&tag, e, 2);
                // A 16-bit value sits in the first two bytes of the entry's four-byte value field
                // in either byte order.
                std::memcpy(&value, e + 8, 2);
                if (GetUInt16Value(tag, little) == kTagPhotometric && GetUInt16Value(value, little) != 0) {
                    found = i;
                }
            }
            if (found >= 0) {
                const uint8_t zero[2] = {0, 0};
                // Zero needs no byte swap. With the directory at 8 and the tag in entry 3, the
                // value is at 8 + 2 + 36 + 8 = 54. The seek is also what C requires between
                // reading and writing one stream.
                ok = fseeko(fp, int64_t(ifd) + 2 + 12 * int64_t(found) + 8, SEEK_SET) == 0 &&
                     fwrite(zero, 2, 1, fp) == 1;
            }
            // Taken from the buffer, so the write above may leave the file position anywhere.
            std::memcpy(&raw32, entries.data() + size_t(count) * 12, 4);
            ifd = GetUInt32Value(raw32, little);
        }
    }
    // Closing comes first so that it happens on failure as well; its result counts because
    // buffered writes may fail only then.
    return fclose(fp) == 0 && ok;
}

double OutputFileWriters::jpegCompressionFactor(int32_t compRate) {
    for (const JpegStep& s : kJpegSteps) {
        if (s.compRate == compRate) {
            return s.factor;
        }
    }
    return kJpegOtherFactor;
}

TiffCompression OutputFileWriters::tiffCompressionFor(int32_t bpp, int32_t height) {
    if (bpp >= 8) {
        return TiffCompression::None;
    }
    // A page of 10000 rows is still group 4, one of 10001 is group 3.
    return height <= kMaxGroup4Rows ? TiffCompression::CCITTGroup4 : TiffCompression::CCITTGroup3;
}

std::optional<std::string> OutputFileWriters::childImgPathForMultiTiff(int32_t index) {
    auto folder = PgwUtilsMethod::createAndMultiFolderPath();
    if (!folder || !KD_Func::isDirectory(*folder)) {
        return folder;
    }
    return *folder + "/childImg_" + std::to_string(index) + ".tiff";
}

bool OutputFileWriters::writeToJPEG(const ImageRep& rep, const std::string& path, int32_t) {
    auto out = curOutputModelOfJobModel(job_.get().get());
    double factor = jpegCompressionFactor(out ? out->compRate_JPEG : 0);
    // Refused ahead of the encoder so that a bilevel page gets its own error key.
    if (rep.bitsPerPixel() < 8) {
        fail("Err_JPEGInvalidParam");
    }
    auto bytes = ImageEncoders::jpegRepresentation(rep, factor);
    if (!bytes) {
        fail("Err_JPEGNotCreate");
    }
    writeOrFail(path, *bytes, "Err_JPEGNotCreate");
    return true;
}

bool OutputFileWriters::writeToPNG(const ImageRep& rep, const std::string& path, int32_t) {
    auto bytes = ImageEncoders::pngRepresentation(rep);
    if (!bytes) {
        fail("Err_FileCreateFailed");
    }
    writeOrFail(path, *bytes, "Err_FileCreateFailed");
    return true;
}

bool OutputFileWriters::writeToTIFF(const ImageRep* rep, int32_t bpp, const std::optional<std::string>& path,
                                    int32_t index, bool) {
    auto out = curOutputModelOfJobModel(job_.get().get());
    bool split = out && out->fileOp_MultiType_TIFF != 0;
    // Raised to at least 1 because it divides the index below. With 3 pages a file, page index 6
    // starts unit 2 and index 7 is appended to it.
    int32_t perFile = out ? std::max(1, out->multiPageNum_TIFF) : 1;
    bool startsFile = split ? index % perFile == 0 : index == 0;
    int32_t unit = split ? index / perFile : 0;

    if (!rep) {
        fail("Err_FileCreateFailed");
    }
    auto bytes = ImageEncoders::tiffRepresentation(*rep, tiffCompressionFor(bpp, rep->pixelsHigh));
    if (!bytes) {
        fail("Err_FileCreateFailed");
    }
    // Both are needed: a page inside a unit goes through a child file even when a path is given.
    bool ownFile = startsFile && path;
    std::string target;
    if (ownFile) {
        target = *path;
    } else {
        auto child = childImgPathForMultiTiff(index);
        if (!child || child->empty()) {
            fail("Err_FileCreateFailed");
        }
        target = *child;
    }
    // A child page is read back and deleted at once: no need to force it to disk.
    writeOrFail(target, *bytes, "Err_FileCreateFailed", ownFile);
    // A child file never outlives this page, whatever happens next.
    auto dropChild = [&] {
        if (!ownFile) {
            KD_Func::isRemoveFile(target);
        }
    };
    // Both steps edit the file on disk, so they follow the write and precede any joining. If
    // relabelling fails, the conversion is not tried.
    if ((bpp < 8 && !FixBilevelTiffPhotometricInterpretation(target.c_str())) ||
        tifjoin::ConvertII(target.c_str()) != tifjoin::kOK) {
        dropChild();
        fail("Err_FileCreateFailed");
    }
    if (ownFile) {
        return true;
    }
    // Units count the listed files from 0, so the list must hold one file per unit in page order.
    auto unitFile = files_.writeFilePathAtIndex(unit);
    if (!unitFile || !KD_Func::isExistsFile(*unitFile) || !KD_Func::isExistsFile(target)) {
        dropChild();
        fail("Err_FileWriteFailed");
    }
    uint32_t rc = tifjoin::ConcatTiff(unitFile->c_str(), target.c_str());
    // Runs before the result is tested, because fail() leaves the function by throwing.
    dropChild();
    if (rc != tifjoin::kOK) {
        fail("Err_TIFFAddPage");
    }
    return true;
}

} // namespace pgw
