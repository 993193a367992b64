// The calibration run before a scan: short scans of the white reference until the
// library has settled the front end's registers, the reference lines and shading
// data kept for reuse, and the blob in which an application keeps them.
#include <cstring>

#include "CKelvQX.h"
#include "DeviceError.h"
#include "PageRecords.h"
#include "foundation/ByteOrder.h"
#include "frame/ImageInfoRecord.h"
#include "pipeline/RastoQXT72.h"

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;
using namespace qx::bytes;

namespace {

// CalibrationReusable counts this limit in, so a calibration aged exactly 300 seconds is still
// reused.
constexpr double kReuseSeconds = 300;
constexpr uint32_t kCalibrationLines = 8;
// Divided by the Y resolution this gives the window length: at 300 dpi 9600 / 300 = 32 units of
// 1/1200 inch, and 32 × 300 / 1200 = 8 lines, the kCalibrationLines that the image is made for.
constexpr int32_t kCalibrationLength = 9600; // eight lines at any resolution, in 1/1200 inch units × dpi
constexpr uint8_t kToneFurtherByte = 9;
// The library settles within a handful of scans; one that never does ends the run.
constexpr uint32_t kMaxCalibrationScans = 32;
// The last field, the 8-byte time at offset 56, ends exactly here. The same 64 bytes head the
// blob, so a change of layout also changes what stored blobs mean.
constexpr size_t kKeySize = 64;

// Byte offsets within the key. The time must stay last, because CalibrationReusable compares just
// the bytes before it. Left and width are 4-byte floats in 8-byte slots, which leaves gaps that
// FillKey zeroes.
enum KeyOffset : size_t {
    kKeyPrescan = 0,
    kKeyWindows = 4,
    kKeyXResolution = 8,
    kKeyYResolution = 12,
    kKeyLeft = 16,
    kKeyWidth = 24,
    kKeyColorMode = 32,
    kKeyDropoutFront = 36,
    kKeyDropoutBack = 40,
    kKeyEmphasisFront = 44,
    kKeyEmphasisBack = 48,
    kKeyReserved = 52,
    kKeyTime = 56,
};

// Host-order fields of the key and the blob.
void PutU32(uint8_t* at, uint32_t v) {
    std::memcpy(at, &v, sizeof v);
}
void PutFloat(uint8_t* at, float v) {
    std::memcpy(at, &v, sizeof v);
}
void PutDouble(uint8_t* at, double v) {
    std::memcpy(at, &v, sizeof v);
}
// Copying through memcpy keeps the read valid at any alignment.
double GetDouble(const uint8_t* at) {
    double v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Writes the scan settings that a calibration depends on, plus the time, in one fixed layout. A
// setting that starts to influence calibration must be added here, or a calibration made under
// another value of it would be reused.
void FillKey(uint8_t (&key)[kKeySize], const tagScanParam& p, uint32_t windows, double time) {
    // The gaps between fields take part in the memcmp of CalibrationReusable, so they must not
    // hold leftover stack bytes.
    std::memset(key, 0, sizeof key);
    key[kKeyPrescan] = p.prescanScan;
    PutU32(key + kKeyWindows, windows);
    PutU32(key + kKeyXResolution, static_cast<uint32_t>(p.scanXResolution));
    PutU32(key + kKeyYResolution, static_cast<uint32_t>(p.scanYResolution));
    PutFloat(key + kKeyLeft, p.left);
    PutFloat(key + kKeyWidth, p.width);
    PutU32(key + kKeyColorMode, static_cast<uint32_t>(p.scanColorMode));
    PutU32(key + kKeyDropoutFront, static_cast<uint32_t>(p.dropoutFront));
    PutU32(key + kKeyDropoutBack, static_cast<uint32_t>(p.dropoutBack));
    PutU32(key + kKeyEmphasisFront, static_cast<uint32_t>(p.emphasisFront));
    PutU32(key + kKeyEmphasisBack, static_cast<uint32_t>(p.emphasisBack));
    key[kKeyReserved] = p.reserved;
    PutDouble(key + kKeyTime, time);
}

} // namespace

// Chooses the lamp for one side. Colour scans use all lights whatever the other settings say;
// otherwise emphasis goes before dropout. Emphasis 2 gives 5, dropout 2 without emphasis gives 2,
// and values outside 1 to 3 count as not set.
int32_t CalibrationLightSource(const tagScanParam& p, bool back) {
    if (p.scanColorMode == 2) {
        return kLightAll;
    }
    const int32_t emphasis = back ? p.emphasisBack : p.emphasisFront;
    const int32_t dropout = back ? p.dropoutBack : p.dropoutFront;
    if (emphasis >= 1 && emphasis <= 3) {
        return emphasis + 3;
    }
    if (dropout >= 1 && dropout <= 3) {
        return dropout;
    }
    return kLightAll;
}

namespace {

// Turns the library's register block into the record that ExecSetAdjustData sends. The reserved
// bytes are carried across too, so the scanner receives what the library put there.
SAdjustInfo ToWire(const tagADJUSTBLOCK& b) {
    SAdjustInfo a;
    std::memcpy(a.gain, b.Gain1, 3);
    a.spare0 = b.Reserved1;
    std::memcpy(a.offset, b.Offset1, 3);
    a.spare1 = b.Reserved2;
    a.led[0] = b.RedLED;
    a.led[1] = b.GreenLED;
    a.led[2] = b.BlueLED;
    a.spare2[0] = b.Reserved3;
    a.spare2[1] = b.Reserved4;
    a.spare2[2] = b.Reserved5;
    return a;
}

} // namespace

// With the slots empty CalibrationReusable answers false, so the next AdjustLight runs a full
// calibration whatever the key holds.
void CKelvQX::DeleteShading() {
    for (auto& image : shading) {
        image.reset();
    }
}

// A calibration is reusable when all four images exist, the settings match byte for byte and the
// age is within the limit. The floats are compared as bits, so 0.0 and -0.0 differ, which merely
// costs another calibration.
bool CKelvQX::CalibrationReusable(uint32_t windows) const {
    for (const auto& image : shading) {
        if (image == nullptr) {
            return false;
        }
    }
    uint8_t now[kKeySize];
    // The time passed here is irrelevant, as the comparison stops at kKeyTime.
    FillKey(now, scanParam, windows, 0);
    // A calibration time in the future (a restored blob, a clock set back) counts as expired.
    const double age = AbsoluteNow() - GetDouble(calibrationKey + kKeyTime);
    // A NaN time from a restored blob fails both age tests and so also counts as expired.
    return age >= 0 && age <= kReuseSeconds && std::memcmp(now, calibrationKey, kKeyTime) == 0;
}

// The age counts from this call, made at the end of a successful run, not from the first
// calibration scan.
void CKelvQX::StoreCalibrationKey(uint32_t windows) {
    FillKey(calibrationKey, scanParam, windows, AbsoluteNow());
}

// Returns 0 at once if the kept calibration still fits. Otherwise the library calls must run in
// this order on one info record: AdjustLightFirst, the scans with AdjustLightNext and
// AdjustLightLast, then AdjustLightFix for each scanned side.
uint32_t CKelvQX::AdjustLight() {
    const tagScanParam& p = scanParam;
    // A folded large sheet needs both sides even when the sides setting is not 2.
    const uint32_t windows = p.sides == 2 || p.foldLargeSize != 0 ? 2 : 1;
    if (CalibrationReusable(windows)) {
        return 0;
    }
    // Dropped before the first library call, so that a failure there cannot leave old images
    // beside a new attempt.
    DeleteShading();

    tagADJUSTINFO info{};
    info.ulSize = kAdjustInfoSize;
    info.bDuplex = windows == 2;
    info.lXResolution = p.scanXResolution;
    info.ScanMode = p.scanColorMode == 2 ? kScanModeColor : kScanModeGray;
    info.FrontLightSorce = CalibrationLightSource(p, false);
    info.BackLightSorce = CalibrationLightSource(p, true);
    if (AdjustLightFirst(&info, static_cast<int32_t>(adjustMode)) != 0) {
        return DeviceError::kCalibrationFailed;
    }
    // Fills the odd slots with reference lines and makes empty images in the even ones.
    // AdjustLightFix then turns slot 1 into shading data in slot 0, and slot 3 into slot 2 for the
    // back.
    uint32_t code = RunCalibrationScans(windows, info);
    // The library takes the settled record along; no light-curve block is given.
    if (code == 0 && AdjustLightFix(*shading[1], *shading[0], &info, kSideFront, nullptr, 0) != 0) {
        code = DeviceError::kCalibrationFailed;
    }
    if (code == 0 && windows == 2 &&
        AdjustLightFix(*shading[3], *shading[2], &info, kSideBack, nullptr, 0) != 0) {
        code = DeviceError::kCalibrationFailed;
    }
    if (code != 0) {
        DeleteShading(); // a failed calibration keeps nothing
        return code;
    }
    // Stored last, so the key describes a calibration that went through every step.
    StoreCalibrationKey(windows);
    return 0;
}

// Each pass sends the registers, windows and parameters, scans, reads the lines, unloads, and
// hands the image to the library. Success takes at least two passes, one to settle and one for the
// final white, and leaves all four shading slots non-null, even for one side.
uint32_t CKelvQX::RunCalibrationScans(uint32_t windows, tagADJUSTINFO& info) {
    const tagScanParam& p = scanParam;
    const bool colourScan = p.scanColorMode == 2;
    const bool hardwareTone = UsesHardwareTone(p);
    // Exchanges a stall or check condition for the decoded sense. If that decodes to 0 the command
    // has still failed, so an I/O error is returned instead of a false success.
    auto recovered = [&](uint32_t code) {
        if (DeviceError::NeedsSense(code)) {
            code = ApplyRecovery(code);
            return code == 0 ? DeviceError::kIOError : code;
        }
        return code;
    };
    bool finishing = false;
    for (uint32_t scan = 1; scan <= kMaxCalibrationScans; ++scan) {
        // The registers go out anew before each scan, because AdjustLightNext receives info by
        // pointer and may have adjusted them after the previous one.
        uint32_t code = ExecSetAdjustData(ToWire(info.FrontAdjustInfo), ToWire(info.BackAdjustInfo));
        // The second to fifth scans measure every colour.
        const bool colourComposition = colourScan || (scan >= 2 && scan <= 5);
        // From here each step runs only while code is 0, so the first failure skips the rest and
        // reaches the single check after ExecScan.
        for (uint8_t id = 0; code == 0 && id < windows; ++id) {
            const SScanWindow w =
                MakeWindow(id, 0, kCalibrationLength / p.scanYResolution, hardwareTone, colourComposition);
            code = ExecSetWindow(w);
        }
        if (code == 0) {
            SScanParameter feed;
            feed.kind = 2;
            feed.flags[1] = p.continuousFeed;
            code = ExecSetScanParameter(feed, 0);
        }
        if (code == 0) {
            SScanParameter area;
            area.kind = 3;
            code = ExecSetScanParameter(area, 0);
        }
        // Both sides are sent even when one window is scanned. Dropout and emphasis are filled in
        // just for scans that measure a single colour.
        for (uint16_t side = 0; code == 0 && side < 2; ++side) {
            SScanParameter colour;
            colour.kind = 6;
            if (!colourComposition) {
                colour.flags[0] = static_cast<uint8_t>(side == 0 ? p.dropoutFront : p.dropoutBack);
                colour.flags[1] = static_cast<uint8_t>(side == 0 ? p.emphasisFront : p.emphasisBack);
            }
            colour.flags[2] = colour.flags[3] = kToneFurtherByte;
            code = ExecSetScanParameter(colour, side);
        }
        if (code == 0) {
            code = ExecScan(windows, info.ScanInfo);
        }
        if (code != 0) {
            return recovered(code);
        }

        // The 64-bit product avoids overflow. Dividing before multiplying by windows gives both
        // sides the same whole number of pixels: a maxWidth of 10200 at 300 dpi gives 2550,
        // doubled to 5100 for two windows.
        const int32_t width =
            static_cast<int32_t>(static_cast<int64_t>(maxWidth) * p.scanXResolution / 1200 * windows);
        // Made afresh each time, since the channel count can change between scans: a gray
        // calibration uses one channel in scan 1, three in scans 2 to 5 and one again from scan 6.
        CImg image;
        if (!image.createImg(width, kCalibrationLines, 8, colourComposition ? 3 : 1, 0, p.scanXResolution,
                             p.scanYResolution)) {
            return 3;
        }
        if (image.isNull()) {
            return 2;
        }
        Kdi::tagIMAGEINFO* rec = image;
        uint32_t got = 0;
        // ExecRead lowers length to what it delivered, so the loop advances by that amount and
        // asks for the remainder until the image is full.
        while (got < rec->tImageSize) {
            uint32_t length = rec->tImageSize - got;
            code = ExecRead(length, rec->pImg + got, kReadImage);
            if (code != 0) {
                // The scanner ends the lines with "no sense": what came is what there is.
                code = DeviceError::NeedsSense(code) ? ApplyRecovery(code) : code;
                break;
            }
            // An empty read without an error also ends the lines; going on could loop forever.
            if (length == 0) {
                break;
            }
            got += length;
        }
        // The recovered lambda is not used for reads, because here a sense of 0 is a normal end
        // and not a failure.
        if (code != 0) {
            return code;
        }
        // The unload comes after the data has been read and before the next pass sets up another
        // scan.
        code = ExecObjectPosition(kPositionUnload);
        if (code != 0) {
            return recovered(code);
        }
        // If bFinish is set after scan 3, scan 4 goes to AdjustLightLast. The flag must therefore
        // come by scan 31: set after scan 32, no pass is left and the run fails.
        if (!finishing) {
            if (AdjustLightNext(image, &info) != 0) {
                return DeviceError::kCalibrationFailed;
            }
            finishing = info.bFinish != 0; // one more scan, of the settled white
            continue;
        }
        // All four slots get an image, so the non-null test in CalibrationReusable also passes for
        // one-sided runs, where slot 2 stays empty.
        for (auto& s : shading) {
            s = std::make_unique<CImg>();
        }
        if (AdjustLightLast(*shading[1], *shading[3], image, &info) != 0) {
            return DeviceError::kCalibrationFailed;
        }
        return 0;
    }
    return DeviceError::kCalibrationFailed;
}

// The blob is the 64-byte key, then for each of the four images a record and its pixels. It is
// left empty if any image is missing.
void CKelvQX::GetShadingData(SShadingBlob* blob) const {
    if (blob == nullptr) {
        return;
    }
    blob->bytes.clear();
    for (const auto& image : shading) {
        if (image == nullptr) {
            return;
        }
    }
    // The key carries its time along, so a restored calibration expires as it would have without
    // the detour.
    blob->bytes.assign(calibrationKey, calibrationKey + kKeySize);
    for (const auto& image : shading) {
        const Kdi::tagIMAGEINFO* info = *image;
        uint8_t record[kImageInfoRecordBytes];
        encodeImageInfo(*info, record);
        blob->bytes.insert(blob->bytes.end(), record, record + kImageInfoRecordBytes);
        if (info->pImg != nullptr) {
            blob->bytes.insert(blob->bytes.end(), info->pImg, info->pImg + info->tImageSize);
        }
    }
}

// Takes the blob entirely or not at all: the images are built locally, and any refusal returns
// with the present calibration and key untouched.
void CKelvQX::SetShadingData(const SShadingBlob* blob) {
    if (blob == nullptr || blob->bytes.empty()) {
        return;
    }
    const std::vector<uint8_t>& b = blob->bytes;
    if (b.size() < kKeySize) {
        return;
    }
    std::unique_ptr<CImg> images[4];
    // Every advance of this offset follows a check that the bytes are there, so b.size() - at
    // cannot wrap below zero.
    size_t at = kKeySize;
    for (int i = 0; i < 4; ++i) {
        if (b.size() - at < kImageInfoRecordBytes) {
            return;
        }
        const Kdi::tagIMAGEINFO record = decodeImageInfo(b.data() + at);
        at += kImageInfoRecordBytes;
        if (b.size() - at < record.tImageSize) {
            return;
        }
        // Also made for an empty record, since a null slot would make the whole calibration
        // unusable.
        images[i] = std::make_unique<CImg>();
        const bool referenceLine = i % 2 == 1;
        // Slot 3, the back reference, may be empty too if its width is 0, as after a one-sided
        // run; slot 1 must have pixels.
        if (record.tImageSize == 0) {
            // Only shading data may be empty; a reference line that is not one row is refused.
            if (referenceLine && (i == 1 || record.lWidth != 0)) {
                return;
            }
            continue;
        }
        // checkInfo holds the record to its own sizes; the platen colour reads one row.
        if (record.ulSize != Kdi::kImageInfoSize || !CImg::checkInfo(record) ||
            (referenceLine && record.lHeight != 1)) {
            return;
        }
        if (!images[i]->createImg(record) || images[i]->isNull()) {
            return; // what was made so far goes with `images`
        }
        std::memcpy(static_cast<Kdi::tagIMAGEINFO*>(*images[i])->pImg, b.data() + at, record.tImageSize);
        at += record.tImageSize;
    }
    // Nothing from here on can refuse the blob, so key and images change together.
    std::memcpy(calibrationKey, b.data(), kKeySize);
    for (int i = 0; i < 4; ++i) {
        shading[i] = std::move(images[i]);
    }
}
