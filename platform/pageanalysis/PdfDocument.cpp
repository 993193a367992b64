/*
 * Writes a PDF front to back into a hidden temporary file and renames it once it is complete. A
 * page is first coded into memory, on a second thread if words are being recognised, and then
 * written as image, content and page objects. Object numbers are handed out before the objects are
 * written, so pages can refer to the page tree and the font that follow at closing. Output goes
 * through one counter, which supplies the offsets for the cross-reference table. A write error
 * sticks: later output is dropped and the document cannot be closed successfully.
 */
#include "platform/pageanalysis/PdfDocument.h"

#include "platform/pageanalysis/PdfCodecs.h"
#include "platform/pageanalysis/PdfTextLayer.h"
#include "platform/pageanalysis/dovlib2.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <ctime>
#include <new>
#include <random>
#include <thread>

namespace qx::dox {

namespace {

// The longest page side a reader has to accept, in user units; a longer
// page is drawn in bigger units (/UserUnit) rather than cut.
constexpr double kMaxPageSide = 14400.0;
// Saved files are ordinary documents of the user.
constexpr mode_t kFileMode = 0644;
// Every code of the glyphless font maps to its one empty glyph.
constexpr size_t kCodeCount = 65536;
// Object 0 heads the free list and 1 is kept for the catalog, so the first number handed out is 2,
// which open() gives to the page tree.
constexpr int32_t kFirstFreeObject = 2;
constexpr int32_t kCatalog = 1;
// Names of the file being written are random: a clash is a rare accident.
constexpr int kPartNameAttempts = 16;

// High half first: the byte 0x3F becomes "3F", and the 16 bytes give 32 digits.
std::string hex(const std::array<uint8_t, 16>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string ref(int32_t object) {
    return std::to_string(object) + " 0 R";
}

} // namespace

// Four decimals, then trimmed: 612.5 is first "612.5000" and ends as "612.5". std::to_chars always
// writes a point, where printf would follow the locale and might write a comma.
void appendNumber(std::string& out, double value) {
    // Half of the last decimal kept: anything smaller would round to zero and could still carry
    // its minus sign.
    if (std::fabs(value) < 5e-5) {
        value = 0.0; // never "-0"
    }
    char buffer[48];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    char* end = r.ptr;
    // Zeros go first, then a bare point. The loop stops at the point, so 100 passes from
    // "100.0000" through "100." to "100" and keeps its own zeros.
    while (end > buffer && end[-1] == '0') {
        --end;
    }
    if (end > buffer && end[-1] == '.') {
        --end;
    }
    out.append(buffer, end);
}

std::string number(double value) {
    std::string s;
    appendNumber(s, value);
    return s;
}

// Does nothing once file_ is null, so it can be called twice, and the destructor leaves a document
// that close() has finished alone.
void PdfDocument::abandon() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
        ::unlink(partPath_.c_str());
    }
}

int PdfDocument::open(const std::string& path) {
    if (file_) {
        return DOX_ERR_STATE;
    }
    // A link at the final name counts as someone else's file: the rename
    // would replace the link, but the caller asked for a file of its own.
    struct stat st {};
    // lstat looks at the name itself; stat would follow the link and miss it.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return DOX_ERR_FILE;
    }
    std::random_device random;
    int fd = -1;
    const size_t slash = path.rfind('/');
    // Keeps its slash, so the temporary file lies in the same folder as the final one, where
    // rename can replace the name in one step. For "out/a.pdf" the folder is "out/" and the
    // temporary name looks like "out/.a.pdf.123.part".
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    for (int attempt = 0; fd < 0 && attempt < kPartNameAttempts; ++attempt) {
        partPath_ = folder + "." + name + "." + std::to_string(random()) + ".part";
        // O_EXCL makes the call fail if the name exists, so another file is never opened or cut
        // short. Only that clash is worth a new name; any other error, such as a missing folder,
        // ends the loop.
        fd = ::open(partPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return DOX_ERR_FILE;
    }
    path_ = path;
    // Everything belonging to the previous document is reset, so one object can write several
    // files in turn. The options are kept.
    written_ = 0;
    failed_ = false;
    pages_.clear();
    font_ = 0;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        ::unlink(partPath_.c_str());
        return DOX_ERR_FILE;
    }
    // Entries 0 and 1 are made here, so newObject() returns 2 for the page tree. Its number must
    // be known now because each page names it as its parent.
    offsets_.assign(kFirstFreeObject, 0);
    pageTree_ = newObject();
    // Each draw gives 32 bits, spread over four bytes with the lowest first; four draws fill the
    // identifier.
    for (size_t i = 0; i < id_.size(); i += 4) {
        const uint32_t v = random();
        for (size_t k = 0; k < 4; ++k) {
            id_[i + k] = uint8_t(v >> (8 * k));
        }
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // UTC, because both date forms end in Z.
    gmtime_r(&now, &utc);
    char date[32];
    std::strftime(date, sizeof date, "D:%Y%m%d%H%M%SZ", &utc);
    pdfDate_ = date;
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    xmpDate_ = date;
    // Version 1.7 for /UserUnit; the binary comment marks the file as binary.
    put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    return failed_ ? DOX_ERR_FILE : DOX_OK;
}

