/*
 * Moves single settings between model fields and a container chosen once in the constructor: the
 * caller's dictionary or the standard user defaults. Reads look the key up, convert the value and
 * assign on success, so a field's prior content serves as its default. Writes go straight into the
 * dictionary or to setObject.
 */
#include "app/foundation/SettingsAccess.h"

#include "app/foundation/UserDefaults.h"

namespace pgw {

namespace {

template <class Int> void readInteger(const Value* v, Int& field) {
    if (!v) {
        return;
    }
    if (std::optional<int64_t> n = asInteger(*v)) {
        // 70000 read into an int16_t or uint16_t field becomes 4464 (70000 - 65536), and -1 read
        // into a uint16_t becomes 65535.
        field = static_cast<Int>(*n); // modulo the field's width
    }
}

} // namespace

SettingsReader::SettingsReader(const Dict* dict) : dict_(dict) {
    if (!dict_) {
        // One copy is taken here, so later reads through this object don't see changes made to the
        // defaults afterwards.
        snapshot_ = UserDefaults::standard()->dictionaryRepresentation();
        dict_ = &snapshot_;
    }
}

void SettingsReader::read(std::string_view key, bool& field) const {
    if (const Value* v = value(key)) {
        if (std::optional<bool> b = asBool(*v)) {
            field = *b;
        }
    }
}

void SettingsReader::read(std::string_view key, int32_t& field) const {
    readInteger(value(key), field);
}
void SettingsReader::read(std::string_view key, int16_t& field) const {
    readInteger(value(key), field);
}
void SettingsReader::read(std::string_view key, uint16_t& field) const {
    readInteger(value(key), field);
}
void SettingsReader::read(std::string_view key, uint32_t& field) const {
    readInteger(value(key), field);
}

void SettingsReader::read(std::string_view key, float& field) const {
    if (const Value* v = value(key)) {
        if (std::optional<float> f = asFloat(*v)) {
            field = *f;
        }
    }
}

void SettingsReader::read(std::string_view key, Guarded<OptString>& field) const {
    if (const Value* v = value(key); v && v->string()) {
        field.set(*v->string());
    }
}

void SettingsReader::read(std::string_view key, Guarded<std::optional<Bytes>>& field) const {
    if (const Value* v = value(key); v && v->data()) {
        field.set(*v->data());
    }
}

SettingsWriter::SettingsWriter(Dict* dict) : dict_(dict) {
    if (!dict_) {
        defaults_ = UserDefaults::standard();
    }
}

void SettingsWriter::write(std::string_view key, Value value) const {
    if (dict_) {
        dict_->insert_or_assign(std::string(key), std::move(value));
    } else {
        // This changes the store in memory; the file follows at the store's next synchronize() or
        // its release.
        defaults_->setObject(key, std::move(value));
    }
}

} // namespace pgw
