// What the capability handlers share.
#pragma once

#include "Capability.h"
#include "twain/Twain.h"

namespace qxds {

// The start of a handler's set: clears the handled flag and, for MSG_SET,
// stores the application's container into the capability.  True when it was
// stored and the handler goes on with its side effects; otherwise *result is
// what the handler returns.  A handler that marks the set handled keeps the
// generic step from storing the request once more over what it decided.
inline bool StoreRequestedValue(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                TW_UINT16* handled, TW_UINT16* result, bool markHandled) {
    *handled = 0;
    *result = TWCC_SUCCESS;
    if (msg != MSG_SET)
        return false;
    *result = capability->AcceptsNativeContainer(request->ConType, request->hContainer);
    if (*result != TWCC_SUCCESS)
        return false;
    if (markHandled)
        *handled = 1;
    return true;
}

} // namespace qxds
