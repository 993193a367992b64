/*
 * Builds one process-wide application environment on the first PrepareAppWorld call and hands back
 * the same configuration folder on every later one. The folders and environment variables come
 * first, then the main bundle, and the standard user defaults are reset only once both are in
 * place. The localization and the image catalogue are installed last, all as global state that
 * every later run in the process shares.
 */
#include "AppWorld.h"

#include "FuzzInput.h"
#include "app/foundation/AppBundle.h"
#include "app/foundation/ImageRef.h"
#include "app/foundation/Localization.h"
#include "app/foundation/UserDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace qxfuzz {

namespace {

class AllImages final : public pgw::ImageCatalog {
public:
    bool hasImage(std::string_view name) const override {
        // Accepts "icon" but refuses an empty name and anything with a slash, such as "a/b".
        return !name.empty() && name.find('/') == std::string_view::npos;
    }
};

} // namespace

const std::string& PrepareAppWorld() {
    static const std::string config = [] {
        const std::string home = ScratchFolder() + "/home";
        const std::string folder = home + "/.config";
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(AppPluginsFolder());
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        pgw::AppBundle b = pgw::AppBundle::installed(ScratchFolder() + "/bin/Pagewick");
        b.bundleIdentifier = "fuzz.pagewick";
        b.resourcePath = QXFUZZ_APP_RESOURCES;
        b.builtInPlugInsPath = AppPluginsFolder();
        b.sharedSupportPath = ScratchFolder() + "/support";
        b.info["KDCurrentFileVersion"] = pgw::Value(4);
        pgw::AppBundle::setMain(std::move(b));
        pgw::UserDefaults::resetStandard();
        pgw::Localization::setMain(std::make_shared<pgw::Localization>(
            std::string(QXFUZZ_APP_RESOURCES) + "/strings", std::vector<std::string>{"en"}));
        pgw::ImageCatalog::setMain(std::make_shared<AllImages>());
        return folder;
    }();
    return config;
}

std::string AppPluginsFolder() {
    return ScratchFolder() + "/plugins";
}

} // namespace qxfuzz
