// The application's property lists as it finds them, XML or binary: the user
// defaults file, a backup the user restores or a factory preset (both loaded
// as the whole settings model), and a plug-in's Info.plist.
// Input: one byte choosing the reader, then the file.
#include "AppWorld.h"
#include "FuzzInput.h"
#include "app/controller/plugins/PluginBundle.h"
#include "app/foundation/AppModel.h"
#include "app/foundation/UserDefaults.h"
#include "foundation/PropertyList.h"

#include <cstddef>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr size_t kMaxInput = 65536; // settings of a busy user fit several times over

void UserDefaultsFile(const pgw::Bytes& file) {
    const std::string& folder = qxfuzz::PrepareAppWorld();
    const std::string path = folder + "/fuzz.defaults.plist";
    qxfuzz::WriteScratchFile("home/.config/fuzz.defaults.plist", file.data(), file.size());
    {
        pgw::UserDefaults defaults("fuzz.defaults", folder);
        const pgw::Dict all = defaults.dictionaryRepresentation();
        defaults.setObject("App_MainTopDispTypeKey", pgw::Value(int64_t(all.size())));
        defaults.synchronize();
        if (auto aside = defaults.keptAsidePath())
            unlink(aside->c_str());
    }
    unlink(path.c_str());
}

// A backup and a preset reach the application as the settings model's dictionary.
void SettingsModel(const pgw::Bytes& file) {
    qxfuzz::PrepareAppWorld();
    const std::optional<pgw::Value> value = qx::foundation::DecodePlist(file);
    if (!value)
        return;
    const pgw::Dict* dict = value->dict();
    if (dict == nullptr && value->array() != nullptr && !value->array()->empty())
        dict = value->array()->front().dict();
    if (dict == nullptr)
        return;
    std::shared_ptr<pgw::AppModel> restored = pgw::AppModel::initWithAppModelDict(dict);
    std::shared_ptr<pgw::AppModel> running = pgw::AppModel::initWithAppModelDict(nullptr);
    pgw::AppModel::loadDataByRestore(restored.get(), running.get());
    pgw::Dict saved;
    running->saveAppModel(&saved);
}

void PluginInfo(const pgw::Bytes& file) {
    qxfuzz::PrepareAppWorld();
    const std::string bundle = qxfuzz::AppPluginsFolder() + "/Fuzz.plugin";
    std::filesystem::create_directories(bundle);
    qxfuzz::WriteScratchFile("plugins/Fuzz.plugin/Info.plist", file.data(), file.size());
    pgw::PluginBundle::load(qxfuzz::AppPluginsFolder(), "Fuzz.plugin", nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput)
        return 0;
    qxfuzz::FuzzInput in(data, size);
    const uint8_t reader = in.u8();
    const pgw::Bytes file = in.rest();
    switch (reader % 3) {
    case 0:
        UserDefaultsFile(file);
        break;
    case 1:
        SettingsModel(file);
        break;
    default:
        PluginInfo(file);
        break;
    }
    return 0;
}
