// The 52-byte little-endian layout of Kdi::tagIMAGEINFO as it is stored in
// files and blobs: thirteen 32-bit words, the pointer word always 0.
// Header-only, so the data source's shading blob codes the record with the
// library's own layout without calling into it.
#pragma once

#include "foundation/ByteOrder.h"
#include "frame/Img.h"

#include <cstddef>
#include <cstdint>

namespace Kdi::Rasto {

inline constexpr std::size_t kImageInfoRecordBytes = 52;

inline void encodeImageInfo(const Kdi::tagIMAGEINFO& info, uint8_t out[kImageInfoRecordBytes]) {
    const uint32_t words[13] = {info.ulSize,
                                0, // the pixel pointer means nothing outside the process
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
        qx::bytes::putLe32(out + 4 * i, words[i]);
    }
}

// The pointer word is ignored; pImg comes back null.
inline Kdi::tagIMAGEINFO decodeImageInfo(const uint8_t in[kImageInfoRecordBytes]) {
    auto s = [in](int word) { return static_cast<int32_t>(qx::bytes::getLe32(in + 4 * word)); };
    Kdi::tagIMAGEINFO info{};
    info.ulSize = qx::bytes::getLe32(in);
    info.pImg = nullptr;
    info.lXpos = s(2);
    info.lYpos = s(3);
    info.lWidth = s(4);
    info.lHeight = s(5);
    info.lSync = s(6);
    info.tImageSize = qx::bytes::getLe32(in + 28);
    info.lBps = s(8);
    info.lSpp = s(9);
    info.ulRGBOrder = qx::bytes::getLe32(in + 40);
    info.lXResolution = s(11);
    info.lYResolution = s(12);
    return info;
}

} // namespace Kdi::Rasto
