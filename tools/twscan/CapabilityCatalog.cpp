#include "CapabilityCatalog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace twscan {

namespace {

// Longest first, so CCAP_KDIM_ is not taken for CCAP_KDI_.
constexpr const char* kPrefixes[] = {"CCAP_KDIM_", "CCAP_KDI_", "ICAP_", "CAP_"};

const qx::twain::SCapabilityName* Find(uint16_t id) {
    for (const qx::twain::SCapabilityName& entry : qx::twain::kCapabilityNames)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

} // namespace

std::string ShortCapabilityName(const char* name) {
    for (const char* prefix : kPrefixes)
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return name + std::strlen(prefix);
    return name;
}

std::optional<uint16_t> ParseCapabilityId(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    for (const qx::twain::SCapabilityName& entry : qx::twain::kCapabilityNames)
        if (strcasecmp(entry.name, text.c_str()) == 0 ||
            strcasecmp(ShortCapabilityName(entry.name).c_str(), text.c_str()) == 0)
            return entry.id;
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0' || v > 0xffff || text[0] == '-')
        return std::nullopt;
    return static_cast<uint16_t>(v);
}

const char* CapabilityName(uint16_t id) {
    const qx::twain::SCapabilityName* entry = Find(id);
    return entry != nullptr ? entry->name : nullptr;
}

qx::twain::ECapValueKind CapabilityKind(uint16_t id) {
    const qx::twain::SCapabilityName* entry = Find(id);
    return entry != nullptr ? entry->kind : qx::twain::ECapValueKind::Plain;
}

} // namespace twscan
