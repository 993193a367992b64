/*
 * Filters one image at a time, with its kernels and lookup tables in process-wide variables
 * instead of in the request. oldEdgeFuncStart drops any earlier page and makes one kernel per
 * plane; oldEdgeFuncCont and oldEdgeFuncFinish feed them through runOld and return at once when no
 * page is open. A second page started in between takes over the kernels and tables of the first.
 * Nothing here locks, so calls from several threads have to be serialised by the caller.
 */
#include "filters/KdiIp/EdgeFuncOld.h"

#include "filters/KdiIp/EdgeFuncFamily.h"
#include "filters/KdiIp/EdgeWindow.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// A response lies within 4 x 255 = 1020 either way, which fits the table's indexes -1024..1023.
constexpr int32_t kResponseRange = 1024;
// Sums of a sample and a response reach this far beyond 0..255.
constexpr int32_t kClampRange = 1024 + 255;

// Process-wide tables of the old interface; only one image may use them.
int32_t g_response[2 * kResponseRange];
// Indexes run from -1279 to 1534, beyond the extreme sums 0 - 1020 and 255 + 1020 = 1275.
unsigned char g_clamp[2 * kClampRange + 256];
int32_t* const g_responseCentre = g_response + kResponseRange;
unsigned char* const g_clampCentre = g_clamp + kClampRange;

void fillClampTable() {
    for (int32_t i = -kClampRange; i < kClampRange + 256; ++i)
        g_clampCentre[i] = static_cast<unsigned char>(std::clamp(i, 0, 255));
}

constexpr int kTypeDiagonal = 1;
constexpr int kTypeCopy = 2;

// The old window: the first and last pixel of a line and the first and last
// line of a page are copied; inner pixels use the process-wide tables.
class COldEdgeKernel : public CEdgeFuncOn {
public:
    explicit COldEdgeKernel(int type) : m_type(type) {}
    bool MakeLevelTable() override {
        // The planes of a page share one type, so a refill by another plane writes the same
        // values.
        MakeIntToByteTable(m_type);
        return true;
    }

protected:
    void WindowRow(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                   const unsigned char* below) const override {
        const int32_t n = m_lSamples;
        // Copying first settles the end pixels, lines without a neighbour and type 2; the loop
        // then overwrites the inner pixels. out must not be cur, because cur[j - 1] is read after
        // out[j - 1] is written.
        std::memcpy(out, cur, static_cast<size_t>(n));
        if (above == nullptr || below == nullptr || m_type == kTypeCopy)
            return;
        for (int32_t j = 1; j + 1 < n; ++j) {
            const int32_t c = cur[j];
            // Type 1 pulls the centre towards its diagonals: centre 100 with diagonals of 116
            // gives 64, 64/16 = 4 and so 104. The other types push it away from its direct
            // neighbours: type 4 with centre 200 and neighbours of 150 gives 200, 200/4 = 50 and
            // so 250.
            const int32_t response = m_type == kTypeDiagonal
                                         ? above[j - 1] + above[j + 1] + below[j - 1] + below[j + 1] - 4 * c
                                         : 4 * c - cur[j - 1] - cur[j + 1] - above[j] - below[j];
            out[j] = g_clampCentre[c + g_responseCentre[response]];
        }
    }

private:
    int m_type;
};

struct OldEdgeState {
    std::unique_ptr<COldEdgeKernel> planes[3];
    int planeCount = 0;
    bool copyFirstPlane = false;
};
OldEdgeState g_old;

// For colour, bit 0 of the order is enough, so order 3 passes as well as 1. Null is refused.
bool acceptsImage(const tagKDIIMAGEINFO* info) {
    if (info == nullptr || info->lBps != 8)
        return false;
    return info->lSpp == 1 || (info->lSpp == 3 && (info->ulRGBOrder & 1) != 0);
}

tagKDIIMAGEINFO planeOf(const tagKDIIMAGEINFO* info, int plane) {
    if (info == nullptr)
        return tagKDIIMAGEINFO{};
    return info->lSpp == 3 ? KDIIMAGEINFO_Color2Gray(info, plane) : *info;
}

enum class OldOp { Start, Cont, Finish };

