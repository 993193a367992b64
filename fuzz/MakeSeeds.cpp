// Writes each fuzz target's seed corpus into <folder>/<target>/, every seed
// made by our own code: page streams of the simulator's coder, images saved
// by the image class, records flattened by the data source, the simulated
// scanner's answers to the driver recorded as they cross the transport.
#include "AccessFunctions.h"
#include "AppFileSeeds.h"
#include "CapPool.h"
#include "DataSourcePreferences.h"
#include "DeviceScript.h"
#include "FuzzInput.h"
#include "GeneralCapabilities.h"
#include "JpegStreamBuilder.h"
#include "KdiCapabilities.h"
#include "KelvQXDS.h"
#include "MakeAppSeeds.h"
#include "NameSlot.h"
#include "PassThruScript.h"
#include "RecordingDeviceInterface.h"
#include "ScannerDesc.h"
#include "SimDeviceInterface.h"
#include "SimScanner.h"
#include "SourceWorld.h"
#include "foundation/PropertyList.h"
#include "frame/ImgFile.h"
#include "frame/ImgJpg.h"
#include "pipeline/LightCurve.h"
#include "twain/TwainHandle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using qxfuzz::FuzzOutput;

namespace {

// Must be set before the first call of Put, which builds its paths on it.
fs::path gRoot;
// Counts the calls of Put for the closing message.
int gWritten = 0;

// Makes the target's folder when it is first needed. A seed with the same target and name replaces
// the earlier one, so names must be unique within a target. The seed makers in other files get
// this function as their sink.
void Put(const char* target, const std::string& name, const Bytes& bytes) {
    const fs::path folder = gRoot / target;
    fs::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ++gWritten;
}

// A file that can't be opened gives an empty vector, not an error.
Bytes FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// A page with structure: a gradient, a frame and a few dark strokes.
Bytes Pixels(int width, int height, int spp, int seed) {
    // Widening the first factor makes the whole product a size_t instead of an int that could
    // overflow.
    Bytes p(size_t(width) * height * spp);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < spp; ++c) {
                // The gradient runs from left to right and shifts with the line, component and
                // seed, wrapping at 256. In a page 48 wide, x = 24, y = 10, c = 1 and seed = 1
                // give 127 + 30 + 60 + 40 = 257, stored as 1.
                int v = (x * 255 / width + y * 3 + c * 60 + seed * 40) & 0xff;
                if (x < 2 || y < 2 || (y % 9 == 4 && x % 13 < 8))
                    v = 20;
                p[(size_t(y) * width + x) * spp + c] = uint8_t(v);
            }
    return p;
}

// The result points into p without copying it, so p has to live as long as the result is used.
qxsim::SidePixels Side(const Bytes& p, int width, int height, int spp) {
    qxsim::SidePixels s;
    s.pixels = p.data();
    s.width = width;
    s.height = height;
    s.components = spp;
    return s;
}

