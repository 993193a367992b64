// The device controller's capability push and pull: an input panel becomes
// capability settings of the open source before a scan or the source's
// dialog, and the dialog's settings come back into the panel after OK.
#include "app/controller/twain/PgwDeviceCntlr.h"

#include "app/controller/twain/KD_TWAINCommon.h"
#include "app/foundation/ScannerLink.h"

#include <cstring>
#include <type_traits>

namespace pgw {

namespace {

constexpr uint16_t kSideFront = 1;
constexpr int32_t kSideBack = -1;

uint32_t wordOf(int32_t value) {
    // Wraps modulo 2^32, so -1 goes out as 0xFFFFFFFF.
    return static_cast<uint32_t>(value);
}

// A model field as the item of its row: the 32-bit word for the number
// types, the whole field for the strings.
struct Item {
    // Large enough for the longest item, a TW_STR255 of 256 bytes. It starts zeroed, so bytes a
    // source leaves unwritten read as 0.
    uint8_t bytes[256]{};
};

Item itemOf(const InputModel& model, const CapRow& row) {
    Item item;
    // The type of the model's field picks the encoding. The row's item type matters for strings
    // alone, where it sets the width.
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(model.*member)>;
            if constexpr (std::is_same_v<T, Guarded<OptBytes>>) {
                const OptBytes block = (model.*member).get();
                if (row.itemType == TWTY_STR32)
                    KD_TWAINCommon::str32FromNSData(*reinterpret_cast<TW_STR32*>(item.bytes), block);
                else if (row.itemType == TWTY_STR64)
                    KD_TWAINCommon::str64FromNSData(*reinterpret_cast<TW_STR64*>(item.bytes), block);
                else
                    KD_TWAINCommon::str255FromNSData(*reinterpret_cast<TW_STR255*>(item.bytes), block);
            } else if constexpr (std::is_same_v<T, float>) {
                // TWAIN carries fractions as a whole part and 65536ths: 200.5 becomes 200 and
                // 32768.
                TW_FIX32 fix{};
                KD_TWAINCommon::floatToFix32(&fix, model.*member);
                std::memcpy(item.bytes, &fix, sizeof fix);
            } else {
                // INT16 sign-extended; UINT16 and BOOL in the low half.
                uint32_t word = 0;
                // Signed fields keep their sign in the wider word: an int16_t of -2 becomes
                // 0xFFFFFFFE.
                if constexpr (std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>)
                    word = wordOf(model.*member);
                else
                    word = static_cast<uint32_t>(model.*member);
                std::memcpy(item.bytes, &word, sizeof word);
            }
        },
        row.member);
    return item;
}

// The reverse of itemOf, branching on the same field types, so a change to one encoding has to be
// made in both.
void storeItem(InputModel& model, const CapRow& row, const Item& item) {
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(model.*member)>;
            if constexpr (std::is_same_v<T, Guarded<OptBytes>>) {
                if (row.itemType == TWTY_STR32)
                    (model.*member)
                        .set(KD_TWAINCommon::nsDataFromStr32(*reinterpret_cast<const TW_STR32*>(item.bytes)));
                else if (row.itemType == TWTY_STR64)
                    (model.*member)
                        .set(KD_TWAINCommon::nsDataFromStr64(*reinterpret_cast<const TW_STR64*>(item.bytes)));
                else
                    (model.*member)
                        .set(KD_TWAINCommon::nsDataFromStr255(
                            *reinterpret_cast<const TW_STR255*>(item.bytes)));
            } else if constexpr (std::is_same_v<T, float>) {
                TW_FIX32 fix{};
                std::memcpy(&fix, item.bytes, sizeof fix);
                model.*member = KD_TWAINCommon::fix32ToFloat(fix);
            } else {
                uint32_t word = 0;
                std::memcpy(&word, item.bytes, sizeof word);
                // Undoes the widening of itemOf: 0xFFFFFFFE stored into an int16_t is -2 again.
                model.*member = static_cast<T>(word); // the low 16 bits for the small types
            }
        },
        row.member);
}