// Runs one step on every plane; answers the lines written into dst.
int32_t runOld(OldOp op, tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src) {
    int32_t written = 0;
    for (int p = 0; p < g_old.planeCount; ++p) {
        tagKDIIMAGEINFO d = planeOf(dst, p);
        tagKDIIMAGEINFO s = planeOf(src, p);
        tagKDIIMAGEINFO* sp = src != nullptr ? &s : nullptr;
        tagEDGEINFO request{};
        request.ulSize = kEdgeInfoPlainSize;
        // The kernel keeps the page position between calls, so a fresh request is built from it.
        request.lLines = g_old.planes[p]->lLines;
        COldEdgeKernel& kernel = *g_old.planes[p];
        // Finish needs room for the held line on top of the source's lines. A refusal answers 0
        // and skips the remaining planes.
        if (!kernel.Accepts(&d, sp, op == OldOp::Finish ? 1 : 0, request))
            return 0;
        if (op == OldOp::Start) {
            request.lLines = 0;
            kernel.Start(&d, sp, &request);
        } else if (op == OldOp::Cont) {
            kernel.Cont(&d, sp, &request);
        } else {
            kernel.Finish(&d, sp, &request);
        }
        written = d.lHeight;
    }
    if (g_old.copyFirstPlane && dst != nullptr && dst->lSpp == 3) {
        for (int32_t y = 0; y < std::min(written, dst->lHeight); ++y) {
            unsigned char* line = dst->pImg + int64_t(y) * dst->lSync * 3;
            std::memcpy(line + dst->lSync, line, static_cast<size_t>(dst->lWidth));
            std::memcpy(line + 2 * int64_t(dst->lSync), line, static_cast<size_t>(dst->lWidth));
        }
    }
    return written;
}

} // namespace

void MakeIntToByteTable(int type) {
    fillClampTable();
    EdgeLevelRule rule{};
    switch (type) {
    case 1:
        rule = edge_rules::kPlane1;
        break;
    case 3:
        rule = edge_rules::kFunc3;
        break;
    case 4:
        rule = edge_rules::kFunc4;
        break;
    case 5:
        rule = edge_rules::kFunc5;
        break;
    // The clamp table is already filled at this point. Type 2 can live with old responses because
    // its kernel does not read them.
    default:
        return;
    }
    // Without the clamp, type 5 keeps a response of 1020 as 1020, which is why the clamp table
    // reaches so far.
    rule.finalClamp = type == 1;
    fillEdgeLevelTable(rule, g_responseCentre, kResponseRange);
}

void oldEdgeFuncStart(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) {
    // The earlier page goes even when the new one is refused; with planeCount at 0, later calls do
    // nothing.
    for (auto& plane : g_old.planes)
        plane.reset();
    g_old.planeCount = 0;
    if (!acceptsImage(src) || !acceptsImage(dst) || info->ulLevel < 1 || info->ulLevel > 5)
        return;
    g_old.planeCount = src->lSpp;
    // Bit 1 of the order makes the second and third planes copies of the first after each step.
    g_old.copyFirstPlane = src->lSpp == 3 && (src->ulRGBOrder & 2) != 0;
    for (int p = 0; p < g_old.planeCount; ++p)
        g_old.planes[p] = std::make_unique<COldEdgeKernel>(static_cast<int>(info->ulLevel));
    dst->lHeight = runOld(OldOp::Start, dst, src);
    info->lLines = dst->lHeight;
}

void oldEdgeFuncCont(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) {
    if (g_old.planeCount == 0 || !acceptsImage(src) || !acceptsImage(dst))
        return;
    runOld(OldOp::Cont, dst, src);
    info->lLines += src->lHeight;
    dst->lHeight = src->lHeight;
}

void oldEdgeFuncFinish(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO*) {
    if (g_old.planeCount == 0 || !acceptsImage(dst))
        return;
    // An empty source counts as none, so the step just writes out the held line.
    runOld(OldOp::Finish, dst, src != nullptr && src->lHeight > 0 ? src : nullptr);
    for (auto& plane : g_old.planes)
        plane.reset();
    g_old.planeCount = 0;
}