// Builds three streams from each page: both sides together, the front alone, and the front with
// other coder settings. The two-sided one serves two targets.
void JpegSeeds() {
    struct Page {
        int width, height, spp;
    };
    // Colour and gray in several shapes. At 17 x 9 neither side is a multiple of the 8-pixel JPEG
    // block, so the last blocks are only partly covered by the page.
    for (const Page page : {Page{48, 48, 3}, Page{64, 32, 1}, Page{40, 24, 3}, Page{17, 9, 1}}) {
        const Bytes front = Pixels(page.width, page.height, page.spp, 1);
        // Another seed shifts the back's gradient by 40 levels, so the two sides can be told
        // apart.
        const Bytes back = Pixels(page.width, page.height, page.spp, 2);
        const std::string name =
            std::to_string(page.width) + "x" + std::to_string(page.height) + "_" + std::to_string(page.spp);
        const Bytes duplex = qxsim::buildDuplexJpeg(Side(front, page.width, page.height, page.spp),
                                                    Side(back, page.width, page.height, page.spp), 80);
        const Bytes simplex = qxsim::buildSimplexJpeg(Side(front, page.width, page.height, page.spp), 80, 1);
        const Bytes plain = qxsim::buildSimplexJpeg(Side(front, page.width, page.height, page.spp), 60, 0);

        FuzzOutput split;
        split.u16(uint16_t(page.width + 1024));
        split.bytes(duplex);
        Put("duplex_split", name, split.data());

        // The flags follow the JPEG harness: bit 0 two-sided, bit 1 colour, bit 2 every requested
        // line given. A two-sided colour page is 1 | 2 = 3, a plain gray one is 4.
        const uint8_t spp = page.spp == 3 ? 2 : 0;
        const struct {
            const char* kind;
            uint8_t flags;
            const Bytes& stream;
        } streams[] = {{"duplex", uint8_t(1 | spp), duplex},
                       {"simplex", spp, simplex},
                       {"plain", uint8_t(4 | spp), plain}};
        for (const auto& s : streams) {
            FuzzOutput page_;
            page_.u8(s.flags);
            // The harness adds one after its modulo, so 48 is written as 47. For a two-sided
            // stream this is still the width of one side; the harness doubles it itself.
            page_.u16(uint16_t(page.width - 1));
            page_.u16(uint16_t(page.height - 1));
            page_.bytes(s.stream);
            Put("jpeg_page", name + "_" + s.kind, page_.data());
        }
    }
}

// Saves one small image of each kind in both file formats through the scratch folder. At 13 pixels
// a bilevel row ends inside its second byte, which brings row padding into play.
void ImageFileSeeds() {
    using Kdi::Rasto::CImgFile;
    struct Kind {
        const char* name;
        int32_t bps, spp;
        uint32_t order;
    };
    for (const Kind kind : {Kind{"bw", 1, 1, 0}, Kind{"gray", 8, 1, 0}, Kind{"rgb", 8, 3, 0},
                            Kind{"planes", 8, 3, 1}, Kind{"gray16", 16, 1, 0}}) {
        CImgFile image;
        if (!image.createImg(13, 7, kind.bps, kind.spp, kind.order, 300, 200) || image.isNull())
            continue;
        // The image converts to a pointer to its own record, so the bytes written below are those
        // the two save calls find.
        Kdi::tagIMAGEINFO* info = image;
        // Runs over the whole stored size, so any padding of the rows is filled as well. Byte 7 is
        // 259, stored as 3.
        for (uint32_t i = 0; i < info->tImageSize; ++i)
            info->pImg[i] = uint8_t(i * 37);
        const std::string kdi = qxfuzz::ScratchFolder() + "/seed.kdi";
        const std::string bmp = qxfuzz::ScratchFolder() + "/seed.bmp";
        // All kinds share these two paths, so the previous kind's files are removed before saving.
        fs::remove(kdi);
        fs::remove(bmp);
        // The formats are tried separately: a kind that one of them refuses can still give a seed
        // of the other.
        if (image.saveKdi(kdi.c_str()))
            Put("kdi_file", kind.name, FileBytes(kdi));
        if (image.saveBmp(bmp.c_str()))
            Put("bmp_file", kind.name, FileBytes(bmp));
    }
}