size_t itemSize(uint16_t itemType) {
    // Numbers count as 4 bytes even for 16-bit item types, matching the word that itemOf writes
    // and storeItem reads.
    return itemType == TWTY_STR32 || itemType == TWTY_STR64 || itemType == TWTY_STR255 ? TwItemSize(itemType)
                                                                                       : 4;
}

bool sentHere(const CapRow& row) {
    // Rows without the gate go out to whichever source is open; gated ones need the capability to
    // be supported.
    return !row.gated || isSupportedCAP(row.id);
}

} // namespace

// The side selector rows go out as MSG_SET in the push and the pull alike;
// true when `row` was one of them or the indicators.
bool PgwDeviceCntlr::pushSideRow(const CapRow& row, uint16_t* pResult, bool* ok) {
    switch (row.kind) {
    case CapRowKind::Indicators:
        // Counts as handled though nothing is sent: setCCAPsValues has already switched the
        // indicators off, and the pull has no use for them.
        return true;
    case CapRowKind::FrontSide:
        pushWord(row.id, row.itemType, kSideFront, pResult, ok);
        return true;
    case CapRowKind::BackSide:
        // A selector is sent at its own place in the table, so the source has it before the rows
        // that follow.
        pushWord(row.id, row.itemType, wordOf(kSideBack), pResult, ok);
        return true;
    case CapRowKind::Field:
        break;
    }
    return false;
}

void PgwDeviceCntlr::pushRow(uint16_t id, uint16_t itemType, const void* value, uint16_t* pResult, bool* ok) {
    // There is no early exit: a failed row is recorded through setResult and the callers carry on
    // with the next.
    KD_TWAINCommon::setResult(mTWAINHandler->setDSCapability(id, itemType, value), pResult, ok);
}

void PgwDeviceCntlr::pushWord(uint16_t id, uint16_t itemType, uint32_t word, uint16_t* pResult, bool* ok) {
    pushRow(id, itemType, &word, pResult, ok);
}

