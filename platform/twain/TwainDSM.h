// The data source manager's entry, for applications and for the callbacks
// that a data source sends to its application.
#pragma once

#include "twain/Twain.h"

extern "C" {
// dest null addresses the manager itself; otherwise the open data source
// with dest->Id.  Failures leave a condition code that DAT_STATUS reads.
TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data);
}
