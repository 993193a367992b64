// The scanner's answers to every command of the driver (responses, sense
// data, inquiry pages, window and status answers, page information, READ
// data, memory reads) over a transport whose transfers the input answers.
// Input: see DeviceScript.h.
#include "DeviceScript.h"
#include "ScannerDesc.h"

namespace {
constexpr int kMaxCommands = 64;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) // longer inputs add time, not paths
        return 0;
    qxfuzz::FuzzInput in(data, size);
    SScannerDesc desc = MakeScannerRequest();
    desc.deviceInterface = qxfuzz::MakeFuzzedDevice(in);
    CKelvQX scanner(desc);
    if (scanner.OpenSession() != 0)
        return 0;
    for (int i = 0; i < kMaxCommands && !in.empty(); ++i)
        qxfuzz::RunDeviceCommand(scanner, qxfuzz::ReadDeviceCommand(in));
    scanner.CloseSession();
    return 0;
}
