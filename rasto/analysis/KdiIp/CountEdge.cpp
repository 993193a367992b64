#include "analysis/KdiIp/CountEdge.h"

#include "analysis/KdiIp/AnalysisPage.h"
#include "frame/LastError.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

using namespace Kdi::Rasto::Analysis;

namespace {

constexpr int kBadArgument = -1;

struct EdgeCounts {
    uint64_t x = 0;
    uint64_t y = 0;
};

// Counts on a 1-bit image whose lines hold `sync` bytes; bytes past a line
// read as 0. The rectangle is already clipped to the lines and the columns
// the lines hold.
EdgeCounts countBits(const uint8_t* pixels, int64_t sync, int32_t width, int32_t height,
                     const tagCOUNT_EDGE_INFO& r) {
    EdgeCounts c;
    std::vector<uint8_t> diff(size_t(sync) + 1, 0);
    const auto line = [&](int64_t y) { return pixels + y * sync; };
    for (int64_t y = r.lTop; y < r.lBottom; ++y) {
        const uint8_t* s = line(y);
        if (y + 1 < height) {
            const uint8_t* below = line(y + 1);
            for (int64_t i = 0; i < sync; ++i)
                diff[size_t(i)] = static_cast<uint8_t>(s[i] ^ below[i]);
            c.y += GetBitNumBit(diff.data(), r.lLeft, r.lRight);
        }
        // Each pixel against its right neighbour; the last pixel of the page
        // is its own neighbour, so the right border makes no edge.
        for (int64_t i = 0; i < sync; ++i) {
            const unsigned next = i + 1 < sync ? s[i + 1] : 0u;
            diff[size_t(i)] = static_cast<uint8_t>(s[i] ^ ((unsigned(s[i]) << 1) | (next >> 7)));
        }
        diff[size_t((width - 1) >> 3)] &= static_cast<uint8_t>(~(0x80u >> ((width - 1) & 7)));
        c.x += GetBitNumBit(diff.data(), r.lLeft, r.lRight);
    }
    return c;
}

// The caller's rectangle kept inside the lines and the bits they hold.
tagCOUNT_EDGE_INFO clipped(tagCOUNT_EDGE_INFO r, int64_t sync, int32_t height) {
    const int64_t bits = sync * 8;
    r.lLeft = int32_t(std::clamp<int64_t>(r.lLeft, 0, bits));
    r.lRight = int32_t(std::clamp<int64_t>(r.lRight, r.lLeft, bits));
    r.lTop = std::clamp(r.lTop, 0, height);
    r.lBottom = std::clamp(r.lBottom, r.lTop, height);
    return r;
}

// Counts what the binariser made; -1 with the last-error word set when it
// could not (no memory) or failed.
int countBinarised(bool made, bool failed, const BitImage& bits, const tagCOUNT_EDGE_INFO& request,
                   EdgeCounts& out) {
    if (!made) {
        IpSetLastError(kKdiNotEnoughMemory);
        return kBadArgument;
    }
    // An image the binariser left untouched would count as empty.
    if (failed) {
        if (IpGetLastError() == 0)
            IpSetLastError(kBadArgument);
        return kBadArgument;
    }
    const tagKDIIMAGEINFO& b = bits.record();
    out = countBits(b.pImg, b.lSync, b.lWidth, b.lHeight, clipped(request, b.lSync, b.lHeight));
    return 0;
}

// Binarises an 8-bit gray image with the request's kind and counts it.
int countGray(const tagKDIIMAGEINFO& gray, const tagCOUNT_EDGE_INFO& request, EdgeCounts& out) {
    BitImage bits;
    bool failed = false;
    const bool made =
        binarisePage(bits, gray, request.lBinalizeKind, request.lSlice1, request.lSlice2, &failed);
    return countBinarised(made, failed, bits, request, out);
}

int countColour(const tagKDIIMAGEINFO& page, const tagCOUNT_EDGE_INFO& request, uint64_t enough,
                EdgeCounts& out) {
    EdgeCounts sum;
    for (const int p : {0, 2, 1}) { // red, blue, green
        BitImage bits;
        bool failed = false;
        const bool made =
            binarisePlane(bits, page, p, request.lBinalizeKind, request.lSlice1, request.lSlice2, &failed);
        EdgeCounts one;
        if (countBinarised(made, failed, bits, request, one) != 0)
            return kBadArgument;
        sum.x += one.x;
        sum.y += one.y;
        // The planes still to come only add to the mean: once the planes
        // counted so far put it past `enough`, the rest cannot bring it back.
        if (sum.x / 3 + sum.y / 3 > enough)
            break;
    }
    out = {sum.x / 3, sum.y / 3};
    return 0;
}

} // namespace

extern "C" int CountEdge(tagKDIIMAGEINFO* image, tagCOUNT_EDGE_INFO* info) {
    return Kdi::Rasto::Analysis::CountEdgeBeyond(image, info, UINT64_MAX);
}

int Kdi::Rasto::Analysis::CountEdgeBeyond(tagKDIIMAGEINFO* image, tagCOUNT_EDGE_INFO* info, uint64_t enough) {
    IpSetLastError(0);
    if (info == nullptr || info->ulSize < kCountEdgeInfoSize || image == nullptr) {
        IpSetLastError(kBadArgument);
        return kBadArgument;
    }
    tagCOUNT_EDGE_INFO request;
    std::memcpy(&request, info, sizeof request);
    EdgeCounts counts;
    int result = 0;
    try {
        switch (pageKind(*image)) {
        case PageKind::None:
            IpSetLastError(kBadArgument);
            return kBadArgument;
        case PageKind::Unsupported:
            return 0;
        case PageKind::Bilevel:
            counts = countBits(image->pImg, image->lSync, image->lWidth, image->lHeight,
                               clipped(request, image->lSync, image->lHeight));
            break;
        case PageKind::Gray8:
            result = countGray(*image, request, counts);
            break;
        case PageKind::Rgb24:
            result = countColour(*image, request, enough, counts);
            break;
        }
    } catch (const std::bad_alloc&) {
        IpSetLastError(kKdiNotEnoughMemory);
        return kBadArgument;
    } catch (...) {
        // Left as the failing step set it.
        return kBadArgument;
    }
    if (result != 0)
        return result;
    info->ulXEdge = static_cast<uint32_t>(std::min<uint64_t>(counts.x, UINT32_MAX));
    info->ulYEdge = static_cast<uint32_t>(std::min<uint64_t>(counts.y, UINT32_MAX));
    return 0;
}
