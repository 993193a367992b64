/*
 * Records which files each output of the job has written and finds unused names for new ones. The
 * lists live in the job's output models, and an absent list means nothing is recorded, so
 * initWriteFilePathArray must run before addWriteFilePath has any effect. Naming goes through
 * checkFilePath, which checks the path, moves a numbered name past the last serial used, then
 * counts up until nothing exists under that name. The serial counter and the set of discarded
 * paths belong to this object and are shared by all outputs.
 */
#include "app/controller/output/WrittenFileList.h"

#include "app/foundation/KD_Func.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/SafeFolder.h"

#include <algorithm>
#include <climits>
#include <filesystem>

namespace pgw {

namespace {

// A collision walk this long means the folder is being filled as we look.
constexpr int kMaxNameTries = 100000;

// What split takes apart and join puts back: "/out/scan_007.pdf" becomes "/out", "scan_007" and
// "pdf".
struct PathParts {
    std::string folder; // without the trailing "/"
    std::string stem;   // last component without its extension
    std::string ext;    // without the dot; "" when none
};

// Gives nothing for a path without "/" or whose folder does not exist, so the numbering methods
// built on it fail for a missing folder too.
std::optional<PathParts> split(const std::optional<std::string>& path) {
    if (!path) {
        return std::nullopt;
    }
    size_t slash = path->rfind('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    PathParts p;
    p.folder = slash == 0 ? "/" : path->substr(0, slash);
    std::string name = path->substr(slash + 1);
    // Only the last dot counts, so "a.b.pdf" has the stem "a.b"; a name whose only dot comes
    // first, such as ".scan", is all stem.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        p.stem = name.substr(0, dot);
        p.ext = name.substr(dot + 1);
    } else {
        p.stem = name;
    }
    if (!KD_Func::isDirectory(p.folder)) {
        return std::nullopt;
    }
    return p;
}

std::string join(const PathParts& p, const std::string& stem) {
    std::string folder = p.folder == "/" ? "" : p.folder;
    return folder + "/" + stem + (p.ext.empty() ? "" : "." + p.ext);
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of the leading digits, 0 when there are none; capped far above any serial number.
int64_t leadingValue(std::string_view s) {
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            break;
        }
        // The cap keeps the multiplication from overflowing on long digit runs and lets
        // checkFilePath store the value in 32 bits.
        v = std::min<int64_t>(v * 10 + (c - '0'), INT32_MAX);
    }
    return v;
}

// Pads but never cuts: 7 in width 3 gives "007", 1000 in width 3 stays "1000".
std::string padded(int64_t n, size_t width) {
    std::string digits = std::to_string(n);
    return digits.size() >= width ? digits : std::string(width - digits.size(), '0') + digits;
}

size_t digitCount(int64_t n) {
    return std::to_string(n).size();
}

} // namespace

// Gives an empty list only to outputs that have none; existing lists keep their paths. Discarded
// paths are forgotten only when all outputs are initialised.
void WrittenFileList::initWriteFilePathArray(bool all) {
    std::lock_guard lock(writeFilePathArrayLock_);
    if (all) {
        discarded_.clear();
    }
    auto job = job_.get();
    if (job) {
        auto outputs = job->jobOutputModel_List.get();
        auto current = curOutputModelOfJobModel(job.get());
        for (auto& out : outputs) {
            if ((all || out == current) && out && !out->writeFilePathArray.get()) {
                out->writeFilePathArray.set(std::vector<std::string>{});
            }
        }
    }
    // -1 lets the next numbered path set the counter from its own number.
    sAddNumIndex_ = -1;
}

void WrittenFileList::releaseWriteFilePathArray(bool removeFiles, bool all) {
    std::lock_guard lock(writeFilePathArrayLock_);
    // Files are deleted only when both flags are set, and before the lists are cleared below,
    // because the deletion reads its paths from them.
    if (removeFiles && all) {
        removeWriteFilesOfArray();
    }
    auto job = job_.get();
    if (!job) {
        return;
    }
    auto current = curOutputModelOfJobModel(job.get());
    for (auto& out : job->jobOutputModel_List.get()) {
        if (out && (all || out == current)) {
            out->writeFilePathArray.set(std::nullopt);
        }
    }
}

// Takes no lock itself; releaseWriteFilePathArray calls it with the lock held.
void WrittenFileList::removeWriteFilesOfArray() {
    auto job = job_.get();
    if (!job) {
        return;
    }
    for (auto& out : job->jobOutputModel_List.get()) {
        if (!out) {
            continue;
        }
        for (const std::string& path : out->writeFilePathArray.get().value_or(std::vector<std::string>{})) {
            if (KD_Func::isExistsFile(path)) {
                KD_Func::isRemoveFile(path);
            }
        }
    }
}

