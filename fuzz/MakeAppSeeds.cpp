// Seeds of the application's inputs, made by the application's own code:
// the previous version's preferences as its archiver and property lists
// write them, TIFF pages of its encoders (and a big-endian one written with
// the TIFF library), raw page files with their records, the data source's
// requests of a scan, and answer sections of a source.
#include "MakeAppSeeds.h"

#include "FuzzInput.h"
#include "app/controller/output/ImageEncoders.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/PropertyList.h"
#include "twain/Twain.h"

#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace qxfuzz {

namespace {

using Bytes = std::vector<uint8_t>;

// Builds one job as nested dictionaries: the scan settings and the function settings are
// dictionaries of their own, stored beside the title and the function number. The keys are the old
// file's spelling and must stay as they are for an importer to find the values.
pgw::Dict OldJob(const char* title, int function) {
    pgw::Dict scan{
        {"ScnMdlIsFullAutoModeKey", pgw::Value(false)},  {"ScnMdlScnStColTypeKey", pgw::Value(1)},
        {"ScnMdlScnStPapSizeTypeKey", pgw::Value(2)},    {"ScnMdlScnStResTypeKey", pgw::Value(3)},
        {"ScnMdlScnStReaderSideTypeKey", pgw::Value(1)}, {"ScnMdlIsRevisionSlopeKey", pgw::Value(true)},
        {"ScnMdlIsRecCharDirKey", pgw::Value(false)},    {"ScnMdlIsUseDriverSettingKey", pgw::Value(false)}};
    pgw::Dict settings{
        {"FncMdlIsPDFAKey0", pgw::Value(true)},    {"FncMdlFileSavePathKey0", pgw::Value("/srv/scans")},
        {"FncMdlSaveTypeKey0", pgw::Value(1)},     {"FncMdlPartFileNameKey0", pgw::Value("Scan")},
        {"FncMdlStartNumKey0", pgw::Value(7)},     {"FncMdlFileFormatTypeKey0", pgw::Value(1)},
        {"FncMdlCompRate_JPEGKey0", pgw::Value(2)}};
    return {{"JLMdlJList_TitleKey", pgw::Value(title)},
            {"JLMdlJList_FunctionTypeKey", pgw::Value(function)},
            {"JLMdlJList_ScanSettingMdlKey", pgw::Value(scan)},
            {"JLMdlJList_FuncSettingMdlKey", pgw::Value(settings)},
            {"JLMdlJList_IsContinueScanKey", pgw::Value(true)}};
}

// The same archived job list is used twice: bare, and as a value inside a whole preferences file.
// Without the archive neither form can be made, so the method then writes nothing.
void LegacyImportSeeds(const SeedSink& put) {
    const pgw::Dict jobs{{"0", pgw::Value(pgw::Dict{})},
                         {"1", pgw::Value(pgw::Dict{})},
                         {"2", pgw::Value(OldJob("Invoices", 0))},
                         {"3", pgw::Value(OldJob("Letters", 1))}};
    const std::optional<Bytes> archive = pgw::PgwUtilsMethod::encodeDictToData(pgw::Value(jobs));
    if (!archive)
        return;
    FuzzOutput archived;
    // Bit 0 set tells the import harness that the rest is the bare archive; the whole files below
    // start with 0 instead.
    archived.u8(1);
    archived.bytes(*archive);
    put("legacy_import", "archive", archived.data());
    const pgw::Dict prefs{{"MainJobJLMdlKey", pgw::Value(*archive)},
                          {"PrefsIsPGWResidingKey", pgw::Value(false)},
                          {"PrefsIsShowPlugInScanKey", pgw::Value(true)}};
    // The same preferences in both encodings. One that fails is skipped without losing the other.
    for (const auto& [name, format] : {std::pair{"prefs_xml", qx::foundation::PlistFormat::Xml},
                                       std::pair{"prefs_binary", qx::foundation::PlistFormat::Binary}}) {
        const std::optional<Bytes> file = qx::foundation::EncodePlist(pgw::Value(prefs), format);
        if (!file)
            continue;
        FuzzOutput whole;
        whole.u8(0);
        whole.bytes(*file);
        put("legacy_import", name, whole.data());
    }
}

// Makes a patterned page and encodes it; the result is empty when the image can't be made. Callers
// have to test it before use.
std::optional<Bytes> TiffPage(int32_t bpp, int32_t width, int32_t height, pgw::TiffCompression compression) {
    std::optional<pgw::ImageRep> rep = pgw::ImageRep::make(width, height, bpp);
    if (!rep)
        return std::nullopt;
    // The factor 29 varies neighbouring bytes and i / 7 shifts the pattern slowly; the cast keeps
    // the low eight bits. Byte 10 is 290 + 1 = 291, stored as 35.
    for (size_t i = 0; i < rep->pixels.size(); ++i)
        rep->pixels[i] = uint8_t(i * 29 + i / 7);
    // The size is in points, 72 to the inch, for a page of 200 dots per inch: 40 pixels become
    // 14.4 points.
    rep->setSize(width * 72.0 / 200, height * 72.0 / 200);
    return pgw::ImageEncoders::tiffRepresentation(*rep, compression);
}

// A one-page big-endian TIFF, as the other platform's encoder wrote them.
Bytes BigEndianTiff(const std::string& scratch) {
    const std::string path = scratch + "/big-endian.tif";
    // In a libtiff mode string the "b" asks for big-endian byte order, not for binary mode.
    // Dropping it would give the machine's own order and the byte-order seed would lose its
    // purpose.
    if (TIFF* tif = TIFFOpen(path.c_str(), "wb")) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 24);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 6);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 150.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 150.0f);
        uint8_t row[24];
        for (uint32_t y = 0; y < 6; ++y) {
            for (uint8_t& b : row)
                b = uint8_t(y * 40 + (&b - row) * 9);
            TIFFWriteScanline(tif, row, y, 0);
        }
        TIFFClose(tif);
    }
    // Read back only after TIFFClose has completed the file. If it could not be opened, the result
    // is an empty vector.
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    std::remove(path.c_str());
    return bytes;
}

