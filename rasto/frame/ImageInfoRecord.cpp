/*
 * Turns an image record into thirteen little-endian 32-bit words and back, so the stored bytes do
 * not depend on the host's byte order or pointer width. The two directions mirror each other: a
 * field's place in the encoder's word list is the index the decoder reads it from, so a change to
 * one needs the same change in the other.
 */
#include "frame/ImageInfoRecord.h"

#include "foundation/ByteOrder.h"

namespace Kdi::Rasto {

using qx::bytes::getLe32;
using qx::bytes::putLe32;

void encodeImageInfo(const Kdi::tagIMAGEINFO& info, uint8_t out[kImageInfoRecordBytes]) {
    const uint32_t words[13] = {info.ulSize,
                                0, // pointer word
                                static_cast<uint32_t>(info.lXpos),
                                static_cast<uint32_t>(info.lYpos),
                                static_cast<uint32_t>(info.lWidth),
                                static_cast<uint32_t>(info.lHeight),
                                static_cast<uint32_t>(info.lSync),
                                info.tImageSize,
                                static_cast<uint32_t>(info.lBps),
                                static_cast<uint32_t>(info.lSpp),
                                info.ulRGBOrder,
                                static_cast<uint32_t>(info.lXResolution),
                                static_cast<uint32_t>(info.lYResolution)};
    for (int i = 0; i < 13; ++i) {
        putLe32(out + 4 * i, words[i]);
    }
}

Kdi::tagIMAGEINFO decodeImageInfo(const uint8_t in[kImageInfoRecordBytes]) {
    // Word n starts at byte 4n, so word 2 is bytes 8 to 11. The cast brings back negative values,
    // such as the -1 height of a JPEG record.
    auto s = [in](int word) { return static_cast<int32_t>(getLe32(in + 4 * word)); };
    Kdi::tagIMAGEINFO info{};
    info.ulSize = getLe32(in);
    info.pImg = nullptr;
    info.lXpos = s(2);
    info.lYpos = s(3);
    info.lWidth = s(4);
    info.lHeight = s(5);
    info.lSync = s(6);
    info.tImageSize = getLe32(in + 28);
    info.lBps = s(8);
    info.lSpp = s(9);
    info.ulRGBOrder = getLe32(in + 40);
    info.lXResolution = s(11);
    info.lYResolution = s(12);
    return info;
}

} // namespace Kdi::Rasto
