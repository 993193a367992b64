#include "LocalizedStrings.h"

#include "BundleResources.h"

#include "foundation/AtomicFile.h"
#include "foundation/StringsFile.h"

#include <map>
#include <mutex>
#include <vector>

namespace qxds {

namespace {

// A table larger than this is not the one that ships.
constexpr size_t kMaxTableBytes = 1 << 20;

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
    std::vector<uint8_t> bytes;
    if (qx::foundation::ReadWholeFile(path, bytes, kMaxTableBytes) != qx::foundation::FileReadStatus::Ok)
        return {};
    qx::foundation::StringsFile::Result table = qx::foundation::StringsFile::parse(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // A damaged table is not used at all rather than in part.
    if (!table.error.empty())
        return {};
    return std::move(table.entries);
}

} // namespace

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

} // namespace qxds
