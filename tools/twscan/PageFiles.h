// The files twscan writes for the pages it takes: TIFF for memory strips,
// BMP for the native bitmap.
#pragma once

#include "TwainHost.h"

#include <string>
#include <vector>

namespace twscan {

// Rows as the memory transfer packs them (1-bit 0 black, 8-bit gray,
// 24-bit red, green, blue) in an uncompressed TIFF; false with the reason.
bool WriteTiff(const std::string& path, const MemoryPage& page, std::string* error);
// The bitmap behind a BMP file header.
bool WriteBmp(const std::string& path, const std::vector<uint8_t>& dib, std::string* error);

} // namespace twscan
