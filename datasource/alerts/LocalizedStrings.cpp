#include "LocalizedStrings.h"

#include "BundleResources.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

namespace qxds {

namespace {

// A table larger than this is not the one that ships.
constexpr std::streamsize kMaxTableBytes = 1 << 20;

// One quoted string from text at pos, which must point at the opening quote.
std::optional<std::string> ParseQuoted(std::string_view text, size_t& pos) {
    if (pos >= text.size() || text[pos] != '"')
        return std::nullopt;
    std::string value;
    for (++pos; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            return value;
        }
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++pos >= text.size())
            return std::nullopt;
        switch (text[pos]) {
        case '"':
        case '\\':
            value += text[pos];
            break;
        case 'n':
            value += '\n';
            break;
        case 't':
            value += '\t';
            break;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void SkipBlanks(std::string_view text, size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r'))
        ++pos;
}

struct TableCache {
    std::mutex mutex;
    bool loaded = false;
    std::string path;
    std::map<std::string, std::string, std::less<>> entries;
};

TableCache& Cache() {
    static TableCache cache;
    return cache;
}

std::map<std::string, std::string, std::less<>> ReadTable(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::string text(static_cast<size_t>(kMaxTableBytes) + 1, '\0');
    file.read(text.data(), kMaxTableBytes + 1);
    if (file.gcount() > kMaxTableBytes)
        return {};
    text.resize(static_cast<size_t>(file.gcount()));
    auto table = ParseStringTable(text);
    return table ? std::move(*table) : std::map<std::string, std::string, std::less<>>{};
}

} // namespace

std::optional<std::map<std::string, std::string, std::less<>>> ParseStringTable(std::string_view text) {
    std::map<std::string, std::string, std::less<>> table;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        const std::string_view line = text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        size_t at = 0;
        SkipBlanks(line, at);
        if (at == line.size() || line.substr(at, 2) == "//")
            continue;
        auto key = ParseQuoted(line, at);
        SkipBlanks(line, at);
        if (!key || at >= line.size() || line[at] != '=')
            return std::nullopt;
        ++at;
        SkipBlanks(line, at);
        auto value = ParseQuoted(line, at);
        SkipBlanks(line, at);
        if (!value || at >= line.size() || line[at] != ';')
            return std::nullopt;
        ++at;
        SkipBlanks(line, at);
        if (at != line.size())
            return std::nullopt;
        table[std::move(*key)] = std::move(*value);
    }
    return table;
}

std::string LocalizedString(std::string_view key) {
    TableCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    const std::string path = BundleResourcePath("Localizable", "strings");
    if (!cache.loaded || cache.path != path) {
        cache.entries = path.empty() ? decltype(cache.entries){} : ReadTable(path);
        cache.path = path;
        cache.loaded = true;
    }
    const auto found = cache.entries.find(key);
    // An empty text would show an empty alert; the key at least says what happened.
    if (found == cache.entries.end() || found->second.empty())
        return std::string(key);
    return found->second;
}

void ReloadLocalizedStrings() {
    TableCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.loaded = false;
    cache.entries.clear();
}

std::string FormatWithOneInteger(std::string_view format, int64_t value) {
    std::string out;
    bool converted = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[flags][width][l|ll]conversion
        size_t j = i + 1;
        std::string flags;
        while (j < format.size() && std::string_view("-+ 0#").find(format[j]) != std::string_view::npos)
            flags += format[j++];
        std::string width;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width.size() < 3)
            width += format[j++];
        while (j < format.size() && format[j] == 'l')
            ++j;
        const char conversion = j < format.size() ? format[j] : '\0';
        if (converted || width.size() > 2 || flags.size() > 5 ||
            std::string_view("diuxX").find(conversion) == std::string_view::npos || conversion == '\0')
            return std::string(format);
        converted = true;
        const std::string directive = "%" + flags + width + "ll" + conversion;
        char number[128];
        if (conversion == 'd' || conversion == 'i')
            std::snprintf(number, sizeof number, directive.c_str(), static_cast<long long>(value));
        else
            std::snprintf(number, sizeof number, directive.c_str(), static_cast<unsigned long long>(value));
        out += number;
        i = j;
    }
    return out;
}

} // namespace qxds