// Each seed is a step byte, the 32-bit length of the first file, that file, then the second file.
// The second carries no length because it runs to the end of the seed.
void TiffSeeds(const SeedSink& put, const std::string& scratch) {
    const auto gray = TiffPage(8, 40, 12, pgw::TiffCompression::None);
    const auto colour = TiffPage(24, 20, 10, pgw::TiffCompression::None);
    const auto g4 = TiffPage(1, 64, 20, pgw::TiffCompression::CCITTGroup4);
    const auto g3 = TiffPage(1, 33, 9, pgw::TiffCompression::CCITTGroup3);
    const Bytes big = BigEndianTiff(scratch);
    // The references bind to the pages above without copying them, so those must outlive the
    // table. Where one page is enough for a step, it is given as both files.
    const struct {
        const char* name;
        uint8_t step;
        const std::optional<Bytes>& first;
        const std::optional<Bytes>& second;
    } cases[] = {{"decode_gray", 0, gray, gray}, {"decode_colour", 0, colour, colour},
                 {"join_gray", 2, gray, colour}, {"join_bilevel", 2, g4, g3},
                 {"photometric", 3, g4, g4},     {"photometric_g3", 3, g3, g3}};
    for (const auto& c : cases) {
        // A page that could not be encoded drops just the cases using it: without gray,
        // decode_gray and join_gray go and the others stay.
        if (!c.first || !c.second)
            continue;
        FuzzOutput out;
        out.u8(c.step);
        out.u32(uint32_t(c.first->size()));
        out.bytes(*c.first);
        out.bytes(*c.second);
        put("tiff_files", c.name, out.data());
    }
    // This seed ends after the first file, so the second one is empty.
    FuzzOutput swap;
    swap.u8(1);
    swap.u32(uint32_t(big.size()));
    swap.bytes(big);
    put("tiff_files", "byte_order", swap.data());
}

