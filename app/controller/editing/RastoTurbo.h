// The page editor's small image engine: a picture is described by a JSON
// text and wrapped as an engine image, and a JSON text of operations turns it
// into a new image.  The members of the operations object run in the order
// they are written:
//   "Brightness" {"brightness":b,"contrast":c}  b, c in -100..100; contrast
//       about mid-grey, then the brightness offset (b x 1.275); 0, 0 changes
//       nothing; 8 and 24 bits per pixel.
//   "CvtColor" {"type":1}  colour to 8-bit grey (0.299 R + 0.587 G + 0.114 B);
//       a grey page stays as it is.
//   "Binarize" {"whitezero":false}  to 1 bit per pixel at the fixed slice 128
//       (a colour page goes through grey first); white is 1 unless whitezero.
//   "Straighten" {"degree":d,"trim_top":t,"trim_bottom":b,"trim_left":l,
//       "trim_right":r}  turns the page about its centre by d degrees (positive
//       turns it counter-clockwise on screen) on a canvas of its own size,
//       white where nothing of the page lands, then cuts the trims (pixels).
//   "Rotate" {"rotate":90 or 270}  a quarter turn, 90 clockwise on screen.
//   "ResCon" {"width":w,"height":h,"xdpi":x,"ydpi":y}  scales to exactly w x h
//       (area average when shrinking, bilinear when enlarging), same depth.
// Pixels: rows top to bottom, 0 is black ("minblack"), 24-bit pixels R, G, B,
// 1-bit rows from the most significant bit.  Nothing is shared between calls:
// the main thread and an editing thread may run the engine at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rasto_turbo {

class RastoImage;
int Rasto_ImageProcess(RastoImage* in, RastoImage** out, const char* operations, int flags);

class RastoImage {
public:
    // Wraps `pixels` (at least `size` bytes, kept alive by the caller until
    // release) as the picture `description` gives:
    // {"width":W,"height":H,"sync":S,"bpp":B,"xdpi":X,"ydpi":Y,"metric":"minblack"}.
    // 0 on success; non-zero and no image for a description that does not
    // parse, a depth other than 1, 8 or 24, a sync shorter than a row, or
    // rows that do not fit in `size`.
    static int newRastoImage(RastoImage** out, void* pixels, size_t size, const char* description);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t bytesPerRow() const { return sync_; }
    int32_t bitsPerPixel() const { return bpp_; }
    int32_t xdpi() const { return xdpi_; }
    int32_t ydpi() const { return ydpi_; }
    uint8_t* rows() const { return pixels_; }
    // The rows of an image the engine made, handed over without a copy (the
    // image has none left); nothing for a wrapped image.
    std::vector<uint8_t> takeRows();
    void release();

private:
    friend struct ImageAccess;
    friend int Rasto_ImageProcess(RastoImage*, RastoImage**, const char*, int);
    RastoImage() = default;
    ~RastoImage() = default;

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t sync_ = 0;
    int32_t bpp_ = 0;
    int32_t xdpi_ = 72;
    int32_t ydpi_ = 72;
    uint8_t* pixels_ = nullptr;
    std::vector<uint8_t> owned_; // the rows of an image the engine made
};

// Applies `operations` to `in` and hands back a new image that owns its
// pixels; `in` is left as it was.  0 on success; non-zero and no image for a
// text that does not parse, an unknown member, a value out of range, trims
// that leave nothing, a depth an operation does not take, or no memory.
// `flags` must be 0.
int Rasto_ImageProcess(RastoImage* in, RastoImage** out, const char* operations, int flags);

// Results.
inline constexpr int kRastoOK = 0;
inline constexpr int kRastoBadArgument = 1;
inline constexpr int kRastoBadOperation = 2;
inline constexpr int kRastoUnsupported = 3;
inline constexpr int kRastoNoMemory = 4;

} // namespace rasto_turbo
