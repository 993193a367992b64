// Paper and scan size: the shipped paper table, the user's custom papers,
// and the size of the image that a scan with the current values gives.
#include "AccessFunctions.h"
#include "BundleResources.h"
#include "GeneralCapabilities.h"
#include "KdiCapabilities.h"
#include "KelvQXDS.h"
#include "NameSlot.h"
#include "foundation/PropertyList.h"

#include <algorithm>
#include <cmath>

namespace qxds {

using qx::foundation::ArrayRef;
using qx::foundation::DictionaryRef;
using qx::foundation::Value;

namespace {

// The shipped table is small; anything larger is not ours.
constexpr size_t kMaxPaperTableBytes = 1u << 20;
// No paper is longer than a few metres (in 1/1200 inch).
constexpr double kLongestPaper = 1200.0 * 1000.0;
constexpr float kMillimetresPerInch = 25.4f;
// The smallest image is 64 pixels wide and long.
constexpr float kMinimumPixels = 64.0f;

// A paper side from a file: a number, not negative, and of a sane size.
std::optional<float> PaperSide(const Value& value) {
    // A value of another kind, such as the string "10200", gives no side at all instead of being
    // read as 0.
    if (!(value.isInteger() || value.isReal()))
        return std::nullopt;
    const double side = value.doubleValue();
    // The finite test is needed because NaN compares false with both limits and would pass. Zero
    // is accepted.
    if (!std::isfinite(side) || side < 0.0 || side > kLongestPaper)
        return std::nullopt;
    // Whole numbers up to the limit of 1,200,000 are below 2^24, so the step down to float loses
    // nothing of them.
    return static_cast<float>(side);
}

// Both sides are in 1/1200 inch and have passed PaperSide.
struct SPaper {
    float width;
    float height;
};

// One bad side drops the whole entry. The shipped and the custom papers both go through here, so a
// damaged row is passed over in either list.
std::optional<SPaper> PaperOf(const DictionaryRef& entry) {
    const auto width = PaperSide(qx::foundation::lookup(entry, "Width"));
    const auto height = PaperSide(qx::foundation::lookup(entry, "Height"));
    if (!width || !height)
        return std::nullopt;
    return SPaper{*width, *height};
}

} // namespace

// The result is an array on every path: empty when the resource is missing, cannot be read or has
// no array at its root. Rows are rebuilt with the four known keys, so other keys of the file do
// not reach the paper dictionary.
ArrayRef CKelvQXDS::LoadPaperTable() {
    ArrayRef papers = qx::foundation::makeArray();
    const std::string path = BundleResourcePath("QXPaperSize", "plist");
    if (path.empty())
        return papers;
    qx::foundation::PropertyListFile file =
        qx::foundation::ReadPropertyListFile(path, {.maxBytes = kMaxPaperTableBytes});
    const ArrayRef rows = file.list ? file.list->Root().array() : nullptr;
    if (!rows)
        return papers;
    for (const Value& row : *rows) {
        const DictionaryRef entry = row.dictionary();
        const Value id = qx::foundation::lookup(entry, "ID");
        const std::optional<SPaper> paper = PaperOf(entry);
        // One bad row is skipped and the rest of the table is kept. The later searches compare the
        // ID as an integer, so a row without one could not be found properly.
        if (!id.isInteger() || !paper)
            continue;
        qx::foundation::DictionaryRef kept = qx::foundation::makeDictionary(
            {{"ID", id.intValue()}, {"Width", double{paper->width}}, {"Height", double{paper->height}}});
        // The key of the paper's title in the window's string table.
        if (const Value name = qx::foundation::lookup(entry, "Name"); name.isString())
            (*kept)["Name"] = name;
        papers->emplace_back(kept);
    }
    return papers;
}

// The four values are written as given, in 1/1200 inch, without a test against the paper; the
// caller has to pass an area that fits.
void CKelvQXDS::SetScanArea(float x, float y, float width, float height) {
    CCapPool* pool = mCapPool.get();
    SetCapFloatValue(pool, CCAP_KDIM_SCANAREA_X, x);
    SetCapFloatValue(pool, CCAP_KDIM_SCANAREA_Y, y);
    SetCapFloatValue(pool, CCAP_KDIM_SCANAREA_WIDTH, width);
    SetCapFloatValue(pool, CCAP_KDIM_SCANAREA_HEIGHT, height);
}

// The maximum and the custom paper are known without a row in the table. Other ids need a row in
// the shipped list; its sizes are not looked at here.
bool CKelvQXDS::IsKnownPaper(int32_t id) const {
    if (id == kPaperMaximum || id == kPaperCustom)
        return true;
    if (const ArrayRef papers = qx::foundation::lookup(mPaperDictionary, "OriginalPapers").array())
        for (const Value& row : *papers)
            if (qx::foundation::lookup(row.dictionary(), "ID").intValue() == id)
                return true;
    return false;
}

// Needs a valid pointer. Besides reading, it can write: a custom paper that is not found resets
// the paper capability and the scan area.
void CKelvQXDS::GetCurrentPaperSize(tagKSize* size) {
    CCapPool* pool = mCapPool.get();
    const int32_t id = GetCapSIntValue(pool, CCAP_KDIM_PAPERSIZE);
    // The scanner's full size is the starting value, so it stands wherever no paper is found
    // below. It is also the limit that a custom paper is held against.
    size->width = GetCapFloatValue(pool, ICAP_PHYSICALWIDTH);
    size->height = GetCapFloatValue(pool, ICAP_PHYSICALHEIGHT);

    if (id >= 0) {
        // The last entry of the id wins.
        if (const ArrayRef papers = qx::foundation::lookup(mPaperDictionary, "OriginalPapers").array())
            for (const Value& row : *papers) {
                const DictionaryRef entry = row.dictionary();
                const std::optional<SPaper> paper = PaperOf(entry);
                if (paper && qx::foundation::lookup(entry, "ID").intValue() == id) {
                    size->width = paper->width;
                    size->height = paper->height;
                }
            }
        return;
    }
    // With page size detection on, or for other negative ids, the full scanner size is the answer.
    if (id != kPaperCustom || GetCapUIntValue(pool, CCAP_KDI_DETECTPAGESIZE) != 0)
        return;

    uint8_t slot[kNameSlotSize] = {};
    GetCapStrValue(pool, CCAP_KDIM_CUSTOMPAGESIZENAME, slot);
    const std::string name = NameFromSlot(slot);
    if (const ArrayRef papers = qx::foundation::lookup(mPaperDictionary, "CustomPapers").array())
        for (const Value& row : *papers) {
            const DictionaryRef entry = row.dictionary();
            const Value entryName = qx::foundation::lookup(entry, "Name");
            const std::optional<SPaper> paper = PaperOf(entry);
            // The null test has to come before the name is read. Here the first match that fits
            // wins: on a scanner 10200 wide, a paper 10800 wide is passed over even if its name is
            // right.
            if (entryName.string() != nullptr && *entryName.string() == name && paper &&
                paper->width <= size->width && paper->height <= size->height) {
                size->width = paper->width;
                size->height = paper->height;
                return;
            }
        }
    // No custom paper of that name fits the scanner: back to the default paper.
    ResetCapValue(pool, CCAP_KDIM_PAPERSIZE);
    // The test ends the recursion: the second call has another id and cannot get here again. If
    // the default is the custom paper too, the scanner's size is kept.
    if (GetCapSIntValue(pool, CCAP_KDIM_PAPERSIZE) != kPaperCustom)
        GetCurrentPaperSize(size);
    // The stored area belonged to the paper just given up, so it is replaced by the whole of the
    // new one.
    SetScanArea(0, 0, size->width, size->height);
}

// Gives one of three sizes: the measured page, the stored area without a margin, or the area with
// its margin clipped to the scanner's width. Without a pool the caller's size stays untouched.
void CKelvQXDS::GetScanSize(tagKSize* size, bool measured) {
    if (size == nullptr || !mCapPool)
        return;
    CCapPool* pool = mCapPool.get();
    auto on = [pool](TW_UINT16 id) { return GetCapUIntValue(pool, id) != 0; };

    // PrepareScan clears the measured size and ScanPage fills it in, so this answer has a meaning
    // after a page is read.
    if (measured &&
        (on(CCAP_KDI_DETECTPAGESIZE) || on(CCAP_KDI_RECOGNIZE_DIRECTION) || on(CCAP_KDI_AUTORESOLUTION))) {
        size->width = mMeasuredWidth;
        size->height = mMeasuredHeight;
        return;
    }

    tagKSize paper{};
    GetCurrentPaperSize(&paper);
    if (on(CCAP_KDI_DESKEW) || on(ICAP_AUTOMATICDESKEW) || on(CCAP_KDI_DETECTPAGESIZE) ||
        on(CCAP_KDI_FOLDLARGESIZE)) {
        // The qualified name calls the base version; a plain call would enter this method again.
        CDataSource::GetScanSize(size, measured);
        // An area never set reads as empty: the whole paper is read.
        if (size->width <= 0.0f || size->height <= 0.0f || size->width > paper.width ||
            size->height > paper.height) {
            SetCapFloatValue(pool, CCAP_KDIM_SCANAREA_WIDTH, paper.width);
            SetCapFloatValue(pool, CCAP_KDIM_SCANAREA_HEIGHT, paper.height);
            *size = paper;
        }
        return;
    }

    // The area with the margin around it, on a paper that runs centred.
    const float physicalWidth = GetCapFloatValue(pool, ICAP_PHYSICALWIDTH);
    // Millimetres become length units: at 1200 units per inch, 3 mm is about 141.7.
    const float margin = static_cast<float>(GetCapSIntValue(pool, CCAP_KDI_MARGINLENGTH)) *
                         kLengthUnitsPerInch / kMillimetresPerInch;
    const float xResolution = GetCapFloatValue(pool, ICAP_XRESOLUTION);
    // At 300 dpi and 1200 units per inch, 64 pixels are 256 units. A resolution of 0 gives no
    // minimum instead of a division by zero.
    const float minimum = xResolution > 0.0f ? kMinimumPixels * kLengthUnitsPerInch / xResolution : 0.0f;
    float x = GetCapFloatValue(pool, CCAP_KDIM_SCANAREA_X);
    float y = GetCapFloatValue(pool, CCAP_KDIM_SCANAREA_Y);
    float w = GetCapFloatValue(pool, CCAP_KDIM_SCANAREA_WIDTH);
    float h = GetCapFloatValue(pool, CCAP_KDIM_SCANAREA_HEIGHT);
    const bool inside = x >= 0.0f && y >= 0.0f && x + w <= paper.width && y + h <= paper.height;
    // An empty area, or one that leaves the paper, becomes the whole paper. It is written back
    // because FillScanParam reads X and Y from the capabilities after this call.
    if (!inside || w <= 0.0f || h <= 0.0f) {
        x = y = 0.0f;
        w = paper.width;
        h = paper.height;
        SetScanArea(x, y, w, h);
    }
    // Example: scanner 10440, paper 9900, X 0, width 9900, margin 118.1. The offset is 270, left
    // is 270 - 118 = 152, right is 270 + 10018 = 10288, and the width is 10136.
    const float offset = std::trunc((physicalWidth - paper.width) * 0.5f);
    const float left = offset + std::trunc(x - margin);
    const float right = std::min(offset + std::trunc(x + w + margin), std::trunc(physicalWidth));
    // The margin may not pass the scanner's edges: left stops at 0 and right at the physical
    // width. The length below is not clipped this way and takes the margin at both ends.
    size->width = std::max(minimum, right - std::max(left, 0.0f));
    size->height = std::max(minimum, h + 2.0f * margin);
}

} // namespace qxds
