// Folder operations that never follow a symbolic link: for the temporary page
// folder, which holds the user's scanned documents, and for removing trees.
#pragma once

#include <string>

namespace pgw {

class SafeFolder {
public:
    // True when `path` is a folder (not a link to one) owned by this user.
    static bool isOwnFolder(const std::string& path);
    // Makes `path` with mode 0700, or accepts an existing own folder there
    // and sets its mode to 0700; false for a link, a file or another user's folder.
    static bool makePrivate(const std::string& path);
    // Removes the item at `path`, a folder with everything inside; links are
    // removed, never followed.  False when nothing is there or something stays.
    static bool removeTree(const std::string& path);
};

} // namespace pgw
