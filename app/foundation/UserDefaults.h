// The application's user defaults: one domain of top-level keys, kept in
// memory and persisted as the XML property list "<domain>.plist" under
// $XDG_CONFIG_HOME (default ~/.config).
//
// - A missing file reads as an empty domain.  So does one that cannot be
//   read (no permission, an I/O error, no regular file), but it may hold the
//   user's settings: it is never written over.
// - A file that does not parse (truncated, not a property list, not a
//   dictionary, beyond the decoder's limits) is moved aside as
//   "<file>.unreadable-<date>-<time>" and the domain starts empty; it is never overwritten.
// - Values of any kind are kept as they are: keys nobody reads survive every
//   write.
// - Writes are atomic.  Changes reach the file on synchronize() and when the
//   store is released; synchronize() merges them into whatever another process
//   wrote to the file meanwhile (changed keys win).
// - setPersistentDomain() replaces the whole domain and writes at once.
#pragma once

#include "app/foundation/Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>

namespace pgw {

class UserDefaults {
public:
    UserDefaults(std::string domain, std::string folder);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's domain (named by the main bundle's identifier) in
    // the user's configuration folder, opened on first use.
    static std::shared_ptr<UserDefaults> standard();
    // Flushes and drops the standard store; the next standard() opens it again
    // (after tests change $XDG_CONFIG_HOME or the main bundle).
    static void resetStandard();

    std::optional<Value> object(std::string_view key) const;
    void setObject(std::string_view key, Value value);
    void removeObject(std::string_view key);

    // A copy of every key of the domain.
    Dict dictionaryRepresentation() const;
    // Replaces the whole domain and writes it at once.
    bool setPersistentDomain(Dict domain);

    // Writes pending changes; reloads first when the file changed on disk.
    bool synchronize();

    const std::string& filePath() const { return path_; }
    // Where an unparsable file was moved, when that happened.
    std::optional<std::string> keptAsidePath() const;

private:
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = -1;
        int64_t mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    // Reads the file; an unparsable one is moved aside.  Call with mutex_ held.
    Dict loadLocked();
    bool writeLocked();
    Stamp stampOfFile() const;

    std::string domain_;
    std::string folder_;
    std::string path_;
    mutable std::mutex mutex_;
    Dict values_;
    std::set<std::string, std::less<>> changed_; // keys set or removed since the last write
    bool replaced_ = false;                      // the whole domain was replaced
    Stamp seen_;                                 // the file as last read or written
    std::optional<std::string> keptAside_;
    bool writeBlocked_ = false; // the file could not be read, or could not be moved aside
};

} // namespace pgw
