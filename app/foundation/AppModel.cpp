/*
 * Loads the application's panel lists, panel sizes and plug-in flags from a settings dictionary,
 * saves them to one, and copies a restored model over another. On loading, a list that is not
 * stored comes from a factory preset, less the outputs and jobs that need a plug-in which is not
 * installed. Loading and saving share one set of keys and entry shapes, so a change to one side
 * needs the same change on the other.
 */
#include "app/foundation/AppModel.h"

#include "app/foundation/AppBundle.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/SettingsAccess.h"
#include "app/foundation/Value.h"
#include "foundation/AtomicFile.h"

#include <algorithm>
#include <functional>

namespace pgw {

namespace {

// These names are in settings already stored; under a renamed key the old value would no longer be
// found.
constexpr const char* kMainTopDispTypeKey = "App_MainTopDispTypeKey";
constexpr const char* kInputListKey = "App_InputModel_DictListKey";
constexpr const char* kOutputListKey = "App_OutputModel_DictListKey";
constexpr const char* kJobListKey = "App_JobModel_DictListKey";
constexpr const char* kInputSizeKey = "App_Input_PanelSizeTypeKey";
constexpr const char* kOutputSizeKey = "App_Output_PanelSizeTypeKey";
constexpr const char* kJobSizeKey = "App_Job_PanelSizeTypeKey";
constexpr const char* kPluginInfoListKey = "App_pluginInfoListKey";
constexpr const char* kOutputPluginIDKey = "Output_PluginIDKey";

// The array of a factory preset file; empty when it is missing or unreadable.
Array presetList(const char* name) {
    std::optional<std::string> path = AppBundle::main()->pathForResource(name, "plist", "presets");
    Bytes bytes;
    if (!path || qx::foundation::ReadWholeFile(*path, bytes, PlistLimits{}.maxBytes) !=
                     qx::foundation::FileReadStatus::Ok) {
        return {};
    }
    std::optional<Value> v = DecodePlist(bytes);
    // A file whose top level is not an array counts as unreadable.
    return v && v->array() ? std::move(*v->array()) : Array{};
}

// An output saves into a folder (no plug-in) or names an installed plug-in.
bool isUsableOutput(const Value& output, const std::vector<std::string>& installed) {
    const Value* id = find(output.dict(), kOutputPluginIDKey);
    // A missing id and an empty one both mean a folder. An id that is present but not a string
    // passes this test and is refused below.
    if (!id || (id->string() && id->string()->empty())) {
        return true;
    }
    return id->string() && std::find(installed.begin(), installed.end(), *id->string()) != installed.end();
}

// Drops, from the last element to the first, every element `keep` refuses.
template <class Keep> void filterFromTheEnd(Array& list, Keep keep) {
    // The index is tested before it is lowered, so the unsigned value stops at 0 without wrapping.
    // Going backwards, an erase moves only elements already judged: removing index 1 of three
    // shifts the old index 2, which has had its turn.
    for (size_t i = list.size(); i-- > 0;) {
        if (!keep(list[i])) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// A job stays when at least one of its outputs is usable; its own output list is not changed.
bool jobHasUsableOutput(const Value& job, const std::vector<std::string>& installed) {
    const Value* outputs = find(job.dict(), kJobOutputListKey);
    // A job without an output list has nothing usable and is refused.
    if (!outputs || !outputs->array()) {
        return false;
    }
    // Filtering a copy answers whether anything would remain. A job with one folder output and two
    // outputs of missing plug-ins is kept with all three.
    Array working = *outputs->array();
    filterFromTheEnd(working, [&](const Value& o) { return isUsableOutput(o, installed); });
    return !working.empty();
}

// The stored panel list under `key`, unfiltered; when there is none (or what
// is stored is no list) the preset, without the entries `keep` refuses, with
// its titles localised and, when asked, its last panel selected.
template <class Panel>
std::vector<std::shared_ptr<Panel>>
storedOrPresetPanels(const SettingsReader& in, const char* key, const char* preset,
                     const std::function<bool(const Value&)>& keep, bool selectLast) {
    // An empty stored array still counts as stored, so someone who deleted every panel does not
    // get the presets back.
    if (const Value* stored = in.value(key); stored && stored->array()) {
        return Panel::modelListFromDictList(stored);
    }
    Array list = presetList(preset);
    // Input panels pass no filter, and calling an empty std::function would throw.
    if (keep) {
        filterFromTheEnd(list, keep);
    }
    Value presets(std::move(list));
    auto panels = Panel::modelListFromDictList(&presets);
    PanelModel::loadLocalizedTitle(panels);
    // The selection comes after the filter, so it falls on a panel that is kept: of A, B and C
    // with C refused, B is selected.
    if (selectLast && !panels.empty()) {
        panels.back()->isSelected = true;
    }
    return panels;
}

// The stored plug-in list: entries of one key whose value is a dictionary.
std::vector<PluginInfo> pluginListFromStored(const Value& stored) {
    std::vector<PluginInfo> list;
    if (!stored.array()) {
        return list;
    }
    for (const Value& entry : *stored.array()) {
        const Dict* d = entry.dict();
        // An entry of another shape is skipped alone and the rest of the list still loads.
        if (!d || d->size() != 1 || !d->begin()->second.dict()) {
            continue;
        }
        PluginInfo info{d->begin()->first, std::nullopt, nullptr};
        // Without this key the flag stays unset, which is not the same as false: saveAppModel()
        // leaves such an entry out.
        if (const Value* flag = find(d->begin()->second.dict(), AppModel::kPluginIsValidKey)) {
            info.isValid = asBool(*flag);
        }
        list.push_back(std::move(info));
    }
    return list;
}

} // namespace

Array AppModel::factoryPresetList(const char* name) {
    return presetList(name);
}

Array AppModel::usableFactoryPresetList(const char* name, const std::vector<std::string>& installed) {
    Array list = presetList(name);
    // As a string_view the name is compared by its text; two char pointers would be compared by
    // address. Names other than these two come back unfiltered.
    const std::string_view n(name);
    if (n == "Preset_OutputList") {
        filterFromTheEnd(list, [&](const Value& o) { return isUsableOutput(o, installed); });
    } else if (n == "Preset_JobList") {
        filterFromTheEnd(list, [&](const Value& job) { return jobHasUsableOutput(job, installed); });
    }
    return list;
}

std::shared_ptr<AppModel> AppModel::initWithAppModelDict(const Dict* dict) {
    auto m = std::make_shared<AppModel>();
    SettingsReader in(dict);
    // Presets select their last panel only when no dictionary was given. Presets that fill a gap
    // in a given dictionary leave the selection alone.
    const bool fromDefaults = dict == nullptr;
    // Asked for once, so outputs and jobs are judged against the same set of plug-ins.
    const std::vector<std::string> installed = PgwUtilsMethod::pluginNameList();

    in.read(kMainTopDispTypeKey, m->mainTopDispType);

    auto usableOutput = [&](const Value& o) { return isUsableOutput(o, installed); };
    auto usableJob = [&](const Value& job) { return jobHasUsableOutput(job, installed); };
    m->inputModel_List.set(
        storedOrPresetPanels<InputModel>(in, kInputListKey, "Preset_InputList", nullptr, fromDefaults));
    m->outputModel_List.set(storedOrPresetPanels<OutputModel>(in, kOutputListKey, "Preset_OutputList",
                                                              usableOutput, fromDefaults));
    // Job presets are loaded without a selection in either case.
    m->jobModel_List.set(storedOrPresetPanels<JobModel>(in, kJobListKey, "Preset_JobList", usableJob, false));

    in.read(kInputSizeKey, m->input_PanelSizeType);
    in.read(kOutputSizeKey, m->output_PanelSizeType);
    in.read(kJobSizeKey, m->job_PanelSizeType);
    if (const Value* stored = in.value(kPluginInfoListKey)) {
        m->pluginInfoList.set(pluginListFromStored(*stored));
    }
    return m;
}

void AppModel::saveAppModel(Dict* dict) const {
    SettingsWriter out(dict);
    out.write(kMainTopDispTypeKey, mainTopDispType);
    out.write(kInputListKey, InputModel::dictListFromModelList(inputModel_List.get()));
    out.write(kOutputListKey, OutputModel::dictListFromModelList(outputModel_List.get()));
    out.write(kJobListKey, JobModel::dictListFromModelList(jobModel_List.get()));
    out.write(kInputSizeKey, input_PanelSizeType);
    out.write(kOutputSizeKey, output_PanelSizeType);
    out.write(kJobSizeKey, job_PanelSizeType);
    // A model without a plug-in list leaves the key unwritten, while a list in which no entry has
    // a flag is written as an empty array.
    if (auto plugins = pluginInfoList.get()) {
        Array reduced;
        for (const PluginInfo& p : *plugins) {
            // An entry without its flag is not stored; the plug-in object never is.
            if (p.isValid) {
                // One key holding a dictionary is the only shape pluginListFromStored() accepts.
                reduced.emplace_back(
                    Dict{{p.identifier, Value(Dict{{kPluginIsValidKey, Value(*p.isValid)}})}});
            }
        }
        out.write(kPluginInfoListKey, std::move(reduced));
    }
}

void AppModel::loadDataByRestore(const AppModel* src, AppModel* dst) {
    // Without both models, or with the same one twice, nothing is changed.
    if (!src || !dst || src == dst) {
        return;
    }
    dst->mainTopDispType = src->mainTopDispType;
    dst->inputModel_List.set(src->inputModel_List.get());
    dst->outputModel_List.set(src->outputModel_List.get());
    dst->jobModel_List.set(src->jobModel_List.get());
    dst->input_PanelSizeType = src->input_PanelSizeType;
    dst->output_PanelSizeType = src->output_PanelSizeType;
    dst->job_PanelSizeType = src->job_PanelSizeType;

    auto mine = dst->pluginInfoList.get();
    auto theirs = src->pluginInfoList.get();
    // The panels and sizes have been taken over by now; a missing plug-in list on either side
    // skips only the flags.
    if (!mine || !theirs) {
        return;
    }
    // Walks the target's own list, so a plug-in known only to the source is not added, and one the
    // source lacks keeps its flag.
    for (PluginInfo& p : *mine) {
        if (!p.isValid) {
            continue;
        }
        auto match = std::find_if(theirs->begin(), theirs->end(),
                                  [&](const PluginInfo& s) { return s.identifier == p.identifier; });
        if (match != theirs->end()) {
            // A source entry without a flag counts as valid: a target flag of false becomes true
            // then, and stays false only if the source says false.
            p.isValid = match->isValid.value_or(true);
        }
    }
    dst->pluginInfoList.set(std::move(mine));
}

} // namespace pgw
