// Applications as the Linux desktop registers them: the ".desktop" entries
// of the XDG data folders, and the command line of an entry for a list of
// files.  The command is an argument vector made from the entry's Exec key
// by the desktop-entry quoting rules, its field codes expanded here; no shell
// ever sees it, so nothing in a file name can become a command.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pgw::plugin {

class DesktopEntry {
public:
    // The entry in that file; none when it is not a readable application
    // entry (wrong type, hidden, no Exec) or larger than any entry is.
    static std::optional<DesktopEntry> load(const std::string& path);

    // "$XDG_DATA_HOME/applications" (or ~/.local/share/...) and each
    // "<dir>/applications" of $XDG_DATA_DIRS (or /usr/local/share:/usr/share).
    static std::vector<std::string> applicationFolders();
    // The entries of those folders (the first folder wins for a desktop id)
    // that are shown in menus and take one of `mimeTypes` (all when empty),
    // ordered by name.
    static std::vector<DesktopEntry> applicationsFor(const std::vector<std::string>& mimeTypes);

    // The words of an Exec value; none when its quoting is broken, a field
    // code is unknown, or a list code (%F %U) is not a word of its own.
    static std::optional<std::vector<std::string>> splitExec(const std::string& exec);

    // The command lines that open `files` (absolute paths): one for all
    // files with %F or %U, one per file with %f or %u, the files appended
    // when the entry names none.  The program is resolved on $PATH.  None
    // when Exec cannot be used or its program is not found.
    std::optional<std::vector<std::vector<std::string>>>
    commandsFor(const std::vector<std::string>& files) const;

    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    const std::string& icon() const { return icon_; }
    const std::string& exec() const { return exec_; }
    const std::vector<std::string>& mimeTypes() const { return mimeTypes_; }
    bool noDisplay() const { return noDisplay_; }

private:
    std::string path_;
    std::string name_;
    std::string icon_;
    std::string exec_;
    std::string tryExec_;
    std::vector<std::string> mimeTypes_;
    bool noDisplay_ = false;
};

// The absolute path of an executable program: `program` itself when it
// holds a "/", else the first match on $PATH; none when there is none.
std::optional<std::string> findProgram(const std::string& program);

// Points the application's desktop helpers (xdg-open, xdg-mime) at the
// ones on $PATH, as the desktop finds them; a missing one stays at /usr/bin.
void useDesktopProgramsOnPath();

// "file://" URL of an absolute path, percent-encoded.
std::string fileUrl(const std::string& path);

} // namespace pgw::plugin
