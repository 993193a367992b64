// Page streams exactly as the scanner sends them: a one-sided page as a plain
// baseline JPEG, a two-sided page as one stream whose restart intervals (one MCU
// row each) alternate between the front and the back.
#pragma once

#include <cstdint>
#include <vector>

namespace qxsim {

// The pixels of one side: 8-bit samples, rows top to bottom, pixel order.
struct SidePixels {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0; // 0: width * components
    int components = 1;   // 1 gray, 3 RGB
    int dpi = 300;
};

// Baseline JPEG of one side. restartRows > 0 puts a restart marker after every
// restartRows MCU rows; 0 writes none. Empty on bad arguments or a coder error.
std::vector<uint8_t> buildSimplexJpeg(const SidePixels& side, int quality, int restartRows);

// Two-sided stream: both sides coded with identical tables and a restart
// interval of one MCU row; the stream is the front's header (its frame states
// one side's width), then the entropy intervals front, back, front, ... with their
// restart markers renumbered in sequence, then the end-of-image marker. The sides
// must agree in size, components and resolution; empty otherwise.
std::vector<uint8_t> buildDuplexJpeg(const SidePixels& front, const SidePixels& back, int quality);

} // namespace qxsim
