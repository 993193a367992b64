/*
 * Finds free file names, opens a bundle's help page and fills pop-ups. The naming works on text: a
 * path is cut into folder, stem and extension, the number at the end of the stem is raised or a
 * first one added, and the pieces are joined again. checkFilePath repeats this, asking the file
 * system about each candidate until one is free. It only looks and creates no file, so the name it
 * gives is not reserved.
 */
#include "plugins/kit/PluginFunc.h"

#include "plugins/principal/PluginResources.h"

#include "app/foundation/KD_Func.h"
#include "app/foundation/ProgramRunner.h"

#include <QComboBox>
#include <QIcon>
#include <QVariant>

#include <algorithm>
#include <filesystem>

namespace pgw::plugin {

namespace {

// Names tried before giving up: far more than a folder ever holds of one name.
constexpr int kMaxNameTries = 100000;

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The folder part, the base name without extension, and the extension (no dot).
struct PathParts {
    std::string folder;
    std::string stem;
    std::string extension;
};

// "/a/Scan.tar.gz" gives "/a/", "Scan.tar" and "gz". The folder keeps its slash, so the parts are
// joined again by plain appending; a bare name has an empty folder.
PathParts split(const std::string& path) {
    PathParts p;
    const size_t slash = path.rfind('/');
    p.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A leading dot starts a hidden name, not an extension.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        p.extension = name.substr(dot + 1);
        name.erase(dot);
    }
    p.stem = std::move(name);
    return p;
}

// Decimal digits plus one, as text, so that no suffix is too long to count
// on: "099" -> "100", "999" -> "1000".
std::string incremented(std::string digits) {
    // Carries from the right: in "099" both nines turn to 0, then the 0 becomes 1 and the loop
    // ends. Only a number made of nines alone falls out of the loop and gains a leading 1.
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return "1" + digits;
}

} // namespace

bool KdPluginFunc::isAddedNumInString(const std::string& fileName) {
    if (fileName.empty()) {
        return false;
    }
    const std::string stem = split(fileName).stem;
    const size_t underscore = stem.rfind('_');
    return underscore != std::string::npos && allDigits(std::string_view(stem).substr(underscore + 1));
}

std::optional<std::string> KdPluginFunc::checkPathAndAddNumStrForPath(const std::string& path,
                                                                      bool isAddedNum) {
    if (path.empty()) {
        return std::nullopt;
    }
    PathParts p = split(path);
    if (!KD_Func::isDirectory(p.folder.empty() ? "." : p.folder)) {
        return std::nullopt;
    }
    // Without isAddedNum a trailing number counts as part of the name: "Scan_001" becomes
    // "Scan_001_001".
    const size_t underscore = p.stem.rfind('_');
    if (isAddedNum && underscore != std::string::npos &&
        allDigits(std::string_view(p.stem).substr(underscore + 1))) {
        p.stem = p.stem.substr(0, underscore + 1) + incremented(p.stem.substr(underscore + 1));
    } else {
        p.stem += "_001";
    }
    return p.folder + p.stem + (p.extension.empty() ? std::string() : "." + p.extension);
}

std::optional<std::string> KdPluginFunc::checkFilePath(const std::string& path) {
    std::optional<std::string> candidate = path;
    for (int tries = 0; candidate && tries < kMaxNameTries; ++tries) {
        std::error_code ec;
        // symlink_status does not follow a link, which is what makes a dangling one count as
        // taken.
        if (!std::filesystem::exists(std::filesystem::symlink_status(*candidate, ec))) {
            return candidate;
        }
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the
        // name.
        const std::string name = candidate->substr(candidate->rfind('/') + 1);
        candidate = checkPathAndAddNumStrForPath(*candidate, isAddedNumInString(name));
    }
    return std::nullopt;
}

void KdPluginFunc::openHelpFile(const PluginResources& bundle) {
    const std::optional<std::string> folder = bundle.infoString("CFBundleHelpBookFolder");
    const std::optional<std::string> file = bundle.infoString("KDHelpFileName");
    // Both names come from the bundle's info. The folder may have several levels but no "..", and
    // the file must be a bare name, so that the joined path points below the resource folder.
    if (!folder || !file || folder->empty() || file->empty() || folder->find("..") != std::string::npos ||
        file->find('/') != std::string::npos) {
        return;
    }
    const std::string path = bundle.resourcePath() + "/" + *folder + "/" + *file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return;
    }
    // The desktop's handler of the file: its browser for an HTML page.
    ProgramRunner::run("/usr/bin/xdg-open", {path});
}

void KdPluginFunc::addMenuItem(QComboBox* popup, const QString& title, int tag, const QIcon* image,
                               const QVariant* representedObject) {
    if (!popup) {
        return;
    }
    popup->addItem(title);
    const int index = popup->count() - 1;
    if (image) {
        popup->setItemIcon(index, *image);
    }
    // The tag and the represented object lie under separate roles, so an item can have either,
    // both or neither.
    if (tag >= 0) {
        popup->setItemData(index, tag, Qt::UserRole);
    }
    if (representedObject) {
        popup->setItemData(index, *representedObject, Qt::UserRole + 1);
    }
}

} // namespace pgw::plugin
