#include "frame/ImageInfoRecord.h"

namespace Kdi::Rasto {
namespace {

void putWord(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t getWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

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
        putWord(out + 4 * i, words[i]);
    }
}

Kdi::tagIMAGEINFO decodeImageInfo(const uint8_t in[kImageInfoRecordBytes]) {
    auto s = [in](int word) { return static_cast<int32_t>(getWord(in + 4 * word)); };
    Kdi::tagIMAGEINFO info{};
    info.ulSize = getWord(in);
    info.pImg = nullptr;
    info.lXpos = s(2);
    info.lYpos = s(3);
    info.lWidth = s(4);
    info.lHeight = s(5);
    info.lSync = s(6);
    info.tImageSize = getWord(in + 28);
    info.lBps = s(8);
    info.lSpp = s(9);
    info.ulRGBOrder = getWord(in + 40);
    info.lXResolution = s(11);
    info.lYResolution = s(12);
    return info;
}

} // namespace Kdi::Rasto
