// The stored capability record brought back into a pool, and the pool's
// answers built from whatever it took.
// Input: the 32-bit version word, then the record.
#include "CapPool.h"
#include "twain/TwainHandle.h"

#include "FuzzInput.h"
#include "SourceWorld.h"

using namespace qxds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) // longer inputs add time, not paths
        return 0;
    qxfuzz::FuzzInput in(data, size);
    const int32_t version = int32_t(in.u32());
    std::unique_ptr<CCapPool> pool = qxfuzz::FreshCapPool();
    if (!pool)
        return 0;
    const std::unique_ptr<CCapPool> untouched = qxfuzz::FreshCapPool();
    {
        TwHandleOwner record(qxfuzz::HandleOf(in.rest()));
        pool->Unflatten(record.get(), version);
    }
    for (const auto& [id, capability] : pool->Capabilities())
        TwHandleOwner answer(capability->CreateNativeContainer());
    int32_t stored = 0;
    TwHandleOwner again(pool->Flatten(&stored));
    if (untouched)
        pool->IsEqualToCapValues(*untouched, nullptr, 0);
    return 0;
}
