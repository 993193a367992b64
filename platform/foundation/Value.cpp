/*
 * Reads the variant behind Value without throwing: an accessor asks for the kind it wants and
 * falls back to zero or null on another. The other number accessors lean on intValue, while lookup
 * gives the same null value for a missing dictionary or key.
 */
#include "foundation/Value.h"

namespace qx::foundation {

Value Value::pointer(void* p) {
    Value v;
    v.v_ = p;
    return v;
}

Value Value::data(Bytes bytes) {
    Value v;
    v.v_ = std::move(bytes);
    return v;
}

bool Value::isNumber() const {
    return std::holds_alternative<bool>(v_) || std::holds_alternative<int64_t>(v_) ||
           std::holds_alternative<double>(v_);
}

bool Value::boolValue() const {
    // Tested before intValue, which would cut 0.5 down to 0 and make it false.
    if (const double* d = std::get_if<double>(&v_)) {
        return *d != 0.0;
    }
    return intValue() != 0;
}

int64_t Value::intValue() const {
    if (const bool* b = std::get_if<bool>(&v_)) {
        return *b ? 1 : 0;
    }
    if (const int64_t* n = std::get_if<int64_t>(&v_)) {
        return *n;
    }
    if (const double* d = std::get_if<double>(&v_)) {
        // Out-of-range doubles are undefined for a plain cast.
        if (!(*d > -9.2e18 && *d < 9.2e18)) {
            // NaN lands here too, since it fails both comparisons.
            return 0;
        }
        return static_cast<int64_t>(*d);
    }
    return 0;
}

double Value::doubleValue() const {
    if (const double* d = std::get_if<double>(&v_)) {
        return *d;
    }
    return static_cast<double>(intValue());
}

void* Value::pointerValue() const {
    void* const* p = std::get_if<void*>(&v_);
    return p ? *p : nullptr;
}

DictionaryRef Value::dictionary() const {
    const DictionaryRef* d = std::get_if<DictionaryRef>(&v_);
    return d ? *d : nullptr;
}

ArrayRef Value::array() const {
    const ArrayRef* a = std::get_if<ArrayRef>(&v_);
    return a ? *a : nullptr;
}

// An array gives null, as pointerValue knows only the raw pointer; copies of one DictionaryRef
// share an address and so an identity.
const void* Value::identity() const {
    if (const DictionaryRef* d = std::get_if<DictionaryRef>(&v_)) {
        return d->get();
    }
    return pointerValue();
}

Value lookup(const DictionaryRef& dict, std::string_view key) {
    if (!dict) {
        return {};
    }
    auto it = dict->find(key);
    return it == dict->end() ? Value{} : it->second;
}

} // namespace qx::foundation