// Writes a head byte, then for each page its fields, the pixel length, the pixels and, where asked
// for, an encoded edit. The edit is one 30 x 20 gray page shared by the cases, so pages that carry
// it have that size too.
void PageRecordSeeds(const SeedSink& put) {
    const auto edited = TiffPage(8, 30, 20, pgw::TiffCompression::None);
    struct Page {
        uint8_t depth; // 0: 1 bit, 1: 8, 2: 24
        uint16_t width, height, dpi;
        bool withEdit;
    };
    const struct {
        const char* name;
        uint8_t format;
        std::vector<Page> pages;
    } cases[] = {{"pdf_mixed", 0, {{0, 64, 20, 200, false}, {1, 30, 12, 300, false}, {2, 16, 8, 150, false}}},
                 {"tiff_two", 1, {{0, 40, 10, 300, false}, {1, 30, 20, 200, true}}},
                 {"jpeg", 2, {{2, 24, 16, 200, false}}},
                 {"png_bilevel", 3, {{0, 17, 9, 100, false}, {2, 8, 8, 72, false}}},
                 {"pdf_edited", 0, {{1, 30, 20, 200, true}}}};
    for (const auto& c : cases) {
        FuzzOutput out;
        // The low two bits hold the format and the bits above them the page count less one. Three
        // pages of format 0 give 2 << 2 = 8, two pages of format 1 give 5. A case therefore needs
        // at least one page.
        out.u8(uint8_t(c.format | ((c.pages.size() - 1) << 2)));
        for (const Page& p : c.pages) {
            // Bit 2 announces the edit block. It is set under the same condition that writes the
            // block below; if the two differed, a reader would take the next page's fields from
            // the wrong place.
            out.u8(uint8_t(p.depth | (p.withEdit && edited ? 4 : 0)));
            out.u16(p.width);
            out.u16(p.height);
            out.u16(p.dpi);
            out.u16(p.dpi);
            const int32_t bpp = p.depth == 0 ? 1 : p.depth == 1 ? 8 : 24;
            // Bilevel rows are rounded up to whole bytes, so 17 pixels take 3 bytes. Deeper pages
            // take one or three bytes a pixel, with no padding after the row.
            const uint32_t row = bpp == 1 ? (p.width + 7u) / 8u : uint32_t(p.width) * uint32_t(bpp / 8);
            out.u32(row * p.height);
            for (uint32_t i = 0; i < row * p.height; ++i)
                out.u8(uint8_t(i * 13 + i / row));
            if (p.withEdit && edited) {
                out.u32(uint32_t(edited->size()));
                out.bytes(*edited);
            }
        }
        put("page_records", c.name, out.data());
    }
}

// Operation numbers of the source-requests target.
enum Op : uint8_t {
    kLayout = 0,
    kEnable = 1,
    kEnableUIOnly = 2,
    kDisable = 3,
    kStrips = 4,
    kInfo = 5,
    kStrip = 6,
    kNative = 8,
    kFile = 9,
    kEndXfer = 10,
    kResetXfers = 11,
    kSetCap = 12
};

// Each seed is a pixel type byte and then a list of operations. They follow the TWAIN order of a
// session: settings before enabling, transfers while enabled, and the end of a transfer after its
// data.
void SourceRequestSeeds(const SeedSink& put) {
    auto strip = [](FuzzOutput& out, uint8_t how, uint32_t length) {
        out.u8(kStrip);
        out.u8(how);
        out.u32(length);
    };
    auto file = [](FuzzOutput& out, uint8_t format, const std::string& name) {
        out.u8(kFile);
        out.u8(format);
        out.u16(0);
        // The length takes one byte, so a name may have at most 255 characters.
        out.u8(uint8_t(name.size()));
        out.bytes(name.data(), name.size());
    };
    for (uint8_t pixelType = 0; pixelType < 3; ++pixelType) {
        FuzzOutput memory;
        memory.u8(pixelType);
        memory.u8(kLayout);
        memory.u8(1); // get
        memory.u8(kEnable);
        memory.u8(0);
        memory.u8(kInfo);
        memory.u8(kStrips);
        // Six strips that alternate between the two values of how, 0 and 1, starting with 0.
        for (int i = 0; i < 6; ++i)
            strip(memory, i % 2, 4096);
        memory.u8(kEndXfer);
        memory.u8(kInfo);
        // A far larger buffer for the page after the first transfer was ended; the reset then
        // drops what is still pending.
        strip(memory, 1, 65536);
        memory.u8(kResetXfers);
        memory.u8(kDisable);
        memory.u8(0);
        put("source_requests", "memory_" + std::to_string(pixelType), memory.data());
    }
    FuzzOutput native;
    native.u8(1);
    // The transfer mechanism is set before the source is enabled, as TWAIN negotiates capabilities
    // in that state.
    native.u8(kSetCap);
    native.u8(0); // ICAP_XFERMECH
    native.u32(TWSX_NATIVE);
    native.u8(kEnable);
    native.u8(0);
    native.u8(kNative);
    native.u8(0);
    native.u8(kEndXfer);
    put("source_requests", "native", native.data());
    for (uint8_t format = 0; format < 3; ++format) {
        FuzzOutput files;
        files.u8(2);
        files.u8(kSetCap);
        files.u8(0);
        files.u32(TWSX_FILE);
        files.u8(kEnable);
        files.u8(0);
        file(files, format, "page" + std::to_string(format));
        files.u8(kEndXfer);
        // After one page is ended, two more requests try a name with folders in it and a format
        // with bit 2 added, so format 2 becomes 6.
        file(files, format, "missing/folder/page");
        file(files, uint8_t(format | 4), "long");
        put("source_requests", "file_" + std::to_string(format), files.data());
    }
    FuzzOutput layout;
    layout.u8(1);
    layout.u8(kLayout);
    layout.u8(0); // set
    // A frame 3 wide and 2 high, given in whole units with no fraction. The structure is copied
    // byte for byte, so the seed has this machine's byte order and padding.
    TW_IMAGELAYOUT frame{};
    frame.Frame.Left = TW_FIX32{0, 0};
    frame.Frame.Top = TW_FIX32{0, 0};
    frame.Frame.Right = TW_FIX32{3, 0};
    frame.Frame.Bottom = TW_FIX32{2, 0};
    layout.bytes(&frame, sizeof frame);
    layout.u8(kLayout);
    layout.u8(1);
    layout.u8(kEnableUIOnly);
    layout.u8(1);
    layout.u8(kDisable);
    layout.u8(0);
    layout.u8(kEnable);
    layout.u8(1);
    layout.u8(kStrips);
    strip(layout, 2, 1024);
    strip(layout, 8, 100);
    put("source_requests", "layout_ui", layout.data());
}