// Copies a value in the machine's byte order to any offset, aligned or not. There is no bounds
// check: at plus the size of T must lie within b. Callers name T to fix the field's width; a plain
// literal would be written as a four-byte int.
template <class T> void PutAt(Bytes& b, size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

// Writes blocks of a 12-byte head, with the number of curves at offset 8, followed by the curves.
// A curve is a 34-byte header and its samples, and the next one starts directly behind it.
void LightCurveSeeds() {
    struct Curve {
        uint16_t side, spp, bits, order;
        uint32_t pixels;
        uint8_t dropout, emphasis;
    };
    // One gray curve; a colour curve for each side in different depths; and three gray ones that
    // add 32-bit samples, a dropout colour and an emphasis colour.
    const std::vector<std::vector<Curve>> blocks = {
        {{0, 1, 16, 1, 8, 0, 0}},
        {{0, 3, 16, 1, 8, 0, 0}, {1, 3, 8, 0, 8, 0, 0}},
        {{0, 1, 32, 1, 8, 1, 0}, {0, 1, 8, 1, 8, 0, 2}, {1, 1, 16, 1, 4, 0, 0}},
    };
    int n = 0;
    for (const auto& curves : blocks) {
        // Only the used front of the block: the target pads the rest with zeros.
        Bytes b(2048, 0);
        PutAt<uint32_t>(b, 0, 0x12345678);
        PutAt<uint32_t>(b, 8, uint32_t(curves.size()));
        // Curves start behind the head. The longest block, the third, ends at 12 + 66 + 42 + 42 =
        // 162, well inside the 2048 bytes. Larger curves need that room checked, as PutAt does not
        // do it.
        size_t pos = 12;
        for (const Curve& c : curves) {
            // Eight pixels of three components make 24 samples, 48 bytes at 16 bits, so that curve
            // takes 34 + 48 = 82 bytes in the block.
            const uint32_t samples = c.pixels * c.spp;
            const uint32_t bytes = samples * (c.bits / 8);
            PutAt<uint16_t>(b, pos, 34);
            PutAt<uint16_t>(b, pos + 2, c.side);
            PutAt<uint16_t>(b, pos + 4, c.spp);
            PutAt<uint16_t>(b, pos + 6, c.bits);
            PutAt<uint32_t>(b, pos + 8, 4096);
            PutAt<uint32_t>(b, pos + 12, c.pixels);
            PutAt<uint32_t>(b, pos + 16, c.pixels * (c.bits / 8));
            PutAt<uint32_t>(b, pos + 20, bytes);
            PutAt<uint16_t>(b, pos + 24, 300);
            PutAt<uint16_t>(b, pos + 26, c.order);
            PutAt<uint32_t>(b, pos + 28, 1);
            b[pos + 32] = c.dropout;
            b[pos + 33] = c.emphasis;
            for (uint32_t i = 0; i < samples; ++i) {
                // A rising line from 4096 in steps of 97. The 8-bit curves keep just the low byte:
                // sample 1 is 4193, stored as 97.
                const uint32_t v = 4096 + i * 97;
                const size_t at = pos + 34 + i * (c.bits / 8);
                if (c.bits == 8)
                    b[at] = uint8_t(v);
                else if (c.bits == 16)
                    PutAt<uint16_t>(b, at, uint16_t(v));
                else
                    PutAt<uint32_t>(b, at, v);
            }
            pos += 34 + bytes;
        }
        b.resize(pos);
        // The choice byte is taken from the first curve, so the line to be corrected asks for a
        // curve that the block has. For the third block the dropout colour 1 gives 1 << 2 = 4.
        const Curve& first = curves.front();
        FuzzOutput seed;
        seed.u8(
            uint8_t(first.side | (first.spp == 3 ? 2 : 0) | (first.dropout << 2) | (first.emphasis << 4)));
        seed.u8(7);
        seed.u16(300);
        seed.bytes(b);
        Put("light_curve", "block" + std::to_string(++n), seed.data());
    }
}

// Copies the content out while the handle is locked; a handle without bytes gives an empty vector.
// Freeing it is left to the caller.
Bytes HandleBytes(TW_HANDLE handle) {
    const TwHandleLock locked(handle);
    return locked.bytes() == nullptr ? Bytes() : Bytes(locked.bytes(), locked.bytes() + locked.size());
}

// Flattens the pool into a new handle and returns a copy of its bytes. The version is handed back
// through the parameter, since a record is stored together with it. The owner must stay alive
// until the copy is made.
Bytes Record(qxds::CCapPool& pool, int32_t& version) {
    TwHandleOwner record(pool.Flatten(&version));
    return HandleBytes(record.get());
}

// Two records of one pool: first as it comes, then with changed resolution, colour, brightness and
// favourite name. Each seed is the 32-bit version and then the record up to the end.
void CapDataSeeds() {
    auto pool = qxfuzz::FreshCapPool();
    int32_t version = 0;
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            SetCapUIntValue(pool.get(), ICAP_XRESOLUTION, 400);
            SetCapUIntValue(pool.get(), ICAP_PIXELTYPE, TWPT_RGB);
            SetCapFloatValue(pool.get(), ICAP_BRIGHTNESS, -12.5f);
            uint8_t name[qxds::kNameSlotSize];
            // The name holds a letter outside ASCII, so the record has text that is not one byte
            // per letter in UTF-8.
            qxds::NameToSlot("Büro", name);
            SetCapStrValue(pool.get(), qxds::CCAP_KDIM_FAVORITENAME, name);
        }
        const Bytes record = Record(*pool, version);
        FuzzOutput seed;
        seed.u32(uint32_t(version));
        seed.bytes(record);
        Put("cap_data", "record" + std::to_string(i), seed.data());
    }
}

