// Stateless file and folder utilities: the user's standard folders (from the
// XDG user directories) and tests on paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pgw {

class KD_Func {
public:
    // The user's folders, symbolic links resolved where the folder exists.
    static std::optional<std::string> defaultDesktopPath();
    static std::optional<std::string> defaultDocumentFolder();
    // "Pictures" in the home folder when it exists, else the user's pictures
    // folder, made when missing.
    static std::optional<std::string> defaultPictureFolder();
    // Where the desktop's applications are registered.
    static std::optional<std::string> defaultAppFolder();

    // Tests on paths; an empty path answers false.
    static bool isDirectory(const std::string& path);
    static bool isExistsFile(const std::string& path);
    // Removes a file, or a folder with its content (links are not followed).
    static bool isRemoveFile(const std::string& path);
    // Owner read and write bits set, and readable and writable for this process.
    static bool isReadableWritableDirectory(const std::string& path);
    // Names of the entries of a folder that are not folders, in directory
    // order, hidden ones included; none when it is no folder or cannot be read.
    static std::optional<std::vector<std::string>> directoryFilesAtPath(const std::string& path);
    // Inside (or equal to) a folder of system or configuration data: the
    // home's Library, .config, .local and .cache, and /Library, /System,
    // /usr, /etc, /var, /opt, /proc, /sys, /dev, /boot.  "/" is not, and
    // neither is /run, where removable media are mounted.
    static bool isLibraryDirectory(const std::string& path);
    // A folder that open and save panels may offer as a destination.
    static bool isDisplaysDirectory(const std::string& path);

    // The folder "XDG_<name>_DIR" of user-dirs.dirs, else ~/<fallback>.
    static std::string xdgUserDir(std::string_view name, std::string_view fallback);
    // A leading "~" or "~/" replaced by the home folder.
    static std::string expandTilde(std::string_view path);
};

} // namespace pgw
