// The container a settings model loads from or saves into, by the storage
// convention: a dictionary the caller gives, or the standard user defaults
// when it gives none (where each key is a top-level entry).
#pragma once

#include "app/foundation/Guarded.h"
#include "app/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace pgw {

class UserDefaults;

class SettingsReader {
public:
    // `dict` null: the standard user defaults, as they stand now.
    explicit SettingsReader(const Dict* dict);

    const Value* value(std::string_view key) const { return find(dict_, key); }

    // Each sets `field` only when `key` holds a value of a kind that fits
    // the field; a missing key or a value of another kind leaves it alone.
    void read(std::string_view key, bool& field) const;
    void read(std::string_view key, int32_t& field) const;
    void read(std::string_view key, int16_t& field) const;
    void read(std::string_view key, uint16_t& field) const;
    void read(std::string_view key, uint32_t& field) const;
    void read(std::string_view key, float& field) const;
    void read(std::string_view key, Guarded<OptString>& field) const;
    void read(std::string_view key, Guarded<std::optional<Bytes>>& field) const;

private:
    Dict snapshot_;
    const Dict* dict_;
};

class SettingsWriter {
public:
    // `dict` null: the standard user defaults.
    explicit SettingsWriter(Dict* dict);

    bool writesUserDefaults() const { return !dict_; }
    // The dictionary written into; null for the user defaults.
    Dict* dict() const { return dict_; }
    void write(std::string_view key, Value value) const;

private:
    Dict* dict_;
    std::shared_ptr<UserDefaults> defaults_;
};

} // namespace pgw