// The file as written, and the same in the binary form a user's tools may
// leave.
void PutPreferenceFile(const std::string& name, const Bytes& xml) {
    Put("preferences", name, xml);
    // The binary form is made from the decoded XML, so both seeds hold the same values. If either
    // conversion fails, the XML seed stands alone.
    if (const auto value = qx::foundation::DecodePlist(xml))
        if (const auto binary = qx::foundation::EncodePlist(*value, qx::foundation::PlistFormat::Binary))
            Put("preferences", name + "-binary", *binary);
}

// Makes two preference files: one written by a real session of the data source, one put together
// by hand with entries a session does not leave by itself.
void PreferenceSeeds() {
    qxfuzz::PrepareSourceWorld();
    // Starts the session without stored settings, so the file does not depend on what an earlier
    // step saved.
    qxfuzz::ForgetPreferences();
    // What a session leaves: the stored record after a few changes.
    if (qxfuzz::OpenSource() == TWRC_SUCCESS) {
        qxds::CCapPool* pool = qxds::CDataSource::CurrentDataSource()->CapPool();
        SetCapUIntValue(pool, ICAP_XRESOLUTION, 300);
        qxfuzz::EnableAndDisable();
    }
    // Called whether or not opening succeeded. The file is read after it, when the session is
    // over.
    qxfuzz::CloseSource();
    const std::string path = qxds::DataSourcePreferencePath();
    PutPreferenceFile("session", FileBytes(path));

    // With a favourite that the stored record names, gamma sets and a custom paper.
    auto pool = qxfuzz::FreshCapPool();
    uint8_t name[qxds::kNameSlotSize];
    qxds::NameToSlot("Invoices", name);
    // This name and the "Name" of the favourite below must be the same, or the stored record would
    // name a favourite that is not in the list.
    SetCapStrValue(pool.get(), qxds::CCAP_KDIM_FAVORITENAME, name);
    int32_t version = 0;
    // One record serves twice, as the current settings and as the favourite's data.
    const Bytes record = Record(*pool, version);
    qx::foundation::PropertyList prefs;
    prefs.Set(qxds::kCapDataKey, qx::foundation::Value::data(record));
    prefs.Set(qxds::kCapDataVersionKey, std::to_string(version));
    prefs.Set(
        "FavoriteSettings",
        qx::foundation::makeArray({qx::foundation::makeDictionary(
            {{"Name", "Invoices"}, {"Data", qx::foundation::Value::data(record)}, {"DataVersion", 1}})}));
    prefs.Set("UserGammaDatas", qx::foundation::makeArray(
                                    {qx::foundation::makeDictionary({{"Name", "Soft"}, {"Gamma", 1.8}})}));
    prefs.Set("CustomPapers", qx::foundation::makeArray({qx::foundation::makeDictionary(
                                  {{"Name", "Receipt"}, {"Width", 3.0}, {"Height", 11.0}})}));
    const std::string xml = prefs.ToXml();
    PutPreferenceFile("favourite", Bytes(xml.begin(), xml.end()));
    // Leaves no settings behind for the seed makers that open the source later.
    qxfuzz::ForgetPreferences();
}

