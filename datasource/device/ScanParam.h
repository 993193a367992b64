// The scan parameters the data source hands the device, and the lists that carry
// a scan's raw data and finished pages between the reader, the image-processing
// thread and the data source's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "frame/Img.h"

// Host values, in the order the data source fills them; `StartScan` completes the
// record and `ScanPage` hands it back with the page's results.
struct tagScanParam {
    int32_t resolution = 0; // output dpi
    float left = 0;         // 1/1200 inch
    float top = 0;          // includes the negative margin
    float width = 0;
    float length = 0;
    int32_t pageWidth = 0;  // delivered page: pixels
    int32_t pageHeight = 0; // expected lines after the start; delivered lines
    int32_t colorMode = 0;  // 0 b/w, 1 gray, 2 colour, 0x80 automatic
    int32_t scanXResolution = 0;
    int32_t scanYResolution = 0;
    int32_t scanLines = 0;
    int32_t scanColorMode = 0; // 1 gray scan, 2 colour scan
    uint8_t continuousFeed = 0;
    uint8_t detectPageSize = 0;
    int32_t sides = 0; // 0 front, 1 back, 2 both
    uint8_t doubleFeedByLength = 0;
    uint8_t doubleFeedByUltrasonic = 0;
    uint8_t jamless = 0;
    uint8_t prescanScan = 0;
    int32_t blankSkip = 0; // mode low 16 bits, sensitivity high 16 bits
    uint8_t pageFlag = 0;
    uint8_t foldLargeSize = 0;
    int32_t dataOrientation = 1;
    uint8_t deskew = 0;
    int32_t skewMethod = 0;
    int32_t dropoutFront = 0, dropoutBack = 0;
    int32_t emphasisFront = 0, emphasisBack = 0;
    int32_t brightnessFront = 0, brightnessBack = 0;
    int32_t contrastFront = 0, contrastBack = 0;
    int32_t textBrightness = 0, textContrast = 0;
    int32_t bleedThrough = 0; // on low 16 bits, threshold high 16 bits
    uint8_t reverseScanType = 0;
    int32_t halftone = 0;
    int32_t colorDetectThreshold = 0, colorDetectAmount = 0;
    int32_t pageColorKind = 0;
    int32_t edgeEmphasis = 0; // level high 16 bits, 1 in the low 16 bits
    int32_t reduceMoire = 0;  // mode - 1 high 16 bits, low 16 bits on
    int32_t recognizeDirection = 0;
    uint8_t gammaTables[8][256] = {}; // front gray, red, green, blue, then the back's
    uint8_t autoResolution = 0;
    int32_t detectedResolution = 0;
    uint8_t removeShadow = 0;
    uint8_t removeShadowAction = 0;
    uint8_t colorSaturation = 0;
    uint8_t rotateFeedingDirection = 0;
    uint8_t colorDetectMode = 0;
    uint8_t reserved = 0;
    int32_t grayDetectThreshold = 0, grayDetectAmount = 0;
    int32_t epubFilter = 0;
    uint8_t photoMode = 0;
    uint8_t trimming = 0;
    uint8_t skewDetect = 0;
    int32_t doubleFeedIgnoreStart = 0, doubleFeedIgnoreEnd = 0;
    uint8_t separationRetry = 0;
    uint8_t nonSeparationFeed = 0;
    uint8_t thinPaper = 0;
    int32_t binIPFilter = 0;
};

// Contrast index (0 to 7) to the value the scanner and the tone stage take.
constexpr uint8_t kContrastTable[8] = {0, 255, 212, 170, 128, 85, 43, 1};

constexpr uint8_t ContrastValue(int32_t index) {
    return index >= 0 && index < 8 ? kContrastTable[index] : 0;
}
// The two halves of the parameters that pack a switch and a level in one word.
constexpr int32_t Low16(int32_t v) {
    return v & 0xFFFF;
}
constexpr int32_t High16(int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) >> 16);
}

constexpr uint32_t kScanDataImage = 0;
constexpr uint32_t kScanDataAbort = 1;
constexpr uint32_t kScanDataError = 2;
constexpr uint32_t kLastChunk = 0x80000000;
constexpr uint32_t kFailedEndStatus = 0x40000000; // a kind-2 entry without a device code

// One raw chunk of a page, or its end mark.
struct SScanData {
    uint32_t size = 0; // bytes in `buffer`
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t kind = kScanDataImage;
    uint32_t status = 0;
    uint32_t offset = 0; // bytes already handed to the pipeline
};

// One page as the reader reads it.
struct SPageData {
    std::mutex mutex; // guards scanData
    std::deque<SScanData> scanData;
    int32_t pageInfo1 = 0; // measured length, 1/1200 inch; -1 when the scanner has none
    int32_t pageInfo2 = 0;
    int32_t pageInfo3[4] = {}; // [1] above and [3] below the page, 1/1200 inch
    double startTime = 0;
};

// A run of finished rows and how much of it has been delivered.
struct SImageChunk {
    std::unique_ptr<Kdi::Rasto::CImg> image;
    uint32_t offset = 0;
};

// One finished side.
struct SImageData {
    std::mutex mutex; // guards chunks
    uint32_t bytesPerRow = 0;
    uint32_t pageColorKind = 0;
    uint32_t pageWidth = 0;
    uint32_t pageHeight = 0;
    uint32_t detectedResolution = 0;
    uint8_t pageFlag = 0; // blank page
    uint8_t filtered = 0; // the final filter has run on it
    std::deque<SImageChunk> chunks;
    double startTime = 0;
    uint8_t back = 0;
    uint32_t status = 0; // 0, end of batch, or a device error (then no chunks)
};