void ClientAnswerSeeds(const SeedSink& put) {
    // Sections: capabilities, image information, strip sizes, strips,
    // pending transfers, other; all empty is a source without fault.
    auto sections = [](uint8_t raise, const std::vector<Bytes>& parts) {
        // Each section is preceded by its length in 16 bits, which limits it to 65535 bytes.
        // Trailing sections can be left off: FuzzInput reads missing bytes as zero, which makes
        // them empty.
        FuzzOutput out;
        out.u8(raise);
        for (const Bytes& part : parts) {
            out.u16(uint16_t(part.size()));
            out.bytes(part);
        }
        // data() is a reference into out, but the lambda returns by value, so the caller gets a
        // copy that outlives out.
        return out.data();
    };
    put("client_answers", "one_page", sections(0, {}));
    put("client_answers", "close_request", sections(1, {}));
    // Five empty sections come first because a section is known only by its position.
    put("client_answers", "device_event", sections(2, {{}, {}, {}, {}, {}, Bytes(8, 0)}));
    // A colour page of 50 x 9 at 300 dpi, strips as the source makes them,
    // and a second page pending.
    TW_IMAGEINFO info{};
    info.XResolution = TW_FIX32{300, 0};
    info.YResolution = TW_FIX32{300, 0};
    info.ImageWidth = 50;
    info.ImageLength = 9;
    info.SamplesPerPixel = 3;
    info.BitsPerSample[0] = info.BitsPerSample[1] = info.BitsPerSample[2] = 8;
    info.BitsPerPixel = 24;
    info.PixelType = TWPT_RGB;
    FuzzOutput infoSection;
    // The same information twice, each after a zero byte, one for each of the two pages.
    infoSection.u8(0);
    infoSection.bytes(&info, sizeof info);
    infoSection.u8(0);
    infoSection.bytes(&info, sizeof info);
    FuzzOutput pending;
    // One transfer is pending after the first page and none after the second, which ends the loop
    // of a client.
    pending.u16(1);
    pending.u16(0);
    put("client_answers", "two_colour_pages",
        sections(0, {{}, infoSection.data(), {}, {}, pending.data(), {}}));
    // Strips whose fields disagree with the page.
    FuzzOutput strips;
    // The page has 9 lines of 150 bytes, 1350 in all. The strips claim 3, 0 and 40 lines, that is
    // 450, 0 and 6000 bytes. With 30 bytes of fields each, the section is 6540 bytes long and fits
    // its 16-bit length.
    for (uint32_t rows : {3u, 0u, 40u}) {
        strips.u8(0);
        strips.u8(0);
        strips.u16(0);
        strips.u32(150);
        strips.u32(50);
        strips.u32(rows);
        strips.u32(0);
        strips.u32(0);
        strips.u32(rows * 150);
        // The number of pixel bytes that follow, kept apart from the byte count the strip claims
        // just before.
        strips.u16(uint16_t(rows * 150));
        for (uint32_t i = 0; i < rows * 150; ++i)
            strips.u8(uint8_t(i));
    }
    put("client_answers", "odd_strips",
        sections(0, {{}, infoSection.data(), {}, strips.data(), pending.data(), {}}));
}

} // namespace

// The groups share no state and can run in any order; just the TIFF group needs the folder.
void MakeAppSeeds(const SeedSink& put, const std::string& scratch) {
    LegacyImportSeeds(put);
    TiffSeeds(put, scratch);
    PageRecordSeeds(put);
    SourceRequestSeeds(put);
    ClientAnswerSeeds(put);
}

} // namespace qxfuzz
