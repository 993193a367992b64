#pragma once
// Tables that map the words of the simulator's text formats to their values.

#include <cstddef>
#include <string_view>

namespace qxsim {

template <typename Value> struct Named {
    std::string_view name;
    Value value;
};

// Sets `out` to the value of `name`; false (and `out` unchanged) for a word the
// table does not know.
template <typename Value, size_t N>
bool lookUp(const Named<Value> (&table)[N], std::string_view name, Value& out) {
    for (const Named<Value>& entry : table)
        if (entry.name == name) {
            out = entry.value;
            return true;
        }
    return false;
}

} // namespace qxsim
