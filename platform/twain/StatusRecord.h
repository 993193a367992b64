// A kept condition code reaches its reader through DAT_STATUS once: handing
// it over puts the keeper back to success.
#pragma once

#include "twain/Twain.h"

namespace qx::twain {

inline void HandOverConditionCode(TW_UINT16& kept, TW_STATUS* status) {
    status->ConditionCode = kept;
    status->Reserved = 0;
    kept = TWCC_SUCCESS;
}

} // namespace qx::twain
