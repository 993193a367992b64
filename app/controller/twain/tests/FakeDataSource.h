// A scriptable data source for the client's tests (a *.ds module, never
// shipped).  Its identity, its answers to capabilities, its pages and its
// pass-through service answers are set by the test; it records every triplet
// it receives with the thread it arrived on, and raises callbacks, device
// events, the idle event and close requests when the test asks.  The test
// reaches it through FakeDS_Control() of the loaded module.
#pragma once

#include "twain/Twain.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace fakeds {

struct Triplet {
    TW_UINT32 dg = 0;
    TW_UINT16 dat = 0;
    TW_UINT16 msg = 0;
    pid_t thread = 0;
    // Capabilities: the id, the side selected when it arrived (1 or -1) and,
    // for MSG_SET, the item type and item bytes sent.
    TW_UINT16 cap = 0;
    int32_t side = 1;
    TW_UINT16 itemType = 0;
    std::vector<uint8_t> item;
    // Pass-through: the command code.
    TW_UINT32 command = 0;
    bool hasData = false; // a record came with the triplet

    // The item as a 32-bit word (the small types in its low half).
    uint32_t word() const {
        uint32_t w = 0;
        std::memcpy(&w, item.data(), item.size() < sizeof w ? item.size() : sizeof w);
        return w;
    }
};

// A scripted answer to MSG_GETCURRENT of one capability.
struct CapAnswer {
    TW_UINT16 conType = TWON_ONEVALUE;
    TW_UINT16 itemType = TWTY_INT32;
    std::vector<uint8_t> item; // bytes after the item type
};

struct Page {
    TW_IMAGEINFO info{};
    std::vector<uint8_t> rows;      // ImageLength rows of the page's row length
    uint32_t rowsPerStrip = 0;      // 0: as many as the buffer holds
    TW_UINT16 pendingAfter = 0;     // MSG_ENDXFER's count after this page
    int failAtStrip = -1;           // that strip answers TWRC_FAILURE
    uint32_t extraBytesWritten = 0; // BytesWritten claims this much more than the strip
};

inline uint32_t rowBytesOf(const TW_IMAGEINFO& info) {
    return info.BitsPerPixel == 1 ? uint32_t(info.ImageWidth + 7) / 8
                                  : uint32_t(info.ImageWidth) * uint32_t(info.BitsPerPixel / 8);
}

// A page of `bpp` (1, 8 or 24) at 200 dpi whose bytes follow from `seed`.
inline Page makePage(int32_t width, int32_t height, int32_t bpp, TW_UINT16 pendingAfter, uint8_t seed = 1) {
    Page page;
    page.info.XResolution = TW_FIX32{200, 0};
    page.info.YResolution = TW_FIX32{200, 0};
    page.info.ImageWidth = width;
    page.info.ImageLength = height;
    page.info.SamplesPerPixel = bpp == 24 ? 3 : 1;
    page.info.BitsPerSample[0] = bpp == 24 ? 8 : TW_INT16(bpp);
    page.info.BitsPerPixel = TW_INT16(bpp);
    page.info.PixelType = bpp == 24 ? 2 : bpp == 8 ? 1 : 0;
    page.pendingAfter = pendingAfter;
    const uint32_t row = rowBytesOf(page.info);
    page.rows.resize(size_t(row) * size_t(height));
    for (size_t i = 0; i < page.rows.size(); ++i)
        page.rows[i] = uint8_t(seed + i * 7 + i / row);
    return page;
}

// An interface of pure virtual operations: the test calls them through the
// module's object without linking the module.
class Control {
public:
    virtual ~Control() = default;
    // Everything back to the defaults; the log emptied.
    virtual void reset() = 0;

    // Identity: defaults to the scanner's.
    std::string manufacturer, family, product;
    TW_UINT16 openResult = TWRC_SUCCESS;
    TW_UINT16 openCondition = TWCC_SUCCESS;
    TW_UINT16 enableResult = TWRC_SUCCESS;
    TW_UINT16 enableUIOnlyResult = TWRC_SUCCESS;
    std::map<TW_UINT16, TW_UINT16> refusedSets; // cap -> result of its MSG_SET
    std::map<TW_UINT16, CapAnswer> answers;     // overrides what MSG_SET stored
    std::map<TW_UINT16, TW_UINT16> refusedGets; // cap -> result of its MSG_GETCURRENT

    std::deque<Page> pages;
    TW_UINT32 maxBufSize = 2u << 20;
    // Called on every strip before it is answered (a test cancels from it).
    std::function<void(int strip)> onStrip;

    bool buttonStatusFails = false;
    uint32_t buttonStatus = 0;
    std::vector<uint8_t> shadingToHand; // 'GtSd' hands a copy; empty leaves the slot at 0
    int shadingReceivedCount = 0;       // 'StSd' requests
    std::optional<std::vector<uint8_t>> lastShadingReceived; // none for a null handle
    int abortsAccepted = 0;
    int abortsRefused = 0;
    TW_UINT32 deviceEvent = 0x8001;

    // Callbacks through the manager, on the calling thread; each returns
    // what the manager answered.
    virtual TW_UINT16 raise(TW_UINT16 message) = 0;
    virtual TW_UINT16 raiseDeviceEvent(TW_UINT32 event) = 0;
    // Sets the idle event for the duration of its callback only.
    virtual TW_UINT16 raiseIdle() = 0;

    virtual std::vector<Triplet> log() const = 0;
    virtual std::vector<Triplet> logOf(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg) const = 0;
    // The capability requests of one message, in order.
    virtual std::vector<Triplet> capabilityLog(TW_UINT16 msg) const = 0;
    virtual void clearLog() = 0;
    // The current value MSG_SET left for a side (1 or -1).
    virtual std::optional<std::vector<uint8_t>> stored(TW_UINT16 cap, int32_t side = 1) const = 0;
    virtual bool isOpen() const = 0;
    virtual bool isEnabled() const = 0;

    // The module's entry, for the fake's own use.
    virtual TW_UINT16 entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                            TW_MEMREF data) = 0;
};

} // namespace fakeds

extern "C" fakeds::Control* FakeDS_Control();
