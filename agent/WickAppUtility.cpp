/*
 * Searches the file system for the application, its settings and the data source's button
 * function, and keeps the agent's autostart entry. Lookups report absence through an empty
 * optional, false or -1 rather than by throwing. ButtonFunction loads its module on the first read
 * and holds it until release, so later reads call straight through the stored pointer.
 * AutostartItem reads an entry before changing it and looks for its mark line; set writes that
 * mark with the agent's path, and removeStale compares it to tell this copy's entry from others.
 */
#include "WickAppUtility.h"

#include "WickAppCntlr.h"

#include "foundation/AtomicFile.h"
#include "foundation/PropertyList.h"
#include "twain/DataSourceManager.h"

#include <cerrno>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wick {
namespace {

// "/opt/x/agent" gives "/opt/x"; both "/agent" and a name without a slash give "/", so repeated
// calls end at the root.
std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// A folder can pass the X_OK test too, so the regular-file test is needed. stat follows links, so
// a link to an executable counts.
bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Comparing device and inode recognises the same file through links or different spellings of its
// path. If either path cannot be examined the answer is false.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat x {
    }, y{};
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

// lstat looks at the link itself, so even a dangling link counts as existing.
bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Small text files only (autostart entries); a link or anything else is not read.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from hanging on a FIFO,
    // which the type check below then turns away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= 64 * 1024) {
        std::string bytes(static_cast<size_t>(info.st_size), '\0');
        // A short read yields no text at all, so callers do not see a truncated entry.
        if (::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
            text = std::move(bytes);
    }
    ::close(fd);
    return text;
}

// The value of `key` in a desktop entry's text, or none.
std::optional<std::string> EntryValue(const std::string& text, const std::string& key) {
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Including the "=" keeps a longer key with the same beginning from matching: "Name" finds
        // "Name=x" but not "NameX=x". The first match wins, whichever section it stands in.
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return std::nullopt;
}

