#include "PictImage.h"

#include <algorithm>
#include <new>

namespace qxds {

namespace {

// The off-screen world's width by pixel type: a band of this many columns
// is copied into the picture at a time.
constexpr uint32_t kBandColumnsBW = 24000;
constexpr uint32_t kBandColumnsBytes = 3000; // divided by the samples per pixel
constexpr int16_t kExtendedVersion = -2;
constexpr uint16_t kColorTableFlags = 0x8000;
// Seeds of the colour tables: the black-and-white table's, and one of ours for gray.
constexpr uint32_t kSeedBW = 1;
constexpr uint32_t kSeedGray = 0x4752;
// Opcodes.
constexpr uint16_t kOpVersion = 0x0011;
constexpr uint16_t kOpHeader = 0x0C00;
constexpr uint16_t kOpClip = 0x0001;
constexpr uint16_t kOpPackBitsRect = 0x0098;
constexpr uint16_t kOpDirectBitsRect = 0x009A;
constexpr uint16_t kOpEnd = 0x00FF;
constexpr uint16_t kPixMapFlag = 0x8000;
// Rows of fewer bytes are stored unpacked; longer rows than this take a
// 16-bit byte count.
constexpr uint32_t kPackFromRowBytes = 8;
constexpr uint32_t kByteCountLimit = 250;

class Writer {
public:
    explicit Writer(std::vector<uint8_t>* out) : mOut(out) {}
    void U8(uint8_t v) { mOut->push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v >> 8));
        U8(static_cast<uint8_t>(v));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v >> 16));
        U16(static_cast<uint16_t>(v));
    }
    void Rect(uint32_t top, uint32_t left, uint32_t bottom, uint32_t right) {
        U16(static_cast<uint16_t>(top));
        U16(static_cast<uint16_t>(left));
        U16(static_cast<uint16_t>(bottom));
        U16(static_cast<uint16_t>(right));
    }
    void Bytes(const uint8_t* p, size_t n) { mOut->insert(mOut->end(), p, p + n); }
    size_t Size() const { return mOut->size(); }
    void PutU16At(size_t at, uint16_t v) {
        (*mOut)[at] = static_cast<uint8_t>(v >> 8);
        (*mOut)[at + 1] = static_cast<uint8_t>(v);
    }

private:
    std::vector<uint8_t>* mOut;
};

// 16.16 fixed point, capped to the largest positive value.
uint32_t Fixed(float dpi) {
    const double v = double(dpi) * 65536.0;
    return v <= 0.0 ? 0u : v >= 2147483647.0 ? 0x7FFFFFFFu : static_cast<uint32_t>(v);
}

// PackBits: runs of 2 to 128 equal bytes as (1 - n, byte), everything else
// as literal groups of up to 128 bytes (n - 1, bytes).
void PackBits(const uint8_t* p, size_t n, std::vector<uint8_t>* out) {
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && p[i + run] == p[i])
            ++run;
        if (run >= 2) {
            out->push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
            out->push_back(p[i]);
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < n && literal < 128 &&
               !(i + literal + 1 < n && p[i + literal] == p[i + literal + 1]))
            ++literal;
        out->push_back(static_cast<uint8_t>(literal - 1));
        out->insert(out->end(), p + i, p + i + literal);
        i += literal;
    }
}

void PixMap(Writer& w, uint16_t rowBytes, uint32_t rows, uint32_t columns, const SPageBitmap& page,
            bool direct) {
    w.U16(static_cast<uint16_t>(rowBytes | kPixMapFlag));
    w.Rect(0, 0, rows, columns);
    w.U16(0);              // version
    w.U16(direct ? 4 : 0); // packing: per component for direct pixels
    w.U32(0);              // packed size
    w.U32(Fixed(page.xResolution));
    w.U32(Fixed(page.yResolution));
    w.U16(direct ? 16 : 0); // direct or indexed pixels
    w.U16(direct ? 32 : static_cast<uint16_t>(page.BitsPerPixel()));
    w.U16(direct ? 3 : 1); // components
    w.U16(direct ? 8 : static_cast<uint16_t>(page.BitsPerPixel()));
    w.U32(0); // plane bytes
    w.U32(0); // colour table handle
    w.U32(0); // reserved
}

