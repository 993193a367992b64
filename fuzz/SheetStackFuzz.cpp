// The simulated scanner's sheet-stack file and its fault list (the values of
// QXT72_SIMULATOR and QXT72_SIM_FAULTS): the text up to the first zero byte
// is the file, the rest the list.
#include "SheetStack.h"
#include "SimScanner.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) // longer inputs add time, not paths
        return 0;
    const uint8_t* end = data + size;
    const uint8_t* zero = std::find(data, end, uint8_t(0));
    // The parser, not the file reading: loading reads into a buffer of the
    // largest file, which would take most of every run.
    std::vector<qxsim::Sheet> sheets;
    std::string error;
    qxsim::parseSheetStack(std::string(data, zero), sheets, error);
    if (zero != end) {
        // No sheets to render: only the list is parsed and applied.
        qxsim::SimScanner scanner(std::vector<qxsim::Sheet>{});
        scanner.applyFaultList(std::string(zero + 1, end), error);
    }
    return 0;
}