// The panel-level fields overrule the capability fields they stand for.
void PgwDeviceCntlr::pushDerived(const InputModel& m, uint16_t* r, bool* ok) {
    // These defaults, plain colour without detection or photo mode, serve type 1 and unknown
    // values. Type 0 adds detection, type 2 photo mode; type 4 gives TWPT_GRAY with photo 1, type
    // 5 TWPT_BW.
    uint32_t pixelType = TWPT_RGB;
    uint32_t detect = 0;
    uint32_t photo = 0;
    switch (m.scnStColorType) {
    case 0:
        detect = 1;
        break;
    case 1:
    case 2:
        photo = m.scnStColorType == 2;
        break;
    case 3:
    case 4:
        pixelType = TWPT_GRAY;
        photo = m.scnStColorType == 4;
        break;
    case 5: {
        // Black and white alone also sets the halftone to "None" and turns text enhancement off.
        TW_STR32 none{};
        KD_TWAINCommon::str32FromNSData(none, Bytes{'N', 'o', 'n', 'e'});
        pushRow(ICAP_HALFTONES, TWTY_STR32, none, r, ok);
        pushWord(CCAP_KDI_TEXTENHANCE, TWTY_INT32, 0, r, ok);
        pixelType = TWPT_BW;
        break;
    }
    default:
        break;
    }
    pushWord(ICAP_PIXELTYPE, TWTY_UINT16, pixelType, r, ok);
    pushWord(CCAP_KDI_DETECTPAGETYPE, TWTY_INT32, detect, r, ok);
    pushWord(CCAP_KDI_DETECTPAGETYPE_MODE, TWTY_INT32, 1, r, ok);
    if (isSupportedCAP(CCAP_KDI_PHOTOMODE))
        pushWord(CCAP_KDI_PHOTOMODE, TWTY_BOOL, photo, r, ok);

    // Paper sizes 1 A4, 2 A5, 3 A6, 4 B5, 5 B6, 6 Legal, 7 Letter as the source's codes.
    constexpr uint32_t kPaperCodes[] = {0, 0, 1, 3, 5, 6, 8, 9};
    const int32_t paper = m.scnStPaperSizeType;
    // The panel's number is an index: 4 (B5) gives code 5. Automatic (0) and numbers out of range
    // give 0.
    const uint32_t paperCode = paper >= 0 && paper < 8 ? kPaperCodes[paper] : 0;
    // The custom area is zeroed because the table rows pushed earlier may have set one, which
    // would compete with the paper size below.
    pushWord(CCAP_KDIM_CUSTOM_SCANAREA, TWTY_INT32, 0, r, ok);
    pushWord(CCAP_KDIM_SCANAREA_X, TWTY_INT32, 0, r, ok);
    pushWord(CCAP_KDIM_SCANAREA_Y, TWTY_INT32, 0, r, ok);
    pushWord(CCAP_KDIM_SCANAREA_WIDTH, TWTY_INT32, 0, r, ok);
    pushWord(CCAP_KDIM_SCANAREA_HEIGHT, TWTY_INT32, 0, r, ok);
    pushWord(CCAP_KDIM_PAPERSIZE, TWTY_INT32, paperCode, r, ok);
    // Detection is on for automatic alone; a number out of range gets paper code 0 with detection
    // off.
    pushWord(CCAP_KDI_DETECTPAGESIZE, TWTY_INT32, paper == 0 ? 1 : 0, r, ok);

    // Resolutions 1 to 5 as dpi; automatic scans at 300.
    constexpr float kResolutions[] = {300, 150, 200, 300, 400, 600};
    const int32_t res = m.scnStResolutionType;
    // Type 0 and type 3 both give 300 dpi and differ in the automatic flag sent below. A value out
    // of range, say 9, gives 200 dpi with the flag off.
    const float dpi = res >= 0 && res < 6 ? kResolutions[res] : 200.0f;
    TW_FIX32 fix{};
    KD_TWAINCommon::floatToFix32(&fix, dpi);
    pushRow(ICAP_XRESOLUTION, TWTY_FIX32, &fix, r, ok);
    pushRow(ICAP_YRESOLUTION, TWTY_FIX32, &fix, r, ok);
    pushWord(CCAP_KDI_AUTORESOLUTION, TWTY_BOOL, res == 0 ? 1 : 0, r, ok);

    const int32_t side = m.scnStReaderSideType;
    // Type 0 scans both sides and skips blank ones, type 1 scans one side, and other values scan
    // both and keep blanks.
    pushWord(CAP_DUPLEXENABLED, TWTY_BOOL, side == 1 ? 0 : 1, r, ok);
    pushWord(CCAP_KDI_BLANKSKIP, TWTY_INT32, side == 0 ? 1 : 0, r, ok);
    pushWord(CCAP_KDI_FOLDLARGESIZE, TWTY_INT32, 0, r, ok);

    const int32_t skew = m.scnStSkewType;
    // Type 1 straightens with method 0, type 2 with method 1; other values send 0 for both.
    pushWord(CCAP_KDI_DESKEW, TWTY_INT32, skew == 1 || skew == 2 ? 1 : 0, r, ok);
    pushWord(CCAP_KDI_SKEWMETHOD, TWTY_INT32, skew == 2 ? 1 : 0, r, ok);

    // Sent when recognition is on and left alone otherwise, so an orientation from the table stays
    // in force. The direction switch below goes out in both cases.
    if (m.isRecCharDir)
        pushWord(CCAP_KDI_DATAORIENTATION, TWTY_INT32, 1, r, ok);
    pushWord(CCAP_KDI_RECOGNIZE_DIRECTION, TWTY_INT32, m.isRecCharDir ? 1 : 0, r, ok);
}

