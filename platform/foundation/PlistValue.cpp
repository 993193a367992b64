/*
 * Looks up dictionary entries and reads loosely typed values as a bool, integer, real or float.
 * Each conversion tries the kinds it knows in turn and gives nullopt for the rest, so a caller can
 * tell an unreadable value from zero. Strings are trimmed and must be readable as a whole. Reals
 * too large for an integer or a float are pinned to the nearest end of its range.
 */
#include "foundation/PlistValue.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <strings.h>

namespace qx::foundation::plist {

// A null dictionary counts as empty. The result points into the dictionary, so it lasts only as
// long as the entry does.
const Value* find(const Dict* dict, std::string_view key) {
    if (!dict) {
        return nullptr;
    }
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

namespace {

std::string_view trimmed(std::string_view s) {
    const char* blanks = " \t\r\n";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) {
        return {};
    }
    size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// A whole string read as a number, or nullopt.
std::optional<double> numberInString(const std::string& s) {
    std::string t(trimmed(s));
    if (t.empty()) {
        return std::nullopt;
    }
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    // Stopping short of the end means trailing text, as in "12px", and the whole string is
    // refused.
    if (end != t.c_str() + t.size() || errno == ERANGE || std::isnan(d)) {
        return std::nullopt;
    }
    return d;
}

// Drops the fraction towards zero, 2.9 to 2 and -2.9 to -2. The ends are dealt with first because
// casting a double outside the 64-bit range is undefined.
int64_t truncated(double d) {
    if (std::isnan(d)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (d >= limit) {
        return std::numeric_limits<int64_t>::max();
    }
    // Strictly below, since -2^63 itself fits.
    if (d < -limit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(d);
}

} // namespace

std::optional<bool> asBool(const Value& v) {
    if (const bool* b = v.boolean()) {
        return *b;
    }
    if (const int64_t* n = v.integer()) {
        return *n != 0;
    }
    if (const double* d = v.real()) {
        return *d != 0.0;
    }
    if (const std::string* s = v.string()) {
        // Words are tried before numbers: " yes " is true, "0.0" is false and "maybe" is nullopt.
        std::string t(trimmed(*s));
        if (strcasecmp(t.c_str(), "YES") == 0 || strcasecmp(t.c_str(), "true") == 0) {
            return true;
        }
        if (strcasecmp(t.c_str(), "NO") == 0 || strcasecmp(t.c_str(), "false") == 0) {
            return false;
        }
        if (auto d = numberInString(*s)) {
            return *d != 0.0;
        }
    }
    return std::nullopt;
}

std::optional<int64_t> asInteger(const Value& v) {
    if (const bool* b = v.boolean()) {
        return *b ? 1 : 0;
    }
    if (const int64_t* n = v.integer()) {
        return *n;
    }
    if (const double* d = v.real()) {
        return truncated(*d);
    }
    if (const std::string* s = v.string()) {
        // Digits alone keep every bit of a 64-bit number; anything else goes through a real.
        std::string t(trimmed(*s));
        // "9007199254740993" is kept exactly here, while a double would end in 2. "1.5e3" stops at
        // the point and becomes 1500 through the real; "9223372036854775808" sets errno and then
        // saturates.
        errno = 0;
        char* end = nullptr;
        long long n = std::strtoll(t.c_str(), &end, 10);
        if (!t.empty() && end == t.c_str() + t.size() && errno == 0) {
            return static_cast<int64_t>(n);
        }
        if (auto d = numberInString(*s)) {
            return truncated(*d);
        }
    }
    return std::nullopt;
}

std::optional<double> asReal(const Value& v) {
    if (const bool* b = v.boolean()) {
        return *b ? 1.0 : 0.0;
    }
    if (const int64_t* n = v.integer()) {
        // Integers beyond 2^53 may be rounded to the nearest double.
        return static_cast<double>(*n);
    }
    if (const double* d = v.real()) {
        return *d;
    }
    if (const std::string* s = v.string()) {
        return numberInString(*s);
    }
    return std::nullopt;
}

std::optional<float> asFloat(const Value& v) {
    std::optional<double> d = asReal(v);
    if (!d) {
        return std::nullopt;
    }
    if (std::isnan(*d)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    constexpr double m = std::numeric_limits<float>::max();
    // A real such as 1e300 becomes the largest float, and infinity is pinned the same way, so the
    // result is finite.
    return static_cast<float>(std::clamp(*d, -m, m));
}

} // namespace qx::foundation::plist