// A set request in the form the capability target reads: id, message and
// container kind, length, container.
void PutSetRequest(FuzzOutput& out, TW_UINT16 id, TW_UINT16 conType, const Bytes& container) {
    // Kinds 0 to 2 are one-value, range and array; everything else is written as 3, which is where
    // enumerations go.
    uint8_t kind = 0;
    switch (conType) {
    case TWON_ONEVALUE:
        kind = 0;
        break;
    case TWON_RANGE:
        kind = 1;
        break;
    case TWON_ARRAY:
        kind = 2;
        break;
    default:
        kind = 3;
        break;
    }
    out.u16(id);
    // The container kind takes the upper four bits and the message the lower four, so an array is
    // 2 << 4 = 0x20.
    out.u8(uint8_t(kind << 4)); // message 0: MSG_SET
    // The length field has 16 bits. The caller keeps containers to 4096 bytes, far below its
    // limit.
    out.u16(uint16_t(container.size()));
    out.bytes(container);
}

void CapabilitySetSeeds() {
    qxfuzz::PrepareSourceWorld();
    qxfuzz::ForgetPreferences();
    if (qxfuzz::OpenSource() != TWRC_SUCCESS) {
        qxfuzz::CloseSource();
        return;
    }
    // Every capability's own answers given back as set requests: its current
    // value as a one-value, and its whole answer (enumeration, range or array).
    std::vector<TW_UINT16> ids;
    // The ids are copied before the first request, so the loop below does not walk the pool's own
    // container while the source is answering from that pool.
    for (const auto& [id, capability] : qxds::CDataSource::CurrentDataSource()->CapPool()->Capabilities())
        ids.push_back(id);
    FuzzOutput all;
    int count = 0;
    for (const TW_UINT16 id : ids) {
        FuzzOutput seed;
        for (const TW_UINT16 msg : {MSG_GETCURRENT, MSG_GET}) {
            // A fresh request for each message: the source fills in the container type and handle,
            // and those of the previous answer must not be carried over.
            TW_CAPABILITY request{id, TWON_DONTCARE16, nullptr};
            if (qxfuzz::SourceEntry(DG_CONTROL, DAT_CAPABILITY, msg, &request) != TWRC_SUCCESS)
                continue;
            // In TWAIN the application frees the container of a get request. The owner takes it
            // before anything can leave the loop body, so skipped answers are released as well.
            TwHandleOwner answer(request.hContainer);
            const Bytes container = HandleBytes(answer.get());
            if (container.size() > 4096)
                continue;
            PutSetRequest(seed, id, request.ConType, container);
            // The count runs over the accepted answers of all capabilities, so the mixed seed gets
            // the 1st, 8th, 15th and so on, and stays short while touching many capabilities.
            if (count++ % 7 == 0)
                PutSetRequest(all, id, request.ConType, container);
        }
        // A capability that gave no usable answer to either message gets no seed.
        if (!seed.data().empty())
            Put("capability_set", "cap_" + std::to_string(id), seed.data());
    }
    Put("capability_set", "mixed", all.data());
    qxfuzz::CloseSource();
    qxfuzz::ForgetPreferences();
}

void SheetStackSeeds() {
    // A stack is script text, optionally followed by a zero byte and a fault list. The zero is
    // added as a character because a string built from a literal would end at it; the seeds are
    // later copied by iterators, which keep it.
    const std::string stacks[] = {
        "# built-in like\nqxsim-sheets 1\nsheet front=text back=blank\nsheet paper=a4 front=rules\n"
        "sheet front=photo back=text seed=7\nsheet size=8500x11000 offset=120,-40 skew=3.5\n",
        "qxsim-sheets 1\nsheet paper=card fault=jam count=3\nsheet paper=legal fault=doublefeed "
        "length=unknown\n"
        "sheet paper=a5 fault=skew back=photo\n",
        std::string("qxsim-sheets 1\nsheet front=blank\n") + '\0' +
            "jam,stall:0x28%0x00.in@2=3/8000,timeout:0x12@2,unplug:0x28+4096,sense:0x00=2/0400",
        std::string("qxsim-sheets 1\n") + '\0' + "cover,empty,short:0x03,garbage,shortdata:0x28,busy,ioerror",
    };
    int n = 0;
    for (const std::string& s : stacks)
        Put("sheet_stack", "stack" + std::to_string(++n), Bytes(s.begin(), s.end()));
}

