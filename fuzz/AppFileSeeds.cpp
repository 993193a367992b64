/*
 * Writes the starting inputs for two fuzz targets, app_plist and strings_file, from data the
 * application makes or ships. Each app_plist input begins with a byte that chooses the reader: 0
 * for user defaults, 1 for backups and presets, 2 for a plug-in's Info.plist. The settings come
 * from a fresh model and are used for both of the first two readers. Every seed leaves through the
 * put callback.
 */
#include "AppFileSeeds.h"

#include "AppWorld.h"
#include "app/controller/plugins/KdPGWPlugin.h"
#include "app/foundation/AppModel.h"
#include "app/foundation/UserDefaults.h"
#include "foundation/AtomicFile.h"
#include "foundation/PropertyList.h"

#include <unistd.h>

namespace qxfuzz {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FileBytes(const std::string& path) {
    Bytes bytes;
    qx::foundation::ReadWholeFile(path, bytes, 1u << 24);
    return bytes;
}

// The app_plist input: the reader's byte, then the file.
Bytes ForReader(uint8_t reader, const Bytes& file) {
    Bytes out{reader};
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

// Both encodings of one value, for one reader.
void PutBoth(const PutSeed& put, uint8_t reader, const std::string& name, const pgw::Value& value) {
    // A value that cannot be encoded in one format just yields no seed for it.
    for (auto [format, suffix] : {std::pair{qx::foundation::PlistFormat::Xml, "-xml"},
                                  std::pair{qx::foundation::PlistFormat::Binary, "-binary"}})
        if (std::optional<Bytes> bytes = qx::foundation::EncodePlist(value, format))
            put("app_plist", name + suffix, ForReader(reader, *bytes));
}

} // namespace

void AppFileSeeds(const PutSeed& put) {
    const std::string& config = PrepareAppWorld();

    // The user defaults as the models save them.
    std::shared_ptr<pgw::AppModel> model = pgw::AppModel::initWithAppModelDict(nullptr);
    pgw::Dict settings;
    model->saveAppModel(&settings);
    {
        // The inner scope ends the defaults object before the file is read back, so anything it
        // writes on destruction is included.
        pgw::UserDefaults defaults("fuzz.seed", config);
        defaults.setPersistentDomain(settings);
    }
    const std::string path = config + "/fuzz.seed.plist";
    const Bytes written = FileBytes(path);
    // The bytes are already in memory; the file must not stay behind in the configuration
    // directory.
    unlink(path.c_str());
    put("app_plist", "defaults-file", ForReader(0, written));
    PutBoth(put, 0, "defaults", pgw::Value(settings));

    // A backup is the same dictionary; a preset file is a list of them.
    PutBoth(put, 1, "backup", pgw::Value(settings));
    for (const char* preset : {"Preset_InputList", "Preset_OutputList", "Preset_JobList"}) {
        const pgw::Array list = pgw::AppModel::factoryPresetList(preset);
        PutBoth(put, 1, preset, pgw::Value(list));
    }

    // A plug-in's Info.plist, as our plug-ins ship it.
    PutBoth(put, 2, "info",
            pgw::Value(pgw::Dict{{"PluginInterfaceVersion", pgw::Value(pgw::plugin::kInterfaceVersion)},
                                 {"PluginModule", pgw::Value("OpenInApp.so")},
                                 {"CFBundleIdentifier", pgw::Value("com.kelvar.pagewick.openinapp")}}));

    // The strings tables we ship.
    for (const std::string& table : {std::string(QXFUZZ_APP_RESOURCES) + "/strings/en.strings",
                                     std::string(QXFUZZ_DS_RESOURCES) + "/Localizable.strings"}) {
        const Bytes bytes = FileBytes(table);
        put("strings_file", table.substr(table.rfind('/') + 1), bytes);
    }
    // The doubled backslashes leave single ones in the seed, so the parser under test meets the
    // escapes itself: a four-digit one and a surrogate pair, next to a comment, an unquoted key,
    // numbered arguments and a literal percent sign.
    const std::string escapes =
        "/* texts */\n\"a\" = \"%1$@ of %2$d \\U00e9 \\UD83D\\UDE00\";\nbare.key = \"%5d%%\";\n";
    put("strings_file", "escapes", Bytes(escapes.begin(), escapes.end()));
}

} // namespace qxfuzz
