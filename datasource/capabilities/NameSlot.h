// The name slots of the scanner's name capabilities (one home:
// platform/twain), as the data source names them.
#pragma once

#include "twain/NameSlot.h"

namespace qxds {

using qx::twain::kFavoriteAsOpened;
using qx::twain::kNameSlotCharacters;
using qx::twain::kNameSlotSize;
using qx::twain::NameFromSlot;
using qx::twain::NameToSlot;

} // namespace qxds