// The driver's commands on the simulated scanner, recorded.
// The simulated scanner with its built-in sheets and the faults of list
// (none for null); null when the list does not parse.
std::shared_ptr<qxsim::SimScanner> SimulatorWithFaults(const char* list) {
    // A new simulator for each call, so sheets already fed and faults already met in one recording
    // don't affect the next.
    auto sim = std::make_shared<qxsim::SimScanner>(qxsim::builtInSheets());
    std::string error;
    if (list != nullptr && !sim->applyFaultList(list, error))
        return nullptr;
    return sim;
}

// Runs each command script once without faults and once with each fault list. A session that opens
// gives three seeds: the commands with their answers, the wire traffic, and the USB record.
void DeviceSeeds() {
    using qxfuzz::DeviceCommand;
    SScanWindow window;
    window.xResolution = window.yResolution = 100;
    window.width = 10208;
    window.length = 13200;
    window.composition = kCompositionGray;
    window.bitsPerPixel = 8;
    window.further1 = 0x80;
    // Copied after the gray window is complete, so both cover the same area at the same resolution
    // and differ in identifier, composition and depth.
    SScanWindow colour = window;
    colour.identifier = 1;
    colour.composition = kCompositionColor;
    colour.bitsPerPixel = 24;

    // The order within a script matters where commands build on each other: "scan" sets the
    // window, loads a sheet and starts the scan before it reads image data and page information.
    const std::vector<std::pair<const char*, std::vector<DeviceCommand>>> scripts = {
        {"identify",
         {{qxfuzz::kOpTestUnitReady},
          {qxfuzz::kOpInquiry},
          {qxfuzz::kOpInquiryEx},
          {qxfuzz::kOpRequestSense},
          {qxfuzz::kOpGetScannerStatus},
          {qxfuzz::kOpReserveUnit},
          {qxfuzz::kOpReleaseUnit}}},
        {"windows",
         {qxfuzz::WindowCommand(window),
          qxfuzz::WindowCommand(colour),
          {qxfuzz::kOpGetWindow},
          {qxfuzz::kOpGetWindow, {1}},
          {qxfuzz::kOpSetScanParameter, {0, 1, 1, 0, 1}},
          {qxfuzz::kOpSetAdjustData, {10, 20, 30, 40, 50, 60}},
          {qxfuzz::kOpDefineScanMode, {1, 1}}}},
        {"pages",
         {qxfuzz::ReadCommand(kReadKeyStatus, 16),
          qxfuzz::ReadCommand(kReadDocumentReady, 1),
          qxfuzz::ReadCommand(kReadServicePage, 128),
          qxfuzz::ReadCommand(kReadScanLimits, 128),
          {qxfuzz::kOpSend, {kReadServicePage, 128}},
          qxfuzz::MemoryCommand(0x100, 300),
          {qxfuzz::kOpObjectPosition, {kPositionLoad}},
          {qxfuzz::kOpStopBatch},
          {qxfuzz::kOpErrorClear}}},
        {"scan",
         {qxfuzz::WindowCommand(window),
          {qxfuzz::kOpObjectPosition, {kPositionLoad}},
          {qxfuzz::kOpScan, {1, 0}},
          qxfuzz::ReadCommand(kReadImage, 4096),
          qxfuzz::ReadCommand(kReadImage, 4096),
          qxfuzz::ReadCommand(kReadPageFinished, 1),
          qxfuzz::ReadCommand(kReadPageInfo1, 32),
          qxfuzz::ReadCommand(kReadPageInfo2, 32),
          qxfuzz::ReadCommand(kReadPageMargins, 32),
          {qxfuzz::kOpRequestSense},
          {qxfuzz::kOpGetResponse}}},
    };
    // The suffix is added to the script's name, which keeps the seeds of one script apart: "scan"
    // with the second entry becomes "scan_stall".
    const std::vector<std::pair<const char*, const char*>> faults = {
        {"", nullptr}, {"_stall", "stall:0x12"}, {"_jam", "jam"}, {"_short", "short,shortdata"}};
    for (const auto& [name, commands] : scripts)
        for (const auto& [suffix, list] : faults) {
            const auto sim = SimulatorWithFaults(list);
            if (!sim)
                continue;
            FuzzOutput out, wire;
            // The same session as the USB recorder writes it, for the replay.
            const std::string usbPath = qxfuzz::ScratchFolder() + "/seed.qxusb";
            std::shared_ptr<qxusb::UsbRecordWriter> usb = qxusb::UsbRecordWriter::create(usbPath, nullptr);
            if (!usb)
                continue;
            SScannerDesc desc = MakeScannerRequest();
            // The recorders are nested around the simulator: the USB recorder is outermost, then
            // the one that fills out and wire. One run thus feeds all three records.
            desc.deviceInterface = std::make_shared<RecordingDeviceInterface>(
                qxfuzz::MakeRecordingDevice(std::make_shared<SimDeviceInterface>(sim), out, wire), usb);
            CKelvQX scanner(desc);
            // Zero means the session is open. With a fault that already stops the opening, this
            // combination gives no seeds.
            if (scanner.OpenSession() != 0)
                continue;
            for (const DeviceCommand& command : commands) {
                // The command is written before it runs, because its answers are recorded into the
                // same buffer and have to follow it there.
                qxfuzz::WriteDeviceCommand(out, command);
                qxfuzz::RunDeviceCommand(scanner, command);
            }
            // Closing belongs to the session, so it comes before the recorded bytes are taken.
            scanner.CloseSession();
            usb.reset();
            Put("device_answers", std::string(name) + suffix, out.data());
            Put("sim_wire", std::string(name) + suffix, wire.data());
            Put("usb_replay", std::string(name) + suffix, FileBytes(usbPath));
        }
}