void WrittenFileList::addWriteFilePath(const std::string& path) {
    std::lock_guard lock(writeFilePathArrayLock_);
    // A cancel can discard a file before its writer records it; the late record must not bring the
    // path back.
    if (discarded_.count(path) != 0) {
        return;
    }
    auto out = curOutputModelOfJobModel(job_.get().get());
    if (!out) {
        return;
    }
    auto list = out->writeFilePathArray.get();
    if (list) {
        list->push_back(path);
        out->writeFilePathArray.set(std::move(list));
    }
}

// Searches every output, not just the current one, and remembers the path even if no list holds it
// yet, so that addWriteFilePath refuses it later.
void WrittenFileList::discardWriteFilePath(const std::string& path) {
    std::lock_guard lock(writeFilePathArrayLock_);
    discarded_.insert(path);
    auto job = job_.get();
    if (!job) {
        return;
    }
    for (auto& out : job->jobOutputModel_List.get()) {
        if (!out) {
            continue;
        }
        auto list = out->writeFilePathArray.get();
        if (list && std::find(list->begin(), list->end(), path) != list->end()) {
            list->erase(std::remove(list->begin(), list->end(), path), list->end());
            out->writeFilePathArray.set(std::move(list));
        }
    }
}

void WrittenFileList::setWriteFilePathArray(std::optional<std::vector<std::string>> list) {
    std::lock_guard lock(writeFilePathArrayLock_);
    if (auto out = curOutputModelOfJobModel(job_.get().get())) {
        out->writeFilePathArray.set(std::move(list));
    }
}

std::optional<std::string> WrittenFileList::writeFilePathAtIndex(int64_t index) {
    std::lock_guard lock(writeFilePathArrayLock_);
    auto out = curOutputModelOfJobModel(job_.get().get());
    if (!out) {
        return std::nullopt;
    }
    auto list = out->writeFilePathArray.get();
    if (!list || index < 0 || size_t(index) >= list->size()) {
        return std::nullopt;
    }
    return (*list)[size_t(index)];
}

std::optional<std::vector<std::string>> WrittenFileList::cpyWriteFilePathArray() {
    std::lock_guard lock(writeFilePathArrayLock_);
    auto out = curOutputModelOfJobModel(job_.get().get());
    return out ? out->writeFilePathArray.get() : std::nullopt;
}

std::optional<std::string> WrittenFileList::remakeTmpDirForSendPlugin() {
    std::lock_guard lock(writeFilePathArrayLock_);
    auto out = curOutputModelOfJobModel(job_.get().get());
    if (!out) {
        return std::nullopt;
    }
    // Only folders made here are removed as a tree. The same field may hold the default picture
    // folder from the fallback below, which must survive.
    if (auto previous = out->tmpDirForSendPlugin.get(); previous && madeTmpDirs_.count(*previous)) {
        SafeFolder::removeTree(*previous);
        madeTmpDirs_.erase(*previous);
    }
    for (const std::string& path : out->writeFilePathArray.get().value_or(std::vector<std::string>{})) {
        KD_Func::isRemoveFile(path);
    }
    // Private to the user: the shared temporary folder is readable by others.
    std::error_code ec;
    std::string system = std::filesystem::temp_directory_path(ec).string();
    std::optional<std::string> folder;
    if (!ec && !system.empty()) {
        std::string made = system + (system.back() == '/' ? "" : "/") + PgwUtilsMethod::uuidString();
        if (SafeFolder::makePrivate(made) && KD_Func::isDirectory(made)) {
            folder = made;
            madeTmpDirs_.insert(made);
        }
    }
    if (!folder) {
        folder = KD_Func::defaultPictureFolder();
    }
    out->tmpDirForSendPlugin.set(folder);
    return folder;
}

std::string WrittenFileList::freePart() {
    auto out = curOutputModelOfJobModel(job_.get().get());
    return out ? out->freeFileName.get().value_or("") : "";
}

// Removes the output's free text first so that digits in it are not taken for the serial.
// "scan_012" gives 12, a name without "_" or ending in it gives -1, and "scan_abc" gives 0 because
// no digit leads.
int64_t WrittenFileList::numberInPath(const std::optional<std::string>& path) {
    auto p = split(path);
    if (!p) {
        return -1;
    }
    std::string name = p->stem;
    if (std::string free = freePart(); !free.empty()) {
        auto rest = PgwUtilsMethod::deleteString(name, free);
        if (!rest) {
            return -1;
        }
        name = *rest;
    }
    size_t us = name.rfind('_');
    if (us == std::string::npos || us + 1 >= name.size()) {
        return -1;
    }
    return leadingValue(std::string_view(name).substr(us + 1));
}

// Replaces whatever follows the last "_" and keeps its width, so 10 put into "scan_009" gives
// "scan_010" while the width's limit allows it; a number above the limit gets its own digit count.
// A stem with nothing after "_" comes back unchanged.
std::optional<std::string> WrittenFileList::changeNumInPath(const std::optional<std::string>& path,
                                                            int64_t num) {
    auto p = split(path);
    if (!p) {
        return std::nullopt;
    }
    std::string stem = p->stem;
    size_t us = stem.rfind('_');
    if (us != std::string::npos && us + 1 < stem.size()) {
        size_t width = stem.size() - us - 1;
        if (num > maxDigNumForFileWrite(int64_t(width))) {
            width = digitCount(num);
        }
        stem = stem.substr(0, us) + "_" + padded(num, width);
    }
    return join(*p, stem);
}

