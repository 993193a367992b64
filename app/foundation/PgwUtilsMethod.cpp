/*
 * Answers small queries about the application's bundle and language, and offers helpers for
 * identifiers, archives and strings. The only state kept here between calls is a counter that sets
 * fallback identifiers apart. uuidString() tries getrandom, then /dev/urandom, then a generator
 * seeded from clocks, so it still gives a result when both kernel sources fail. Names from storage
 * go through isValidStoredFileName(), which joins the two separate name checks and adds one for
 * control characters.
 */
#include "app/foundation/PgwUtilsMethod.h"

#include "app/foundation/AppBundle.h"
#include "app/foundation/Localization.h"
#include "app/foundation/Value.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/random.h>
#include <unistd.h>

namespace pgw {

namespace {

// The forbidden characters of the file-name rule; the yen sign as UTF-8.
constexpr std::string_view kForbiddenAscii = "/:*?<>|\"";
constexpr std::string_view kYenSign = "\xC2\xA5";

} // namespace

std::optional<Value> PgwUtilsMethod::objectFromInfoDict(std::string_view key) {
    auto bundle = AppBundle::main();
    if (const Value* v = find(&bundle->info, key)) {
        return *v;
    }
    return std::nullopt;
}

std::string PgwUtilsMethod::installedPluginPath() {
    return AppBundle::main()->builtInPlugInsPath;
}

std::vector<std::string> PgwUtilsMethod::pluginNameList() {
    std::vector<std::string> names;
    // A folder that cannot be opened gives the same empty list as one without plug-ins.
    DIR* dir = ::opendir(installedPluginPath().c_str());
    if (!dir) {
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        // ".plugin" alone is a hidden name without extension.
        if (name.size() > 7 && name.ends_with(".plugin")) {
            names.emplace_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

std::optional<std::string> PgwUtilsMethod::currentLocaleStr() {
    const std::string& code = Localization::main()->preferredLocalization();
    if (code.empty()) {
        return std::nullopt;
    }
    return code;
}

bool PgwUtilsMethod::isEqualToLocaleStr(std::string_view code) {
    std::optional<std::string> current = currentLocaleStr();
    // An empty code never matches, and neither does any code while no localisation is known.
    return !code.empty() && current && *current == code;
}

namespace {

// Fills b from the kernel's generator; false when it cannot (no getrandom
// in this kernel, a filter that forbids it), never waiting for ever.
bool kernelRandom(uint8_t* b, size_t size) {
    size_t got = 0;
    while (got < size) {
        // A call may deliver fewer bytes than asked for, so the loop continues after those already
        // filled in; a call interrupted by a signal is repeated.
        ssize_t n = ::getrandom(b + got, size - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool deviceRandom(uint8_t* b, size_t size) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, b + got, size - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            // End of file or a real error ends the loop rather than returning, so the descriptor
            // is still closed; the count then reports the shortfall as false.
            break;
        }
    }
    ::close(fd);
    return got == size;
}

// Without any source of the kernel's: names stay unique within the process
// (a counter) and differ between processes and runs (pid, clock).
void fallbackRandom(uint8_t* b, size_t size) {
    // Shared by all threads, hence atomic; it makes the seed differ between two calls that read
    // the same clock values.
    static std::atomic<uint64_t> counter{0};
    std::seed_seq seed{static_cast<uint64_t>(::getpid()),
                       static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()),
                       static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
                       counter.fetch_add(1)};
    std::mt19937_64 generator(seed);
    for (size_t i = 0; i < size; ++i) {
        b[i] = static_cast<uint8_t>(generator());
    }
}

} // namespace

std::string PgwUtilsMethod::uuidString() {
    uint8_t b[16] = {};
    // Each source starts again at the first byte, so whatever a failed one left behind is
    // overwritten.
    if (!kernelRandom(b, sizeof b) && !deviceRandom(b, sizeof b)) {
        fallbackRandom(b, sizeof b);
    }
    // Only the upper bits are fixed and the rest stay random: 0xAB becomes 0x4B here, and 0xFF in
    // b[8] becomes 0xBF.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    // 32 hexadecimal digits, 4 hyphens and the closing NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

// Strips spaces and tabs only, not line breaks. For " a b" followed by a tab, b is 1 and e is 3,
// which gives "a b" with the inner space kept. An empty input gives none, but one of blanks alone
// gives an empty string.
std::optional<std::string> PgwUtilsMethod::deleteSpaceHeadAndTail(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) {
        return s.empty() ? std::nullopt : std::optional<std::string>(std::string());
    }
    size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

bool PgwUtilsMethod::isHeadCharDotInString(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

bool PgwUtilsMethod::isValidNameInString(std::string_view name) {
    return name.find_first_of(kForbiddenAscii) == std::string_view::npos &&
           name.find(kYenSign) == std::string_view::npos;
}

bool PgwUtilsMethod::isValidStoredFileName(std::string_view name) {
    // Unsigned, because as a negative signed char a UTF-8 byte from 0x80 up would count as below
    // 0x20.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return !isHeadCharDotInString(name) && isValidNameInString(name);
}

std::optional<Bytes> PgwUtilsMethod::encodeDictToData(const Value& object) {
    return EncodePlist(object, PlistFormat::Binary);
}

std::optional<Value> PgwUtilsMethod::decodeDataToDict(const std::optional<Bytes>& data) {
    if (!data) {
        return std::nullopt;
    }
    return DecodePlist(*data);
}

// Compares whole characters, so a match on part of a multi-byte one is impossible. Looking for "é"
// in "aéb" gives {1, 2}, counted in bytes.
TextRange PgwUtilsMethod::rangeOfCharInStrByOption(std::string_view chars, std::string_view str,
                                                   bool backwards) {
    if (chars.empty() || str.empty()) {
        return {0, 0};
    }
    // Whole UTF-8 characters: a lead byte and its continuation bytes.
    auto charAt = [](std::string_view s, size_t i) {
        size_t n = 1;
        // Continuation bytes have the form 10xxxxxx. The bound keeps a character cut off at the
        // end of the string inside the view.
        while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) {
            ++n;
        }
        return s.substr(i, n);
    };
    auto isOneOf = [&](std::string_view c) {
        for (size_t i = 0; i < chars.size();) {
            std::string_view candidate = charAt(chars, i);
            if (candidate == c) {
                return true;
            }
            i += candidate.size();
        }
        return false;
    };
    TextRange found{std::string_view::npos, 0};
    for (size_t i = 0; i < str.size();) {
        std::string_view c = charAt(str, i);
        if (isOneOf(c)) {
            found = {i, c.size()};
            // A backwards search also runs from the front and lets later matches replace earlier
            // ones: "." in "a.b.c" ends as {3, 1}.
            if (!backwards) {
                break;
            }
        }
        i += c.size();
    }
    return found;
}

std::optional<std::string> PgwUtilsMethod::deleteString(std::string_view str, std::string_view part) {
    // find() would report an empty part at 0, so it is treated as not occurring.
    size_t at = part.empty() ? std::string_view::npos : str.find(part);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string out(str);
    out.erase(at, part.size());
    return out;
}

int64_t PgwUtilsMethod::maxDigNumForFileWrite(int64_t n) {
    if (n <= 0) {
        return 0;
    }
    // Eighteen nines still fit into int64_t, nineteen do not, so the loop below cannot overflow.
    if (n >= 19) {
        return std::numeric_limits<int64_t>::max();
    }
    int64_t v = 0;
    for (int64_t i = 0; i < n; ++i) {
        // Appends one nine per round: n = 3 gives 9, 99, 999.
        v = v * 10 + 9;
    }
    return v;
}

} // namespace pgw