// Shading blobs: the calibration key, then four records of 13 host-order
// words, each followed by its pixels: shading data and reference line of
// the front, an empty back.
void ShadingBlobSeeds() {
    auto word = [](Bytes& b, uint32_t v) {
        const size_t at = b.size();
        b.resize(at + 4);
        std::memcpy(b.data() + at, &v, 4);
    };
    // Appends one header and its pixels. The leading 52 is the header's own size, 13 words of 4
    // bytes. For 16 x 8 in 8-bit colour a row has 48 bytes and the pixels 384; a record of 0 x 0
    // is just the header.
    auto record = [&](Bytes& b, int32_t width, int32_t height, uint32_t bps, uint32_t spp) {
        const uint32_t size = uint32_t(width) * uint32_t(height) * (bps / 8) * spp;
        for (uint32_t w : {52u, 0u, 0u, 0u, uint32_t(width), uint32_t(height),
                           uint32_t(width) * (bps / 8) * spp, size, bps, spp, 0u, 300u, 300u})
            word(b, w);
        for (uint32_t i = 0; i < size; ++i)
            b.push_back(uint8_t(i * 7));
    };
    for (const auto& [name, spp] : {std::pair<const char*, uint32_t>{"gray", 1}, {"colour", 3}}) {
        // The key takes the first 64 bytes and the records follow without gaps. The gray blob is
        // 64 + 180 + 68 + 52 + 52 = 416 bytes long, the colour one 704.
        Bytes blob(64, 0);
        record(blob, 16, 8, 8, spp);
        record(blob, 16, 1, 8, spp);
        record(blob, 0, 0, 8, spp);
        record(blob, 0, 0, 8, spp);
        Put("shading_blob", name, blob);
    }
    // A blob that ends right after the key, where the first record would begin.
    Put("shading_blob", "key_only", Bytes(64, 0));
}

