// The simulated feeder: SCAN arms a calibration or a page scan, READ of image
// data streams the calibration lines or the current sheet, and the paper path
// follows OBJECT POSITION, STOP BATCH and the sheets' own faults.

#include "CalibrationModel.h"
#include "JpegStreamBuilder.h"
#include "SheetRenderer.h"
#include "SimState.h"

namespace qxsim {
namespace {

// Window identifiers of calibration scans: offset (lamps off), measuring, final white.
constexpr uint8_t kCalibrationDark = 0xFF;
constexpr uint8_t kCalibrationLit = 0xFE;
constexpr uint8_t kCalibrationWhite = 0xF3;
constexpr int kJpegQuality = 85;
// With the extended read area the scanner reads on this far past the trailing edge.
constexpr double kTrailingMargin = 472;

bool isCalibrationId(uint8_t id) {
    return id == kCalibrationDark || id == kCalibrationLit || id == kCalibrationWhite;
}

// Rounds down; the 64-bit product keeps a long window from overflowing. A width of 10208 at 300
// dpi gives 10208 * 300 / 1200 = 2552 pixels.
int pixelsAcross(int32_t length1200, uint16_t resolution) {
    return int(int64_t(length1200) * resolution / 1200);
}

} // namespace

// While this bit is clear, startSheet() gives out a single sheet per SCAN.
bool SimScanner::State::continuousFeed() const {
    return (params[2][6] & 0x40) != 0;
}
bool SimScanner::State::extendedReadArea() const {
    return (params[3][6] & 0x10) != 0;
}
// In 1/1200 inch, like the window fields: the default 5104 pixels at 600 dpi give 10208.
int32_t SimScanner::State::beltWidth() const {
    return int32_t(uint64_t(cfg.maxWidthPixels) * 1200 / cfg.baseXResolution);
}

// All ids are checked before any state changes, so a refused SCAN leaves the sheet in the path and
// the earlier scan as they were. ids must not be empty, because the first id decides the kind of
// scan.
std::optional<Sense> SimScanner::State::armScan(const std::vector<uint8_t>& ids) {
    const bool calibrationScan = isCalibrationId(ids[0]);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (isCalibrationId(ids[i]) != calibrationScan)
            return sense::kInvalidParameter;
        if (!calibrationScan && (ids[i] > 1 || (i == 1 && ids[1] == ids[0])))
            return sense::kInvalidParameter;
        // Page ids index the window table directly. Calibration ids lie far outside it, so they go
        // by position: {0xFE, 0xFE} checks windows 0 and 1.
        const uint8_t window = calibrationScan ? uint8_t(i) : ids[i];
        if (!windows[window].set)
            return sense::kSequenceError;
    }
    current.reset(); // a sheet still in the path is ejected
    scanWindows = ids;
    batchStopped = false;
    sheetsThisScan = 0;
    finishPolls = 0;
    if (!calibrationScan) {
        scanKind = ScanKind::Page;
        return std::nullopt;
    }
    scanKind = ScanKind::Calibration;
    const WindowSetting& w = windows[0];
    CalibrationScan scan;
    scan.windows = int(ids.size());
    scan.widthPerSide = pixelsAcross(w.width, w.xResolution);
    scan.lines = pixelsAcross(w.length, w.yResolution);
    scan.components = w.composition == kCompositionColour ? 3 : 1;
    scan.xResolution = w.xResolution;
    scan.lampsOn = ids[0] != kCalibrationDark;
    // The whole image is computed here with the adjust data in force at SCAN; READ then only cuts
    // pieces from it.
    calibration = calibrationImage(scan, adjust);
    calibrationPos = 0;
    return std::nullopt;
}

// Loading takes nothing off the stack: the sheet stays at the front of the feeder until
// startSheet() pops it, so an unload before the first READ loses no sheet.
Plan SimScanner::State::objectPosition(uint8_t where) {
    switch (where) {
    case 1: // load the next sheet to the feed position
        if (coverOpen)
            return refused(sense::kCoverOpen);
        if (pathBlocked)
            return refused(blockedSense);
        if (batchStopped || (feeder.empty() && !sheetLoaded))
            return refused(sense::kNoPaper);
        sheetLoaded = true;
        return accepted();
    case 0: // unload: eject whatever is in the path
    case 4: // clear the paper path
        current.reset();
        sheetLoaded = false;
        pathBlocked = false;
        return accepted();
    default:
        return refused(sense::kInvalidField);
    }
}

