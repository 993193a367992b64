/*
 * Keeps a dictionary of settings in memory and reconciles it with a property-list file. Setters
 * record each touched key in changed_; synchronize compares the file's stamp with seen_ and, on a
 * difference, reloads and replays those keys before writing. The mutex guards this state, and the
 * Locked helpers expect it held because they don't lock it themselves. writeBlocked_ stops writes
 * over a file that could not be read or set aside.
 */
#include "app/foundation/UserDefaults.h"

#include "app/foundation/AppBundle.h"
#include "app/foundation/ServiceSlot.h"
#include "app/foundation/Value.h"
#include "foundation/AtomicFile.h"
#include "foundation/UserFolders.h"

#include <sys/stat.h>

namespace pgw {

namespace {

// A settings file far beyond what the application writes is not read.
constexpr size_t kMaxDefaultsBytes = 32u << 20;

ServiceSlot<UserDefaults>& defaultsSlot() {
    static ServiceSlot<UserDefaults> s([] {
        return std::make_shared<UserDefaults>(AppBundle::main()->bundleIdentifier,
                                              qx::foundation::ConfigFolder());
    });
    return s;
}

} // namespace

UserDefaults::UserDefaults(std::string domain, std::string folder)
    : domain_(std::move(domain)), folder_(std::move(folder)), path_(folder_ + "/" + domain_ + ".plist") {
    std::lock_guard lock(mutex_);
    values_ = loadLocked();
}

UserDefaults::~UserDefaults() {
    synchronize();
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    return defaultsSlot().get();
}

// The store writes its pending changes when its last user lets it go.
void UserDefaults::resetStandard() {
    // set returns the replaced store, and dropping that result here, outside the slot's lock, runs
    // the destructor's synchronize() unless someone else still holds the store.
    defaultsSlot().set(nullptr);
}

std::optional<Value> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (const Value* v = find(&values_, key)) {
        return *v;
    }
    return std::nullopt;
}

void UserDefaults::setObject(std::string_view key, Value value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), std::move(value));
    changed_.emplace(key);
}

void UserDefaults::removeObject(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) {
        values_.erase(it);
    }
    // Recorded even when the key isn't in memory, since another process may have added it to the
    // file and the merge must erase it there.
    changed_.emplace(key);
}

Dict UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

bool UserDefaults::setPersistentDomain(Dict domain) {
    std::lock_guard lock(mutex_);
    values_ = std::move(domain);
    changed_.clear();
    // Makes synchronize skip the merge, so old keys in the file don't come back; it stays set if
    // the write fails, and synchronize then tries again.
    replaced_ = true;
    return writeLocked();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    bool pending = replaced_ || !changed_.empty();
    if (!replaced_ && stampOfFile() != seen_) {
        // Another process wrote the file: take its keys, then lay our changes over them.
        Dict merged = loadLocked();
        // If the file held A=1, B=1, we set A=2 and another process wrote B=3, the result is A=2,
        // B=3; a changed key absent from values_ was removed.
        for (const std::string& key : changed_) {
            if (const Value* v = find(&values_, key)) {
                merged.insert_or_assign(key, *v);
            } else {
                merged.erase(key);
            }
        }
        values_ = std::move(merged);
    }
    return pending ? writeLocked() : true;
}

std::optional<std::string> UserDefaults::keptAsidePath() const {
    std::lock_guard lock(mutex_);
    return keptAside_;
}

UserDefaults::Stamp UserDefaults::stampOfFile() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        // The default size of -1 can't match a real file, so a file appearing or vanishing shows
        // as a change.
        return {};
    }
    return {st.st_dev, st.st_ino, st.st_size,
            int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

Dict UserDefaults::loadLocked() {
    // Taken before the read, so a write landing during it can still show as a different stamp at
    // the next synchronize().
    seen_ = stampOfFile();
    writeBlocked_ = false;
    Bytes bytes;
    qx::foundation::FileReadStatus r = qx::foundation::ReadWholeFile(path_, bytes, kMaxDefaultsBytes);
    if (r == qx::foundation::FileReadStatus::Missing) {
        return {};
    }
    if (r == qx::foundation::FileReadStatus::Unreadable) {
        // It may hold the user's settings (a permission, an I/O error): never write over it.
        writeBlocked_ = true;
        return {};
    }
    if (r == qx::foundation::FileReadStatus::Ok && bytes.empty()) {
        return {};
    }
    if (r == qx::foundation::FileReadStatus::Ok) {
        if (std::optional<Value> v = DecodePlist(bytes, PlistLimits{.maxBytes = kMaxDefaultsBytes})) {
            if (Dict* d = v->dict()) {
                return std::move(*d);
            }
        }
    }
    // Not a dictionary we can read: keep the file for the user, start empty.
    if (auto aside = qx::foundation::KeepFileAside(path_)) {
        keptAside_ = aside;
    } else {
        writeBlocked_ = true; // it could not be moved: never write over it
    }
    // The move changed what is at the path; with the old stamp, synchronize() would take that for
    // another process's write.
    seen_ = stampOfFile();
    return {};
}

bool UserDefaults::writeLocked() {
    if (writeBlocked_) {
        return false;
    }
    std::optional<Bytes> bytes = EncodePlist(Value(values_), PlistFormat::Xml);
    if (!bytes || !qx::foundation::MakeFolders(folder_) ||
        !qx::foundation::WriteFileAtomically(path_, *bytes)) {
        return false;
    }
    // Reached after a successful write; a failed one leaves the changes pending.
    changed_.clear();
    replaced_ = false;
    seen_ = stampOfFile();
    return true;
}

} // namespace pgw