// Pass-through records of an application, with what the simulated scanner
// answers to each, recorded as they cross the transport.
void PassThruSeeds() {
    using qxfuzz::PassThruRecord;
    auto word = [](uint32_t v) {
        Bytes b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    auto words = [](std::initializer_list<uint32_t> values) {
        Bytes b;
        for (uint32_t v : values) {
            const size_t at = b.size();
            b.resize(at + 4);
            std::memcpy(b.data() + at, &v, 4);
        }
        return b;
    };
    // The defaults describe the usual request, with its data in a buffer and 4 command bytes, so
    // the scripts spell out just the exceptions.
    const auto pass = [](TW_UINT32 code, Bytes data, uint8_t payload = qxfuzz::kPayloadBuffer,
                         uint8_t commandBytes = 4) {
        return PassThruRecord{qxfuzz::kRecordPassThru, code, commandBytes, payload, std::move(data)};
    };
    const auto event = [](uint8_t kind) {
        PassThruRecord record;
        record.kind = kind;
        return record;
    };
    const Bytes serial(16, 'S');
    // "service" and "shading" walk through the requests with their usual sizes and payloads.
    // "refused" varies them: 8 command bytes instead of 4, a code used nowhere else here, 8 bytes
    // where "service" gives 16, a null payload, and aborts around an idle event.
    const std::vector<std::pair<const char*, std::vector<PassThruRecord>>> scripts = {
        {"service",
         {pass(kPassThruGetDeviceInfo, Bytes(16)), pass(kPassThruGetMaxScanLength, Bytes(4)),
          pass(kPassThruSetMaxScanLength, word(300000)), pass(kPassThruGetButtonStatus, Bytes(4)),
          pass(kPassThruResetRollerCount, {}), pass(kPassThruResetPadCount, {}),
          pass(kPassThruSetSerialNumber, serial), pass(kPassThruSetScanCounter, words({9000, 90, 9, 0})),
          event(qxfuzz::kRecordDeviceEvent)}},
        {"shading",
         {pass(kPassThruGetShadingData, Bytes(sizeof(TW_HANDLE))),
          pass(kPassThruSetShadingData, Bytes(64, 1), qxfuzz::kPayloadHandle),
          pass(kPassThruSetShadingData, Bytes(sizeof(TW_HANDLE)), qxfuzz::kPayloadNull),
          pass(kPassThruSetShadingData, Bytes(sizeof(TW_HANDLE)))}},
        {"refused",
         {pass(kPassThruGetDeviceInfo, Bytes(16), qxfuzz::kPayloadBuffer, 8), pass(0x12345678, Bytes(4)),
          pass(kPassThruGetDeviceInfo, Bytes(8)),
          pass(kPassThruGetButtonStatus, Bytes(4), qxfuzz::kPayloadNull),
          pass(kPassThruSetScanCounter, words({10, 11, 0, 0})), pass(kPassThruAbortRequest, {}),
          event(qxfuzz::kRecordIdleEvent), pass(kPassThruAbortRequest, {})}},
    };
    const std::vector<std::pair<const char*, const char*>> faults = {
        {"", nullptr}, {"_unplug", "unplug:0x28"}, {"_short", "short,shortdata"}};
    for (const auto& [name, records] : scripts)
        for (const auto& [suffix, list] : faults) {
            const auto sim = SimulatorWithFaults(list);
            if (!sim)
                continue;
            FuzzOutput out, wire;
            // Opening returns no handle, and the records run on whichever source is open. It must
            // therefore be closed before the next combination opens its own.
            if (!qxfuzz::OpenPassThruSource(
                    qxfuzz::MakeRecordingDevice(std::make_shared<SimDeviceInterface>(sim), out, wire)))
                continue;
            for (const PassThruRecord& record : records) {
                // Written first, so that the answers recorded while it runs come right behind it
                // in the seed.
                qxfuzz::WritePassThruRecord(out, record);
                qxfuzz::RunPassThruRecord(record);
            }
            qxfuzz::ClosePassThruSource();
            Put("pass_through", std::string(name) + suffix, out.data());
        }
}

} // namespace

// Takes the corpus folder as its one argument and returns 2 when the count is wrong.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    gRoot = argv[1];
    JpegSeeds();
    ImageFileSeeds();
    LightCurveSeeds();
    CapDataSeeds();
    PreferenceSeeds();
    CapabilitySetSeeds();
    SheetStackSeeds();
    DeviceSeeds();
    ShadingBlobSeeds();
    PassThruSeeds();
    qxfuzz::AppFileSeeds(Put);
    // Put converts to the sink type, so these seeds land in the same folder tree and are counted
    // in the same total.
    qxfuzz::MakeAppSeeds(Put, qxfuzz::ScratchFolder());
    std::printf("%d seeds in %s\n", gWritten, argv[1]);
    return 0;
}
