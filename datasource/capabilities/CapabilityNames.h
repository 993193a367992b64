// The names of the scanner's capabilities (one home: platform/twain), as
// the data source names them.
#pragma once

#include "twain/CapabilityNames.h"

namespace qxds {

using qx::twain::ECapValueKind;
using qx::twain::kCapabilityNames;
using qx::twain::SCapabilityName;

} // namespace qxds