// Reserves a number without writing anything. The object must be written before the trailer, or
// its table entry would still hold offset 0.
int32_t PdfDocument::newObject() {
    offsets_.push_back(0);
    return int32_t(offsets_.size() - 1);
}

// The one place that writes to the file. written_ doubles as the offset of the next object, so
// bytes written past this function would shift every later table entry.
void PdfDocument::put(const void* data, size_t size) {
    if (failed_ || size == 0) {
        return;
    }
    if (std::fwrite(data, 1, size, file_) != size) {
        // Remembered rather than returned, so the writers can run on and their callers test
        // failed_ once at the end.
        failed_ = true;
        return;
    }
    written_ += size;
}

bool PdfDocument::startObject(int32_t number) {
    // An object may start exactly at the limit: 9999999999 is the last offset that fits ten
    // digits.
    if (written_ > largestOffset_) {
        failed_ = true;
        return false;
    }
    offsets_[size_t(number)] = written_;
    return true;
}

void PdfDocument::writeObject(int32_t number, const std::string& body) {
    if (!startObject(number)) {
        return;
    }
    put(std::to_string(number) + " 0 obj\n" + body + "\nendobj\n");
}

// Takes data already coded, since /Length stands before it. The line break ahead of endstream is
// not counted in that length.
void PdfDocument::writeStream(int32_t number, const std::string& dictionary, const void* data, size_t size) {
    if (!startObject(number)) {
        return;
    }
    put(std::to_string(number) + " 0 obj\n<< " + dictionary + " /Length " + std::to_string(size) +
        " >>\nstream\n");
    put(data, size);
    put("\nendstream\nendobj\n");
}

