/*
 * Looks up user-visible texts by key, first in the table of the user's language, then in English,
 * and finally falls back to the key itself. The shared instance takes its languages from the
 * environment and its tables from the application's resources. Tables are read in the constructor
 * and only looked up afterwards, so a change of language means installing another instance.
 */
#include "app/foundation/Localization.h"

#include "app/foundation/AppBundle.h"
#include "app/foundation/ServiceSlot.h"
#include "foundation/AtomicFile.h"
#include "foundation/StringsFile.h"

#include <cstdlib>

namespace pgw {

namespace {

constexpr size_t kMaxTableBytes = 4u << 20;

// The table of `code`, or nothing when there is none.
bool readTable(const std::string& folder, const std::string& code,
               std::map<std::string, std::string, std::less<>>& out) {
    // The output is assigned only after a successful read, so the constructor can try one language
    // after another on the same table.
    Bytes bytes;
    if (code.empty() || qx::foundation::ReadWholeFile(folder + "/" + code + ".strings", bytes,
                                                      kMaxTableBytes) != qx::foundation::FileReadStatus::Ok) {
        return false;
    }
    out = qx::foundation::StringsFile::parse(
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
              .entries;
    return true;
}

ServiceSlot<const Localization>& localizationSlot() {
    static ServiceSlot<const Localization> s([] {
        return std::make_shared<const Localization>(AppBundle::main()->resourcePath + "/strings",
                                                    Localization::userLanguages());
    });
    return s;
}

} // namespace

// Takes the first language that has a table: for "fr", "de" without a French file, German is used.
Localization::Localization(const std::string& stringsFolder, const std::vector<std::string>& languages) {
    readTable(stringsFolder, "en", englishTable_);
    preferred_ = "en";
    for (const std::string& code : languages) {
        // English is already loaded, so the search ends with the preferred table empty and lookups
        // fall through. Languages listed after it are not tried.
        if (code == "en") {
            break;
        }
        if (readTable(stringsFolder, code, preferredTable_)) {
            preferred_ = code;
            break;
        }
    }
}

// The caller shares ownership, so its instance stays valid even if setMain replaces it meanwhile.
std::shared_ptr<const Localization> Localization::main() {
    return localizationSlot().get();
}

void Localization::setMain(std::shared_ptr<const Localization> localization) {
    localizationSlot().set(std::move(localization));
}

std::string Localization::languageCode(std::string_view locale) {
    // Cuts encoding and modifier: "de_AT.UTF-8@euro" becomes "de_AT" and ends as "de", while
    // "C.UTF-8" becomes "C" and gives no code.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return {};
    }
    std::string_view lang = locale.substr(0, locale.find_first_of("_-"));
    std::string_view region =
        lang.size() < locale.size() ? locale.substr(lang.size() + 1) : std::string_view{};
    // Chinese needs the script, not just the language: "zh_HK" gives "zh-Hant", while "zh_CN" and
    // plain "zh" give "zh-Hans".
    if (lang == "zh") {
        bool traditional = region == "TW" || region == "HK" || region == "MO" || region == "Hant";
        return traditional ? "zh-Hant" : "zh-Hans";
    }
    return std::string(lang);
}

// The LANGUAGE list comes first, in its own order, then one locale variable. Duplicates stay, as
// the constructor stops at the first match.
std::vector<std::string> Localization::userLanguages() {
    std::vector<std::string> codes;
    auto add = [&](std::string_view locale) {
        std::string code = languageCode(locale);
        if (!code.empty()) {
            codes.push_back(std::move(code));
        }
    };
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string_view s(list);
        while (!s.empty()) {
            size_t colon = s.find(':');
            add(s.substr(0, colon));
            s = colon == std::string_view::npos ? std::string_view{} : s.substr(colon + 1);
        }
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // The first non-empty variable decides even if it yields no code: LC_ALL=C hides a German
        // LANG.
        if (const char* v = std::getenv(var); v && *v) {
            add(v);
            break;
        }
    }
    return codes;
}

// The pointer leads into this object's tables and must not outlive it.
const std::string* Localization::lookup(std::string_view key) const {
    if (auto it = preferredTable_.find(key); it != preferredTable_.end()) {
        return &it->second;
    }
    if (auto it = englishTable_.find(key); it != englishTable_.end()) {
        return &it->second;
    }
    return nullptr;
}

std::string Localization::localizedString(std::string_view key) const {
    const std::string* text = lookup(key);
    return text ? *text : std::string(key);
}

// A key without an entry is itself used as the format.
std::string Localization::localizedFormat(std::string_view key, const FormatArgument& argument) const {
    return FormatText(localizedString(key), argument);
}

// Tells a missing entry from a text that equals its key, which localizedString cannot.
bool Localization::hasEntry(std::string_view key) const {
    return lookup(key) != nullptr;
}

} // namespace pgw
