// The plug-ins' file utilities: unique file names with a number suffix
// ("Scan.pdf" -> "Scan_001.pdf" -> "Scan_002.pdf"), the bundle's help file,
// and adding items to a pop-up.  The application's shared utilities
// (app/foundation: KD_Func, PgwUtilsMethod) serve for everything else.
#pragma once

#include <optional>
#include <string>

class QComboBox;
class QString;
class QIcon;
class QVariant;

namespace pgw::plugin {

class PluginResources;

class KdPluginFunc {
public:
    // Whether the name, without its extension, ends in "_" and one or more digits.
    static bool isAddedNumInString(const std::string& fileName);
    // The next candidate for `path`: "_001" appended, or the trailing number
    // raised by one keeping its width (growing it at 9, 99, 999 ...); none
    // for an empty path or one whose folder is not a directory.
    static std::optional<std::string> checkPathAndAddNumStrForPath(const std::string& path, bool isAddedNum);
    // `path`, or the first candidate after it that names nothing yet (a
    // dangling link counts as taken); none when no candidate is left.
    static std::optional<std::string> checkFilePath(const std::string& path);

    // Opens the bundle's help file ("CFBundleHelpBookFolder"/"KDHelpFileName"
    // in Resources) with the desktop's browser; a missing file opens nothing.
    static void openHelpFile(const PluginResources& bundle);

    // Appends an item; the tag is stored only when it is 0 or more.
    static void addMenuItem(QComboBox* popup, const QString& title, int tag, const QIcon* image,
                            const QVariant* representedObject);
};

} // namespace pgw::plugin
