// The application's localised texts: one string table per language in
// "<resources>/strings/<code>.strings" (English, "en", first).  Languages are
// named as the settings expect them ("ja", "en", "zh-Hans", "zh-Hant", "fr" ...).
// A key missing from the chosen language's table is looked up in the English
// table, and a key found nowhere gives the key itself.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TextFormat.h"

namespace pgw {

using qx::foundation::FormatArgument;
using qx::foundation::FormatText;

class Localization {
public:
    // The tables in `stringsFolder`, chosen for the user's `languages` in order of preference.
    Localization(const std::string& stringsFolder, const std::vector<std::string>& languages);

    // The application's: the main bundle's tables for the user's languages.
    static std::shared_ptr<const Localization> main();
    static void setMain(std::shared_ptr<const Localization> localization);

    // The user's languages from $LANGUAGE, $LC_ALL, $LC_MESSAGES and $LANG, as codes.
    static std::vector<std::string> userLanguages();
    // "zh_TW.UTF-8" -> "zh-Hant", "pt_BR" -> "pt", "de_DE@euro" -> "de"; "" for C and POSIX.
    static std::string languageCode(std::string_view posixLocale);

    // The first of the user's languages that has a table; "en" when none has.
    const std::string& preferredLocalization() const { return preferred_; }

    // The text of `key`, or the key itself.
    std::string localizedString(std::string_view key) const;
    // The text of `key` used as a format with one argument.
    std::string localizedFormat(std::string_view key, const FormatArgument& argument) const;
    bool hasEntry(std::string_view key) const;

private:
    using Table = std::map<std::string, std::string, std::less<>>;
    const std::string* lookup(std::string_view key) const;

    std::string preferred_;
    Table preferredTable_;
    Table englishTable_;
};

} // namespace pgw
