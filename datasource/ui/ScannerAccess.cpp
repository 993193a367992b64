/*
 * Carries the window's requests to a scanner device and turns the answers into dictionaries and
 * packed images. MakeScannerDevice wraps the data source's object in an adapter, and the other
 * functions work only through that interface, so they accept any implementation of it. A held page
 * is copied straight into an image sized from the device's own figures and, if a filter was given,
 * goes on through ApplyFilterWithImage. That function lets the device work on a private copy and
 * then settles who owns the buffer it hands back. Failures come back as null or an empty optional,
 * never as a partial result.
 */
#include "ScannerAccess.h"

#include "device/CKelvQX.h"

#include <cstring>
#include <string>

namespace qxds::ui {

namespace {

using qx::foundation::Value;

// The "ScannerInfo" record: name at 0, version at 64, the ultrasonic flag at 96.
constexpr size_t kScannerInfoBytes = 97;
// The offsets also set the field sizes: the name has 64 bytes and the version 96 - 64 = 32.
constexpr size_t kVersionOffset = 64;
constexpr size_t kUltrasonicOffset = 96;

class KelvQXDevice : public IScannerDevice {
public:
    explicit KelvQXDevice(CKelvQX* device) : mDevice(device) {}
    uint32_t GetStatus(const char* key, void* result) override { return mDevice->GetStatus(key, result); }
    uint32_t ClearRollerCounter(bool pad) override { return mDevice->ClearRollerCounter(pad); }
    uint32_t SetMaxScanLength(uint32_t length) override { return mDevice->SetMaxScanLength(length); }
    uint32_t SetVerticalScalingControlValue(double value) override {
        return mDevice->SetVerticalScalingControlValue(value);
    }
    uint32_t ApplyImageFilter(uint8_t** image, uint32_t* width, uint32_t* height, uint32_t* bytesPerRow,
                              uint32_t bitsPerSample, uint32_t samplesPerPixel, uint32_t resolution,
                              const qx::foundation::Dictionary& parameters) override {
        return mDevice->ApplyImageFilter(image, width, height, bytesPerRow, bitsPerSample, samplesPerPixel,
                                         resolution, parameters);
    }
    uint32_t GetThumbnailImageInfo(uint32_t* width, uint32_t* height, uint32_t* bytesPerRow,
                                   uint32_t* bitsPerSample, uint32_t* samplesPerPixel) override {
        return mDevice->GetThumbnailImageInfo(width, height, bytesPerRow, bitsPerSample, samplesPerPixel);
    }
    int32_t CopyThumbnailImage(uint8_t* destination, int32_t (*cancel)(void*), void* context) override {
        return mDevice->CopyThumbnailImage(destination, cancel, context);
    }

private:
    // Borrowed: the adapter never deletes the device, which must outlive it.
    CKelvQX* mDevice;
};

// A zero-terminated text of at most `limit` bytes, spaces and tabs trimmed.
std::string TrimmedText(const char* text, size_t limit) {
    // strnlen stops at the limit, so a field that fills all its bytes without a closing zero does
    // not run into the next one.
    std::string s(text, strnlen(text, limit));
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // A character to keep was found above, so this search can't fail. For "  AB " first is 2 and
    // last is 3, which keeps 2 characters, "AB".
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

uint32_t BitsPerPixel(uint32_t bitsPerSample, uint32_t samplesPerPixel) {
    return bitsPerSample * samplesPerPixel;
}

// The device's answer as an image of its own: the rows the filter left in
// `buffer` (the caller's copy, or a new block the device made).
std::optional<qx::codec::PackedImage> ImageFromRows(const uint8_t* buffer, uint32_t width, uint32_t height,
                                                    uint32_t bytesPerRow, uint32_t bitsPerPixel) {
    std::optional<qx::codec::PackedImage> image =
        qx::codec::PackedImage::Make(width, height, bitsPerPixel, bytesPerRow);
    // The copy below moves bytesPerRow * height bytes in one block, so it is right only when the
    // image uses the same row length as the source. A differing length is refused instead of being
    // converted row by row.
    if (!image || image->bytesPerRow != bytesPerRow)
        return std::nullopt;
    // Widening to size_t before multiplying keeps a large picture's byte count from wrapping at 32
    // bits.
    std::memcpy(image->pixels.data(), buffer, size_t{bytesPerRow} * height);
    return image;
}

} // namespace

std::unique_ptr<IScannerDevice> MakeScannerDevice(CKelvQX* device) {
    if (device == nullptr)
        return nullptr;
    return std::make_unique<KelvQXDevice>(device);
}

qx::foundation::DictionaryRef GetScannerInfo(IScannerDevice* device) {
    if (device == nullptr)
        return nullptr;
    // Zeroed, with one byte more than the record, so whatever the device leaves unwritten reads as
    // empty text or a false flag.
    char record[kScannerInfoBytes + 1] = {};
    uint32_t service[3] = {};
    uint32_t maxLength = 0;
    double scaling = 0.0;
    // The queries run in this order and stop at the first non-zero answer. The dictionary is built
    // only after all four succeed, so a reader never meets a missing key.
    if (device->GetStatus("ScannerInfo", record) != 0 || device->GetStatus("ServiceData", service) != 0 ||
        device->GetStatus("MaxScanLength", &maxLength) != 0 ||
        device->GetStatus("VerticalScalingControlValue", &scaling) != 0)
        return nullptr;
    return qx::foundation::makeDictionary({
        {"ScannerName", Value(TrimmedText(record, kVersionOffset))},
        {"ScannerVersion", Value(TrimmedText(record + kVersionOffset, kUltrasonicOffset - kVersionOffset))},
        {"SupportDfdByUSS", Value(record[kUltrasonicOffset] != 0)},
        {"TotalScanCount", Value(service[0])},
        {"RollerCount", Value(service[1])},
        {"PadCount", Value(service[2])},
        {"MaxScanLength", Value(maxLength)},
        {"VerticalScalingControlValue", Value(scaling)},
    });
}

std::optional<qx::codec::PackedImage> ApplyFilterWithImage(IScannerDevice* device,
                                                           const qx::codec::PackedImage& picture,
                                                           uint32_t resolution,
                                                           const qx::foundation::Dictionary& parameters) {
    if (device == nullptr || picture.pixels.empty())
        return std::nullopt;
    // The device may filter a buffer in place: it works on a copy.
    std::vector<uint8_t> copy = picture.pixels;
    // The device gets the address of this pointer and may redirect it. The size variables below
    // are in-out as well: they describe the copy going in and the filtered picture coming out.
    uint8_t* buffer = copy.data();
    uint32_t width = picture.width;
    uint32_t height = picture.height;
    auto bytesPerRow = static_cast<uint32_t>(picture.bytesPerRow);
    // A 24-bit picture goes out as 3 samples of 8 bits, an 8-bit one as 1 sample of 8 and a 1-bit
    // one as 1 sample of 1.
    const uint32_t samples = picture.bitsPerPixel == 24 ? 3 : 1;
    const uint32_t bitsPerSample = picture.bitsPerPixel == 1 ? 1 : 8;
    const uint32_t rc = device->ApplyImageFilter(&buffer, &width, &height, &bytesPerRow, bitsPerSample,
                                                 samples, resolution, parameters);
    // Only a changed pointer tells that the device made its own block. The vector frees the copy
    // itself, so that one must not reach delete[].
    const bool ownBuffer = buffer == copy.data();
    std::optional<qx::codec::PackedImage> result;
    // Width, height and row length are the device's new values, but the depth is still the
    // input's, so a filter has to keep the bits per pixel. The rows are copied out here, before a
    // device block is released below.
    if (rc == 0 && buffer != nullptr)
        result = ImageFromRows(buffer, width, height, bytesPerRow, picture.bitsPerPixel);
    if (!ownBuffer)
        delete[] buffer;
    // The new image starts without the picture's resolution, since the device reports only size
    // and row length, so both values are carried over.
    if (result) {
        result->xResolution = picture.xResolution;
        result->yResolution = picture.yResolution;
    }
    return result;
}

// The context is the address of a std::function, not the function itself. A null context or an
// empty function counts as "not cancelled" and gives 0.
uint8_t ThumbnailImageCancelCallback(void* context) {
    const auto* cancelled = static_cast<const std::function<bool()>*>(context);
    return cancelled != nullptr && *cancelled && (*cancelled)() ? 1 : 0;
}

std::optional<qx::codec::PackedImage> CreateThumbnailImage(IScannerDevice* device,
                                                           const std::function<bool()>& cancelled,
                                                           const std::optional<SThumbnailFilter>& filter) {
    if (device == nullptr)
        return std::nullopt;
    uint32_t width = 0, height = 0, bytesPerRow = 0, bitsPerSample = 0, samples = 0;
    device->GetThumbnailImageInfo(&width, &height, &bytesPerRow, &bitsPerSample, &samples);
    std::optional<qx::codec::PackedImage> image =
        qx::codec::PackedImage::Make(width, height, BitsPerPixel(bitsPerSample, samples), bytesPerRow);
    // The device receives a bare pointer to the pixels and no row length, so the buffer must
    // already have exactly the one it reported.
    if (!image || image->bytesPerRow != bytesPerRow)
        return std::nullopt;
    // The device wants a plain function pointer returning int32_t. A lambda that captures nothing
    // converts to one and widens the callback's uint8_t.
    auto test = [](void* context) -> int32_t { return ThumbnailImageCancelCallback(context); };
    // The cast only fits the pointer to the void* parameter; the callback reads it as const again.
    // A non-zero answer, from a cancel or an error, drops the partly filled image.
    if (device->CopyThumbnailImage(image->pixels.data(), test,
                                   const_cast<std::function<bool()>*>(&cancelled)) != 0)
        return std::nullopt;
    if (!filter)
        return image;
    // Once a filter is asked for, its failure gives nothing; the unfiltered page is not handed
    // back in its place.
    return ApplyFilterWithImage(device, *image, filter->resolution, filter->parameters);
}

} // namespace qxds::ui
