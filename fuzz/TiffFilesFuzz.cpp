// TIFF files as the writers read them back: the big-endian page made
// little-endian, a page appended to a multi-page file and the IFD chain
// walked, the bilevel photometric fix, and an edited page decoded.
//
// Input: a byte choosing the step (low two bits), a 32-bit length and the
// first file; the rest is the second file (the page appended).
#include "FuzzInput.h"
#include "app/controller/LibTIFF/tifjoin.h"
#include "app/controller/output/ImageEncoders.h"
#include "app/controller/output/OutputFileWriters.h"

#include <tiffio.h>

#include <cstdio>

namespace {

void Quiet(const char*, const char*, va_list) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) // longer inputs add time, not paths
        return 0;
    static const bool quiet = [] {
        TIFFSetErrorHandler(Quiet);
        TIFFSetWarningHandler(Quiet);
        return true;
    }();
    (void)quiet;
    qxfuzz::FuzzInput in(data, size);
    const uint8_t step = in.u8() & 3;
    const std::vector<uint8_t> first = in.bytes(in.u32());
    const std::vector<uint8_t> second = in.rest();
    const std::string base = qxfuzz::WriteScratchFile("base.tif", first.data(), first.size());
    switch (step) {
    case 0:
        break;
    case 1:
        tifjoin::ConvertII(base.c_str());
        break;
    case 2: {
        const std::string addition = qxfuzz::WriteScratchFile("child.tif", second.data(), second.size());
        tifjoin::ConcatTiff(base.c_str(), addition.c_str());
        if (FILE* fp = std::fopen(base.c_str(), "rb")) {
            uint32_t count = tifjoin::kAllLinks, next = 0;
            int64_t pos = 0, fileSize = 0;
            tifjoin::SearchLinkPos(fp, &count, &next, &pos, &fileSize);
            std::fclose(fp);
        }
        break;
    }
    case 3:
        pgw::FixBilevelTiffPhotometricInterpretation(base.c_str());
        break;
    }
    pgw::ImageEncoders::decodeTIFF(base);
    return 0;
}