// Touches no member of the document, so pages can be coded on several threads at once, as long as
// each call has its own out.
int PdfDocument::codePage(const PdfPageImage& page, const PdfOptions& options, PdfCodedPage& out) {
    out = PdfCodedPage{};
    out.width = page.width;
    out.height = page.height;
    // Pixels to points at 72 per inch: 2480 by 3508 pixels at 300 dpi become 595.2 by 841.92. The
    // two resolutions may differ, so each side uses its own.
    const double widthPt = page.width * 72.0 / page.xResolution;
    const double heightPt = page.height * 72.0 / page.yResolution;
    // A page of 20000 points is 1.39 times the limit, so the unit becomes 2 and the page is 10000
    // units long. Pages within the limit keep the unit 1.
    out.unit = std::max(1.0, std::ceil(std::max(widthPt, heightPt) / kMaxPageSide));
    out.widthPt = widthPt / out.unit;
    out.heightPt = heightPt / out.unit;
    const std::string size = "/Width " + std::to_string(page.width) + " /Height ";
    if (page.imageType == DOX_IMAGE_BILEVEL) {
        PdfCodedPage::Image& image = out.images.emplace_back();
        if (!encodeGroup4(page, image.data)) {
            return DOX_ERR_IMAGE;
        }
        image.rows = page.height;
        image.dictionary =
            "/Type /XObject /Subtype /Image " + size + std::to_string(page.height) +
            " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 "
            "/Columns " +
            std::to_string(page.width) + " /Rows " + std::to_string(page.height) + " >>";
        return DOX_OK;
    }
    // libjpeg codes at most kMaxJpegSide rows: a longer page is stacked
    // from several images, every row kept.
    const char* space = page.imageType == DOX_IMAGE_RGB ? "/DeviceRGB" : "/DeviceGray";
    // A page of 150000 rows gives bands starting at 0, 65500 and 131000, with 65500, 65500 and
    // 19000 rows.
    for (int32_t top = 0; top < page.height; top += kMaxJpegSide) {
        PdfPageImage band = page;
        // Both factors are widened first, since the byte offset of a late band can exceed 32 bits.
        band.pixels = page.pixels + size_t(top) * size_t(page.lineBytes);
        band.height = std::min(kMaxJpegSide, page.height - top);
        PdfCodedPage::Image& image = out.images.emplace_back();
        if (!encodeJpeg(band, options.quality, options.highCompression, image.data)) {
            return DOX_ERR_IMAGE;
        }
        image.top = top;
        image.rows = band.height;
        image.dictionary = "/Type /XObject /Subtype /Image " + size + std::to_string(band.height) +
                           " /ColorSpace " + space + " /BitsPerComponent 8 /Filter /DCTDecode";
    }
    return DOX_OK;
}

// Nothing reaches the file until both the images and the words are ready, so a page that fails in
// either leaves the document as it was and further pages can be added.
int PdfDocument::addPage(const PdfPageImage& page, const WordSource& recognize) {
    if (!file_) {
        return DOX_ERR_STATE;
    }
    if (failed_) {
        return DOX_ERR_FILE;
    }
    PdfCodedPage coded;
    std::vector<RecognizedWord> words;
    int result = DOX_OK;
    int recognized = DOX_OK;
    if (!recognize) {
        result = codePage(page, options_, coded);
    } else {
        // Both only read the pixels: the images are coded on a second thread
        // while the words are recognised on this one, which keeps the
        // recognition engine on the thread it is used from.
        std::jthread coder([&] {
            // An exception leaving a thread's function would end the process, so each one becomes
            // a result code here.
            try {
                result = codePage(page, options_, coded);
            } catch (const std::bad_alloc&) {
                result = DOX_ERR_MEMORY;
            } catch (...) {
                result = DOX_ERR_IMAGE;
            }
        });
        try {
            recognized = recognize(words);
        } catch (const std::bad_alloc&) {
            recognized = DOX_ERR_MEMORY;
        } catch (...) {
            recognized = DOX_ERR_ENGINE;
        }
    }
    // The coder thread was joined at the end of the block above, so result and coded are complete
    // here. If both halves failed, the image error is the one returned.
    if (result != DOX_OK) {
        return result;
    }
    if (recognized != DOX_OK) {
        return recognized;
    }
    return writePage(coded, words);
}