bool PgwDeviceCntlr::setCCAPsValues(uint16_t* pResult) {
    bool ok = true;
    const std::shared_ptr<InputModel> model = curInputModel();
    const bool dialog = isOpenScnPanel();
    // Pages of this job are still in the list: the scan adds to them with
    // the source's current settings.
    const bool skip = !dialog && mHost && mHost->countOfImgInfoDict() != 0;

    // Comes ahead of the early return, so the source's progress display is off even when the
    // remaining settings are skipped.
    pushWord(CAP_INDICATORS, TWTY_BOOL, 0, pResult, &ok);
    // Without a model this still reports success if the indicators went through, whereas
    // getCCAPsValues returns false.
    if (skip || !model)
        return ok;

    const bool useDriverSetting = model->isUseDriverSetting;
    for (const CapRow& row : capabilityPushTable()) {
        // Selectors are tried first and thus bypass the support check; unsupported gated rows are
        // passed over without counting as failures.
        if (pushSideRow(row, pResult, &ok) || !sentHere(row))
            continue;
        // A scan with automatic colour from the panel's own settings goes out with prescan 0. The
        // model's field is untouched and applies again once another colour type is chosen.
        if (row.id == CCAP_KDI_PRESCAN && !dialog && !useDriverSetting && model->scnStColorType == 0) {
            pushWord(row.id, row.itemType, 0, pResult, &ok);
            continue;
        }
        const Item item = itemOf(*model, row);
        pushRow(row.id, row.itemType, item.bytes, pResult, &ok);
    }
    // Runs after the table, as the later value wins in the source. With the driver's settings in
    // use, the table values stand.
    if (!useDriverSetting)
        pushDerived(*model, pResult, &ok);
    return ok;
}

// A failed read leaves the field as it was.
bool PgwDeviceCntlr::pullRow(InputModel& model, const CapRow& row, uint16_t* pResult, bool* ok) {
    Item item;
    const int32_t rc = mTWAINHandler->getDSCapability(MSG_GETCURRENT, row.id, row.itemType, item.bytes,
                                                      itemSize(row.itemType));
    KD_TWAINCommon::setResult(rc, pResult, ok);
    if (rc == 0)
        storeItem(model, row, item);
    return rc == 0;
}

bool PgwDeviceCntlr::getCCAPsValues(uint16_t* pResult) {
    // Cleared here, while setCCAPsValues leaves the starting value to its caller.
    if (pResult != nullptr)
        *pResult = 0;
    bool ok = true;
    const std::shared_ptr<InputModel> model = curInputModel();
    if (!model)
        return false;
    const std::span<const CapRow> rows = capabilityPushTable();
    // Finds the first field row with this id. The fallback needs a table with at least one row,
    // which holds because the calls below are made from inside the loop over it.
    const auto rowOf = [&](uint16_t id) -> const CapRow& {
        for (const CapRow& row : rows)
            if (row.id == id && row.kind == CapRowKind::Field)
                return row;
        return rows.front();
    };
    for (const CapRow& row : rows) {
        // The pull has to send selectors as well, so that the values read next come from the
        // intended side. A failed selector counts against the result.
        if (pushSideRow(row, pResult, &ok))
            continue;
        // Read out of table order: the custom area right after the unit,
        // the paper size right before the page-size detection.
        if (row.id == CCAP_KDIM_PAPERSIZE || row.id == CCAP_KDIM_CUSTOM_SCANAREA)
            continue;
        // This read and the one after the unit depend on where the row stands in the table, not on
        // whether the row itself passes sentHere.
        if (row.id == CCAP_KDI_DETECTPAGESIZE)
            pullRow(*model, rowOf(CCAP_KDIM_PAPERSIZE), pResult, &ok);
        if (sentHere(row))
            pullRow(*model, row, pResult, &ok);
        if (row.id == CCAP_KDIM_UNIT)
            pullRow(*model, rowOf(CCAP_KDIM_CUSTOM_SCANAREA), pResult, &ok);
    }
    return ok;
}

} // namespace pgw
