// What a plug-in finds in its own folder: the information values of its
// Info.plist, its resources under "Resources/", and its localised texts from
// "Resources/strings/<language>.strings" (not the application's).
#pragma once

#include "app/foundation/Localization.h"
#include "app/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace pgw::plugin {

class PluginResources {
public:
    explicit PluginResources(std::string bundlePath);

    const std::string& bundlePath() const { return bundlePath_; }
    std::string resourcePath() const { return bundlePath_ + "/Resources"; }
    // A string value of Info.plist; none when missing or of another kind.
    std::optional<std::string> infoString(const std::string& key) const;
    // "<Resources>/<name>" when that is a regular file.
    std::optional<std::string> resourceFile(const std::string& name) const;

    // The text of `key`, or the key itself.
    std::string localizedString(std::string_view key) const;
    const Localization& localization() const { return *localization_; }

private:
    std::string bundlePath_;
    Dict info_;
    std::shared_ptr<const Localization> localization_;
};

} // namespace pgw::plugin