int PdfDocument::writePage(const PdfCodedPage& page, const std::vector<RecognizedWord>& words) {
    if (!file_) {
        return DOX_ERR_STATE;
    }
    if (failed_) {
        return DOX_ERR_FILE;
    }
    const double width = page.widthPt;
    const double height = page.heightPt;
    // Height of one pixel row in user units, used for placing both images and words.
    const double rowHeight = height / page.height;
    std::string content;
    std::string images;
    // Image names belong to the page's own resources, so each page can start again at /Im0.
    int32_t imageCount = 0;
    for (const PdfCodedPage::Image& image : page.images) {
        const int32_t object = newObject();
        writeStream(object, image.dictionary, image.data.data(), image.data.size());
        const std::string name = "/Im" + std::to_string(imageCount++);
        images += name + ' ' + ref(object) + ' ';
        // An image fills a unit square that the matrix scales and moves, and PDF counts y from the
        // bottom. For 131000 rows on a height of 13100, a row is 0.1: the first band is 6550 high
        // and sits at y 6550, the second at y 0.
        content += "q " + number(width) + " 0 0 " + number(image.rows * rowHeight) + " 0 " +
                   number(height - (image.top + image.rows) * rowHeight) + " cm " + name + " Do Q\n";
    }

    std::string fonts;
    if (!words.empty()) {
        // Just the number is taken here; pages share this one font, and close() writes it. A
        // document without words never gets one.
        if (!font_) {
            font_ = newObject();
        }
        content += invisibleText(words, width / page.width, rowHeight, height);
        fonts = " /Font << /F0 " + ref(font_) + " >>";
    }
    std::vector<uint8_t> packed;
    if (!deflateBytes(content.data(), content.size(), packed)) {
        return DOX_ERR_MEMORY;
    }
    const int32_t contents = newObject();
    writeStream(contents, "/Filter /FlateDecode", packed.data(), packed.size());
    const int32_t pageObject = newObject();
    // The parent is written later in the file; readers find it through the cross-reference table,
    // so the order does not matter.
    std::string dict = "<< /Type /Page /Parent " + ref(pageTree_) + " /MediaBox [0 0 " + number(width) + ' ' +
                       number(height) + "]";
    if (page.unit > 1.0) {
        dict += " /UserUnit " + number(page.unit);
    }
    dict += " /Resources << /XObject << " + images + ">>" + fonts + " >> /Contents " + ref(contents) + " >>";
    writeObject(pageObject, dict);
    // The order of this list is the order of the pages in the finished document.
    pages_.push_back(pageObject);
    return failed_ ? DOX_ERR_FILE : DOX_OK;
}

// Text codes are two bytes and serve directly as character ids. One map sends each id to the same
// empty glyph, while the ToUnicode map turns the codes back into text for searching and copying.
// The five numbers are taken first because the objects refer to each other.
void PdfDocument::writeFont() {
    const int32_t cidFont = newObject();
    const int32_t descriptor = newObject();
    const int32_t program = newObject();
    const int32_t toUnicode = newObject();
    const int32_t cidToGid = newObject();
    const std::string name = "/GlyphLessFont";
    writeObject(font_, "<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                           " /Encoding /Identity-H /DescendantFonts [" + ref(cidFont) + "] /ToUnicode " +
                           ref(toUnicode) + " >>");
    writeObject(cidFont, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                             " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                             " /FontDescriptor " +
                             ref(descriptor) + " /DW " + std::to_string(kGlyphlessAdvance) +
                             " /CIDToGIDMap " + ref(cidToGid) + " >>");
    const std::string ascent = std::to_string(kGlyphlessAscent);
    const std::string descent = std::to_string(kGlyphlessDescent);
    writeObject(descriptor, "<< /Type /FontDescriptor /FontName " + name + " /Flags 5 /FontBBox [0 " +
                                descent + " " + std::to_string(kGlyphlessAdvance) + " " + ascent +
                                "] /ItalicAngle 0 /Ascent " + ascent + " /Descent " + descent +
                                " /CapHeight " + ascent + " /StemV 80 /FontFile2 " + ref(program) + " >>");
    const std::vector<uint8_t> font = glyphlessFont();
    std::vector<uint8_t> packed;
    deflateBytes(font.data(), font.size(), packed);
    // /Length1 is the size of the font before compression; /Length, added by writeStream, is the
    // size after it.
    writeStream(program, "/Length1 " + std::to_string(font.size()) + " /Filter /FlateDecode", packed.data(),
                packed.size());
    const std::string cmap = identityToUnicode();
    deflateBytes(cmap.data(), cmap.size(), packed);
    writeStream(toUnicode, "/Filter /FlateDecode", packed.data(), packed.size());
    // Two bytes per code with the high one first, 131072 in all. Setting just the low byte to 1
    // makes every entry glyph 1.
    std::vector<uint8_t> map(kCodeCount * 2);
    for (size_t i = 0; i < kCodeCount; ++i) {
        map[2 * i + 1] = 1;
    }
    deflateBytes(map.data(), map.size(), packed);
    writeStream(cidToGid, "/Filter /FlateDecode", packed.data(), packed.size());
}

