// The data source's preferences file as it finds it when it opens: the
// stored capability record, the favourites, gamma sets and custom papers;
// then an enable that checks the favourite and what a close writes back.
// Input: the file.
#include "twain/Twain.h"

#include "SourceWorld.h"

#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) // longer inputs add time, not paths
        return 0;
    qxfuzz::PrepareSourceWorld();
    qxfuzz::PutPreferences(data, size);
    if (qxfuzz::RenewSource()) {
        qxfuzz::EnableAndDisable();
        qxfuzz::EndSession();
        qxfuzz::SaveSource();
    }
    qxfuzz::ForgetPreferences();
    return 0;
}
