// Pass-through records of an application (codes, command and data sizes,
// null and short payloads, handles for shading data) to the scanner's data
// source, whose scanner's answers come from the same input.
// Input: see PassThruScript.h.
#include "DeviceScript.h"
#include "PassThruScript.h"

namespace {
constexpr int kMaxRecords = 48;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) // longer inputs add time, not paths
        return 0;
    qxfuzz::FuzzInput in(data, size);
    if (!qxfuzz::OpenPassThruSource(qxfuzz::MakeFuzzedDevice(in)))
        return 0;
    for (int i = 0; i < kMaxRecords && !in.empty(); ++i)
        qxfuzz::RunPassThruRecord(qxfuzz::ReadPassThruRecord(in));
    qxfuzz::ClosePassThruSource();
    return 0;
}