// Called by readImage() when no sheet is in the path. The order of the checks decides which sense
// wins when several apply, and current is set only on success.
std::optional<Sense> SimScanner::State::startSheet() {
    if (coverOpen)
        return sense::kCoverOpen;
    if (pathBlocked)
        return blockedSense;
    if (!continuousFeed() && sheetsThisScan > 0)
        return sense::kSequenceError; // one sheet per SCAN
    if (batchStopped || feeder.empty())
        return sense::kNoPaper;
    // The sheet leaves the feeder and is counted before its faults are looked at, so a skewed
    // sheet is used up too.
    FedSheet f;
    f.sheet = feeder.front();
    feeder.pop_front();
    sheetLoaded = false;
    ++fed;
    // Bytes 4 to 7 of the service page hold a big-endian sheet counter that the host can see grow.
    wire::putBe32(service.data() + 4, wire::getBe32(service.data() + 4) + 1);
    if (nextSheetFault) {
        f.sheet.fault = *nextSheetFault;
        nextSheetFault.reset();
    }
    if (f.sheet.fault == SheetFault::Skew) {
        pathBlocked = true;
        blockedSense = sense::kSkew;
        return sense::kSkew;
    }
    if (auto err = buildPage(f))
        return err;
    // The first half of the stream is still delivered; a stream of 90001 bytes gets faultAt 45000.
    if (f.sheet.fault == SheetFault::PaperJam || f.sheet.fault == SheetFault::CoverOpen)
        f.faultAt = f.stream.size() / 2;
    current = std::move(f);
    return std::nullopt;
}

// Renders and compresses the complete sheet before its first byte is read. Both sides use the
// window of the first scan id.
std::optional<Sense> SimScanner::State::buildPage(FedSheet& f) {
    const WindowSetting& w = windows[scanWindows[0]];
    const bool duplex = scanWindows.size() == 2;
    // In a two-sided scan one sensor sees the sheet later than the other.
    int32_t frontDelay = 0, backDelay = 0;
    if (duplex) {
        // The sign picks the late side: negative delays the front, positive the back. An offset of
        // 2540 micrometres gives 2540 * 1200 / 25400 = 120 units for the back and 0 for the front.
        const int32_t offsetUm = int32_t(wire::getBe32(service.data()));
        const int32_t delay = int32_t(int64_t(offsetUm < 0 ? -int64_t(offsetUm) : offsetUm) * 1200 / 25400);
        (offsetUm < 0 ? frontDelay : backDelay) = delay;
    }
    const SheetExtent extent = sheetExtent(f.sheet);
    // The paper span runs from the top edge at the earlier sensor to the bottom edge at the later
    // one, so neither side is cut.
    const double paperTop = extent.top + std::min(frontDelay, backDelay);
    const double paperBottom = extent.bottom + std::max(frontDelay, backDelay);

    int lines = pixelsAcross(w.length, w.yResolution);
    if (extendedReadArea()) {
        // The window still caps the length. With top 0, length 20400 and the paper ending at
        // 13200, the end is 13672, or 3418 lines at 300 dpi. At least one line remains even if the
        // paper ends above the window.
        const double end = std::min<double>(w.top + w.length, paperBottom + kTrailingMargin);
        lines = std::max(1, int((end - w.top) * w.yResolution / 1200));
    }
    // Taken from the line count, not the window, so the margins fit the image really sent. In the
    // example above total is 13672 and below is 472.
    f.total = int32_t(int64_t(lines) * 1200 / w.yResolution);
    f.above = int32_t(std::clamp<double>(paperTop - w.top, 0, f.total));
    f.below = int32_t(std::clamp<double>(w.top + f.total - paperBottom, 0, f.total - f.above));

    RenderArea area;
    area.width = pixelsAcross(w.width, w.xResolution);
    area.lines = lines;
    area.components = w.composition == kCompositionColour ? 3 : 1;
    area.xResolution = w.xResolution;
    area.yResolution = w.yResolution;
    area.left = w.left;
    area.top = w.top;
    area.beltWidth = beltWidth();
    area.brightness = w.brightness;
    area.contrast = w.contrast;

    auto side = [&](bool back, int32_t delay) {
        area.delay = delay;
        return renderSide(f.sheet, back, area);
    };
    // SidePixels only points into the vector, so the rendered sides are kept in named locals until
    // the JPEG is built.
    auto describe = [&](const std::vector<uint8_t>& pixels) {
        SidePixels p;
        p.pixels = pixels.data();
        p.width = area.width;
        p.height = area.lines;
        p.components = area.components;
        p.dpi = w.xResolution;
        return p;
    };
    if (duplex) {
        const std::vector<uint8_t> front = side(false, frontDelay), back = side(true, backDelay);
        f.stream = buildDuplexJpeg(describe(front), describe(back), kJpegQuality);
    } else {
        const std::vector<uint8_t> pixels = side(scanWindows[0] == 1, 0);
        f.stream = buildSimplexJpeg(describe(pixels), kJpegQuality, 0);
    }
    // An empty stream would otherwise look to readImage() like a sheet already read to its end.
    if (f.stream.empty())
        return sense::kHardwareError;
    return std::nullopt;
}

