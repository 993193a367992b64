#include "DataSourcePreferences.h"

#include "DataSource.h"
#include "twain/TwainHandle.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qxds {

namespace {

using qx::foundation::PropertyList;
using qx::foundation::PropertyListFileStatus;

#ifndef QXT72_DS_BUNDLE_ID
#define QXT72_DS_BUNDLE_ID "com.kelvar.devices.qxt72.ds"
#endif

// Favourites hold a record of a few kilobytes each; a file far beyond what
// a user collects is not a preferences file of ours.
constexpr size_t kMaxPreferenceBytes = 64u << 20;

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string ConfigFolder() {
    // A relative setting is to be ignored, as the base-directory rules say.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return config;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

// Creates the folders of path that are missing, private to the user.
bool MakeFolders(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash)))
        return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

std::string DataSourcePreferencePath() {
    const std::string folder = ConfigFolder();
    return folder.empty() ? std::string() : folder + "/" + QXT72_DS_BUNDLE_ID + ".plist";
}

std::optional<PropertyList> GetDataSourcePreference() {
    const std::string path = DataSourcePreferencePath();
    if (path.empty())
        return std::nullopt;
    qx::foundation::PropertyListFile file = qx::foundation::ReadPropertyListFile(path, kMaxPreferenceBytes);
    if (file.status != PropertyListFileStatus::Ok || !file.list->IsDictionary())
        return std::nullopt;
    return std::move(file.list);
}

bool UpdateDataSourcePreference(const std::function<void(PropertyList&)>& change) {
    const std::string path = DataSourcePreferencePath();
    if (path.empty())
        return false;
    qx::foundation::PropertyListFile file = qx::foundation::ReadPropertyListFile(path, kMaxPreferenceBytes);
    PropertyList list;
    if (file.status == PropertyListFileStatus::Ok && file.list->IsDictionary())
        list = std::move(*file.list);
    else if (file.status != PropertyListFileStatus::Missing)
        return false;
    change(list);
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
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
    const auto [stop, error] = std::from_chars(text->data(), end, version);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return version;
}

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
    const TwHandleLock locked(record.get());
    return UpdateDataSourcePreference([&](PropertyList& prefs) {
        if (locked.bytes() == nullptr) {
            prefs.Remove(kCapDataVersionKey);
            prefs.Remove(kCapDataKey);
            return;
        }
        prefs.Set(kCapDataVersionKey, std::to_string(version));
        prefs.Set(kCapDataKey, qx::foundation::Value::data(
                                   qx::foundation::Bytes(locked.bytes(), locked.bytes() + locked.size())));
    });
}

} // namespace qxds
