// The simulated scanner's end of the transport: whatever a host writes to
// its bulk-out pipe, with reads and stall clears in between.
// Input: transfers, each an operation byte and, by the byte modulo 3: 0 a
// write of a 16-bit length and that many bytes, 1 a read of a 16-bit length
// plus one, 2 a stall cleared (bit 2: on the in pipe).
#include "SimScanner.h"

#include "FuzzInput.h"

#include <vector>

namespace {

constexpr int kMaxTransfers = 64;

// One small sheet, so that a scan the input starts renders little.
std::vector<qxsim::Sheet> SmallStack() {
    qxsim::Sheet sheet;
    sheet.width = 600;
    sheet.length = 600;
    sheet.back = qxsim::SheetContent::Photo;
    return {sheet};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) // longer inputs add time, not paths
        return 0;
    qxfuzz::FuzzInput in(data, size);
    qxsim::SimScanner scanner(SmallStack());
    for (int i = 0; i < kMaxTransfers && !in.empty(); ++i) {
        const uint8_t op = in.u8();
        size_t moved = 0;
        switch (op % 3) {
        case 0: {
            const std::vector<uint8_t> bytes = in.bytes(in.u16());
            scanner.bulkOut(bytes.data(), bytes.size(), moved, 1000);
            break;
        }
        case 1: {
            std::vector<uint8_t> buffer(1 + in.u16());
            scanner.bulkIn(buffer.data(), buffer.size(), moved, 1000);
            break;
        }
        default:
            scanner.clearHalt((op & 4) != 0);
            break;
        }
    }
    return 0;
}
