// The scanner's own capability ids (one home: platform/twain), as the data
// source names them.
#pragma once

#include "twain/CustomCapabilities.h"

namespace qxds {

using namespace qx::twain::custom;

} // namespace qxds
