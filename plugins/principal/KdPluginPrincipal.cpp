/*
 * Keeps one plug-in's list of settings and answers the host's calls on it with result codes.
 * connect fills mUserList from the stored defaults, the ID calls look up, add, copy or remove
 * dictionaries in it, and disconnect writes the whole list back. Calls that need a dialog or an
 * operation make a new controller around the setting they found and drop it afterwards, while
 * mShowRenameWindow carries the rename window's state from one controller to the next. Failures
 * travel as exceptions up to answer, which turns them into codes.
 */
#include "plugins/principal/KdPluginPrincipal.h"

#include "plugins/principal/PluginError.h"

#include "app/foundation/PgwUtilsMethod.h"

#include <algorithm>

namespace pgw::plugin {

namespace {

constexpr const char* kUserListKey = "UserList";
// A stored list longer than this is not one the plug-in wrote.
constexpr size_t kMaxStoredSettings = 10000;

// Runs `work`; a named error becomes 0x8ffc0200 for an unknown ID and
// `failure` for any other name, and nothing at all escapes to the host.
template <class Work> KdPGWPluginResult answer(KdPGWPluginResult failure, Work&& work) {
    try {
        return work();
    } catch (const PluginError& e) {
        // The unknown ID has its own code whatever the call, so `failure` needs to name only what
        // went wrong otherwise.
        return e.name() == kNotFoundIDException ? kResultUnknownID : failure;
    } catch (...) {
        return failure;
    }
}

// Null when the setting has no ID or the ID is not text, so callers test the pointer before they
// compare.
const std::string* settingID(const Dict& setting) {
    const Value* id = find(&setting, kSettingIDKey);
    return id ? id->string() : nullptr;
}

} // namespace

// `identity` has been moved from by the time resources_ is built, so the path is read from the
// member. This relies on identity_ being declared before resources_, as members are initialised in
// that order.
KdPluginPrincipal::KdPluginPrincipal(Identity identity)
    : identity_(std::move(identity)), resources_(identity_.bundlePath) {}

std::optional<std::string> KdPluginPrincipal::getName() {
    return resources_.localizedString("Plugin_Name");
}

std::optional<std::string> KdPluginPrincipal::getTitle() {
    return resources_.localizedString("Plugin_Title");
}

std::optional<std::string> KdPluginPrincipal::getDescription() {
    return resources_.localizedString("Plugin_Description");
}

std::optional<std::string> KdPluginPrincipal::getVersion() {
    return resources_.infoString("CFBundleShortVersionString");
}

std::optional<std::string> KdPluginPrincipal::getIcon() {
    return identity_.controllerClass->iconPath();
}

bool KdPluginPrincipal::getShowCommonSettingButton() {
    return identity_.controllerClass->isShowCommonSettingButton();
}

bool KdPluginPrincipal::getShowSettingSummary() {
    return identity_.controllerClass->isShowSettingSummary();
}

bool KdPluginPrincipal::getShowFileNameSetting() {
    return identity_.controllerClass->isShowFileNameSetting();
}

bool KdPluginPrincipal::getShowFileTypeSetting() {
    return identity_.controllerClass->isShowFileTypeSetting();
}

std::string KdPluginPrincipal::newUUID() {
    return PgwUtilsMethod::uuidString();
}

// Throws instead of answering null, so it has to be called inside answer to become
// kResultUnknownID. The first match wins. The reference shares the dictionary in the list: a
// change made through it is what disconnect later stores.
SettingRef KdPluginPrincipal::findUser(const std::string& id) const {
    // An empty ID stands for none, which never matches.
    if (!id.empty()) {
        for (const SettingRef& setting : mUserList) {
            const std::string* own = settingID(*setting);
            if (own && *own == id) {
                return setting;
            }
        }
    }
    throw PluginError(kNotFoundIDException);
}

KdPGWPluginResult KdPluginPrincipal::connect() {
    // Emptied before anything can fail: a second connect does not double the list, and a failed
    // one leaves it empty.
    mUserList.clear();
    return answer(kResultConnectFailed, [&] {
        if (!identity_.services) {
            throw PluginError("FailConnectException");
        }
        // entry and list point into this value, so it has to live until the loop below is done.
        const std::optional<Value> plugins = identity_.services->pluginsDefaults();
        const Value* entry = plugins ? find(plugins->dict(), identity_.pluginKey) : nullptr;
        const Value* list = entry ? find(entry->dict(), kUserListKey) : nullptr;
        // Nothing stored yet, as on a first start, is a success with an empty list.
        if (!list || !list->array()) {
            return kResultSuccess;
        }
        // The defaults are a file the user may have edited: only dictionaries
        // with a text ID become settings.
        for (const Value& item : *list->array()) {
            // Counts the settings taken over, not the items read; skipped items do not use up the
            // limit.
            if (mUserList.size() >= kMaxStoredSettings) {
                break;
            }
            if (item.dict() && settingID(*item.dict())) {
                mUserList.push_back(std::make_shared<Dict>(*item.dict()));
            }
        }
        return kResultSuccess;
    });
}

KdPGWPluginResult KdPluginPrincipal::disconnect() {
    return answer(kResultDisconnectFailed, [&] {
        if (!identity_.services) {
            throw PluginError("FailDisconnectException");
        }
        // The other plug-ins' entries stay as they are.
        Value plugins = identity_.services->pluginsDefaults().value_or(Value(Dict{}));
        // Defaults that are not a dictionary are replaced by an empty one, as the entry below
        // needs a dictionary to go into.
        if (!plugins.dict()) {
            plugins = Value(Dict{});
        }
        Array list;
        list.reserve(mUserList.size());
        for (const SettingRef& setting : mUserList) {
            // Stores a copy of each dictionary, so mUserList stays usable after the call.
            list.emplace_back(*setting);
        }
        (*plugins.dict())[identity_.pluginKey] = Value(Dict{{kUserListKey, Value(std::move(list))}});
        identity_.services->setPluginsDefaults(std::move(plugins));
        return kResultSuccess;
    });
}

// Stricter than connect, which skips bad items and stops at the limit: here one item without a
// text ID, or a list of 10001, refuses the whole entry. An empty list is accepted.
bool KdPluginPrincipal::acceptsStoredSettings(const Value& entry) {
    const Value* list = find(entry.dict(), kUserListKey);
    if (!list || !list->array() || list->array()->size() > kMaxStoredSettings) {
        return false;
    }
    return std::all_of(list->array()->begin(), list->array()->end(),
                       [](const Value& item) { return item.dict() && settingID(*item.dict()); });
}

KdPGWPluginResult KdPluginPrincipal::createID(std::optional<std::string>* newID) {
    if (!newID) {
        return kResultCreateFailed;
    }
    *newID = std::nullopt;
    return answer(kResultCreateFailed, [&] {
        const std::string uuid = newUUID();
        if (uuid.empty()) {
            throw PluginError(kFailCreateException);
        }
        auto setting = std::make_shared<Dict>(Dict{{kSettingIDKey, Value(uuid)}});
        // The ID is already there for setupData to read and is written again afterwards, so
        // whatever setupData does to that key, the setting enters the list under the new ID.
        identity_.controllerClass->setupData(*setting);
        (*setting)[kSettingIDKey] = Value(uuid);
        // The caller's newID is filled only after this, so an ID handed out always belongs to a
        // setting in the list.
        mUserList.push_back(std::move(setting));
        *newID = uuid;
        return kResultSuccess;
    });
}

KdPGWPluginResult KdPluginPrincipal::deleteID(const std::string& id) {
    return answer(kResultDeleteFailed, [&] {
        const SettingRef setting = findUser(id);
        // Compares the shared pointers and not the contents, so exactly the setting found is
        // erased. findUser took it from this list, so the search cannot come up empty.
        mUserList.erase(std::find(mUserList.begin(), mUserList.end(), setting));
        return kResultSuccess;
    });
}

KdPGWPluginResult KdPluginPrincipal::copyID(const std::string& id, std::optional<std::string>* newID) {
    if (!newID) {
        return kResultCopyFailed;
    }
    *newID = std::nullopt;
    return answer(kResultCopyFailed, [&] {
        const std::string uuid = newUUID();
        const SettingRef source = findUser(id);
        if (uuid.empty()) {
            throw PluginError(kNotFoundIDException);
        }
        // The copy takes over the source's entries and gets its own ID; with the same ID, findUser
        // would only ever reach the first of the two.
        auto copy = std::make_shared<Dict>(*source);
        (*copy)[kSettingIDKey] = Value(uuid);
        mUserList.push_back(std::move(copy));
        *newID = uuid;
        return kResultSuccess;
    });
}

KdPGWPluginResult KdPluginPrincipal::showSettingWithID(const std::string& id, void* parentWindow) {
    return answer(kResultBadArguments, [&] {
        const SettingRef setting = findUser(id);
        // A class that makes no controller shows nothing, and the call still counts as a success.
        if (auto controller = identity_.controllerClass->makeController(setting)) {
            controller->runModal(parentWindow, true);
        }
        return kResultSuccess;
    });
}

KdPGWPluginResult KdPluginPrincipal::showCommonSettingWithParentWindow(void* parentWindow) {
    // The code answer gives is dropped on purpose of the fixed result below: this call reports
    // success even when the dialog throws.
    answer(kResultSuccess, [&] {
        if (auto controller = identity_.controllerClass->makePrefsController()) {
            controller->setRenameWindowState(mShowRenameWindow);
            // At 0 the dialog's state is ignored and mShowRenameWindow keeps its value.
            if (controller->runModalPrefs(parentWindow) != 0) {
                mShowRenameWindow = controller->getRenameWindowState();
            }
        }
        return kResultSuccess;
    });
    return kResultSuccess;
}

KdPGWPluginResult KdPluginPrincipal::isSupportedFileType(const std::string& fileType, bool* enabled) {
    bool supported = false;
    // A class that throws here counts as supporting nothing, and the call still succeeds. The type
    // must match an entry of the list exactly, including upper and lower case.
    try {
        const std::vector<std::string> types = identity_.controllerClass->supportedFileTypeList();
        supported = std::find(types.begin(), types.end(), fileType) != types.end();
    } catch (...) {
        supported = false;
    }
    if (enabled) {
        *enabled = supported;
    }
    return kResultSuccess;
}

KdPGWPluginResult KdPluginPrincipal::executeOperationWithID(const ExecuteArgs& args) {
    return answer(kResultBadArguments, [&] {
        // The arguments are checked before the ID.
        if (args.id.empty() || args.fileList.empty() || !args.parentWindow) {
            throw PluginError(kFailExecuteOperationException);
        }
        const SettingRef setting = findUser(args.id);
        auto controller = identity_.controllerClass->makeController(setting);
        if (!controller) {
            return kResultSuccess;
        }
        // The controller lives for this call only, so the state is handed in before the operation
        // and taken back after it. If the operation throws, the old state remains.
        controller->setRenameWindowState(mShowRenameWindow);
        const KdPGWPluginResult result =
            controller->executeOperation(args.fileList, args.fileDelete, args.parentWindow);
        mShowRenameWindow = controller->getRenameWindowState();
        return result;
    });
}

KdPGWPluginResult KdPluginPrincipal::showSettingSummaryWithID(const std::string& id, std::string* summary) {
    // Collected here first, so that the caller's string is written once, when the result is known,
    // and is emptied on failure.
    std::string text;
    const KdPGWPluginResult result = answer(kResultSummaryFailed, [&] {
        const SettingRef setting = findUser(id);
        auto controller = identity_.controllerClass->makeController(setting);
        if (!controller) {
            return kResultSuccess;
        }
        if (std::optional<std::string> line = controller->summaryString()) {
            // The summary is the user's text: an argument, never the format.
            text = resources_.localization().localizedFormat("Plugin_SummaryFormat", *line);
        }
        return kResultSuccess;
    });
    if (summary) {
        *summary = result == kResultSuccess ? text : std::string();
    }
    return result;
}

KdPGWPluginResult KdPluginPrincipal::isSupportLinkButton(const std::string& id, bool* enabled) {
    bool shown = false;
    const KdPGWPluginResult result = answer(kResultLinkButtonFailed, [&] {
        auto controller = identity_.controllerClass->makeController(findUser(id));
        // Without a controller there is no button, which is a success with false and not an error.
        shown = controller && controller->isSupportLinkButton();
        return kResultSuccess;
    });
    if (enabled) {
        *enabled = result == kResultSuccess && shown;
    }
    return result;
}

KdPGWPluginResult KdPluginPrincipal::copyLinkLable(const std::string& id, std::optional<std::string>* label) {
    std::optional<std::string> text;
    const KdPGWPluginResult result = answer(kResultLinkLabelFailed, [&] {
        // An unknown ID throws out of findUser before a controller is made, and the label then
        // ends up as none.
        if (auto controller = identity_.controllerClass->makeController(findUser(id))) {
            text = controller->linkLable();
        }
        return kResultSuccess;
    });
    if (label) {
        *label = result == kResultSuccess ? text : std::nullopt;
    }
    return result;
}

KdPGWPluginResult KdPluginPrincipal::clickedLinkLabel(const std::string& id) {
    return answer(kResultLast, [&] {
        auto controller = identity_.controllerClass->makeController(findUser(id));
        // The controller's own code is passed on as it is; kResultLast is given only when
        // something other than an unknown ID was thrown.
        return controller ? controller->clickedLink() : kResultSuccess;
    });
}

} // namespace pgw::plugin
