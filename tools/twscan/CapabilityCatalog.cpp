/*
 * Translates between the text a command line gives and the numeric ids and values of capabilities,
 * in both directions. Ids and their kinds come from linear searches of qxds::kCapabilityNames;
 * named values come from a small table here that maps a capability id to its list of codes. The
 * tables are constant and nothing else is kept between calls, so the functions can be called in
 * any order.
 */
#include "CapabilityCatalog.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <strings.h>

namespace twscan {

namespace {

// Longest first, so CCAP_KDIM_ is not taken for CCAP_KDI_.
constexpr const char* kPrefixes[] = {"CCAP_KDIM_", "CCAP_KDI_", "ICAP_", "CAP_"};

// The loop variable is a reference, so the address returned is that of the table's own entry and
// outlives the call. Null means the id is not in the table, and callers must test for it.
const qxds::SCapabilityName* Find(uint16_t id) {
    for (const qxds::SCapabilityName& entry : qxds::kCapabilityNames)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

struct SValueName {
    int64_t value;
    const char* name;
};

// The data source's paper codes: its paper table's ids, then its own two.
constexpr SValueName kPaperNames[] = {
    {0, "a4"},
    {1, "a5"},
    {2, "a5-turned"},
    {3, "a6"},
    {4, "a6-turned"},
    {5, "b5"},
    {6, "b6"},
    {7, "b6-turned"},
    {8, "legal"},
    {9, "letter"},
    {qxds::kPaperMaximum, "maximum"},
    {qxds::kPaperCustom, "custom"},
};

// A half-open range: end points one past the last entry, so it is compared with but never read.
struct SValueList {
    uint16_t id;
    const SValueName* begin;
    const SValueName* end;
};

constexpr SValueList kValueLists[] = {
    {qxds::CCAP_KDIM_PAPERSIZE, std::begin(kPaperNames), std::end(kPaperNames)},
};

const SValueList* FindList(uint16_t id) {
    for (const SValueList& list : kValueLists)
        if (list.id == id)
            return &list;
    return nullptr;
}

} // namespace

// Letter case is ignored: "A4" and "a4" both give 0. No value comes back for an unknown name, nor
// for a capability without a list.
std::optional<int64_t> NamedValue(uint16_t id, const std::string& text) {
    if (const SValueList* list = FindList(id))
        for (const SValueName* v = list->begin; v != list->end; ++v)
            if (strcasecmp(v->name, text.c_str()) == 0)
                return v->value;
    return std::nullopt;
}

bool IsListedValue(uint16_t id, int64_t value) {
    const SValueList* list = FindList(id);
    // No list means no restriction here, whereas NamedValue finds nothing for the same id.
    if (list == nullptr)
        return true;
    for (const SValueName* v = list->begin; v != list->end; ++v)
        if (v->value == value)
            return true;
    return false;
}

// The separator goes before an entry once text is no longer empty, so none trails at the end.
// Without a list the result is empty.
std::string ListedValuesText(uint16_t id) {
    std::string text;
    if (const SValueList* list = FindList(id))
        for (const SValueName* v = list->begin; v != list->end; ++v)
            text += (text.empty() ? "" : ", ") + std::to_string(v->value) + " " + v->name;
    return text;
}

std::string CommandLineName(uint16_t id) {
    const char* name = CapabilityName(id);
    if (name == nullptr) {
        // "0x" and four digits, the most a 16-bit id needs, take 7 bytes with the terminator.
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%04x", id);
        return hex;
    }
    std::string text = ShortCapabilityName(name);
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string ShortCapabilityName(const char* name) {
    for (const char* prefix : kPrefixes)
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return name + std::strlen(prefix);
    return name;
}

std::optional<uint16_t> ParseCapabilityId(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    for (const qxds::SCapabilityName& entry : qxds::kCapabilityNames)
        if (strcasecmp(entry.name, text.c_str()) == 0 ||
            strcasecmp(ShortCapabilityName(entry.name).c_str(), text.c_str()) == 0)
            return entry.id;
    // strtoul reports overflow only through errno, so errno is cleared first. Base 0 reads "0x10"
    // and "16" alike as 16. Text such as "abc" leaves end at its first letter and is refused, as
    // is "16x". The minus sign needs its own test because strtoul accepts it and wraps the number
    // round.
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0' || v > 0xffff || text[0] == '-')
        return std::nullopt;
    return static_cast<uint16_t>(v);
}

const char* CapabilityName(uint16_t id) {
    const qxds::SCapabilityName* entry = Find(id);
    return entry != nullptr ? entry->name : nullptr;
}

qxds::ECapValueKind CapabilityKind(uint16_t id) {
    const qxds::SCapabilityName* entry = Find(id);
    return entry != nullptr ? entry->kind : qxds::ECapValueKind::Plain;
}

} // namespace twscan
