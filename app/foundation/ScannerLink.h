// What the settings models ask of the scanner link: whether the scanner model
// of this build supports one of the per-model custom capabilities.  The
// application controller installs its own link; until then every such
// capability counts as unsupported.
#pragma once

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

// Capability identifiers the models ask about.
constexpr uint16_t CCAP_KDI_PHOTOMODE = 0x819A;

} // namespace pgw
