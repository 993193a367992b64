/*
 * Holds the process-wide scanner link in a slot whose factory supplies a link answering false to
 * every capability until setCurrent installs another; setting null brings such a link back at the
 * next current().
 */
#include "app/foundation/ScannerLink.h"

#include "app/foundation/ServiceSlot.h"

namespace pgw {

namespace {

class NoCustomCapabilities final : public ScannerLink {
public:
    bool isSupportedCAPOnDevice(uint16_t) const override { return false; }
};

ServiceSlot<const ScannerLink>& linkSlot() {
    static ServiceSlot<const ScannerLink> s([] { return std::make_shared<NoCustomCapabilities>(); });
    return s;
}

} // namespace

std::shared_ptr<const ScannerLink> ScannerLink::current() {
    return linkSlot().get();
}

void ScannerLink::setCurrent(std::shared_ptr<const ScannerLink> link) {
    linkSlot().set(std::move(link));
}

} // namespace pgw
