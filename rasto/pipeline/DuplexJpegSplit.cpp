#include "pipeline/DuplexJpegSplit.h"

#include "foundation/ByteOrder.h"
#include "frame/IPBase.h"
#include "frame/JpegStreamHeader.h"

#include <cstring>
#include <utility>

namespace Kdi::Rasto::QXT72 {
namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kEOI = 0xD9;
constexpr uint8_t kRST0 = 0xD0;
constexpr uint8_t kRST7 = 0xD7;

class Writer {
public:
    explicit Writer(JpegOutput& out) : m_out(out) { m_out.size = 0; }
    bool put(const uint8_t* p, size_t n) {
        if (n > m_out.capacity - m_out.size)
            return false;
        std::memcpy(m_out.data + m_out.size, p, n);
        m_out.size += n;
        return true;
    }
    bool putMarker(uint8_t marker) {
        const uint8_t pair[2] = {kMarkerPrefix, marker};
        return put(pair, 2);
    }
    // Each side numbers its own restart markers D0..D7 and round again.
    bool putRestart() { return putMarker(static_cast<uint8_t>(kRST0 + (m_restarts++ & 7))); }

private:
    JpegOutput& m_out;
    unsigned m_restarts = 0;
};

} // namespace

int splitDuplexJpeg(const uint8_t* s, size_t n, int32_t sideWidth, JpegOutput& front, JpegOutput& back) {
    JpegStreamHeader h;
    if (!readJpegStreamHeader(s, n, h) || h.restartInterval == 0)
        return kIPBadParameter;
    Writer f(front), b(back);
    if (!f.put(s, h.end) || !b.put(s, h.end))
        return kIPBadParameter;
    if (h.widthAt != 0 && sideWidth > 0 && qx::bytes::getBe16(s + h.widthAt) == 2 * uint32_t(sideWidth)) {
        for (JpegOutput* out : {&front, &back})
            qx::bytes::putBe16(out->data + h.widthAt, uint32_t(sideWidth));
    }

    Writer* current = &f;
    Writer* other = &b;
    unsigned restartsSeen = 0;
    size_t pos = h.end;
    while (pos < n) {
        const auto* mark = static_cast<const uint8_t*>(std::memchr(s + pos, kMarkerPrefix, n - pos));
        const size_t run = mark ? size_t(mark - s) - pos : n - pos;
        if (!current->put(s + pos, run))
            return kIPBadParameter;
        pos += run;
        if (mark == nullptr || pos + 1 >= n)
            return kIPBadParameter; // truncated: no end marker, or a lone 0xFF at the end
        const uint8_t m = s[pos + 1];
        if (m >= kRST0 && m <= kRST7) {
            // A marker out of sequence means a lost interval: every later one
            // would land on the wrong side.
            if (m != kRST0 + (restartsSeen & 7))
                return kIPBadParameter;
            ++restartsSeen;
            if (!current->putRestart())
                return kIPBadParameter;
            std::swap(current, other);
            pos += 2;
        } else if (m == kEOI) {
            if (!current->putMarker(kEOI) || !other->putMarker(kEOI))
                return kIPBadParameter;
            // Front and back intervals pair up: an even count, so the last was the back's.
            return restartsSeen % 2 == 1 ? kIPDone : kIPBadParameter;
        } else if (m == kMarkerPrefix) {
            if (!current->put(s + pos, 1)) // fill byte
                return kIPBadParameter;
            pos += 1;
        } else {
            if (!current->put(s + pos, 2))
                return kIPBadParameter;
            pos += 2;
        }
    }
    return kIPBadParameter;
}

} // namespace Kdi::Rasto::QXT72