// Exec needs its reserved characters quoted; the agent's path is taken as
// one argument whatever it holds.
std::string QuotedExec(const std::string& path) {
    std::string out = "\"";
    for (const char c : path) {
        // A path /a$b%c comes out as "/a\$b%%c": the backslash escapes inside quotes, and the
        // doubled percent sign keeps it from being read as a field code.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::optional<std::string> MainAppPath(const std::string& agentExecutable, const std::string& appName) {
    // A slash in the name would let the candidates reach outside the folders being searched.
    if (agentExecutable.empty() || appName.empty() || appName.find('/') != std::string::npos)
        return std::nullopt;
    std::string folder = ParentOf(agentExecutable);
    for (;;) {
        // For /opt/p/lib/agent this tries /opt/p/lib, /opt/p/lib/bin, /opt/p, /opt/p/bin and so on
        // upwards. SameFile keeps the agent from finding itself when it bears the application's
        // name.
        for (const std::string& candidate : {folder + "/" + appName, folder + "/bin/" + appName}) {
            if (IsExecutableFile(candidate) && !SameFile(candidate, agentExecutable))
                return candidate;
        }
        // The root is one character long and has been searched by now, so the climb ends here.
        if (folder.size() < 2)
            return std::nullopt;
        folder = ParentOf(folder);
    }
}

std::string AppSettingPath(const std::string& configFolder, const std::string& bundleIdentifier) {
    const std::string bare = configFolder + "/" + bundleIdentifier;
    const std::string withExtension = bare + ".plist";
    // The bare name wins only when both files exist; alone, it is passed over for the ".plist"
    // path.
    if (Exists(withExtension) && Exists(bare))
        return bare;
    return withExtension;
}

std::optional<AppSettingRecord> ReadAppSetting(const std::string& path) {
    using namespace qx::foundation;
    // The settings file is small; anything far larger is not the application's.
    constexpr size_t kMaxSettingsFile = 1 << 20;
    const PropertyListFile file = ReadPropertyListFile(path, {.maxBytes = kMaxSettingsFile});
    if (file.status != PropertyListFileStatus::Ok || !file.list->IsDictionary())
        return std::nullopt;
    const Value archived = file.list->Get("QX_AppSetting");
    if (!archived.isData())
        return std::nullopt;
    // The value is itself a serialised property list stored as data, so a second parse is needed
    // to reach the keys.
    const std::optional<PropertyList> inner =
        PropertyList::Parse(archived.bytes()->data(), archived.bytes()->size());
    if (!inner || !inner->IsDictionary())
        return std::nullopt;
    AppSettingRecord record;
    auto flag = [&](const char* key, std::optional<bool>& out) {
        const Value v = inner->Get(key);
        // Integers are accepted as flags as well. Any other kind leaves the field unset, and the
        // controller then keeps its current value.
        if (v.isBool() || v.isInteger())
            out = v.boolValue();
    };
    flag("QX_IsInitialized", record.isInitialized);
    flag("QX_IsModal", record.isModal);
    flag("QX_IsResiding", record.isResiding);
    flag("QX_StartAppPlugInScn", record.startAppPlugInScn);
    if (const Value state = inner->Get("QX_AppState"); state.isInteger())
        record.appState = state.intValue();
    return record;
}

// Success is remembered but failure is not, so each read without a function searches again and can
// find a data source installed meanwhile.
bool ButtonFunction::load() {
    if (function_ != nullptr)
        return true;
    for (const std::string& folder : qx::twain::DataSourceFolders()) {
        const std::string path = folder + "/" + moduleName_;
        // Loading does not need the execute permission, so a module that is merely readable is
        // tried too.
        if (!IsExecutableFile(path) && access(path.c_str(), R_OK) != 0)
            continue;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            continue;
        if (auto f = reinterpret_cast<Function>(dlsym(module, "GetQXButtonStatus"))) {
            module_ = module;
            function_ = f;
            return true;
        }
        // A module without the function is closed again and the search goes on to the next folder.
        dlclose(module);
    }
    return false;
}

int32_t ButtonFunction::read(uint32_t* buttonStatus, uint32_t* location) {
    // On this early return both outputs keep what the caller put there, so they should be
    // initialised before the call.
    if (buttonStatus == nullptr || location == nullptr || !load())
        return -1;
    *buttonStatus = 0;
    *location = 0;
    return function_(buttonStatus, location);
}

void ButtonFunction::release() {
    // The pointer leads into the module, so it is dropped before the module is unloaded. A later
    // read loads it afresh.
    function_ = nullptr;
    if (module_ != nullptr)
        dlclose(module_);
    module_ = nullptr;
}

// path_ is built from folder_, so folder_ must stay declared before it in the class.
AutostartItem::AutostartItem(std::string configFolder, std::string name, std::string agentExecutable)
    : folder_(std::move(configFolder) + "/autostart"), path_(folder_ + "/" + name + ".desktop"),
      agent_(std::move(agentExecutable)) {}

bool AutostartItem::present() const {
    const auto text = ReadSmallFile(path_);
    return text && EntryValue(*text, kMarkKey).has_value();
}

bool AutostartItem::set(bool wanted) {
    const auto existing = ReadSmallFile(path_);
    const bool ours = existing && EntryValue(*existing, kMarkKey).has_value();
    // A link, an oversized file or an unreadable one yields no text and therefore counts as not
    // ours, and is left alone.
    if (Exists(path_) && !ours)
        return false; // the user's own entry of that name
    // Removing an entry that is already absent counts as success.
    if (!wanted)
        return !Exists(path_) || ::unlink(path_.c_str()) == 0;
    // An existing folder is fine. Only this last level is created, so configFolder must already
    // exist.
    if (mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=WickQX-T72\n"
                              "Comment=Starts a scan when the scanner's button is pressed\n"
                              "Exec=" +
                              QuotedExec(agent_) +
                              "\n"
                              "NoDisplay=true\n"
                              "X-GNOME-Autostart-enabled=true\n" +
                              kMarkKey + "=" + agent_ + "\n";
    return qx::foundation::WriteFileAtomically(path_, entry, nullptr);
}

bool AutostartItem::removeStale() {
    DIR* dir = opendir(folder_.c_str());
    if (dir == nullptr)
        return false;
    // Names are gathered first, so no entry is deleted while the folder is still being read.
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // ".desktop" has 8 characters, so a file with nothing before the ending is skipped.
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0)
            names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) {
        const std::string path = folder_ + "/" + name;
        const auto text = ReadSmallFile(path);
        const auto mark = text ? EntryValue(*text, kMarkKey) : std::nullopt;
        if (!mark)
            continue;
        // Ours under another name, or under our name for another copy.
        if (path != path_ || *mark != agent_) {
            // True is returned only after a real removal. An entry that cannot be deleted is
            // passed over, so a caller repeating until false still comes to an end.
            if (::unlink(path.c_str()) == 0)
                return true;
        }
    }
    return false;
}

} // namespace wick
