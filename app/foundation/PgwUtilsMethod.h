// Stateless utilities of the application: bundle and plug-in queries, the
// preferred localisation, identifiers and the file-name rule.
#pragma once

#include "app/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pgw {

class PgwUtilsMethod {
public:
    // Bundle and plug-ins.
    static std::string appName() { return "Pagewick"; }
    // A value of the application's information keys; none for a missing key.
    static std::optional<Value> objectFromInfoDict(std::string_view key);
    static std::string installedPluginPath();
    // File names (with extension) of the "plugin" entries of the plug-ins
    // folder, in directory order; empty when there are none or it cannot be read.
    static std::vector<std::string> pluginNameList();

    // Localisation.
    // The first of the application's preferred localisations ("en", "ja", "zh-Hans" ...).
    static std::optional<std::string> currentLocaleStr();
    static bool isEqualToLocaleStr(std::string_view code);

    // A new UUID in its standard text form on every call.
    static std::string uuidString();

    // File-name rule of the file-name sheet: no leading ".", none of the
    // characters yen sign, / : * ? < > | and the double quote.
    static std::optional<std::string> deleteSpaceHeadAndTail(std::string_view s);
    static bool isHeadCharDotInString(std::string_view name);
    static bool isValidNameInString(std::string_view name);
    // The rule again for a name read from stored data (defaults, backup,
    // import), which no sheet has checked: it also refuses NUL and other
    // control characters, so a stored name cannot leave its folder.
    static bool isValidStoredFileName(std::string_view name);
};

} // namespace pgw
