// Inversion of a one-sample page: 8-bit samples become 255 - value, the bytes
// of a 1-bit page are complemented.
#pragma once

#include "filters/PixelPassStage.h"

#include <cstdint>

namespace Kdi::Rasto {

class CInverse : public CPixelPassStage {
public:
    const char* getName() const override { return "Inverse"; }
    int setInfo(CImg&, void*) override { return kIPDone; }

    // Complement of count bytes of src into dst.
    static void Reverse(unsigned char* dst, const unsigned char* src, int32_t count);

protected:
    int pass(CImg& image) override { return Inverse(image); }

private:
    static int Inverse(CImg& image);
};

} // namespace Kdi::Rasto
