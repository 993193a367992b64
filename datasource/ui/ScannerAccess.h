// What the window asks of the scanner, through the data source's device
// object: its identity, counters and maintenance values, the maintenance
// writes, the image filter for previews and a copy of the held page.
#pragma once

#include "foundation/Value.h"
#include "imagecodec/PackedImage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CKelvQX;

namespace qxds::ui {

// The device calls the window makes; every answer is 0 or a device error.
class IScannerDevice {
public:
    virtual ~IScannerDevice() = default;
    virtual uint32_t GetStatus(const char* key, void* result) = 0;
    virtual uint32_t ClearRollerCounter(bool pad) = 0;
    virtual uint32_t SetMaxScanLength(uint32_t length) = 0;
    virtual uint32_t SetVerticalScalingControlValue(double value) = 0;
    // On success *image may point to a new buffer from new[] that the caller frees.
    virtual uint32_t ApplyImageFilter(uint8_t** image, uint32_t* width, uint32_t* height,
                                      uint32_t* bytesPerRow, uint32_t bitsPerSample, uint32_t samplesPerPixel,
                                      uint32_t resolution, const qx::foundation::Dictionary& parameters) = 0;
    virtual uint32_t GetThumbnailImageInfo(uint32_t* width, uint32_t* height, uint32_t* bytesPerRow,
                                           uint32_t* bitsPerSample, uint32_t* samplesPerPixel) = 0;
    virtual int32_t CopyThumbnailImage(uint8_t* destination, int32_t (*cancel)(void*), void* context) = 0;
};

// The data source's own device object behind the interface; null for none.
std::unique_ptr<IScannerDevice> MakeScannerDevice(CKelvQX* device);

// The maintenance values ("ScannerName", "ScannerVersion", "SupportDfdByUSS",
// "TotalScanCount", "RollerCount", "PadCount", "MaxScanLength",
// "VerticalScalingControlValue"), or null when any query fails.
qx::foundation::DictionaryRef GetScannerInfo(IScannerDevice* device);

// The picture through the device's filter: a new image, or nothing when the
// filter fails.  The picture handed in is never changed.
std::optional<qx::codec::PackedImage> ApplyFilterWithImage(IScannerDevice* device,
                                                           const qx::codec::PackedImage& picture,
                                                           uint32_t resolution,
                                                           const qx::foundation::Dictionary& parameters);

// A copy of the page the data source holds; nothing when `cancelled`
// answers true during the copy (asked after each row) or the copy fails.
// With `filter` the copied page passes through it (the page is held
// unfiltered while a prescan waits).
struct SThumbnailFilter {
    uint32_t resolution = 0;
    qx::foundation::Dictionary parameters;
};
std::optional<qx::codec::PackedImage> CreateThumbnailImage(IScannerDevice* device,
                                                           const std::function<bool()>& cancelled,
                                                           const std::optional<SThumbnailFilter>& filter);

// The cancel test handed to the device's copy: non-zero cancels.
uint8_t ThumbnailImageCancelCallback(void* context);

} // namespace qxds::ui
