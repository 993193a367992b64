// Payload of a notification and node of a property list: nothing, a number,
// a string, bytes, an opaque pointer, or a shared mutable array or
// dictionary that the receiver may write into.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qx::foundation {

class Value;
using Dictionary = std::map<std::string, Value, std::less<>>;
// Shared so that a poster sees what an observer stores (the "Result" idiom).
using DictionaryRef = std::shared_ptr<Dictionary>;
using Array = std::vector<Value>;
using ArrayRef = std::shared_ptr<Array>;
using Bytes = std::vector<uint8_t>;

class Value {
public:
    Value() = default;
    Value(bool b) : v_(b) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T n) : v_(static_cast<int64_t>(n)) {}
    template <std::floating_point T> Value(T d) : v_(static_cast<double>(d)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    // Addresses go through pointer(), never silently through bool.
    template <class T> Value(T*) = delete;
    Value(DictionaryRef d) : v_(std::move(d)) {}
    Value(ArrayRef a) : v_(std::move(a)) {}

    // A raw address carried as a value (the "pointer value" of a dictionary entry).
    static Value pointer(void* p);
    // A block of bytes (a property list's data).
    static Value data(Bytes bytes);

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isNumber() const;
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isPointer() const { return std::holds_alternative<void*>(v_); }
    bool isDictionary() const { return std::holds_alternative<DictionaryRef>(v_); }
    bool isArray() const { return std::holds_alternative<ArrayRef>(v_); }
    bool isData() const { return std::holds_alternative<Bytes>(v_); }
    // Which kind of number it holds.
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInteger() const { return std::holds_alternative<int64_t>(v_); }
    bool isReal() const { return std::holds_alternative<double>(v_); }

    // Numbers (bool, integer, floating) convert among each other; other kinds give 0.
    bool boolValue() const;
    int64_t intValue() const;
    double doubleValue() const;

    // Null when the value holds another kind.
    const std::string* string() const { return std::get_if<std::string>(&v_); }
    void* pointerValue() const;
    DictionaryRef dictionary() const;
    ArrayRef array() const;
    const Bytes* bytes() const { return std::get_if<Bytes>(&v_); }

    // Address that identifies the object of a notification (pointer or dictionary), else null.
    const void* identity() const;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, void*, DictionaryRef, ArrayRef, Bytes>
        v_;
};

inline DictionaryRef makeDictionary(Dictionary entries = {}) {
    return std::make_shared<Dictionary>(std::move(entries));
}

inline ArrayRef makeArray(Array items = {}) {
    return std::make_shared<Array>(std::move(items));
}

// Entry of `dict` under `key`, or a null value when the key or the dictionary is missing.
Value lookup(const DictionaryRef& dict, std::string_view key);

} // namespace qx::foundation
