/*
 * Loads the installed output plug-ins into the model's plug-in list and answers for them from
 * there. setupPluginInfoList has to run first, since the lookups read that list;
 * checkPluginAndSetup then brings the menus and the stored outputs in line with it. A lookup goes
 * from an ID to an index, to the list entry, to the plug-in object, and calls into that object run
 * inside guarded, so a throw becomes a fixed answer. The enabled flags live in the model beside
 * the objects, while the plug-ins' own settings lie in one user-defaults value that backup and
 * restore handle as a whole.
 */
#include "app/controller/plugins/PluginHost.h"

#include "app/controller/plugins/PluginBundle.h"
#include "app/foundation/AppBundle.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/UserDefaults.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace pgw {

namespace {

// The position here is the format's number: fileTypeNumber returns it, setupEditingPluginInfoList
// stores it in fileFormatType, and clearExceptTargetFileFormatType compares with 0, 1 and 2.
// Reordering the entries would change what a stored number means.
constexpr std::array<const char*, 4> kFileTypes{"pdf", "tiff", "jpg", "png"};

// Null for an entry without an object, as stored entries are before loading, and for an object of
// another class. The raw pointer carries no ownership; the model's list keeps the bundle alive.
plugin::KdPGWPlugin* objectOf(const PluginInfo& info) {
    auto* bundle = dynamic_cast<PluginBundle*>(info.object.get());
    return bundle ? bundle->plugin() : nullptr;
}

// A plug-in is foreign code: whatever it throws stays on its side.
template <class F, class R> R guarded(F&& f, R fallback) {
    // The type comes from the fallback, and f's result is converted to it. What f wrote through an
    // out-parameter before it threw stays written, which is why settingSummary checks the result
    // before it hands out the text.
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

// Absent and empty both count as no value, so one test covers the two ways an output can name no
// plug-in or no setting.
bool nonEmpty(const OptString& s) {
    return s && !s->empty();
}

int32_t fileTypeNumber(const std::string& type) {
    for (size_t i = 0; i < kFileTypes.size(); ++i) {
        if (type == kFileTypes[i]) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// The editing pair of that ID in the output's editing list.
std::optional<EditingPluginInfo> editingPair(const OutputModel* output,
                                             const std::optional<std::string>& id) {
    if (!output || !id) {
        return std::nullopt;
    }
    // The list exists from setupEditingPluginInfoList until deleteDisusedPluginID; outside that
    // span the answer is none.
    auto list = output->tmpEditingPluginInfoList.get();
    if (!list) {
        return std::nullopt;
    }
    auto it = std::find_if(list->begin(), list->end(),
                           [&](const EditingPluginInfo& e) { return e.pluginID == *id; });
    // Returned by value because the list is a local copy that ends with this call. The models
    // inside are shared pointers, so a change made through them reaches the output's own pair.
    return it == list->end() ? std::nullopt : std::optional<EditingPluginInfo>(*it);
}

// Touches the PDF options alone, so clearExceptTargetFileFormatType can reset one format while the
// others keep their values. A PDF option left out here would survive a change to another format.
void copyPdfGroup(const OutputModel& from, OutputModel& to) {
    to.fileOp_MultiType_PDF = from.fileOp_MultiType_PDF;
    to.multiPageNum_PDF = from.multiPageNum_PDF;
    to.isPDFA = from.isPDFA;
    to.fileOp_CompType = from.fileOp_CompType;
    to.compRate_PDF = from.compRate_PDF;
    to.isAddOCR = from.isAddOCR;
    to.fileOp_OCRLangType = from.fileOp_OCRLangType;
}

void copyTiffGroup(const OutputModel& from, OutputModel& to) {
    to.fileOp_MultiType_TIFF = from.fileOp_MultiType_TIFF;
    to.multiPageNum_TIFF = from.multiPageNum_TIFF;
}

} // namespace

PluginHost::PluginHost(std::shared_ptr<AppModel> model, Options options)
    : model_(std::move(model)), options_(std::move(options)) {
    // With a do-nothing object in place, the other methods call the menus without a null test. The
    // two callbacks stay optional and are tested where they are used.
    if (!options_.menus) {
        options_.menus = std::make_shared<PluginMenus>();
    }
}

PluginHost::~PluginHost() {
    // The objects were given this host's services; they go with it.
    if (auto list = model_->pluginInfoList.get()) {
        // The objects go, but identifiers and enabled flags are written back, so a model saved
        // later still carries them and another host's setupPluginInfoList can find them.
        for (PluginInfo& info : *list) {
            info.object.reset();
        }
        model_->pluginInfoList.set(std::move(list));
    }
}

std::vector<PluginInfo> PluginHost::infoList() const {
    // Absent reads as empty here, so the lookups need no case for it. setupPluginInfoList and
    // pluginsData ask the model directly, because to them the two differ.
    return model_->pluginInfoList.get().value_or(std::vector<PluginInfo>{});
}

void PluginHost::log(const std::string& line) const {
    if (options_.log) {
        options_.log(line);
    } else {
        std::fprintf(stderr, "%s: %s\n", PgwUtilsMethod::appName().c_str(), line.c_str());
    }
}

std::optional<Value> PluginHost::pluginsDefaults() const {
    return UserDefaults::standard()->object(kPluginsDefaultsKey);
}

// Replaces the value of all plug-ins at once, so a caller passes the complete dictionary and not
// one plug-in's entry.
void PluginHost::setPluginsDefaults(Value plugins) {
    auto defaults = UserDefaults::standard();
    defaults->setObject(kPluginsDefaultsKey, std::move(plugins));
    defaults->synchronize();
}

void PluginHost::setupPluginInfoList() {
    std::optional<std::vector<PluginInfo>> stored = model_->pluginInfoList.get();
    // An absent list means that plug-ins are not even looked for; an empty one means none is known
    // yet, and loading goes on.
    if (!stored) {
        return;
    }
    // By name, so the menus keep their order whatever the file system lists first.
    std::vector<std::string> names = PgwUtilsMethod::pluginNameList();
    std::sort(names.begin(), names.end());
    const std::string folder = PgwUtilsMethod::installedPluginPath();

    std::vector<PluginInfo> list;
    for (const std::string& name : names) {
        PluginBundle::LoadResult loaded =
            PluginBundle::load(folder, name, this, AppBundle::main()->bundlePath);
        if (!loaded.bundle) {
            log("plug-in " + name + " skipped: " + loaded.refusal);
            continue;
        }
        plugin::KdPGWPlugin* object = loaded.bundle->plugin();
        // The result is not looked at: a plug-in whose connect fails or throws still gets its
        // entry and keeps its object.
        guarded([&] { return object->connect(); }, plugin::kResultConnectFailed);

        PluginInfo info{name, true, loaded.bundle};
        auto before = std::find_if(stored->begin(), stored->end(),
                                   [&](const PluginInfo& p) { return p.identifier == name; });
        // The second test asks whether a flag was stored, not whether it is on. A stored false is
        // copied too, so a plug-in switched off stays off, while one seen for the first time keeps
        // the true given above.
        if (before != stored->end() && before->isValid) {
            info.isValid = before->isValid;
        }
        list.push_back(std::move(info));
    }
    // Flags of plug-ins no longer installed go with the old list.
    model_->pluginInfoList.set(std::move(list));
}

void PluginHost::checkPluginAndSetup() {
    const std::vector<std::string> ids = pluginIDList();
    // The menu is remade before the loop because the loop addresses its items by index. The
    // outputs are checked after it, when the flags are settled.
    options_.menus->remakeOutputTypeMenu(ids);
    for (const std::string& id : ids) {
        std::optional<PluginInfo> info = pluginSubInfoWithPluginID(id);
        // The flag is the one already stored; the call is made to carry it into the menus just
        // rebuilt.
        switchIsValidInPluginInfoList(id, info && info->isValid.value_or(false));
        if (supportedFileTypeValueList(id)) {
            options_.menus->addFileFormatMenu(id);
        }
    }
    checkAllOutputModelByPlugin();
}

std::vector<std::string> PluginHost::pluginIDList() const {
    std::vector<std::string> ids;
    for (const PluginInfo& info : infoList()) {
        ids.push_back(info.identifier);
    }
    return ids;
}

int32_t PluginHost::countOfPluginInfoList() const {
    return static_cast<int32_t>(infoList().size());
}

std::optional<std::string> PluginHost::pluginIDAtIndex(int64_t index) const {
    std::vector<PluginInfo> list = infoList();
    // The sign is tested before the cast, which would turn -1 into a huge index. With two
    // plug-ins, 0 and 1 pass, while -1 and 2 give none.
    if (index < 0 || index >= static_cast<int64_t>(list.size())) {
        return std::nullopt;
    }
    return list[static_cast<size_t>(index)].identifier;
}

plugin::KdPGWPlugin* PluginHost::pluginObjectAtIndex(int64_t index) const {
    std::vector<PluginInfo> list = infoList();
    if (index < 0 || index >= static_cast<int64_t>(list.size())) {
        return nullptr;
    }
    return objectOf(list[static_cast<size_t>(index)]);
}

// Finds the first entry of that ID. The position also addresses the plug-in's item in the
// output-type menu, so -1 must not be passed on as an index.
int32_t PluginHost::indexOfPluginInfoListByPluginID(const std::optional<std::string>& pluginID) const {
    if (!pluginID) {
        return -1;
    }
    std::vector<PluginInfo> list = infoList();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].identifier == *pluginID) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

std::optional<PluginInfo>
PluginHost::pluginSubInfoWithPluginID(const std::optional<std::string>& pluginID) const {
    const int32_t index = indexOfPluginInfoListByPluginID(pluginID);
    if (index < 0) {
        return std::nullopt;
    }
    return infoList()[static_cast<size_t>(index)];
}

plugin::KdPGWPlugin* PluginHost::pluginObjectByID(const std::optional<std::string>& pluginID) const {
    std::optional<PluginInfo> info = pluginSubInfoWithPluginID(pluginID);
    return info ? objectOf(*info) : nullptr;
}

std::optional<Value> PluginHost::valueForPluginIDWithType(const std::optional<std::string>& pluginID,
                                                          int32_t type) const {
    plugin::KdPGWPlugin* p = pluginObjectByID(pluginID);
    // The range test lets the switch end in a default: the cases cover 0 to 9, which leaves 10 for
    // it. Without the test, 11 or -1 would get the answer meant for 10.
    if (!p || type < kPluginValueName || type > kPluginValueShowFileTypeSetting) {
        return std::nullopt;
    }
    using Text = std::optional<std::string>;
    // A plug-in that has no such text and one that throws look the same to the caller: none.
    auto text = [&](Text (plugin::KdPGWPlugin::*get)()) -> std::optional<Value> {
        Text t = guarded([&] { return (p->*get)(); }, Text{});
        return t ? std::optional<Value>(Value(*t)) : std::nullopt;
    };
    // A throw reads as false, so a loaded plug-in gives a boolean here in any case, unlike the
    // texts.
    auto flag = [&](bool (plugin::KdPGWPlugin::*get)()) -> std::optional<Value> {
        return Value(guarded([&] { return (p->*get)(); }, false));
    };
    switch (type) {
    case kPluginValueName:
        return text(&plugin::KdPGWPlugin::getName);
    case kPluginValueTitle:
        return text(&plugin::KdPGWPlugin::getTitle);
    case kPluginValueDescription:
        return text(&plugin::KdPGWPlugin::getDescription);
    case kPluginValueVersion:
        return text(&plugin::KdPGWPlugin::getVersion);
    case kPluginValueIcon:
        return text(&plugin::KdPGWPlugin::getIcon);
    case kPluginValueShowSettingButton:
        return flag(&plugin::KdPGWPlugin::getShowSettingButton);
    case kPluginValueShowCommonSettingButton:
        return flag(&plugin::KdPGWPlugin::getShowCommonSettingButton);
    case kPluginValueIsExecutable:
        return flag(&plugin::KdPGWPlugin::getIsExecutable);
    case kPluginValueShowSettingSummary:
        return flag(&plugin::KdPGWPlugin::getShowSettingSummary);
    case kPluginValueShowFileNameSetting:
        return flag(&plugin::KdPGWPlugin::getShowFileNameSetting);
    default:
        return flag(&plugin::KdPGWPlugin::getShowFileTypeSetting);
    }
}

std::optional<std::vector<std::string>>
PluginHost::supportedFileTypeList(const std::optional<std::string>& pluginID) const {
    std::vector<std::string> types(kFileTypes.begin(), kFileTypes.end());
    if (plugin::KdPGWPlugin* p = pluginObjectByID(pluginID)) {
        // One flag for all questions, cleared once: a plug-in that leaves it
        // alone repeats its previous answer.
        bool enabled = false;
        // Backwards, because erase moves only later entries, which have been asked already. For a
        // plug-in that takes tiff and png, png stays, jpg at 2 goes, tiff stays and pdf at 0 goes,
        // which leaves tiff and png in order.
        for (size_t i = types.size(); i-- > 0;) {
            guarded([&] { return p->isSupportedFileType(types[i], &enabled); }, plugin::kResultSuccess);
            if (!enabled) {
                types.erase(types.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    // None instead of an empty list, so setupEditingPluginInfoList can take front() of the numbers
    // without a further test.
    if (types.empty()) {
        return std::nullopt;
    }
    return types;
}

std::optional<std::vector<int32_t>>
PluginHost::supportedFileTypeValueList(const std::optional<std::string>& pluginID) const {
    std::optional<std::vector<std::string>> types = supportedFileTypeList(pluginID);
    if (!types) {
        return std::nullopt;
    }
    std::vector<int32_t> numbers;
    for (const std::string& t : *types) {
        numbers.push_back(fileTypeNumber(t));
    }
    return numbers;
}

void PluginHost::switchIsValidInPluginInfoList(const std::string& pluginID, bool isValid) {
    const int32_t index = indexOfPluginInfoListByPluginID(pluginID);
    if (index >= 0) {
        options_.menus->setOutputTypeItemEnabled(index, isValid);
    }
    std::optional<Value> title = valueForPluginIDWithType(pluginID, kPluginValueTitle);
    // A plug-in without a title has no name to find its creation items by, so that menu is left
    // alone.
    if (title && title->string()) {
        options_.menus->setOutputPanelMenuItemsEnabled(*title->string(), isValid);
    }

    // Job presets that send their pages to this plug-in stand for it in the job menu.
    Value presets(AppModel::factoryPresetList("Preset_JobList"));
    auto jobs = JobModel::modelListFromDictList(&presets);
    PanelModel::loadLocalizedTitle(jobs);
    std::vector<std::string> presetTitles;
    for (const auto& job : jobs) {
        for (const auto& output : job->jobOutputModel_List.get()) {
            if (output->pluginID.get() == pluginID) {
                presetTitles.push_back(job->dispTitle());
                // One title for the job is enough, however many of its outputs use this plug-in.
                break;
            }
        }
    }
    if (!presetTitles.empty()) {
        options_.menus->setJobPanelMenuItemsEnabled(presetTitles, isValid);
    }

    // The flag goes in last, by reading the list and writing it back whole. Outputs are not
    // touched here; checkAllOutputModelByPlugin follows up on the new flag when it is called.
    if (index >= 0) {
        std::vector<PluginInfo> list = infoList();
        list[static_cast<size_t>(index)].isValid = isValid;
        model_->pluginInfoList.set(std::move(list));
    }
}

// The result shares its outputs with the model, so checkAllOutputModelByPlugin changes the stored
// ones through it.
std::vector<std::shared_ptr<OutputModel>> PluginHost::storedOutputs(bool withRunningJob) const {
    std::vector<std::shared_ptr<OutputModel>> outputs = model_->outputModel_List.get();
    for (const auto& job : model_->jobModel_List.get()) {
        // Held in a variable so that begin and end belong to the same vector.
        auto own = job->jobOutputModel_List.get();
        outputs.insert(outputs.end(), own.begin(), own.end());
    }
    if (withRunningJob && options_.runningJobCopy) {
        if (auto running = options_.runningJobCopy()) {
            auto own = running->jobOutputModel_List.get();
            outputs.insert(outputs.end(), own.begin(), own.end());
        }
    }
    return outputs;
}

void PluginHost::checkAllOutputModelByPlugin() {
    std::vector<std::string> disabled;
    std::vector<std::string> loaded;
    for (const PluginInfo& info : infoList()) {
        // The flag is optional, and one that is unset does not count as switched off.
        if (info.isValid == false) {
            disabled.push_back(info.identifier);
        }
        if (objectOf(info)) {
            loaded.push_back(info.identifier);
        }
    }
    auto contains = [](const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    // An output whose plug-in is off or not loaded falls back to an empty ID, which stands for a
    // folder. Its pluginGUID stays: Removed.plugin with r1 becomes an empty ID with r1. The
    // running job's copy is left out and keeps its plug-in.
    for (const auto& output : storedOutputs(false)) {
        OptString id = output->pluginID.get();
        if (id && contains(disabled, *id)) {
            id = std::string();
        }
        if (nonEmpty(id) && !contains(loaded, *id)) {
            id = std::string();
        }
        // An output that is already right is not written again.
        if (id != output->pluginID.get()) {
            output->pluginID.set(id);
        }
    }
    options_.menus->reloadPanels();
}

void PluginHost::createIDInPluginWithOutputModelList(
    const std::vector<std::shared_ptr<OutputModel>>& outputs) {
    for (const auto& output : outputs) {
        const OptString id = output->pluginID.get();
        // An output that has a setting ID keeps it; asking again would leave the old setting
        // behind in the plug-in.
        if (!nonEmpty(id) || nonEmpty(output->pluginGUID.get())) {
            continue;
        }
        plugin::KdPGWPlugin* p = pluginObjectByID(id);
        if (!p) {
            output->pluginID.set(std::string());
            continue;
        }
        std::optional<std::string> newID;
        if (guarded([&] { return p->createID(&newID); }, plugin::kResultCreateFailed) !=
            plugin::kResultSuccess) {
            // Both fields stay as they were, so a later call can try this output again.
            continue;
        }
        output->pluginGUID.set(newID);
        std::optional<Value> title = valueForPluginIDWithType(id, kPluginValueTitle);
        output->setDispTitle(title && title->string() ? *title->string() : std::string());
    }
}

void PluginHost::setupEditingPluginInfoList(const std::vector<std::shared_ptr<OutputModel>>& outputs) {
    for (const auto& output : outputs) {
        std::vector<EditingPluginInfo> list;
        auto folder = std::make_shared<OutputModel>();
        // The folder's pair stands first, under an ID of its own, because a folder output has no
        // plug-in ID to be found by. The second model is a copy, so edits to one leave the other
        // alone.
        list.push_back({kFolderOutputID, folder, folder->copy()});
        for (const std::string& id : pluginIDList()) {
            auto model = std::make_shared<OutputModel>();
            if (auto formats = supportedFileTypeValueList(id)) {
                // Starts with the lowest number the plug-in takes: for tiff and png the list is 1,
                // 3 and the format 1. With no format at all the model keeps its own default.
                model->fileFormatType = formats->front();
            }
            list.push_back({id, model, model->copy()});
        }
        output->tmpEditingPluginInfoList.set(std::move(list));
    }
}

std::shared_ptr<OutputModel> PluginHost::pluginDefData(const OutputModel* output,
                                                       const std::optional<std::string>& pluginID) const {
    const std::optional<EditingPluginInfo> e = editingPair(output, pluginID);
    return e ? e->defaultModel : nullptr;
}

std::shared_ptr<OutputModel> PluginHost::pluginModData(const OutputModel* output,
                                                       const std::optional<std::string>& pluginID) const {
    const std::optional<EditingPluginInfo> e = editingPair(output, pluginID);
    return e ? e->modifiedModel : nullptr;
}

// Puts the options of the formats an output does not use back to the defaults of its editing pair.
// Needs that list, so it has to run before deleteDisusedPluginID drops it; without a pair the
// output is skipped. With format 1 the PDF and JPEG options go back and the TIFF ones stay; with 3
// all three groups go back.
void PluginHost::clearExceptTargetFileFormatType(const std::vector<std::shared_ptr<OutputModel>>& outputs) {
    for (const auto& output : outputs) {
        OptString id = output->pluginID.get();
        std::shared_ptr<OutputModel> def = pluginDefData(output.get(), nonEmpty(id) ? *id : kFolderOutputID);
        if (!def) {
            continue;
        }
        const int32_t format = output->fileFormatType;
        if (format != 0) {
            copyPdfGroup(*def, *output);
        }
        if (format != 1) {
            copyTiffGroup(*def, *output);
        }
        if (format != 2) {
            output->compRate_JPEG = def->compRate_JPEG;
        }
    }
}

// Lets the plug-ins delete settings that were made while editing and that nothing refers to now.
// Use is judged by the model's outputs, its jobs and the running job, so edited outputs must be
// stored there first, or their settings count as unused.
void PluginHost::deleteDisusedPluginID(const std::vector<std::shared_ptr<OutputModel>>& outputs) {
    for (const auto& output : outputs) {
        if (auto list = output->tmpEditingPluginInfoList.get()) {
            for (const EditingPluginInfo& e : *list) {
                if (!e.modifiedModel) {
                    continue;
                }
                const OptString id = e.modifiedModel->pluginID.get();
                const OptString guid = e.modifiedModel->pluginGUID.get();
                if (!nonEmpty(id) || !nonEmpty(guid)) {
                    continue;
                }
                const auto inUse = storedOutputs(true);
                // ID and setting ID must both match, since two plug-ins could hand out the same
                // setting ID.
                const bool used = std::any_of(inUse.begin(), inUse.end(), [&](const auto& o) {
                    return o->pluginID.get() == id && o->pluginGUID.get() == guid;
                });
                if (used) {
                    continue;
                }
                if (plugin::KdPGWPlugin* p = pluginObjectByID(id)) {
                    guarded([&] { return p->deleteID(*guid); }, plugin::kResultDeleteFailed);
                }
            }
        }
        // Absent, not empty, so editingPair answers none until the next setup.
        output->tmpEditingPluginInfoList.set(std::nullopt);
    }
}

plugin::KdPGWPluginResult PluginHost::showSettingWithID(const std::optional<std::string>& pluginID,
                                                        const std::string& settingID,
                                                        void* parentWindow) const {
    plugin::KdPGWPlugin* p = pluginObjectByID(pluginID);
    if (!p) {
        return plugin::kResultUnknownID;
    }
    // A throw is reported as bad arguments, which keeps it apart from the unknown ID above.
    return guarded([&] { return p->showSettingWithID(settingID, parentWindow); },
                   plugin::kResultBadArguments);
}

std::string PluginHost::settingSummary(const std::optional<std::string>& pluginID,
                                       const std::string& settingID) const {
    plugin::KdPGWPlugin* p = pluginObjectByID(pluginID);
    if (!p) {
        return {};
    }
    std::string summary;
    const plugin::KdPGWPluginResult rc = guarded(
        [&] { return p->showSettingSummaryWithID(settingID, &summary); }, plugin::kResultSummaryFailed);
    // Text from a call that failed or threw midway is dropped.
    return rc == plugin::kResultSuccess ? summary : std::string();
}

std::string PluginHost::defaultsKeyOf(const std::string& pluginID) {
    constexpr std::string_view extension = ".plugin";
    // OpenInApp.plugin has 16 characters, 7 of them the extension, and gives the first 9. The
    // strict comparison leaves a bare .plugin whole instead of giving an empty key.
    if (pluginID.size() > extension.size() && pluginID.ends_with(extension)) {
        return pluginID.substr(0, pluginID.size() - extension.size());
    }
    return pluginID;
}

// Goes by the object and not by the enabled flag, so plug-ins switched off take part too. A
// failure does not stop the rest.
void PluginHost::connectOrDisconnectForAllPlugin(bool connect) {
    for (const PluginInfo& info : infoList()) {
        if (plugin::KdPGWPlugin* p = objectOf(info)) {
            if (connect) {
                guarded([&] { return p->connect(); }, plugin::kResultConnectFailed);
            } else {
                guarded([&] { return p->disconnect(); }, plugin::kResultDisconnectFailed);
            }
        }
    }
}

std::optional<Bytes> PluginHost::pluginsData() {
    if (!model_->pluginInfoList.get()) {
        return std::nullopt;
    }
    // Round trip so every plug-in's latest settings are in the defaults.
    connectOrDisconnectForAllPlugin(false);
    connectOrDisconnectForAllPlugin(true);
    std::optional<Value> plugins = pluginsDefaults();
    if (!plugins) {
        return std::nullopt;
    }
    return PgwUtilsMethod::encodeDictToData(*plugins);
}

void PluginHost::loadPluginsData(const std::optional<Bytes>& data) {
    // Disconnecting comes first because plug-ins may write their settings on the way out; done
    // after the restore, that could overwrite the restored values. It also makes the current value
    // read below the latest one.
    connectOrDisconnectForAllPlugin(false);
    std::optional<Value> restored = PgwUtilsMethod::decodeDataToDict(data);
    if (restored && restored->dict()) {
        // The backup is a file the user picked: only installed plug-ins get an
        // entry, and only one they accept; a refused entry keeps what was there.
        std::optional<Value> current = pluginsDefaults();
        const Dict* now = current ? current->dict() : nullptr;
        Dict next;
        for (const PluginInfo& info : infoList()) {
            const std::string key = defaultsKeyOf(info.identifier);
            const Value* entry = find(restored->dict(), key);
            // The new value replaces the old one whole, so an installed plug-in that the backup
            // does not mention ends up without an entry.
            if (!entry) {
                continue;
            }
            plugin::KdPGWPlugin* p = objectOf(info);
            if (p && guarded([&] { return p->acceptsStoredSettings(*entry); }, false)) {
                next.emplace(key, *entry);
            } else if (const Value* kept = find(now, key)) {
                next.emplace(key, *kept);
            } else {
                log("plug-in " + info.identifier + " refused its restored settings");
            }
        }
        setPluginsDefaults(Value(std::move(next)));
    }
    // Runs for undecodable data as well, since the plug-ins were disconnected before the data was
    // looked at.
    connectOrDisconnectForAllPlugin(true);
    checkAllOutputModelByPlugin();
}

} // namespace pgw
