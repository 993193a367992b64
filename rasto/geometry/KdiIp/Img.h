// The line-set image of the page-size detectors and the colour-gap kernel: a
// small image model in the global namespace, one class per pixel format,
// created from a plain eight-word description. Not Kdi::Rasto::CImg.
#pragma once

#include "frame/KdiImageInfo.h"
#include "frame/KdiRect.h"

#include <cstdint>
#include <vector>

class CImg {
public:
    // The record never owns the pixels it points to.
    struct tagIMGSET {
        unsigned char* img;
        int32_t width;
        int32_t height;
        int32_t sync; // all three planes of a line for pixelorder 1; 0 asks Create for the default
        int32_t xdpi;
        int32_t ydpi;
        int32_t bpp;        // 1, 8 or 24
        int32_t pixelorder; // 24-bit only: 1 line-planar, anything else interleaved
    };

    // Result of past for every class.
    static constexpr int32_t kNotSupported = static_cast<int32_t>(0x80000001u);

    virtual ~CImg();
    CImg(const CImg&) = delete;
    CImg& operator=(const CImg&) = delete;

    virtual void put(int32_t x, int32_t y, uint32_t value) = 0;
    virtual uint32_t get(int32_t x, int32_t y) = 0;
    virtual CImg* binary(unsigned char threshold) = 0;
    virtual CImg* gray() = 0;
    virtual CImg* color() = 0;
    virtual bool black(int32_t x, int32_t y, unsigned char threshold) = 0;
    virtual int32_t past(int32_t x, int32_t y, CImg* other);
    virtual CImg* rivise_resolution();
    virtual int32_t rect(Kdi::tagRECT& r, Kdi::tagPOINT* pts);
    // Null when the rectangle does not lie inside the image.
    virtual CImg* cutout(int32_t x, int32_t y, int32_t w, int32_t h);
    virtual void revers();
    virtual void add(CImg* band) = 0;

    // A new image owning a new block, filled from set.img when given (left
    // uncleared otherwise); null for another depth or when memory is short.
    static CImg* Create(tagIMGSET& set);
    // A new image over the caller's pixels, not owned and not copied.
    static CImg* Set(tagIMGSET& set);

    CImg* clone();
    int32_t imgset(tagIMGSET& set);
    CImg* change_pImg(unsigned char* p);