// Stricter than numberInPath: everything after the last "_" must be a digit, so "scan_12a" does
// not count as numbered.
bool WrittenFileList::isAddedNumInString(const std::optional<std::string>& fileName) {
    if (!fileName || fileName->empty()) {
        return false;
    }
    std::string name = *fileName;
    if (std::string free = freePart(); !free.empty()) {
        auto rest = PgwUtilsMethod::deleteString(name, free);
        if (!rest) {
            return false;
        }
        name = *rest;
    }
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    size_t us = name.rfind('_');
    if (us == std::string::npos || us + 1 >= name.size()) {
        return false;
    }
    return allDigits(std::string_view(name).substr(us + 1));
}

std::optional<std::string>
WrittenFileList::checkPathAndAddNumStrForPath(const std::optional<std::string>& path, bool isAddedNum) {
    auto p = split(path);
    if (!p) {
        return std::nullopt;
    }
    std::string stem = p->stem;
    size_t us = stem.rfind('_');
    if (isAddedNum && us != std::string::npos && us + 1 < stem.size()) {
        // Counts up in the same width, "scan_009" to "scan_010", and goes one digit wider when the
        // number equals the limit for its width. Names not marked as numbered get "_001" instead,
        // which the next round can count up.
        size_t k = stem.size() - us - 1;
        int64_t n = leadingValue(std::string_view(stem).substr(us + 1));
        size_t width = n == maxDigNumForFileWrite(int64_t(k)) ? k + 1 : k;
        stem = stem.substr(0, us) + "_" + padded(n + 1, width);
    } else {
        stem += "_001";
    }
    return join(*p, stem);
}

int64_t WrittenFileList::maxDigNumForFileWrite(int64_t digits) {
    return PgwUtilsMethod::maxDigNumForFileWrite(digits);
}

// Refuses empty and dot names, names the validity check rejects, and folders that are not
// absolute; a "/" is added only if the folder lacks one.
std::optional<std::string> WrittenFileList::finalPathInFolder(const std::string& folder,
                                                              const std::string& name) {
    if (name.empty() || name == "." || name == ".." || !PgwUtilsMethod::isValidStoredFileName(name) ||
        folder.empty() || folder.front() != '/') {
        return std::nullopt;
    }
    return (folder.back() == '/' ? folder : folder + "/") + name;
}

std::optional<std::string> WrittenFileList::checkFilePath(const std::string& path, bool isRenameMove) {
    auto out = curOutputModelOfJobModel(job_.get().get());
    size_t slash = path.rfind('/');
    // Names come from stored settings and typed text: check them again here,
    // where they are joined to a real folder.
    if (slash == std::string::npos ||
        !finalPathInFolder(path.substr(0, std::max<size_t>(slash, 1)), path.substr(slash + 1)) ||
        !KD_Func::isDirectory(path.substr(0, std::max<size_t>(slash, 1))) ||
        path.find("/../") != std::string::npos || path.find("/./") != std::string::npos) {
        return std::nullopt;
    }
    // Renames and moves leave the serial counter alone and only avoid existing names.
    bool serial = out && out->isAddNumber && out->isUseFNSetting && !isRenameMove;
    std::optional<std::string> p = path;
    for (int tries = 0; p && tries < kMaxNameTries; ++tries) {
        if (serial) {
            int64_t n = numberInPath(p);
            // The first number seen is adopted: "_005" sets the counter to 5 and stays. The same
            // path asked for again has 5 >= 5, so it becomes "_006" and the counter 6. A path
            // number above the counter leaves both as they are.
            if (sAddNumIndex_ < 0) {
                sAddNumIndex_ = static_cast<int32_t>(n);
            } else if (sAddNumIndex_ >= n) {
                p = changeNumInPath(p, int64_t(sAddNumIndex_) + 1);
                if (!p) {
                    return std::nullopt;
                }
                // Read back from the new path, so the counter follows the name actually built.
                sAddNumIndex_ = static_cast<int32_t>(numberInPath(p));
            }
        }
        std::error_code ec;
        // A dangling link is taken too: writing there would follow it.
        if (!KD_Func::isExistsFile(*p) && !std::filesystem::is_symlink(*p, ec)) {
            return p;
        }
        // The name is taken: "scan.pdf" goes on to "scan_001.pdf", then "scan_002.pdf", each going
        // through the serial step and the existence check again.
        std::string name = p->substr(p->rfind('/') + 1);
        p = checkPathAndAddNumStrForPath(p, isAddedNumInString(name));
    }
    // Reached when the tries run out or when no next name could be built, for instance because the
    // folder has disappeared.
    return std::nullopt;
}

} // namespace pgw