void ColorTable(Writer& w, TW_INT16 pixelType) {
    const uint32_t entries = pixelType == TWPT_BW ? 2 : 256;
    w.U32(pixelType == TWPT_BW ? kSeedBW : kSeedGray);
    w.U16(kColorTableFlags);
    w.U16(static_cast<uint16_t>(entries - 1));
    for (uint32_t j = 0; j < entries; ++j) {
        // In the picture 1 is black: entry 0 white, entry 1 black.
        const uint16_t level = pixelType == TWPT_BW ? (j == 0 ? 0xFFFF : 0) : static_cast<uint16_t>(j * 257);
        w.U16(static_cast<uint16_t>(j));
        w.U16(level);
        w.U16(level);
        w.U16(level);
    }
}

// The band's row in the world's layout: black-and-white bits inverted and
// shifted to the band's first column, gray bytes as they are, colour as the
// red, green and blue planes of the packed row.
void BandRow(const SPageBitmap& page, uint32_t y, uint32_t left, uint32_t columns, uint16_t rowBytes,
             std::vector<uint8_t>* row) {
    row->assign(page.pixelType == TWPT_RGB ? 3 * size_t{columns} : rowBytes, 0);
    const uint8_t* src = page.Row(y);
    if (page.pixelType == TWPT_BW) {
        for (uint32_t x = 0; x < columns; ++x) {
            const uint32_t from = left + x;
            const bool white = (src[from >> 3] >> (7 - (from & 7))) & 1;
            if (!white)
                (*row)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    } else if (page.pixelType == TWPT_GRAY) {
        std::copy(src + left, src + left + columns, row->begin());
    } else {
        for (uint32_t x = 0; x < columns; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                (*row)[c * columns + x] = src[3 * (left + x) + c];
    }
}

void Band(Writer& w, const SPageBitmap& page, uint32_t left, uint32_t columns, size_t start) {
    const bool direct = page.pixelType == TWPT_RGB;
    const uint32_t bits = direct ? 32 : page.BitsPerPixel();
    // Rows of a pixel map hold an even number of bytes.
    const auto rowBytes = static_cast<uint16_t>((size_t{columns} * bits + 15) / 16 * 2);
    w.U16(direct ? kOpDirectBitsRect : kOpPackBitsRect);
    if (direct)
        w.U32(0x000000FF); // base address word of direct pixels
    PixMap(w, rowBytes, page.rows, columns, page, direct);
    if (!direct)
        ColorTable(w, page.pixelType);
    w.Rect(0, 0, page.rows, columns);           // source
    w.Rect(0, left, page.rows, left + columns); // destination
    w.U16(0);                                   // copy mode
    std::vector<uint8_t> row, packed;
    for (uint32_t y = 0; y < page.rows; ++y) {
        BandRow(page, y, left, columns, rowBytes, &row);
        if (rowBytes < kPackFromRowBytes) {
            w.Bytes(row.data(), row.size());
            continue;
        }
        packed.clear();
        PackBits(row.data(), row.size(), &packed);
        if (rowBytes > kByteCountLimit)
            w.U16(static_cast<uint16_t>(packed.size()));
        else
            w.U8(static_cast<uint8_t>(packed.size()));
        w.Bytes(packed.data(), packed.size());
    }
    // Opcodes start on even offsets of the picture.
    if ((w.Size() - start) % 2 != 0)
        w.U8(0);
}

} // namespace

uint32_t PictBandColumns(TW_INT16 pixelType) {
    return pixelType == TWPT_BW ? kBandColumnsBW : kBandColumnsBytes / (pixelType == TWPT_RGB ? 3 : 1);
}

bool AppendPicture(const SPageBitmap& page, std::vector<uint8_t>* out) {
    if (page.rows == 0 || page.width == 0 || page.rows > kPictMaxRows || page.width > kPictMaxRows)
        return false;
    try {
        const size_t start = out->size();
        Writer w(out);
        w.U16(0); // picture size, filled in at the end
        w.Rect(0, 0, page.rows, page.width);
        w.U16(kOpVersion);
        w.U16(0x02FF);
        w.U16(kOpHeader);
        w.U16(static_cast<uint16_t>(kExtendedVersion));
        w.U16(0);
        w.U32(Fixed(page.xResolution));
        w.U32(Fixed(page.yResolution));
        w.Rect(0, 0, page.rows, page.width);
        w.U32(0);
        w.U16(kOpClip);
        w.U16(10);
        w.Rect(0, 0, page.rows, page.width);
        const uint32_t band = std::min(PictBandColumns(page.pixelType), page.width);
        for (uint32_t left = 0; left < page.width; left += band)
            Band(w, page, left, std::min(band, page.width - left), start);
        w.U16(kOpEnd);
        // Version 2 keeps only the low 16 bits of the size.
        w.PutU16At(start, static_cast<uint16_t>(out->size() - start));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace qxds