    unsigned char* img() const { return m_pImg; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t sync() const { return m_sync; }
    int32_t xdpi() const { return m_xdpi; }
    int32_t ydpi() const { return m_ydpi; }
    int32_t bpp() const { return m_bpp; }
    int32_t appended() const { return m_appended; }

protected:
    CImg() = default;

    bool inside(int32_t x, int32_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
    unsigned char* line(int32_t y) const { return m_pImg + int64_t(y) * m_sync; }
    // Pixel order this class stands for when it is re-created.
    virtual int32_t pixelorder() const { return 0; }
    // Target image of a depth conversion: this geometry, a fresh block.
    CImg* createLike(int32_t bpp) const;
    // Appends the lines of an image already in this image's depth.
    void appendLines(CImg* converted);
    CImg* cutoutBytes(int32_t x, int32_t y, int32_t w, int32_t h, int32_t bytesPerPixel);

    unsigned char* m_pImg = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_sync = 0;
    int32_t m_xdpi = 0;
    int32_t m_ydpi = 0;
    int32_t m_bpp = 0;
    bool m_owner = false;
    unsigned char* m_cursor = nullptr;
    int32_t m_appended = 0;

private:
    static CImg* makeOfDepth(const tagIMGSET& set);
    void adopt(const tagIMGSET& set, unsigned char* pixels, int32_t sync, bool owner);
    friend class CBinaryImg;
    friend class CGrayImg;
    friend class CColorImg;
};

class CBinaryImg : public CImg {
public:
    void put(int32_t x, int32_t y, uint32_t value) override;
    uint32_t get(int32_t x, int32_t y) override;
    CImg* binary(unsigned char threshold) override;
    CImg* gray() override { return nullptr; }
    CImg* color() override { return nullptr; }
    bool black(int32_t x, int32_t y, unsigned char threshold) override;
    void revers() override {}
    void add(CImg*) override {}
};

class CGrayImg : public CImg {
public:
    void put(int32_t x, int32_t y, uint32_t value) override;
    uint32_t get(int32_t x, int32_t y) override;
    CImg* binary(unsigned char) override { return nullptr; }
    CImg* gray() override { return clone(); }
    CImg* color() override;
    bool black(int32_t x, int32_t y, unsigned char threshold) override;
    CImg* cutout(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void add(CImg* band) override;
};

class CColorImg : public CImg {
public:
    void put(int32_t x, int32_t y, uint32_t value) override;
    uint32_t get(int32_t x, int32_t y) override;
    CImg* binary(unsigned char threshold) override;
    CImg* gray() override;
    CImg* color() override;
    bool black(int32_t x, int32_t y, unsigned char threshold) override;
    CImg* cutout(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void add(CImg* band) override;

protected:
    // Sample 1 of pixel x in line y.
    virtual unsigned char middle(int32_t x, int32_t y) const { return line(y)[3 * int64_t(x) + 1]; }
};

class CColorImg2 : public CColorImg {
public:
    void put(int32_t x, int32_t y, uint32_t value) override;
    uint32_t get(int32_t x, int32_t y) override;
    CImg* color() override;

protected:
    int32_t pixelorder() const override { return 1; }
    unsigned char middle(int32_t x, int32_t y) const override { return line(y)[plane() + x]; }

private:
    int32_t plane() const { return m_sync / 3; }
};

void Convert_KDIIMAGEINFOtoIMGSET(tagKDIIMAGEINFO* info, CImg::tagIMGSET& set);
// The same as a value; an empty set for no image.
CImg::tagIMGSET ImgSetOf(tagKDIIMAGEINFO* info);
// True when line 0 of the set is one value (gray) or one colour.
bool is_artful_image(CImg::tagIMGSET& set);
bool is_artful_image_gray(CImg::tagIMGSET& set);
bool is_artful_image_color(CImg::tagIMGSET& set);

// Tracing a band line by line: a one-line record of line 0 of band that
// addresses its middle samples (a third of the line further and 8 bits a
// pixel for line-planar colour, one byte further for interleaved colour).
CImg::tagIMGSET middle_sample_line(const CImg::tagIMGSET& band);
// The band has the page's width, depth and pixel order, and pixels and whole
// lines unless it is empty.
bool band_fits_page(const CImg::tagIMGSET& band, const CImg::tagIMGSET& page);
// Hands every line of band to tracer.search(line, edges), then calls
// tracer.end().
template <class Tracer> void trace_band(Tracer& tracer, const CImg::tagIMGSET& band, int32_t** edges) {
    CImg::tagIMGSET line = middle_sample_line(band);
    for (int32_t y = 0; y < band.height; ++y, line.img += band.sync)
        tracer.search(line, edges);
    tracer.end();
}

// Edge points: a profile holds one line number per column (-1 where no edge
// was found); an outline is an ordered list of columns along it.

// Splits the outline at its extreme column (the smallest line when upperSide,
// else the largest): parts[0] gets the columns from the front up to the first
// extreme one, parts[1] those from the back down to the last extreme one.
// Appends; xs must not be empty.
void get_sep_xvec_ex(const int32_t* values, const std::vector<int32_t>& xs, std::vector<int32_t> parts[2],
                     bool upperSide);
void get_sep_xvec(const int32_t* values, const std::vector<int32_t>& xs, std::vector<int32_t> parts[2]);
// Appends (|b - a|, |values[b] - values[a]|) for every neighbouring pair a, b.
void get_pvec(const int32_t* values, const std::vector<int32_t>& xs, std::vector<Kdi::tagPOINT>& vecs);
