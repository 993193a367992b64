// Stateless file and folder utilities: the user's standard folders (from the
// XDG user directories) and tests on paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pgw {

class KD_Func {
public:
    // The user's folders, symbolic links resolved where the folder exists.
    static std::optional<std::string> defaultDesktopPath();
    static std::optional<std::string> defaultDocumentFolder();

    // $HOME when it is absolute, else the password database's home folder.
    static std::string homeFolder();
    // $XDG_CONFIG_HOME when it is absolute, else ~/.config.
    static std::string xdgConfigHome();
    // The folder "XDG_<name>_DIR" of user-dirs.dirs, else ~/<fallback>.
    static std::string xdgUserDir(std::string_view name, std::string_view fallback);
    // A leading "~" or "~/" replaced by the home folder.
    static std::string expandTilde(std::string_view path);
};

} // namespace pgw
