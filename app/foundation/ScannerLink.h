// What the settings models ask of the scanner link: whether the scanner model
// of this build supports one of the per-model custom capabilities.  The
// application controller installs its own link; until then every such
// capability counts as unsupported.
#pragma once

#include "twain/CustomCapabilities.h"

#include <cstdint>
#include <memory>

namespace pgw {

class ScannerLink {
public:
    virtual ~ScannerLink() = default;
    virtual bool isSupportedCAPOnDevice(uint16_t capability) const = 0;

    static std::shared_ptr<const ScannerLink> current();
    static void setCurrent(std::shared_ptr<const ScannerLink> link);
};

// The capabilities the models ask about, by name.
using namespace qx::twain::custom;

} // namespace pgw
