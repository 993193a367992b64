// A property-list value as the application holds its settings (user defaults,
// factory presets, backups, archives): plain data with value semantics, a
// missing value being the none value.  Apart from the notification payload
// (foundation/Value.h), which carries shared containers and pointers.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qx::foundation::plist {

class Value;
using Array = std::vector<Value>;
using Dict = std::map<std::string, Value, std::less<>>;
using Bytes = std::vector<uint8_t>;

// A property-list date: seconds since 2001-01-01 00:00:00 UTC.
struct Date {
    double seconds = 0.0;
    bool operator==(const Date&) const = default;
};

class Value {
public:
    enum class Kind { None, Bool, Integer, Real, String, Data, Date, Array, Dict };

    Value() = default;
    Value(bool b) : v_(b) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T n) : v_(static_cast<int64_t>(n)) {}
    template <std::floating_point T> Value(T d) : v_(static_cast<double>(d)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    template <class T> Value(T*) = delete; // no silent pointer-to-bool
    Value(Bytes d) : v_(std::move(d)) {}
    Value(plist::Date d) : v_(d) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dict d) : v_(std::move(d)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNone() const { return kind() == Kind::None; }
    // Booleans, integers and reals: the kinds the platform treats as numbers.
    bool isNumber() const { return kind() == Kind::Bool || kind() == Kind::Integer || kind() == Kind::Real; }

    // The held value, or null when the value is of another kind.
    const bool* boolean() const { return std::get_if<bool>(&v_); }
    const int64_t* integer() const { return std::get_if<int64_t>(&v_); }
    const double* real() const { return std::get_if<double>(&v_); }
    const std::string* string() const { return std::get_if<std::string>(&v_); }
    const Bytes* data() const { return std::get_if<Bytes>(&v_); }
    const plist::Date* date() const { return std::get_if<plist::Date>(&v_); }
    const Array* array() const { return std::get_if<Array>(&v_); }
    Array* array() { return std::get_if<Array>(&v_); }
    const Dict* dict() const { return std::get_if<Dict>(&v_); }
    Dict* dict() { return std::get_if<Dict>(&v_); }

    bool operator==(const Value& other) const { return v_ == other.v_; }

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Bytes, plist::Date, Array, Dict> v_;
};

// The entry under `key`, or null when `dict` is null or lacks it.
const Value* find(const Dict* dict, std::string_view key);

// The platform's number accessors.  Numbers convert among each other (a real
// is truncated toward zero, saturating at the 64-bit range); a string converts
// only when it reads as a number as a whole ("12", "-3.5") or, for a boolean,
// as YES/NO/true/false.  Any other kind has no number: nullopt, and a loader
// then keeps its default.  Narrower fields take the result modulo their width,
// as the platform's number conversion does.
std::optional<bool> asBool(const Value& v);
std::optional<int64_t> asInteger(const Value& v);
std::optional<double> asReal(const Value& v);
// A real narrowed to single precision, pinned to its finite range.
std::optional<float> asFloat(const Value& v);

} // namespace qx::foundation::plist
