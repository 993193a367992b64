/*
 * Loads and saves a small settings model through SettingsReader and SettingsWriter, so a null
 * dictionary means the user defaults, and turns a stored icon path into an image reference.
 * iconImageWithPath tries the text as a catalogue name, then as a file path, using the file itself
 * when its first bytes look like an image and its file icon otherwise.
 */
#include "app/foundation/WholeModel.h"

#include "app/foundation/SettingsAccess.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pgw {

namespace {

// True when the file starts like an image the UI kit can draw.
bool looksLikeImageFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    uint8_t head[16] = {};
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    // This also catches read's -1, which the cast to size_t below would turn into a huge length.
    if (n < 4) {
        return false;
    }
    auto starts = [&](const char* magic, size_t len, size_t at = 0) {
        // A match needs all its bytes to have been read: "WEBP" at offset 8 takes at least 12.
        return static_cast<size_t>(n) >= at + len && std::memcmp(head + at, magic, len) == 0;
    };
    return starts("\x89PNG", 4) || starts("\xFF\xD8\xFF", 3) || starts("GIF8", 4) || starts("II*\0", 4) ||
           starts("MM\0*", 4) || starts("BM", 2) || starts("icns", 4) ||
           (starts("RIFF", 4) && starts("WEBP", 4, 8)) || starts("<svg", 4) || starts("<?xml", 5);
}

} // namespace

std::shared_ptr<WholeModel> WholeModel::initWithWholeModelDict(const Dict* dict) {
    auto m = std::make_shared<WholeModel>();
    SettingsReader in(dict);
    in.read(kIconPathKey, m->iconPath);
    in.read(kAlternateIconPathKey, m->alternateIconPath);
    in.read(kUseAlternateIconKey, m->useAlternateIcon);
    in.read(kTitleKey, m->title);
    in.read(kPanelUseCountKey, m->panelUseCount);
    return m;
}

void WholeModel::saveWholeModel(Dict* dict) const {
    SettingsWriter out(dict);
    // An absent string is stored as an empty one and reads back as empty, not absent;
    // iconImageWithPath treats the two alike.
    out.write(kIconPathKey, iconPath.valueOr(std::string()));
    out.write(kAlternateIconPathKey, alternateIconPath.valueOr(std::string()));
    out.write(kUseAlternateIconKey, useAlternateIcon);
    out.write(kTitleKey, title.valueOr(std::string()));
    out.write(kPanelUseCountKey, panelUseCount);
}

std::shared_ptr<WholeModel> WholeModel::copy() const {
    auto m = std::make_shared<WholeModel>();
    m->iconPath.set(iconPath.get());
    m->alternateIconPath.set(alternateIconPath.get());
    m->useAlternateIcon = useAlternateIcon;
    m->title.set(title.get());
    return m;
}

OptImage WholeModel::iconImageWithPath(const OptString& path) {
    if (!path || path->empty()) {
        return std::nullopt;
    }
    if (OptImage named = ImageCatalog::imageNamed(*path)) {
        return named;
    }
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0) {
        return std::nullopt;
    }
    // Testing for a regular file first keeps folders and pipes from being opened; opening a pipe
    // for reading can block until a writer comes.
    if (S_ISREG(st.st_mode) && looksLikeImageFile(*path)) {
        return ImageRef::file(*path);
    }
    return ImageRef::fileIcon(*path);
}

} // namespace pgw
