// The two-sided page stream as the scanner sends it, split into its sides.
// Input: the side width plus 1024 (16 bits), then the stream.
#include "pipeline/DuplexJpegSplit.h"

#include "FuzzInput.h"

#include <vector>

using namespace Kdi::Rasto::QXT72;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) // longer inputs add time, not paths
        return 0;
    qxfuzz::FuzzInput in(data, size);
    const int32_t sideWidth = int32_t(in.u16()) - 1024;
    const std::vector<uint8_t> stream = in.rest();
    // Outputs exactly as large as the stream, as the collector gives them, so
    // a write past them is seen.
    std::vector<uint8_t> front(stream.size()), back(stream.size());
    JpegOutput f{front.data(), front.size()}, b{back.data(), back.size()};
    splitDuplexJpeg(stream.data(), stream.size(), sideWidth, f, b);
    return 0;
}