// Writes what depends on the whole document: font, page tree, information, catalog and, last, the
// table. Whatever the outcome, the document is no longer open afterwards.
int PdfDocument::close() {
    if (!file_) {
        return DOX_ERR_STATE;
    }
    // Nonzero only if some page had words. Its number is already used by those pages, so the
    // object has to be written now.
    if (font_) {
        writeFont();
    }
    std::string kids;
    for (int32_t p : pages_) {
        kids += ref(p) + ' ';
    }
    writeObject(pageTree_,
                "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>");
    const int32_t info = newObject();
    writeObject(info, "<< /CreationDate (" + pdfDate_ + ") /ModDate (" + pdfDate_ + ") >>");
    std::string catalog = "<< /Type /Catalog /Pages " + ref(pageTree_);
    if (options_.pdfA) {
        const int32_t metadata = newObject();
        const int32_t profile = newObject();
        const std::string xmp =
            "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
            "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
            "<pdfaid:part>2</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n</rdf:Description>\n"
            "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
            "<xmp:CreateDate>" +
            xmpDate_ + "</xmp:CreateDate>\n<xmp:ModifyDate>" + xmpDate_ +
            "</xmp:ModifyDate>\n</rdf:Description>\n"
            "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">\n"
            "<xmpMM:DocumentID>uuid:" +
            hex(id_) +
            "</xmpMM:DocumentID>\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
        // Left uncompressed so that any reader finds the identification.
        writeStream(metadata, "/Type /Metadata /Subtype /XML", xmp.data(), xmp.size());
        // The colour profile that the output intent names; /N 3 states its three components.
        const std::vector<uint8_t> icc = srgbProfile();
        std::vector<uint8_t> packed;
        deflateBytes(icc.data(), icc.size(), packed);
        writeStream(profile, "/N 3 /Filter /FlateDecode", packed.data(), packed.size());
        catalog += " /Metadata " + ref(metadata) +
                   " /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier "
                   "(sRGB IEC61966-2.1) /RegistryName (http://www.color.org) /Info (sRGB IEC61966-2.1) "
                   "/DestOutputProfile " +
                   ref(profile) + " >>]";
    }
    writeObject(kCatalog, catalog + " >>");
    // Must follow the last object: the table lists the offsets recorded up to this point.
    writeTrailer(kCatalog, info);
    // The data is forced to disk before the rename, so that after a crash the final name does not
    // stand for content that was never stored.
    const bool flushed = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
    const bool closed = std::fclose(file_) == 0;
    // Cleared even if fclose failed, since the stream may not be used again either way. It also
    // keeps abandon() from closing it twice.
    file_ = nullptr;
    // Only a complete file takes the name: a reader never finds half a PDF there.
    if (failed_ || !flushed || !closed || ::rename(partPath_.c_str(), path_.c_str()) != 0) {
        ::unlink(partPath_.c_str());
        return DOX_ERR_FILE;
    }
    return DOX_OK;
}

void PdfDocument::writeTrailer(int32_t catalog, int32_t info) {
    // Taken before the table is written: startxref has to give the table's own first byte.
    const uint64_t start = written_;
    std::string xref = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f\r\n";
    char entry[32];
    for (size_t i = 1; i < offsets_.size(); ++i) {
        // Each entry must be exactly 20 bytes, line end included, because readers reach entry n by
        // multiplying. The header takes 15 bytes, so the first object written has the entry
        // "0000000015 00000 n".
        std::snprintf(entry, sizeof entry, "%010llu 00000 n\r\n",
                      static_cast<unsigned long long>(offsets_[i]));
        xref += entry;
    }
    // A hexadecimal string in angle brackets. It is used for both parts of /ID, which are equal in
    // a file that has not been updated since it was created.
    std::string id(1, '<');
    id += hex(id_);
    id += '>';
    xref += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root " + ref(catalog) + " /Info " +
            ref(info) + " /ID [" + id + ' ' + id + "] >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
    put(xref);
}

} // namespace qx::dox
