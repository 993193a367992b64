/*
 * Reads and rewrites the data source's settings file and keeps the flattened capability record in
 * it. Loading and updating both go through ReadPreferences, which tells a missing file from one
 * that exists but cannot be used. A load treats both as having no settings; an update starts an
 * empty dictionary for the first and refuses the second. The CDataSource methods at the end carry
 * the record between the capability pool and the file through TWAIN handles. The dictionary is not
 * cached, so a load sees what the last update wrote.
 */
#include "DataSourcePreferences.h"

#include "DataSource.h"
#include "twain/TwainHandle.h"

#include "foundation/AtomicFile.h"
#include "foundation/UserFolders.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>

namespace qxds {

namespace {

using qx::foundation::PlistLimits;
using qx::foundation::PropertyList;
using qx::foundation::PropertyListFile;
using qx::foundation::PropertyListFileStatus;

#ifndef QXT72_DS_BUNDLE_ID
#define QXT72_DS_BUNDLE_ID "com.kelvar.devices.qxt72.ds"
#endif

// Favourites hold a record of a few kilobytes each; a file far beyond what
// a user collects is not a preferences file of ours.  Depth and node count
// stay at the guard's defaults: our settings nest four levels.
constexpr PlistLimits kPreferenceLimits{.maxBytes = 64u << 20};

// The file as last reported, so that the several reads of one open say it once.
struct ReportedFile {
    std::mutex mutex;
    std::string path;
    struct stat stamp {};
};

// Device and inode change when the file is replaced, size and modification time when it is edited
// in place, so a file the user has touched is reported afresh.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A file we do not use is never replaced; the user (or the host's log)
// learns why the settings came up as the defaults.
void ReportUnusable(const std::string& path, const char* reason) {
    static ReportedFile reported;
    struct stat stamp {};
    stat(path.c_str(), &stamp);
    std::lock_guard lock(reported.mutex);
    // The reason is not compared: an unchanged file is reported once, even if a second read fails
    // in another way.
    if (reported.path == path && SameFile(reported.stamp, stamp))
        return;
    reported.path = path;
    reported.stamp = stamp;
    std::fprintf(
        stderr,
        "QXT72: the preferences file \"%s\" %s; the defaults are used and the file is left as it is\n",
        path.c_str(), reason);
}

// The dictionary of the file; nothing when it is missing, and nothing, said
// once, when it cannot be used.
std::optional<PropertyList> ReadPreferences(const std::string& path, bool& missing) {
    PropertyListFile file = qx::foundation::ReadPropertyListFile(path, kPreferenceLimits);
    // Set before any return, because an empty result alone cannot tell a first run from a damaged
    // file, and UpdateDataSourcePreference acts differently on the two.
    missing = file.status == PropertyListFileStatus::Missing;
    switch (file.status) {
    case PropertyListFileStatus::Missing:
        return std::nullopt;
    case PropertyListFileStatus::Unreadable:
        ReportUnusable(path, "cannot be read");
        return std::nullopt;
    case PropertyListFileStatus::Malformed:
        ReportUnusable(path, "is no property list within the limits of a settings file");
        return std::nullopt;
    case PropertyListFileStatus::Ok:
        break;
    }
    // A well-formed property list may have another root, such as an array, in which no key could
    // be looked up or set.
    if (!file.list->IsDictionary()) {
        ReportUnusable(path, "holds no dictionary");
        return std::nullopt;
    }
    return std::move(file.list);
}

} // namespace

std::string DataSourcePreferencePath() {
    const std::string folder = qx::foundation::ConfigFolder();
    return folder.empty() ? std::string() : folder + "/" + QXT72_DS_BUNDLE_ID + ".plist";
}

std::optional<PropertyList> GetDataSourcePreference() {
    const std::string path = DataSourcePreferencePath();
    if (path.empty())
        return std::nullopt;
    bool missing = false;
    return ReadPreferences(path, missing);
}

// The callback edits a copy in memory, and runs before the folder is made and the file written. It
// is not called at all when there is no path or the existing file is unusable, so it must not be
// relied on for other side effects.
bool UpdateDataSourcePreference(const std::function<void(PropertyList&)>& change) {
    const std::string path = DataSourcePreferencePath();
    if (path.empty())
        return false;
    bool missing = false;
    std::optional<PropertyList> read = ReadPreferences(path, missing);
    // A file is there but gave no dictionary. Going on would replace the user's settings with only
    // the keys that the callback sets.
    if (!read && !missing)
        return false;
    PropertyList list = read ? std::move(*read) : PropertyList();
    change(list);
    // The first save may find no configuration folder yet. A path "/a/b/c.plist" asks for "/a/b";
    // a file directly under the root is skipped, as its parent would come out as an empty string.
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !qx::foundation::MakeFolders(path.substr(0, slash)))
        return false;
    return qx::foundation::WritePropertyListFile(path, list, nullptr);
}

std::optional<int32_t> StoredVersion(const qx::foundation::Value& value) {
    if (value.isInteger())
        return static_cast<int32_t>(value.intValue());
    const std::string* text = value.string();
    if (text == nullptr || text->empty())
        return std::nullopt;
    int32_t version = 0;
    const char* end = text->data() + text->size();
    // The whole text has to be a number that fits: "1" gives 1, while "1a" stops early and " 1" or
    // a value beyond 32 bits is an error.
    const auto [stop, error] = std::from_chars(text->data(), end, version);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return version;
}

// False means that the pool was left alone. True means that a record was handed to Unflatten, not
// that its values were accepted.
bool CDataSource::LoadCustomCapabilities() {
    if (!mCapPool)
        return false;
    const std::optional<PropertyList> prefs = GetDataSourcePreference();
    if (!prefs)
        return false;
    const std::optional<int32_t> version = StoredVersion(prefs->Get(kCapDataVersionKey));
    const qx::foundation::Value record = prefs->Get(kCapDataKey);
    if (!version || record.bytes() == nullptr)
        return false;
    const qx::foundation::Bytes& bytes = *record.bytes();
    TwHandleOwner data(twHandleNew(bytes.size()));
    const TwHandleLock locked(data.get());
    // An empty record may have no bytes to point to, but for any other a null pointer means that
    // the copy below has nowhere to write.
    if (locked.bytes() == nullptr && !bytes.empty())
        return false;
    std::copy(bytes.begin(), bytes.end(), locked.bytes());
    mCapPool->Unflatten(data.get(), *version);
    return true;
}

bool CDataSource::SaveCustomCapabilities() {
    if (!mCapPool)
        return false;
    int32_t version = 0;
    TwHandleOwner record(mCapPool->Flatten(&version));
    // Has to live until the update returns, since the callback reads through it. Being declared
    // after the owner, it is destroyed first, while the handle still exists.
    const TwHandleLock locked(record.get());
    return UpdateDataSourcePreference([&](PropertyList& prefs) {
        // Without a record both keys go, so that a later load does not bring back old values. They
        // are removed and set as a pair because LoadCustomCapabilities needs both.
        if (locked.bytes() == nullptr) {
            prefs.Remove(kCapDataVersionKey);
            prefs.Remove(kCapDataKey);
            return;
        }
        // Kept as decimal text, which StoredVersion parses back: version 1 is stored as "1".
        prefs.Set(kCapDataVersionKey, std::to_string(version));
        prefs.Set(kCapDataKey, qx::foundation::Value::data(
                                   qx::foundation::Bytes(locked.bytes(), locked.bytes() + locked.size())));
    });
}

} // namespace qxds
