// The simulated scanner's answers to each command block and data payload.

#include "SimDeviceData.h"
#include "SimState.h"

namespace qxsim {
namespace {

using wire::getBe16;
using wire::getBe24;
using wire::getBe32;

constexpr size_t kWindowHeaderSize = 8;
constexpr size_t kWindowDescriptorSize = 44;
constexpr size_t kScanParameterSize = 16;
constexpr size_t kAdjustDataSize = 40;
constexpr size_t kAdjustSideSize = 20;
constexpr size_t kScanModeSize = 20;
constexpr size_t kPageInfoSize = 16;
constexpr size_t kKeyStatusSize = 8;
constexpr size_t kScannerStatusSize = 8;
constexpr size_t kReservedPageSize = 16;
constexpr uint32_t kMaxMemoryPiece = 0x2000;
constexpr uint8_t kMaxParameterKind = 6;
constexpr uint16_t kMinResolution = 50;
constexpr uint16_t kMaxResolution = 1200;
// Document-ready byte: bit 3 with bit 0 clear means a document in the feeder.
constexpr uint8_t kDocumentReady = 0x08;
constexpr uint8_t kNoDocument = 0x09;

// READ data type codes.
constexpr uint8_t kTypeImage = 0x00;
constexpr uint8_t kTypePageInfo = 0x80;
constexpr uint8_t kTypeKeys = 0x84;
constexpr uint8_t kTypeDocumentReady = 0x8B;
constexpr uint8_t kTypeServicePages = 0x8C;
constexpr uint8_t kTypeReserved = 0x91;
constexpr uint8_t kTypePageFinished = 0xA1;

// The answer has the same size for every qualifier, with big-endian numbers at bytes 4 and 12, and
// is all zero before there is a page. `total` includes both margins: 3450 lines with 100 above and
// 50 below give a page of 3300.
std::array<uint8_t, kPageInfoSize> pageInfo(uint16_t qualifier, const std::optional<FedSheet>& page) {
    std::array<uint8_t, kPageInfoSize> d{};
    if (!page)
        return d;
    if (qualifier == 1) { // lengths above and below the page
        wire::putBe32(d.data() + 4, uint32_t(page->above));
        wire::putBe32(d.data() + 12, uint32_t(page->below));
    } else if (qualifier == 0) { // the sheet's measured length, -1 when not measured
        // The driver adds the two margins to this for the lines it reads, and
        // the page finder takes it as the paper's own length.
        wire::putBe32(d.data() + 12, page->sheet.lengthUnknown
                                         ? 0xFFFFFFFFu
                                         : uint32_t(page->total - page->above - page->below));
    } else { // the page itself, without the margins
        wire::putBe32(d.data() + 12, uint32_t(page->total - page->above - page->below));
    }
    return d;
}

} // namespace

// Decides from the command block alone whether to refuse, accept, send data or wait for a payload,
// which accept() handles later. accept() copies without checking sizes again, so the length tests
// here protect it. Some commands carry their length in byte 4, others in bytes 6 to 8.
Plan SimScanner::State::plan(const std::array<uint8_t, 12>& b) {
    const uint32_t length = getBe24(b.data() + 6);
    switch (b[0]) {
    case op::kTestUnitReady:
        return coverOpen ? refused(sense::kCoverOpen) : accepted();
    case op::kRequestSense: {
        // The answer is built before the sense data are reset, so each failure is reported once
        // and a second request finds the default state.
        const auto data = wire::senseData(sense);
        sense = {};
        return sendData(data, b[4]);
    }
    case op::kInquiry:
        // Bit 0 of byte 1 asks for a vital product data page. Without it the page code must be 0.
        if ((b[1] & 1) == 0 && b[2] == 0)
            return sendData(inquiryData(cfg), b[4]);
        if ((b[1] & 1) != 0 && b[2] == kCapabilityPage)
            return sendData(capabilityPage(cfg), b[4]);
        return refused(sense::kInvalidField);
    case op::kReserveUnit:
    case op::kReleaseUnit:
    case op::kErrorClear: // sense data were cleared when the command arrived
        return accepted();
    case op::kSetWindow:
        // Needs the header and at least one whole descriptor: 52 bytes is the shortest length, 96
        // holds two windows. The first test also keeps the unsigned subtraction in the last one
        // from wrapping.
        if (length < kWindowHeaderSize + kWindowDescriptorSize || length > kMaxPayload ||
            (length - kWindowHeaderSize) % kWindowDescriptorSize != 0)
            return refused(sense::kInvalidField);
        return expectData(length);
    case op::kGetWindow: { // byte 5 names the window, as in SCSI scanners
        if (b[5] > 1)
            return refused(sense::kInvalidField);
        const WindowSetting& w = windows[b[5]];
        // These offsets mirror the ones acceptWindows reads, so a window reads back as it was set.
        // Change both together.
        std::array<uint8_t, kWindowHeaderSize + kWindowDescriptorSize> d{};
        wire::putBe16(d.data() + 6, kWindowDescriptorSize);
        uint8_t* p = d.data() + kWindowHeaderSize;
        p[0] = w.id;
        wire::putBe16(p + 2, w.xResolution);
        wire::putBe16(p + 4, w.yResolution);
        wire::putBe32(p + 6, uint32_t(w.left));
        wire::putBe32(p + 10, uint32_t(w.top));
        wire::putBe32(p + 14, uint32_t(w.width));
        wire::putBe32(p + 18, uint32_t(w.length));
        p[22] = w.brightness;
        p[24] = w.contrast;
        p[25] = w.composition;
        p[26] = w.bitsPerPixel;
        p[29] = 0xA0;
        p[32] = w.extra1;
        p[33] = w.extra2;
        return sendData(d, length);
    }
    case op::kScan:
        // Byte 4 is the payload size, one or two bytes, which accept() hands to armScan. An open
        // cover is refused before any payload is asked for.
        if (b[4] < 1 || b[4] > 2)
            return refused(sense::kInvalidField);
        if (coverOpen)
            return refused(sense::kCoverOpen);
        return expectData(b[4]);
    case op::kRead:
        return planRead(b);
    case op::kSend:
        // The length must match exactly because accept() copies the whole payload into a page of
        // this fixed size.
        if (b[2] != kTypeServicePages || getBe16(b.data() + 4) > 1 || length != kServicePageSize)
            return refused(sense::kInvalidField);
        return expectData(length);
    case op::kDefineScanMode:
        return b[4] == kScanModeSize ? expectData(kScanModeSize) : refused(sense::kInvalidField);
    case op::kSetScanParameter:
        // The bound on the kind keeps accept() within `params`, where the kind is used as an
        // index.
        if (b[2] > kMaxParameterKind || getBe16(b.data() + 4) > 1 || length != kScanParameterSize)
            return refused(sense::kInvalidField);
        return expectData(kScanParameterSize);
    case op::kObjectPosition:
        return objectPosition(b[1]);
    case op::kStopBatch:
        batchStopped = true;
        return accepted();
    case op::kGetScannerStatus: {
        std::array<uint8_t, kScannerStatusSize> d{};
        // Bit 2 is set while a sheet is in the feeder or already loaded, bit 0 while the cover is
        // open, so both together give 0x05.
        d[0] = uint8_t((feeder.empty() && !sheetLoaded ? 0 : 0x04) | (coverOpen ? 0x01 : 0));
        return sendData(d, b[4]);
    }
    case op::kSetAdjustData:
        return length == kAdjustDataSize ? expectData(kAdjustDataSize) : refused(sense::kInvalidField);
    case op::kGetMemory: {
        // The length field could ask for almost 16 MiB, so it is limited before the buffer is
        // allocated.
        if (length > kMaxMemoryPiece)
            return refused(sense::kInvalidField);
        // Memory reads back a pattern that depends on the address only.
        std::vector<uint8_t> d(length);
        const uint32_t address = getBe32(b.data() + 2);
        // Address 0 gives 3, 10, 17 and so on, and a read from address 1 starts with 10.
        // Overlapping pieces therefore agree, and a caller can check how it joins them.
        for (uint32_t i = 0; i < length; ++i)
            d[i] = uint8_t((address + i) * 7 + 3);
        return sendData(d, length);
    }
    default:
        return refused(sense::kInvalidOpcode);
    }
}

// Byte 2 selects the data type and bytes 4 and 5 qualify it. The size the host asked for is passed
// on with each answer.
Plan SimScanner::State::planRead(const std::array<uint8_t, 12>& b) {
    const uint16_t qualifier = getBe16(b.data() + 4);
    const size_t requested = getBe24(b.data() + 6);
    switch (b[2]) {
    case kTypeImage:
        return readImage(requested);
    case kTypePageInfo:
        // pageInfo treats everything except 0 and 1 as the page without margins, so other
        // qualifiers must be stopped here.
        if (qualifier != 0 && qualifier != 1 && qualifier != 4)
            return refused(sense::kInvalidField);
        return sendData(pageInfo(qualifier, lastPage), requested);
    case kTypeKeys: {
        takeButtonFile();
        std::array<uint8_t, kKeyStatusSize> d{};
        // Key 3 together with the stop key gives 0xC0 in byte 0 and 3 in byte 3. All three key
        // states are cleared once they are copied, so a press is reported only once.
        if (key != 0) {
            d[0] |= 0x80;
            d[3] = key;
        }
        d[0] |= stopKey ? 0x40 : 0;
        d[1] |= secondaryKey ? 0x10 : 0;
        key = 0;
        stopKey = secondaryKey = false;
        return sendData(d, requested);
    }
    case kTypeDocumentReady: {
        // An override replaces the computed byte completely. Otherwise a loaded sheet counts as a
        // document even when the feeder behind it is empty.
        const std::array<uint8_t, 1> d{documentReadyOverride.value_or(
            uint8_t(feeder.empty() && !sheetLoaded ? kNoDocument : kDocumentReady))};
        return sendData(d, requested);
    }
    case kTypeServicePages:
        if (qualifier > 1)
            return refused(sense::kInvalidField);
        return sendData(qualifier == 0 ? service : limits, requested);
    case kTypePageFinished: {
        const std::array<uint8_t, 1> d{finishByte()};
        return sendData(d, requested);
    }
    case kTypeReserved:
        return sendData(std::array<uint8_t, kReservedPageSize>{}, requested);
    default:
        return refused(sense::kInvalidField);
    }
}

// Reads every descriptor into `parsed` first and stores them only when all are valid, so a bad
// second window leaves both old settings unchanged.
std::optional<Sense> SimScanner::State::acceptWindows(const std::vector<uint8_t>& payload) {
    // The header states the descriptor size, which must be the one used for stepping below. plan()
    // has asked for at least 52 bytes, so this read stays within such a payload.
    if (getBe16(payload.data() + 6) != kWindowDescriptorSize)
        return sense::kInvalidParameter;
    const int32_t belt = beltWidth();
    std::vector<WindowSetting> parsed;
    for (size_t at = kWindowHeaderSize; at + kWindowDescriptorSize <= payload.size();
         at += kWindowDescriptorSize) {
        const uint8_t* p = payload.data() + at;
        WindowSetting w;
        w.set = true;
        w.id = p[0];
        w.xResolution = getBe16(p + 2);
        w.yResolution = getBe16(p + 4);
        w.left = int32_t(getBe32(p + 6));
        w.top = int32_t(getBe32(p + 10));
        w.width = int32_t(getBe32(p + 14));
        w.length = int32_t(getBe32(p + 18));
        w.brightness = p[22];
        w.contrast = p[24];
        w.composition = p[25];
        w.bitsPerPixel = p[26];
        w.extra1 = p[32];
        w.extra2 = p[33];
        const auto resolutionOk = [](uint16_t r) { return r >= kMinResolution && r <= kMaxResolution; };
        // Computed in 64 bits, since a length up to 2^31 times the resolution would overflow 32. A
        // length of 13200 at 300 dpi gives 3300 lines.
        const int64_t lines = int64_t(w.length) * w.yResolution / 1200;
        // The width is compared with what is left of the belt, because left + width could
        // overflow. On a belt of 10208 with left at 8, a width of 10200 just fits. Fields with the
        // top bit set have become negative and fail the sign tests.
        if (w.id > 1 || !resolutionOk(w.xResolution) || !resolutionOk(w.yResolution) || w.left < 0 ||
            w.width <= 0 || w.width > belt - w.left || w.length <= 0 || lines > 65500 ||
            (w.composition != kCompositionGray && w.composition != kCompositionColour) || w.bitsPerPixel != 8)
            return sense::kInvalidParameter;
        parsed.push_back(w);
    }
    // The ids were checked to be 0 or 1, so they are valid indexes. If two descriptors name the
    // same window the later one wins, and a window not named keeps its setting.
    for (const WindowSetting& w : parsed)
        windows[w.id] = w;
    return std::nullopt;
}

// Takes the payload that plan() asked for with the same command block. An empty result means
// success, otherwise the sense data say why the payload was refused.
std::optional<Sense> SimScanner::State::accept(const std::array<uint8_t, 12>& b,
                                               const std::vector<uint8_t>& payload) {
    switch (b[0]) {
    case op::kSetWindow:
        return acceptWindows(payload);
    case op::kScan:
        return armScan(payload);
    // Qualifier 0 replaces the service page and 1 the limits page, the same choice planRead makes,
    // so a page sent here is what later reads return.
    case op::kSend:
        (getBe16(b.data() + 4) == 0 ? service : limits) = [&] {
            std::array<uint8_t, kServicePageSize> page{};
            std::copy(payload.begin(), payload.end(), page.begin());
            return page;
        }();
        return std::nullopt;
    case op::kSetScanParameter: {
        const uint8_t kind = b[2];
        // Kinds 0 to 6 use the slot of their own number. Only kind 6 keeps the back side apart, in
        // slot 7; for other kinds qualifier 1 writes to the same slot as 0.
        const bool backSide = kind == 6 && getBe16(b.data() + 4) == 1;
        std::copy(payload.begin(), payload.end(), params[backSide ? 7 : kind].begin());
        return std::nullopt;
    }
    case op::kSetAdjustData:
        // Each side is a block of 20 bytes: gains at 0 to 2, offsets at 4 to 6, and big-endian LED
        // values from 8 on. The last LED value of the second side is thus at byte 20 + 8 + 4 = 32.
        for (size_t side = 0; side < 2; ++side) {
            const uint8_t* p = payload.data() + side * kAdjustSideSize;
            AdjustSide& a = adjust[side];
            for (size_t c = 0; c < 3; ++c) {
                a.gain[c] = p[c];
                a.offset[c] = p[4 + c];
                a.led[c] = getBe16(p + 8 + 2 * c);
            }
        }
        return std::nullopt;
    default: // DEFINE SCAN MODE: kept in the record only
        return std::nullopt;
    }
}

} // namespace qxsim
