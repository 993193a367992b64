// A shading-data blob as the application hands it back to the driver: the
// calibration key and four image records with their pixels.  A blob the
// driver keeps must come out of GetShadingData the same.
// Input: the blob.
#include "CKelvQX.h"
#include "DeviceScript.h"
#include "ScannerDesc.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) // longer inputs add time, not paths
        return 0;
    qxfuzz::FuzzInput none(nullptr, 0);
    SScannerDesc desc = MakeScannerRequest();
    desc.deviceInterface = qxfuzz::MakeFuzzedDevice(none);
    CKelvQX scanner(desc);
    SShadingBlob in;
    in.bytes.assign(data, data + size);
    scanner.SetShadingData(&in);
    SShadingBlob out;
    scanner.GetShadingData(&out);
    if (!out.bytes.empty()) {
        // What was kept goes back in and out unchanged.
        CKelvQX again(desc);
        again.SetShadingData(&out);
        SShadingBlob second;
        again.GetShadingData(&second);
        if (second.bytes != out.bytes)
            std::abort();
    }
    return 0;
}