// Needs a sheet in current. Moving out of the optional leaves it engaged, so reset() is what lets
// the next READ start another sheet.
void SimScanner::State::finishSheet() {
    FedSheet done = std::move(*current);
    current.reset();
    done.stream.clear();
    done.stream.shrink_to_fit();
    lastPage = std::move(done);
    ++sheetsThisScan;
    finishPolls = cfg.pageFinishPolls;
}

// With pageFinishPolls at 2 the answers after a sheet are 0, 0, 1. Polls made while a sheet is
// still being read use none of them up.
uint8_t SimScanner::State::finishByte() {
    if (current)
        return 0;
    if (finishPolls > 0) {
        --finishPolls;
        return 0;
    }
    return 1;
}

// The end is reported by a READ of its own: 100000 bytes read in requests of 65536 give 65536,
// then 34464, then page complete.
Plan SimScanner::State::readImage(size_t requested) {
    auto chunk = [&](const std::vector<uint8_t>& data, size_t& pos, size_t end) {
        size_t n = std::min(requested, end - pos);
        if (cfg.readChunkLimit > 0)
            n = std::min(n, cfg.readChunkLimit);
        Plan p;
        p.announced = uint32_t(n);
        p.in.assign(data.begin() + std::ptrdiff_t(pos), data.begin() + std::ptrdiff_t(pos + n));
        pos += n;
        return p;
    };
    switch (scanKind) {
    case ScanKind::None:
        return refused(sense::kSequenceError);
    case ScanKind::Calibration:
        if (calibrationPos >= calibration.size())
            return refused(sense::kPageComplete);
        return chunk(calibration, calibrationPos, calibration.size());
    case ScanKind::Page:
        break;
    }
    if (!current)
        if (auto err = startSheet())
            return refused(*err);
    FedSheet& f = *current;
    if (f.pos >= f.faultAt) {
        current.reset();
        if (f.sheet.fault == SheetFault::CoverOpen) {
            // Opening the cover drops the sheet half read; the path is free
            // once the cover is closed again.
            coverOpen = true;
            return refused(sense::kCoverOpen);
        }
        pathBlocked = true;
        blockedSense = sense::kPaperJam;
        return refused(sense::kPaperJam);
    }
    if (f.pos >= f.stream.size()) {
        // Noted before finishSheet() empties current, which f refers to. A double feed delivers
        // its full image and differs only in this last sense.
        const bool doubleFeed = f.sheet.fault == SheetFault::DoubleFeed;
        finishSheet();
        return refused(doubleFeed ? sense::kDoubleFeed : sense::kPageComplete);
    }
    return chunk(f.stream, f.pos, std::min(f.stream.size(), f.faultAt));
}

} // namespace qxsim
